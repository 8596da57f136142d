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

    // Rows are made only near what is shown: a song of ten thousand lines costs what a few dozen do.
    ListView {
        id: list
        objectName: "lyricsScroll"
        visible: view.model.hasLyrics
        anchors.fill: parent
        clip: true
        model: view.model.rows
        spacing: view.style.spacing
        topMargin: view.style.verticalPadding
        bottomMargin: view.style.verticalPadding
        boundsBehavior: Flickable.StopAtBounds
        // A window made shorter or taller keeps the active line in view: the old offset may hide it.
        onHeightChanged: view.placed ? view.scrollToActive(false) : view.placeFirst()

        delegate: Item {
            id: slot
            required property int index
            required property string text
            required property bool isActive
            required property bool emptySlot
            required property real blurRadius
            required property real rowOpacity
            required property real start
            required property real end
            width: list.width
            height: line.height

            LyricRow {
                id: line
                objectName: "lyricRow"
                x: 16
                width: slot.width - 32
                index: slot.index
                text: slot.text
                isActive: slot.isActive
                emptySlot: slot.emptySlot
                blurRadius: slot.blurRadius
                rowOpacity: slot.rowOpacity
                start: slot.start
                end: slot.end
                rows: view.model.rows
                style: view.style
                animating: view.model.animating
                tappable: view.model.seekable
                inView: view.model.isInView(slot.y, slot.height, list.contentY, list.height)
                onTapped: view.model.seek(slot.index)
            }
        }
    }

    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        duration: 350
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]  // ease in and out
        // Rows the list had not made when the scroll began stood where it guessed them: at the end the
        // row is put in the middle by what the list knows now (no move when the guess was right).
        onFinished: if (view.model.activeIndex >= 0 && view.model.activeIndex < list.count)
            list.positionViewAtIndex(view.model.activeIndex, ListView.Center)
    }

    // The list finds where the row sits in the middle (within what can be scrolled), also for a row it
    // has not made yet; the scroll then runs there from where the list was.
    function scrollToActive(animated) {
        const index = view.model.activeIndex
        if (index < 0 || index >= list.count) return
        scroll.stop()
        list.forceLayout()
        const from = list.contentY
        list.positionViewAtIndex(index, ListView.Center)
        const target = list.contentY
        if (animated && target !== from) {
            list.contentY = from
            scroll.from = from
            scroll.to = target
            scroll.start()
        }
    }

    // The first time the column is shown it jumps to the active line; later changes scroll there.
    property bool placed: false
    function placeFirst() {
        if (view.placed || !view.model.hasLyrics || list.height <= 0) return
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
