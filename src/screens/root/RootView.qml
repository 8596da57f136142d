import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tundra.Ui
import Tundra.Screens

// The whole content of the main window: the top bar, the chosen screen and, under the library screen
// only, the player bar. Only the chosen screen exists.
Item {
    id: root
    required property RootScreen screen
    implicitWidth: 900
    implicitHeight: 560

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "topBar"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 9
            Layout.bottomMargin: 9
            spacing: 12
            SymbolIcon { symbol: "music.note.list"; color: Theme.accent; size: 18; implicitWidth: 18; implicitHeight: 18 }
            Text {
                text: root.screen.texts.appName
                font: Theme.system(Theme.title3.pixelSize, Font.DemiBold)
                color: Theme.primary
            }
            TabBar {
                objectName: "tabPicker"
                Layout.preferredWidth: 280
                currentIndex: root.screen.selectedTab
                onCurrentIndexChanged: if (currentIndex !== root.screen.selectedTab) root.screen.selectedTab = currentIndex
                TabButton { objectName: "libraryTab"; text: root.screen.texts.libraryTab }
                TabButton { objectName: "recordTab"; text: root.screen.texts.recordTab }
            }
            Item { Layout.fillWidth: true }
            RowLayout {
                objectName: "phaseIndicator"
                visible: root.screen.showsPhase
                spacing: 6
                Rectangle {
                    objectName: "phaseDot"
                    width: 8; height: 8; radius: 4
                    color: root.screen.dotGreen ? "#34c759" : Theme.secondary
                }
                Text { text: root.screen.phaseText; font: Theme.caption; color: Theme.secondary }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }

        Loader {
            objectName: "screenLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: root.screen.showsLibrary ? libraryComponent : recordComponent
        }

        Rectangle {
            visible: root.screen.showsPlayerBar
            Layout.fillWidth: true
            height: 1
            color: Theme.separator
        }
        Loader {
            objectName: "playerBarLoader"
            Layout.fillWidth: true
            active: root.screen.showsPlayerBar
            visible: active
            sourceComponent: playerBarComponent
        }
    }

    Component {
        id: recordComponent
        RecordView { screen: root.screen.recordScreen }
    }
    Component {
        id: libraryComponent
        LibraryView {
            objectName: "libraryView"
            screen: root.screen.libraryScreen
            nowPlaying: root.screen.nowPlaying
        }
    }
    Component {
        id: playerBarComponent
        PlayerBarView { objectName: "playerBarView"; bar: root.screen.playerBar }
    }
}
