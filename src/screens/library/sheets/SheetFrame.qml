import QtQuick
import QtQuick.Controls
import Tundra.Ui

// The frame every modal sheet of the window shares: it dims the window behind it, stands on a surface
// of its own with a border and a shadow, and is centred in the window, never taller than the window
// leaves room for. Shown while `shown` is true; it closes only through its own buttons.
Popup {
    id: frame
    property bool shown: false
    // The height the content asks for; the frame keeps a margin to the window's edges.
    property real preferredHeight: implicitHeight

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    visible: shown
    closePolicy: Popup.NoAutoClose
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    height: Math.min(preferredHeight, parent.height - 40)

    Overlay.modal: Rectangle { color: Theme.sheetDim }

    background: Item {
        // A soft shadow: a few widening, fading outlines under the surface.
        Repeater {
            model: 4
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(index + 1) * 2
                anchors.topMargin: -(index + 1) * 2 + 3
                radius: 10 + (index + 1) * 2
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(0, 0, 0, 0.10 - index * 0.02)
            }
        }
        Rectangle {
            objectName: "sheetSurface"
            anchors.fill: parent
            radius: 10
            color: Theme.sheetSurface
            border.width: 1
            border.color: Theme.separator
        }
    }
}
