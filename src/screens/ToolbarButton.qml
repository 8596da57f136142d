import QtQuick
import QtQuick.Controls
import Tundra.Ui

// A toolbar button in the default look: its symbol, then its text when it has one.
Button {
    id: button
    property string symbol
    property string help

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
            visible: button.text !== ""
            text: button.text
            font: button.font
            color: button.enabled ? Theme.primary : Theme.secondary
        }
    }
    ToolTip.visible: button.help !== "" && button.hovered
    ToolTip.delay: 700
    ToolTip.text: button.help
}
