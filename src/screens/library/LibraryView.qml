import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tundra.Ui
import Tundra.Playback
import Tundra.Screens

// The library screen: the sidebar that chooses which songs are listed, the song list with its header,
// toolbar and search, and the now-playing panel; the add-songs and export sheets over them.
Item {
    id: view
    required property LibraryScreen screen
    required property NowPlayingPanel nowPlaying

    implicitWidth: 1100
    implicitHeight: 680

    // The header's toolbar: the controls the screen shows now.
    component Toolbar: Row {
        id: bar
        property bool compact: false
        objectName: "toolbar"
        spacing: 6
        Repeater {
            model: view.screen.toolbar
            ToolbarButton {
                required property var modelData
                objectName: modelData.name + "Button"
                compact: bar.compact
                text: modelData.text
                symbol: modelData.symbol
                help: modelData.help
                enabled: modelData.enabled
                onClicked: {
                    const at = mapToGlobal(0, height)
                    view.screen.triggerToolbar(modelData.name, Qt.point(at.x, at.y))
                }
            }
        }
    }

    SplitView {
        id: split
        anchors.fill: parent
        orientation: Qt.Horizontal

        // Sidebar.
        Rectangle {
            id: sidebar
            objectName: "sidebar"
            SplitView.minimumWidth: 160
            SplitView.preferredWidth: 195
            SplitView.maximumWidth: 260
            color: palette.base

            Item {
                id: sidebarTitle
                width: parent.width
                height: sidebarTitleText.implicitHeight + 16
                Text {
                    id: sidebarTitleText
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.screen.texts.sidebarTitle
                    font: Theme.headline
                    color: Theme.primary
                    elide: Text.ElideRight
                }
            }
            ListView {
                id: sidebarList
                objectName: "sidebarList"
                anchors.top: sidebarTitle.bottom
                anchors.bottom: parent.bottom
                width: parent.width
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: view.screen.sidebar
                ScrollBar.vertical: ScrollBar {}
                activeFocusOnTab: true
                keyNavigationEnabled: false
                // Up and Down choose the entry above or below, over the section headers.
                function step(delta) {
                    const row = view.screen.stepSidebar(delta)
                    if (row >= 0) positionViewAtIndex(row, ListView.Contain)
                }
                Keys.onUpPressed: step(-1)
                Keys.onDownPressed: step(1)
                delegate: Item {
                    id: entry
                    required property int index
                    required property bool isHeader
                    required property string title
                    required property var symbol
                    required property bool isCategory
                    required property bool isSelected
                    required property bool offersNewCategory
                    width: sidebarList.width
                    height: isHeader ? 26 : 24

                    // Section header.
                    RowLayout {
                        visible: entry.isHeader
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 10
                        anchors.topMargin: 6
                        Text {
                            Layout.fillWidth: true
                            text: entry.title
                            font: Theme.caption
                            color: Theme.secondary
                            elide: Text.ElideRight
                        }
                        PlainButton {
                            objectName: "addCategoryButton"
                            visible: entry.offersNewCategory
                            symbol: "plus"
                            size: 12
                            help: view.screen.texts.newCategory
                            onClicked: view.screen.newCategory()
                        }
                    }
                    // Entry.
                    Rectangle {
                        visible: !entry.isHeader
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        radius: 5
                        color: entry.isSelected ? Theme.selection : "transparent"
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 8
                            width: parent.width - 16
                            spacing: 6
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: entry.symbol || ""
                                color: Theme.accent
                                size: 13
                                width: 14
                                height: 14
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 20
                                text: entry.title
                                font: Theme.system(13)
                                color: Theme.primary
                                elide: Text.ElideRight
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            onClicked: (mouse) => {
                                sidebarList.forceActiveFocus()
                                if (mouse.button === Qt.RightButton) {
                                    if (!entry.isCategory) return
                                    const at = mapToGlobal(mouse.x, mouse.y)
                                    view.screen.popupCategoryMenu(entry.title, Qt.point(at.x, at.y))
                                } else if (mouse.modifiers & Qt.ControlModifier && entry.isSelected) {
                                    view.screen.clearSidebarSelection()
                                } else {
                                    view.screen.selectSidebarRow(entry.index)
                                }
                            }
                        }
                    }
                }
            }
        }

        // Song list.
        Item {
            id: songPane
            objectName: "songPane"
            clip: true  // a toolbar wider than the pane stays inside it
            SplitView.minimumWidth: 320
            SplitView.fillWidth: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                // Header: title, scan indicator, count, toolbar. The toolbar keeps its texts: beside the
                // title and the count where there is room, else on a row of its own under them; only a
                // pane too narrow for the labelled toolbar even there shows symbols, on that row. The width
                // the labelled toolbar needs comes from a hidden copy of it with the selection's actions, so
                // the choice sets no loop and a selection never moves the list.
                ColumnLayout {
                    id: header
                    readonly property real available: songPane.width - Layout.leftMargin - Layout.rightMargin
                    readonly property bool besideTitle: labelledToolbar.implicitWidth + 3 * titleRow.spacing
                                                        + listTitle.Layout.minimumWidth
                                                        + header.countRoom <= available
                    // The count grows with a selection: the choice counts the room it may take then.
                    readonly property real countRoom: 120
                    readonly property bool ownRow: !besideTitle
                    readonly property bool compact: ownRow && labelledToolbar.implicitWidth > available
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    spacing: 6

                    RowLayout {
                        id: titleRow
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            id: listTitle
                            objectName: "listTitle"
                            // The title gives way last: it keeps up to 100 points before it shortens.
                            Layout.minimumWidth: Math.min(implicitWidth, 100)
                            Layout.preferredWidth: implicitWidth
                            text: view.screen.title
                            font: Theme.headline
                            color: Theme.primary
                            elide: Text.ElideRight
                        }
                        BusyIndicator {
                            visible: view.screen.isScanning
                            running: visible
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            id: countText
                            objectName: "countText"
                            Layout.minimumWidth: Math.min(implicitWidth, header.countRoom)
                            Layout.preferredWidth: implicitWidth
                            elide: Text.ElideRight
                            text: view.screen.countText
                            font: Theme.caption
                            color: Theme.secondary
                        }
                        Toolbar { visible: !header.ownRow }
                    }
                    Toolbar {
                        visible: header.ownRow
                        compact: header.compact
                        Layout.alignment: Qt.AlignRight
                    }
                }
                Row {
                    id: labelledToolbar
                    visible: false
                    spacing: 6
                    Repeater {
                        model: view.screen.widestToolbar
                        ToolbarButton {
                            required property var modelData
                            text: modelData.text
                            symbol: modelData.symbol
                        }
                    }
                }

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
                            placeholderText: view.screen.texts.searchPlaceholder
                            text: view.screen.search
                            onTextEdited: view.screen.search = text
                            font: Theme.body
                            background: null
                            padding: 0
                            // Delete and Backspace edit the text here: the field takes them, so they never
                            // reach the list, whose keys delete songs.
                            Keys.onEscapePressed: songList.forceActiveFocus()
                        }
                        PlainButton {
                            objectName: "clearSearchButton"
                            visible: view.screen.search !== ""
                            symbol: "xmark.circle.fill"
                            onClicked: view.screen.search = ""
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
                        model: view.screen.songs
                        ScrollBar.vertical: ScrollBar {}
                        activeFocusOnTab: true

                        keyNavigationEnabled: false
                        // Up and Down move the selection, Shift extends it, Home and End go to the ends;
                        // Return plays the row the keyboard stands on.
                        function step(delta, extend) {
                            const row = view.screen.stepSelection(delta, extend)
                            if (row >= 0) positionViewAtIndex(row, ListView.Contain)
                        }
                        Keys.onDeletePressed: view.screen.deleteSelected()
                        Keys.onPressed: (event) => {
                            const extend = (event.modifiers & Qt.ShiftModifier) !== 0
                            if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                                step(event.key === Qt.Key_Up ? -1 : 1, extend)
                                event.accepted = true
                            } else if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
                                step(event.key === Qt.Key_Home ? -count : count, extend)
                                event.accepted = true
                            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                view.screen.playCurrent()
                                event.accepted = true
                            } else if (event.key === Qt.Key_Backspace) {
                                view.screen.deleteSelected()
                                event.accepted = true
                            } else if (event.matches(StandardKey.SelectAll)) {
                                view.screen.selectAll()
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
                                    if (mouse.button === Qt.LeftButton) view.screen.clickRow(songRow.index, mouse.modifiers)
                                }
                                onClicked: (mouse) => {
                                    if (mouse.button !== Qt.RightButton) return
                                    const at = mapToGlobal(mouse.x, mouse.y)
                                    view.screen.popupContextMenu(songRow.index, Qt.point(at.x, at.y))
                                }
                                onDoubleClicked: (mouse) => {
                                    if (mouse.button === Qt.LeftButton) view.screen.activateRow(songRow.index)
                                }
                            }
                        }
                    }
                    MouseArea {
                        // A click below the last row clears the selection.
                        anchors.fill: parent
                        z: -1
                        onPressed: { songList.forceActiveFocus(); view.screen.clearSelection() }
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
                            text: view.screen.emptyText
                            font: Theme.callout
                            color: Theme.secondary
                        }
                    }
                }
            }
        }

        // Now playing.
        NowPlayingPanelView {
            objectName: "nowPlaying"
            SplitView.minimumWidth: 250
            SplitView.preferredWidth: 305
            SplitView.maximumWidth: 430
            panel: view.nowPlaying
        }
    }

    // With several KDE Connect devices reachable, the user picks the one the files go to. Made when
    // first asked for, like the sheets below: the window's first frame does not wait for them.
    Loader {
        id: deviceMenuLoader
        active: false
        sourceComponent: Menu {
            id: deviceMenu
            objectName: "deviceMenu"
            Instantiator {
                model: view.screen.sharing.deviceNames
                delegate: MenuItem {
                    required property int index
                    required property string modelData
                    objectName: "device" + index
                    text: modelData
                    onTriggered: view.screen.sharing.sendToDevice(index)
                }
                onObjectAdded: (index, object) => deviceMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => deviceMenu.removeItem(object)
            }
            onClosed: view.screen.sharing.cancelDeviceChoice()
        }
    }
    Connections {
        target: view.screen.sharing
        function onDeviceChoiceRequested() {
            deviceMenuLoader.active = true
            deviceMenuLoader.item.popup()
        }
    }

    Loader {
        active: view.screen.addSongsSheet !== null
        sourceComponent: AddSongsSheetView { sheet: view.screen.addSongsSheet }
    }
    Loader {
        active: view.screen.exportSheet !== null
        sourceComponent: ExportSheetView { sheet: view.screen.exportSheet }
    }
}
