import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tundra.Ui
import Tundra.Screens

// The sheet in which songs are picked for a category: shown while the screen holds one.
SheetFrame {
    id: popup
    property AddSongsSheet sheet

    objectName: "addSongsSheet"
    shown: popup.sheet !== null
    width: 460
    preferredHeight: 520
    padding: 0

    // Escape cancels and Return adds (while there is a selection) wherever the focus is in the sheet:
    // the search field, the list or none.
    Shortcut {
        sequence: "Escape"
        enabled: popup.opened && popup.sheet !== null
        onActivated: popup.sheet.cancel()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: popup.opened && popup.sheet !== null && popup.sheet.canAdd
        onActivated: popup.sheet.add()
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            Text {
                Layout.fillWidth: true
                text: popup.sheet ? popup.sheet.title : ""
                font: Theme.headline
                color: Theme.primary
                elide: Text.ElideRight
            }
            Text {
                objectName: "sheetCount"
                text: popup.sheet ? popup.sheet.countText : ""
                font: Theme.caption
                color: Theme.secondary
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            implicitHeight: sheetSearchRow.implicitHeight + 10
            radius: 6
            color: Theme.fieldFill
            RowLayout {
                id: sheetSearchRow
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 5
                anchors.bottomMargin: 5
                spacing: 6
                SymbolIcon {
                    symbol: "magnifyingglass"
                    color: Theme.secondary
                    size: 13
                    Layout.preferredWidth: 13
                    Layout.preferredHeight: 13
                }
                TextField {
                    objectName: "sheetSearchField"
                    Layout.fillWidth: true
                    placeholderText: popup.sheet ? popup.sheet.texts.searchPlaceholder : ""
                    text: popup.sheet ? popup.sheet.search : ""
                    onTextEdited: popup.sheet.search = text
                    font: Theme.body
                    background: null
                    padding: 0
                }
                PlainButton {
                    visible: popup.sheet !== null && popup.sheet.search !== ""
                    symbol: "xmark.circle.fill"
                    onClicked: popup.sheet.search = ""
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                id: candidates
                objectName: "sheetList"
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                model: popup.sheet ? popup.sheet.rows : null
                ScrollBar.vertical: ScrollBar {}
                delegate: SongRow {
                    id: candidate
                    required property int index
                    required property bool isSelected
                    width: candidates.width
                    statusSymbol: isSelected ? "checkmark.circle.fill" : "circle"
                    accent: isSelected
                    MouseArea {
                        anchors.fill: parent
                        onClicked: (mouse) => popup.sheet.toggleRow(candidate.index, (mouse.modifiers & Qt.ShiftModifier) !== 0)
                    }
                }
            }
            Column {
                visible: candidates.count === 0
                anchors.centerIn: parent
                width: parent.width
                spacing: 8
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: "music.note"
                    color: Theme.secondary
                    size: 24
                    width: 24
                    height: 24
                }
                Text {
                    objectName: "sheetEmptyText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width - 48
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: popup.sheet ? popup.sheet.emptyText : ""
                    font: Theme.callout
                    color: Theme.secondary
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            Button {
                objectName: "sheetCancel"
                text: popup.sheet ? popup.sheet.texts.cancel : ""
                onClicked: popup.sheet.cancel()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "sheetAdd"
                text: popup.sheet ? popup.sheet.texts.add : ""
                highlighted: true
                enabled: popup.sheet !== null && popup.sheet.canAdd
                onClicked: popup.sheet.add()
            }
        }
    }
}
