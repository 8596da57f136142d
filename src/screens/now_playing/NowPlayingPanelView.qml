import QtQuick
import QtQuick.Layouts
import Tundra.Ui
import Tundra.Playback
import Tundra.Screens

// The right-hand pane of the library screen: the loaded song's cover and texts, the desktop-lyrics
// button, and its lyrics, which seek when a line is tapped.
Item {
    id: view
    required property NowPlayingPanel panel

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 180
            Layout.preferredHeight: 180
            CoverShadow {
                x: cover.x - reach
                y: cover.y - reach + 2
                width: cover.width + 2 * reach
                height: cover.height + 2 * reach
                cornerRadius: cover.cornerRadius
                radius: 4
                color: Qt.rgba(0, 0, 0, 0.33)
            }
            ArtworkView {
                id: cover
                objectName: "panelArtwork"
                anchors.fill: parent
                source: view.panel.artworkSource
                cornerRadius: 10
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 3
            Text {
                objectName: "panelTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.panel.title
                font: Theme.headline
                color: Theme.primary
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            Text {
                objectName: "panelArtist"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.panel.artist
                font: Theme.subheadline
                color: Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "panelAlbum"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.panel.album
                font: Theme.caption
                color: Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Theme.separator
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                text: view.panel.texts.lyricsHeading
                font: Theme.caption
                color: Theme.secondary
            }
            Item { Layout.fillWidth: true }
            PlainButton {
                objectName: "panelDesktopLyricsButton"
                symbol: view.panel.desktopLyricsSymbol
                size: 12
                color: view.panel.desktopLyricsVisible ? Theme.accent : Theme.primary
                help: view.panel.desktopLyricsHelp
                onClicked: view.panel.toggleDesktopLyrics()
                onSecondaryClicked: (at) => view.panel.openDesktopLyricsMenu(at)
            }
        }
        LyricsFlowView {
            objectName: "panelLyrics"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: view.panel.lyrics
        }
    }
}
