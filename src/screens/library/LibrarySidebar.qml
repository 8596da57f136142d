import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tundra.Ui
import Tundra.Screens

// The library's sidebar: its title over the list of sections and entries that choose which songs are
// listed; the categories' header makes a new category, a category's entry opens its menu.
Rectangle {
    id: pane
    required property SidebarModel sidebar
    color: palette.base

    Item {
        id: sidebarTitle
        width: parent.width
        height: sidebarTitleText.implicitHeight + 16
        Text {
            id: sidebarTitleText
            x: 12
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            text: pane.sidebar.texts.sidebarTitle
            font: Theme.headline
            color: Theme.primary
            elide: Text.ElideRight
        }
    }
    ListView {
        id: sidebarList
        objectName: "sidebarList"
        anchors.top: sidebarTitle.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: pane.sidebar
        ScrollBar.vertical: ScrollBar {}
        activeFocusOnTab: true
        keyNavigationEnabled: false
        // Up and Down choose the entry above or below, over the section headers.
        function step(delta) {
            const row = pane.sidebar.step(delta)
            if (row >= 0) positionViewAtIndex(row, ListView.Contain)
        }
        Keys.onUpPressed: step(-1)
        Keys.onDownPressed: step(1)
        delegate: Item {
            id: entry
            required property int index
            required property bool isHeader
            required property string title
            required property var symbol
            required property bool isCategory
            required property bool isSelected
            required property bool offersNewCategory
            width: sidebarList.width
            height: isHeader ? 26 : 24

            // Section header.
            RowLayout {
                visible: entry.isHeader
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 10
                anchors.topMargin: 6
                Text {
                    Layout.fillWidth: true
                    text: entry.title
                    font: Theme.caption
                    color: Theme.secondary
                    elide: Text.ElideRight
                }
                PlainButton {
                    objectName: "addCategoryButton"
                    visible: entry.offersNewCategory
                    symbol: "plus"
                    size: 12
                    help: pane.sidebar.texts.newCategory
                    onClicked: pane.sidebar.newCategory()
                }
            }
            // Entry.
            Rectangle {
                visible: !entry.isHeader
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                radius: 5
                color: entry.isSelected ? Theme.selection : "transparent"
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    width: parent.width - 16
                    spacing: 6
                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: entry.symbol || ""
                        color: Theme.accent
                        size: 13
                        width: 14
                        height: 14
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 20
                        text: entry.title
                        font: Theme.system(13)
                        color: Theme.primary
                        elide: Text.ElideRight
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: (mouse) => {
                        sidebarList.forceActiveFocus()
                        if (mouse.button === Qt.RightButton) {
                            if (!entry.isCategory) return
                            const at = mapToGlobal(mouse.x, mouse.y)
                            pane.sidebar.popupCategoryMenu(entry.title, Qt.point(at.x, at.y))
                        } else if (mouse.modifiers & Qt.ControlModifier && entry.isSelected) {
                            pane.sidebar.clearSelection()
                        } else {
                            pane.sidebar.selectRow(entry.index)
                        }
                    }
                }
            }
        }
    }
}
