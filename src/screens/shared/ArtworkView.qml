import QtQuick
import Tundra.Ui

// A cover from the image provider, filling its frame and cut at the sides, or the music-note placeholder
// when there is none or it does not decode; clipped to rounded corners.
Item {
    id: artwork
    property string source  // "image://artwork/..." or empty
    property double cornerRadius: 4
    property double symbolSize: 26
    readonly property bool showsCover: cover.status === Image.Ready

    Rectangle {
        anchors.fill: parent
        radius: artwork.cornerRadius
        visible: !artwork.showsCover
        // Opaque, so a shadow under the view does not show through.
        color: Qt.tint(palette.base, Theme.placeholderFill)
        SymbolIcon {
            objectName: "placeholder"
            anchors.centerIn: parent
            symbol: "music.note"
            color: Theme.secondary
            size: artwork.symbolSize
            width: artwork.symbolSize
            height: artwork.symbolSize
        }
    }
    Image {
        id: cover
        objectName: "cover"
        anchors.fill: parent
        visible: artwork.showsCover
        // Decoded at twice the frame's size, cut to it and rounded by the provider.
        source: artwork.source === "" ? "" : artwork.source + "?corners=" + 2 * artwork.cornerRadius
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        smooth: true
        sourceSize: Qt.size(Math.ceil(artwork.width) * 2, Math.ceil(artwork.height) * 2)
    }
}
