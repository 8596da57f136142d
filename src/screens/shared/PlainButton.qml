import QtQuick
import QtQuick.Controls
import Tundra.Ui

// A borderless button that shows only a symbol, with its tooltip; a secondary click reports where it
// happened so the owner can open a menu there.
Item {
    id: button
    property string symbol
    property color color: Theme.secondary
    property double size: 14
    property string help
    property bool enabled: true
    signal clicked()
    signal secondaryClicked(point globalPosition)

    implicitWidth: Math.max(icon.width, 20)
    implicitHeight: Math.max(icon.height, 20)
    opacity: button.enabled ? (area.pressed ? 0.6 : 1) : 0.35

    SymbolIcon {
        id: icon
        anchors.centerIn: parent
        symbol: button.symbol
        color: button.color
        size: button.size
        width: button.size
        height: button.size
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabled
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                const at = mapToGlobal(mouse.x, mouse.y)
                button.secondaryClicked(Qt.point(at.x, at.y))
            } else {
                button.clicked()
            }
        }
    }
    ToolTip.visible: button.help !== "" && area.containsMouse
    ToolTip.delay: 700
    ToolTip.text: button.help
}
