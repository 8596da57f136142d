import QtQuick
import Tundra.Ui
import Tundra.Playback

// A song's lyrics as a scrolling column: the active line centred, the others fainter with distance.
// Without lyrics, a placeholder with the model's texts.
Item {
    id: view
    required property LyricsFlowModel model
    readonly property lyricStyle style: view.model.style

    Column {
        id: placeholder
        visible: !view.model.hasLyrics
        anchors.centerIn: parent
        width: parent.width
        spacing: 6
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "text.quote"
            size: 22
            color: Theme.secondary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.model.emptyText
            font: Theme.callout
            color: Theme.secondary
        }
        Text {
            visible: view.model.hasEmptyHint
            anchors.horizontalCenter: parent.horizontalCenter
            width: placeholder.width - 32  // centred lines; a width from implicitWidth loops when it wraps
            text: view.model.emptyHint
            font: Theme.caption2
            color: Theme.secondary
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Flickable {
        id: flick
        objectName: "lyricsScroll"
        visible: view.model.hasLyrics
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.height + 2 * view.style.verticalPadding
        boundsBehavior: Flickable.StopAtBounds
        // A window made shorter or taller keeps the active line in view: the old offset may hide it.
        onHeightChanged: view.placed ? view.scrollToActive(false) : view.placeFirst()

        Column {
            id: column
            x: 16
            y: view.style.verticalPadding
            width: flick.width - 32
            spacing: view.style.spacing
            Repeater {
                id: repeater
                model: view.model.rows
                delegate: LyricRow {
                    width: column.width
                    rows: view.model.rows
                    style: view.style
                    animating: view.model.animating
                    tappable: view.model.seekable
                    inView: view.model.isInView(column.y + y, height, flick.contentY, flick.height)
                    onTapped: view.model.seek(index)
                }
            }
        }
    }

    NumberAnimation {
        id: scroll
        target: flick
        property: "contentY"
        duration: 350
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]  // ease in and out
    }

    function scrollToActive(animated) {
        const index = view.model.activeIndex
        const row = repeater.itemAt(index)
        if (index < 0 || !row) return
        column.forceLayout()
        const target = view.model.centredScrollOffset(column.y + row.y, row.height, flick.height, flick.contentHeight)
        scroll.stop()
        if (animated) {
            scroll.from = flick.contentY
            scroll.to = target
            scroll.start()
        } else {
            flick.contentY = target
        }
    }

    // The first time the column is shown it jumps to the active line; later changes scroll there.
    property bool placed: false
    function placeFirst() {
        if (view.placed || !view.model.hasLyrics || flick.height <= 0) return
        view.placed = true
        view.scrollToActive(false)
    }
    Connections {
        target: view.model
        function onLyricsChanged() {
            view.placed = false
            Qt.callLater(view.placeFirst)
        }
        function onActiveIndexChanged() {
            if (view.model.activeIndex >= 0 && view.placed) Qt.callLater(view.scrollToActive, true)
        }
    }
    Component.onCompleted: Qt.callLater(view.placeFirst)
}
