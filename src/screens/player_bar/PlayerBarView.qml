import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tundra.Ui
import Tundra.Screens

// The bar under the library screen that controls the local player.
Rectangle {
    id: view
    required property PlayerBar bar

    color: palette.window
    implicitHeight: 38 + 2 * 9
    implicitWidth: 900

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 9
        anchors.bottomMargin: 9
        spacing: 12

        ArtworkView {
            objectName: "barArtwork"
            Layout.preferredWidth: 38
            Layout.preferredHeight: 38
            source: view.bar.artworkSource
            cornerRadius: 4
            symbolSize: 14
        }
        Column {
            Layout.preferredWidth: 160
            Layout.alignment: Qt.AlignVCenter
            spacing: 1
            Text {
                objectName: "barTitle"
                width: 160
                text: view.bar.title
                font: Theme.system(12, Font.Medium)
                color: Theme.primary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "barSubtitle"
                width: 160
                text: view.bar.subtitle
                font: Theme.system(11)
                color: view.bar.showsError ? view.bar.errorColor : Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
                HoverHandler { id: subtitleHover }
                ToolTip.visible: view.bar.showsError && subtitleHover.hovered
                ToolTip.delay: 300
                ToolTip.text: view.bar.subtitle
            }
        }
        PlainButton {
            objectName: "previousButton"
            symbol: "backward.fill"
            color: Theme.primary
            enabled: view.bar.canStep
            onClicked: view.bar.previous()
        }
        PlainButton {
            objectName: "playButton"
            symbol: view.bar.playSymbol
            color: Theme.primary
            size: 26
            enabled: view.bar.canPlay
            onClicked: view.bar.togglePlayPause()
        }
        PlainButton {
            objectName: "nextButton"
            symbol: "forward.fill"
            color: Theme.primary
            enabled: view.bar.canStep
            onClicked: view.bar.next()
        }
        Text {
            objectName: "elapsedText"
            text: view.bar.elapsedText
            font: Theme.digits(Theme.system(11))
            color: Theme.secondary
        }
        Slider {
            id: progress
            objectName: "progressSlider"
            Layout.fillWidth: true
            Layout.minimumWidth: 60
            from: 0
            to: 1
            enabled: view.bar.canPlay
            value: view.bar.progress
            onMoved: view.bar.scrubTo(value)
            onPressedChanged: if (!pressed) view.bar.endScrub()
        }
        Text {
            text: view.bar.totalText
            font: Theme.digits(Theme.system(11))
            color: Theme.secondary
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8; Layout.maximumWidth: 80 }
        PlainButton {
            objectName: "desktopLyricsButton"
            symbol: view.bar.desktopLyricsSymbol
            color: view.bar.desktopLyricsVisible ? Theme.accent : Theme.secondary
            help: view.bar.desktopLyricsHelp
            onClicked: view.bar.toggleDesktopLyrics()
            onSecondaryClicked: (at) => view.bar.openDesktopLyricsMenu(at)
        }
        PlainButton {
            objectName: "repeatButton"
            symbol: view.bar.repeatSymbol
            color: view.bar.repeatAccent ? Theme.accent : Theme.secondary
            help: view.bar.repeatHelp
            onClicked: view.bar.cycleRepeatMode()
        }
        PlainButton {
            objectName: "shuffleButton"
            symbol: "shuffle"
            color: view.bar.shuffle ? Theme.accent : Theme.secondary
            help: view.bar.shuffleHelp
            onClicked: view.bar.toggleShuffle()
        }
        PlainButton {
            objectName: "muteButton"
            symbol: view.bar.muteSymbol
            color: view.bar.muted ? Theme.accent : Theme.secondary
            help: view.bar.muteHelp
            onClicked: view.bar.toggleMute()
        }
        Slider {
            id: volume
            objectName: "volumeSlider"
            Layout.preferredWidth: 90
            from: 0
            to: 1
            value: view.bar.volume
            onMoved: view.bar.moveVolume(value)
            onPressedChanged: pressed ? view.bar.beginVolumeDrag() : view.bar.endVolumeDrag()
            ToolTip.visible: hovered
            ToolTip.delay: 700
            ToolTip.text: view.bar.volumeHelp
        }
    }
}
