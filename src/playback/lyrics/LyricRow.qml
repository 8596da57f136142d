import QtQuick
import Tundra.Ui
import Tundra.Playback

// One lyric line: idle (blurred and faded by its distance) or active (the sung part swept in the
// highlight colour over the text's own box). Everything it shows comes from its row of LyricRowsModel.
Item {
    id: row

    required property int index
    required property string text
    required property bool isActive
    required property bool emptySlot
    required property real blurRadius
    required property real rowOpacity
    required property real start
    required property real end

    property LyricRowsModel rows
    property lyricStyle style
    property bool animating: false
    property bool singleLine: false
    property bool inView: true
    property bool tappable: false
    signal tapped()

    // The sweep of the active line, read from the live position, and where it is drawn: in whole
    // device pixels of the text's box, so a tick that moves it less draws no frame.
    property real progress: 0
    readonly property real drawnProgress: row.rows && row.isActive
        ? row.rows.drawnProgress(row.progress, activeText.contentWidth * Screen.devicePixelRatio) : 0
    function refresh() {
        if (row.isActive && row.rows)
            row.progress = row.rows.progress(row.index);
    }
    onIsActiveChanged: { refresh(); lookChanging() }
    onStartChanged: refresh()
    onEndChanged: refresh()
    onAnimatingChanged: refresh()
    Component.onCompleted: { refresh(); settleLook() }
    Connections {
        target: row.rows
        // While it plays the ticks move the sweep; a publication in between would only add a frame.
        function onPositionPublished() { if (!row.animating) row.refresh() }
    }
    LyricTicker {
        running: row.isActive && row.animating
        onTick: row.refresh()
    }

    readonly property bool centred: (row.style.rowAlignment & Qt.AlignHCenter) !== 0
    // An empty slot keeps the height of an active line and shows nothing.
    readonly property bool activeLook: row.isActive || row.emptySlot
    implicitHeight: row.activeLook ? activeText.height : idleText.height - 2 * idleText.padding

    function alignedX(itemWidth) {
        return row.centred ? (row.width - itemWidth) / 2 : 0
    }

    component LineText: LyricText {
        width: implicitWidth
        height: implicitHeight
        text: row.emptySlot ? " " : row.text
        availableWidth: row.width
        singleLine: row.singleLine
        horizontalAlignment: row.style.textAlignment
        color: row.style.baseColor
    }

    // The look of the row, faded in when the panel's rows change (the outgoing look fades out above).
    Item {
        id: look
        objectName: "look"
        anchors.fill: parent

        // Idle: blurred and faded by its distance, with room around it for the blur. Only a row in view
        // is drawn; its blurred picture is made again only when the radius or the text changes.
        LineText {
            id: idleText
            visible: !row.activeLook && row.inView
            x: row.alignedX(idleText.contentWidth) - idleText.padding
            y: -idleText.padding
            padding: 6
            opacity: row.rowOpacity
            font: Theme.system(row.style.fontSize)
            blurRadius: row.blurRadius
        }

        // Active: one text, laid out once, painted in the highlight colour up to the sweep and in the
        // base colour beyond it.
        LineText {
            id: activeText
            objectName: "activeText"
            visible: row.activeLook
            x: row.alignedX(activeText.width)
            opacity: row.emptySlot ? 0 : 1
            font: Theme.system(row.style.activeFontSize, row.style.activeWeight)
            highlightColor: row.style.highlightColor
            swept: row.isActive
            fadeStart: row.rows ? row.rows.fadeStart(row.drawnProgress) : 0
            fadeEnd: row.rows ? row.rows.fadeEnd(row.drawnProgress) : 0
        }
    }

    // The panel's change of lines (its rows keep their places and change their lines): the look the
    // row had fades out while the new one fades in. Its rows are single lines.
    property bool fadesChanges: false
    property var settledLook: null
    property bool settling: false
    function settleLook() {
        row.settledLook = { text: idleText.text, active: row.isActive, empty: row.emptySlot, opacity: row.rowOpacity }
    }
    function lookChanging() {
        if (!row.fadesChanges || !row.settledLook) return
        if (!row.settling) {
            const before = row.settledLook
            outgoing.text = before.text
            outgoing.font = before.active || before.empty ? activeText.font : idleText.font
            outgoing.color = before.active ? row.style.highlightColor : row.style.baseColor
            outgoing.shownOpacity = before.empty ? 0 : before.active ? 1 : before.opacity
            change.restart()
            row.settling = true
            Qt.callLater(() => { row.settling = false; row.settleLook() })
        }
    }
    onTextChanged: lookChanging()
    onEmptySlotChanged: lookChanging()

    Text {
        id: outgoing
        objectName: "outgoing"
        property real shownOpacity: 1
        property real fade: 0
        visible: fade > 0
        opacity: shownOpacity * fade
        x: row.alignedX(width)
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.width)
        maximumLineCount: 1
        elide: Text.ElideRight
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.max(1, Math.floor(font.pixelSize * 0.6))
    }
    ParallelAnimation {
        id: change
        NumberAnimation { target: look; property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.InOutQuad }
        NumberAnimation { target: outgoing; property: "fade"; from: 1; to: 0; duration: 250; easing.type: Easing.InOutQuad }
    }

    MouseArea {
        anchors.fill: parent
        enabled: row.tappable
        onClicked: row.tapped()
    }
}
