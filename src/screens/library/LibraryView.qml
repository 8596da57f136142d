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

    SplitView {
        id: split
        anchors.fill: parent
        orientation: Qt.Horizontal

        LibrarySidebar {
            objectName: "sidebar"
            SplitView.minimumWidth: 160
            SplitView.preferredWidth: 195
            SplitView.maximumWidth: 260
            sidebar: view.screen.sidebar
        }

        Item {
            id: songPane
            objectName: "songPane"
            clip: true  // a toolbar wider than the pane stays inside it
            SplitView.minimumWidth: 320
            SplitView.fillWidth: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                LibraryHeader {
                    Layout.fillWidth: true
                    screen: view.screen
                    toolbar: view.screen.toolbar
                }
                LibrarySongList {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    screen: view.screen
                }
            }
        }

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
