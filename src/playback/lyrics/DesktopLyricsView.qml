import QtQuick
import QtQuick.Controls
import Tundra.Ui
import Tundra.Playback

// The desktop-lyrics panel's content: the song row and the lyric lines over an optional dark
// background, a close button in the corner, the panel's menu on a secondary click.
Item {
    id: view
    required property DesktopLyricsModel model

    implicitWidth: 900
    implicitHeight: content.implicitHeight + 2 * view.model.verticalPadding

    // The background is not dimmed by the content's opacity.
    Rectangle {
        anchors.fill: parent
        visible: view.model.showBackground
        radius: 14
        color: view.model.surfaceColor
        border.width: 1
        border.color: view.model.surfaceBorderColor
    }

    // The whole rectangle takes the mouse, so presses on see-through parts still drag the panel.
    // A drag starts once the pointer has moved with the button held, so a plain click moves nothing.
    MouseArea {
        id: surfaceArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        property point pressedAt
        property bool dragging: false
        onPressed: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                const point = mapToGlobal(mouse.x, mouse.y)
                view.model.openMenu(Qt.point(point.x, point.y))
                return
            }
            pressedAt = Qt.point(mouse.x, mouse.y)
            dragging = false
        }
        onPositionChanged: (mouse) => {
            if (!(mouse.buttons & Qt.LeftButton) || dragging) return
            if (Math.abs(mouse.x - pressedAt.x) + Math.abs(mouse.y - pressedAt.y) < Qt.styleHints.startDragDistance) return
            dragging = true
            view.model.drag()
        }
    }

    Column {
        id: content
        objectName: "content"
        x: 22
        y: view.model.verticalPadding
        width: view.width - 44
        spacing: 10
        opacity: view.model.contentOpacity

        Row {
            id: infoRow
            visible: view.model.showSongInfo
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Text {
                id: titleText
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, content.width - (progress.visible ? progress.width + 12 : 0))
                text: view.model.infoTitle
                font: Theme.system(view.model.titleSize, Font.DemiBold)
                color: view.model.titleColor
                maximumLineCount: 1
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.max(1, Math.floor(view.model.titleSize * 0.7))
            }
            Text {
                id: progress
                anchors.verticalCenter: parent.verticalCenter
                visible: view.model.progressText !== ""
                text: view.model.progressText
                font: Theme.digits(Theme.system(view.model.progressSize))
                color: view.model.progressColor
                maximumLineCount: 1
            }
        }

        Item {
            id: lyricBlock
            objectName: "lyricBlock"
            width: content.width
            height: Math.max(view.model.blockHeight, view.model.hasLines ? lines.implicitHeight : noLyrics.implicitHeight)

            Column {
                id: lines
                visible: view.model.hasLines
                anchors.centerIn: parent
                width: parent.width
                spacing: view.model.style.spacing
                Repeater {
                    model: view.model.rows
                    delegate: LyricRow {
                        width: lines.width
                        rows: view.model.rows
                        style: view.model.style
                        animating: view.model.animating
                        singleLine: true
                        fadesChanges: true
                    }
                }
            }
            Text {
                id: noLyrics
                visible: !view.model.hasLines
                anchors.centerIn: parent
                text: view.model.noLyricsText
                font: Theme.system(view.model.noLyricsSize)
                color: view.model.noLyricsColor
            }
        }
    }

    Item {
        id: closeButton
        objectName: "closeButton"
        visible: view.model.showCloseButton
        anchors.top: parent.top
        anchors.right: parent.right
        width: 22 + 14
        height: 22 + 14
        Rectangle {
            anchors.centerIn: parent
            width: 22
            height: 22
            radius: 11
            color: Qt.rgba(0, 0, 0, 0.6)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.45)
            SymbolIcon {
                anchors.centerIn: parent
                symbol: "xmark"
                size: 10
                color: "white"
            }
        }
        MouseArea {
            id: closeArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: view.model.close()
        }
        ToolTip.visible: closeArea.containsMouse
        ToolTip.text: view.model.closeHelp
        ToolTip.delay: 600
    }
}
