import QtQuick
import Tundra.Ui

// One song of a list: status icon, title and subtitle, category chips, duration. The library's list
// tints queued songs; the add-songs sheet shows a check mark in place of the status icon.
Item {
    id: row
    required property string title
    required property string subtitle
    required property var categories
    required property string durationText
    property string statusSymbol: "music.note"
    property bool accent: false  // the current song (library) or a chosen one (sheet)
    property bool isQueued: false

    implicitHeight: Math.max(titleBlock.implicitHeight, 18) + 4
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: row.isQueued ? Theme.queued : "transparent"
    }
    Rectangle {
        visible: row.isQueued
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 18
        radius: 1.5
        color: Theme.accent
    }

    Row {
        id: line
        x: 6
        width: parent.width - 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Item {
            width: 16
            height: titleBlock.height
            SymbolIcon {
                anchors.centerIn: parent
                symbol: row.statusSymbol
                color: row.accent ? Theme.accent : Theme.secondary
                size: 13
                width: 13
                height: 13
            }
        }
        Column {
            id: titleBlock
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - 16 - 6 - chips.width - duration.width - 4 * 8
            spacing: 1
            Text {
                width: parent.width
                text: row.title
                font: Theme.system(13)
                color: row.accent ? Theme.accent : Theme.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                visible: row.subtitle !== ""
                width: parent.width
                text: row.subtitle
                font: Theme.system(11)
                color: Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Item { width: 6; height: 1 }  // the least space before the chips
        // The chips give way to the title in a narrow list: those beyond the room the title's least
        // width leaves are not drawn, and the duration keeps its place at the end.
        Item {
            id: chips
            readonly property real room: Math.max(0, line.width - 16 - 6 - duration.width - 4 * 8 - 80)
            anchors.verticalCenter: parent.verticalCenter
            width: {
                let end = 0
                for (let i = 0; i < chipRow.children.length; ++i) {
                    const chip = chipRow.children[i]
                    if (chip.x + chip.width <= room) end = Math.max(end, chip.x + chip.width)
                }
                return end
            }
            height: chipRow.implicitHeight
            Row {
                id: chipRow
                width: chips.width  // no wider than the chips drawn
                spacing: 4
                Repeater {
                    model: row.categories
                    delegate: Rectangle {
                        required property string modelData
                        width: chip.implicitWidth + 10
                        height: chip.implicitHeight + 2
                        radius: 4
                        color: Theme.chip
                        opacity: x + width <= chips.room ? 1 : 0
                        Text {
                            id: chip
                            anchors.centerIn: parent
                            text: parent.modelData
                            font: Theme.system(9)
                            color: Theme.primary
                        }
                    }
                }
            }
        }
        Text {
            id: duration
            anchors.verticalCenter: parent.verticalCenter
            text: row.durationText
            font: Theme.digits(Theme.system(11))
            color: Theme.secondary
        }
    }
}
