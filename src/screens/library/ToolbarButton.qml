import QtQuick
import QtQuick.Controls
import Tundra.Ui

// A toolbar button in the default look: its symbol, then its text when it has one. A compact button
// shows its symbol only and gives its text as the tooltip.
Button {
    id: button
    property string symbol
    property string help
    property bool compact: false

    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: 24
    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    font: Theme.system(12)
    contentItem: Row {
        spacing: 4
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: button.symbol
            color: button.enabled ? Theme.primary : Theme.secondary
            size: 13
            width: 13
            height: 13
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.text !== "" && !button.compact
            text: button.text
            font: button.font
            color: button.enabled ? Theme.primary : Theme.secondary
        }
    }
    readonly property string tip: button.help !== "" ? button.help : (button.compact ? button.text : "")
    ToolTip.visible: button.tip !== "" && button.hovered
    ToolTip.delay: 700
    ToolTip.text: button.tip
}
