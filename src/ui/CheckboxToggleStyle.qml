import QtQuick
import QtQuick.Templates as T
import Tundra.Ui

// An on/off switch drawn as a square check box: filled with a check mark in the accent colour when on,
// an empty square in the secondary colour when off. It draws no caption; a view places its own beside it.
T.AbstractButton {
    id: toggle
    checkable: true
    implicitWidth: 16
    implicitHeight: 16
    padding: 0
    focusPolicy: Qt.TabFocus
    contentItem: SymbolIcon {
        symbol: toggle.checked ? "checkmark.square.fill" : "square"
        color: toggle.checked ? Theme.accent : Theme.secondary
        size: 16
    }
}
