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

    // The sweep of the active line, read from the live position.
    property real progress: 0
    function refresh() {
        if (row.isActive && row.rows)
            row.progress = row.rows.progress(row.index);
    }
    onIsActiveChanged: refresh()
    onStartChanged: refresh()
    onEndChanged: refresh()
    onAnimatingChanged: refresh()
    Component.onCompleted: refresh()
    Connections {
        target: row.rows
        function onPositionPublished() { row.refresh() }
    }
    LyricTicker {
        running: row.isActive && row.animating
        onTick: row.refresh()
    }

    readonly property bool centred: (row.style.rowAlignment & Qt.AlignHCenter) !== 0
    readonly property real blurPad: 6
    // An empty slot keeps the height of an active line and shows nothing.
    readonly property bool activeLook: row.isActive || row.emptySlot
    implicitHeight: row.activeLook ? activeText.height : idleText.height

    function alignedX(itemWidth) {
        return row.centred ? (row.width - itemWidth) / 2 : 0
    }
    function boxLeft(text) {
        if (text.horizontalAlignment === Text.AlignHCenter) return (text.width - text.contentWidth) / 2
        if (text.horizontalAlignment === Text.AlignRight) return text.width - text.contentWidth
        return 0
    }

    component LineText: Text {
        text: row.emptySlot ? " " : row.text
        width: Math.min(implicitWidth, row.width)
        wrapMode: row.singleLine ? Text.NoWrap : Text.Wrap
        maximumLineCount: row.singleLine ? 1 : 10000
        elide: row.singleLine ? Text.ElideRight : Text.ElideNone
        fontSizeMode: row.singleLine ? Text.HorizontalFit : Text.FixedSize
        minimumPixelSize: Math.max(1, Math.floor(font.pixelSize * 0.6))
        horizontalAlignment: row.style.textAlignment
    }

    // Idle: the text with room around it for the blur, which is drawn only while the row is in view.
    Item {
        id: idle
        visible: !row.activeLook
        x: row.alignedX(idleText.width) - row.blurPad
        y: -row.blurPad
        width: idleText.width + 2 * row.blurPad
        height: idleText.height + 2 * row.blurPad
        opacity: row.rowOpacity
        layer.enabled: visible && row.inView && row.blurRadius > 0
        layer.effect: GaussianBlur { radius: row.blurRadius }
        LineText {
            id: idleText
            x: row.blurPad
            y: row.blurPad
            font: Theme.system(row.style.fontSize)
            color: row.style.baseColor
        }
    }

    // Active: the base text, and over it the same text in the highlight colour up to the sweep.
    Item {
        id: active
        visible: row.activeLook
        x: row.alignedX(activeText.width)
        width: activeText.width
        height: activeText.height
        opacity: row.emptySlot ? 0 : 1
        LineText {
            id: activeText
            font: Theme.system(row.style.activeFontSize, row.style.activeWeight)
            color: row.style.baseColor
        }
        LineText {
            id: sungText
            font: activeText.font
            color: row.style.highlightColor
            visible: row.isActive
            layer.enabled: row.isActive
            layer.sourceRect: Qt.rect(row.boxLeft(sungText), 0, sungText.contentWidth, sungText.height)
            layer.effect: SweepMask {
                fadeStart: row.rows ? row.rows.fadeStart(row.progress) : 0
                fadeEnd: row.rows ? row.rows.fadeEnd(row.progress) : 0
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: row.tappable
        onClicked: row.tapped()
    }
}
