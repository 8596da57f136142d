import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tundra.Ui
import Tundra.Screens

// The song list's header: title, scan indicator, count and toolbar. The toolbar keeps its texts: beside
// the title and the count where there is room, else on a row of its own under them; only a pane too
// narrow for the labelled toolbar even there shows symbols, on that row. The width the labelled toolbar
// needs comes from a hidden copy of it with the selection's actions, so the choice sets no loop and a
// selection never moves the list.
Item {
    id: header
    required property LibraryScreen screen
    required property LibraryToolbar toolbar

    readonly property real available: width - 24
    readonly property bool besideTitle: labelledToolbar.implicitWidth + 3 * titleRow.spacing
                                        + listTitle.Layout.minimumWidth + header.countRoom <= available
    // The count grows with a selection: the choice counts the room it may take then.
    readonly property real countRoom: 120
    readonly property bool ownRow: !besideTitle
    readonly property bool compact: ownRow && labelledToolbar.implicitWidth > available

    implicitHeight: rows.implicitHeight + 16

    // The controls the toolbar shows now.
    component Toolbar: Row {
        id: bar
        property bool compact: false
        objectName: "toolbar"
        spacing: 6
        Repeater {
            model: header.toolbar.controls
            ToolbarButton {
                required property var modelData
                objectName: modelData.name + "Button"
                compact: bar.compact
                text: modelData.text
                symbol: modelData.symbol
                help: modelData.help
                enabled: modelData.enabled
                onClicked: {
                    const at = mapToGlobal(0, height)
                    header.toolbar.trigger(modelData.name, Qt.point(at.x, at.y))
                }
            }
        }
    }

    ColumnLayout {
        id: rows
        x: 12
        y: 8
        width: header.available
        spacing: 6

        RowLayout {
            id: titleRow
            Layout.fillWidth: true
            spacing: 8
            Text {
                id: listTitle
                objectName: "listTitle"
                // The title gives way last: it keeps up to 100 points before it shortens.
                Layout.minimumWidth: Math.min(implicitWidth, 100)
                Layout.preferredWidth: implicitWidth
                text: header.screen.title
                font: Theme.headline
                color: Theme.primary
                elide: Text.ElideRight
            }
            BusyIndicator {
                visible: header.screen.isScanning
                running: visible
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            Item { Layout.fillWidth: true }
            Text {
                id: countText
                objectName: "countText"
                Layout.minimumWidth: Math.min(implicitWidth, header.countRoom)
                Layout.preferredWidth: implicitWidth
                elide: Text.ElideRight
                text: header.screen.countText
                font: Theme.caption
                color: Theme.secondary
            }
            Toolbar { visible: !header.ownRow }
        }
        Toolbar {
            visible: header.ownRow
            compact: header.compact
            Layout.alignment: Qt.AlignRight
        }
    }
    Row {
        id: labelledToolbar
        visible: false
        spacing: 6
        Repeater {
            model: header.toolbar.widestControls
            ToolbarButton {
                required property var modelData
                text: modelData.text
                symbol: modelData.symbol
            }
        }
    }
}
