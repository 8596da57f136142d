import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tundra.Ui
import Tundra.Screens

// The song list under its search field, or the empty state where no song is listed.
ColumnLayout {
    id: pane
    required property LibraryScreen screen
    spacing: 0

    // Search.
    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        implicitHeight: searchRow.implicitHeight + 10
        radius: 6
        color: Theme.fieldFill
        RowLayout {
            id: searchRow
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
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: pane.screen.texts.searchPlaceholder
                text: pane.screen.search
                onTextEdited: pane.screen.search = text
                font: Theme.body
                background: null
                padding: 0
                // Delete and Backspace edit the text here: the field takes them, so they never
                // reach the list, whose keys delete songs.
                Keys.onEscapePressed: songList.forceActiveFocus()
            }
            PlainButton {
                objectName: "clearSearchButton"
                visible: pane.screen.search !== ""
                symbol: "xmark.circle.fill"
                onClicked: pane.screen.search = ""
            }
        }
    }
    Item { Layout.preferredHeight: 8 }
    Rectangle {
        Layout.fillWidth: true
        height: 1
        color: Theme.separator
    }

    // The list, or the empty state.
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        ListView {
            id: songList
            objectName: "songList"
            anchors.fill: parent
            anchors.margins: 4
            visible: count > 0
            clip: true
            focus: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: pane.screen.songs
            ScrollBar.vertical: ScrollBar {}
            activeFocusOnTab: true

            keyNavigationEnabled: false
            // Up and Down move the selection, Shift extends it, Home and End go to the ends;
            // Return plays the row the keyboard stands on.
            function step(delta, extend) {
                const row = pane.screen.stepSelection(delta, extend)
                if (row >= 0) positionViewAtIndex(row, ListView.Contain)
            }
            Keys.onDeletePressed: pane.screen.deleteSelected()
            Keys.onPressed: (event) => {
                const extend = (event.modifiers & Qt.ShiftModifier) !== 0
                if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                    step(event.key === Qt.Key_Up ? -1 : 1, extend)
                    event.accepted = true
                } else if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
                    step(event.key === Qt.Key_Home ? -count : count, extend)
                    event.accepted = true
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    pane.screen.playCurrent()
                    event.accepted = true
                } else if (event.key === Qt.Key_Backspace) {
                    pane.screen.deleteSelected()
                    event.accepted = true
                } else if (event.matches(StandardKey.SelectAll)) {
                    pane.screen.selectAll()
                    event.accepted = true
                }
            }

            delegate: Rectangle {
                id: songRow
                required property int index
                required property string title
                required property string subtitle
                required property var categories
                required property string durationText
                required property bool isCurrent
                required property string statusSymbol
                required property bool isQueued
                required property bool isSelected
                width: songList.width
                height: row.height + 4
                radius: 5
                color: isSelected ? songList.activeFocus ? Theme.selection : Theme.inactiveSelection
                                  : "transparent"
                SongRow {
                    id: row
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    title: songRow.title
                    subtitle: songRow.subtitle
                    categories: songRow.categories
                    durationText: songRow.durationText
                    statusSymbol: songRow.statusSymbol
                    accent: songRow.isCurrent
                    isQueued: songRow.isQueued
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onPressed: (mouse) => {
                        songList.forceActiveFocus()
                        if (mouse.button === Qt.LeftButton) pane.screen.clickRow(songRow.index, mouse.modifiers)
                    }
                    onClicked: (mouse) => {
                        if (mouse.button !== Qt.RightButton) return
                        const at = mapToGlobal(mouse.x, mouse.y)
                        pane.screen.popupContextMenu(songRow.index, Qt.point(at.x, at.y))
                    }
                    onDoubleClicked: (mouse) => {
                        if (mouse.button === Qt.LeftButton) pane.screen.activateRow(songRow.index)
                    }
                }
            }
        }
        MouseArea {
            // A click below the last row clears the selection.
            anchors.fill: parent
            z: -1
            onPressed: { songList.forceActiveFocus(); pane.screen.clearSelection() }
        }
        Column {
            objectName: "emptyState"
            visible: songList.count === 0
            anchors.centerIn: parent
            width: parent.width
            spacing: 8
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "music.note"
                color: Theme.secondary
                size: 26
                width: 26
                height: 26
            }
            Text {
                objectName: "emptyText"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: pane.screen.emptyText
                font: Theme.callout
                color: Theme.secondary
            }
        }
    }
}
