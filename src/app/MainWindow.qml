import QtQuick
import QtQuick.Controls
import Tundra.Ui
import Tundra.Screens

// The main window: the menu bar and the root view. The root view is made again whenever the code that
// owns the window hands over a new content model (a change of the UI language).
ApplicationWindow {
    id: window
    required property RootScreen content
    required property QtObject mainMenu
    color: palette.window

    menuBar: MenuBar {
        id: bar
        objectName: "mainMenuBar"
        font: Theme.body
        // Made again, in the new language, each time the menu is rebuilt.
        Instantiator {
            model: window.mainMenu.menus
            delegate: BarMenu {
                required property var modelData
                entry: modelData
            }
            onObjectAdded: (index, menu) => bar.insertMenu(index, menu)
            onObjectRemoved: (index, menu) => bar.removeMenu(menu)
        }
    }

    // The edit commands are enabled for what the focused item takes.
    onActiveFocusItemChanged: window.mainMenu.focusChanged()

    readonly property var metrics: window.mainMenu.itemMetrics

    // A menu of the bar or a submenu, as wide as its entries.
    component PopupMenu: Menu {
        required property var entry
        title: entry.title
        width: entry.width
        font: Theme.body
        // The entry that opens a submenu, aligned with the others.
        delegate: Component {
            MenuItem { leftPadding: window.metrics.padding; rightPadding: window.metrics.padding }
        }
        // Closed without a choice (Escape, a click outside): the bar lets go, so the next click on a
        // title opens its menu and no title stays highlighted.
        onAboutToHide: window.resetTitle(this)
        onClosed: window.releaseMenuBar()
    }

    // A menu of the bar: its commands, separators and submenus each come from an Instantiator of their
    // own, and every entry made goes to its place among those already there.
    component BarMenu: PopupMenu {
        id: barMenu
        function entriesOf(kind) { return entry.items.filter(item => item.kind === kind) }
        function positionOf(item) { return item.subMenu ? item.subMenu.position : item.position }
        function placeOf(object) {
            let at = 0
            while (at < count && positionOf(itemAt(at)) < object.position) ++at
            return at
        }
        Instantiator {
            model: barMenu.entriesOf("command")
            delegate: CommandItem {
                required property var modelData
                entry: modelData
            }
            onObjectAdded: (index, item) => barMenu.insertItem(barMenu.placeOf(item), item)
            onObjectRemoved: (index, item) => barMenu.removeItem(item)
        }
        Instantiator {
            model: barMenu.entriesOf("separator")
            delegate: MenuSeparator {
                required property var modelData
                readonly property int position: modelData.position
            }
            onObjectAdded: (index, item) => barMenu.insertItem(barMenu.placeOf(item), item)
            onObjectRemoved: (index, item) => barMenu.removeItem(item)
        }
        Instantiator {
            model: barMenu.entriesOf("submenu")
            delegate: SubMenu {
                required property var modelData
                entry: modelData
            }
            onObjectAdded: (index, menu) => barMenu.insertMenu(barMenu.placeOf(menu), menu)
            onObjectRemoved: (index, menu) => barMenu.removeMenu(menu)
        }
    }

    // A submenu holds commands only (the languages).
    component SubMenu: PopupMenu {
        id: subMenu
        readonly property int position: entry.position
        Instantiator {
            model: subMenu.entry.items
            delegate: CommandItem {
                required property var modelData
                entry: modelData
            }
            onObjectAdded: (index, item) => subMenu.insertItem(index, item)
            onObjectRemoved: (index, item) => subMenu.removeItem(item)
        }
    }

    component CommandItem: MenuItem {
        id: menuItem
        required property var entry
        readonly property int position: entry.position
        readonly property string command: entry.command
        readonly property string shortcutText: entry.shortcut
        objectName: "menu:" + command
        text: entry.title
        checkable: entry.checkable
        checked: entry.checked
        font: Theme.body
        leftPadding: window.metrics.padding
        rightPadding: window.metrics.padding
        enabled: !entry.edit || window.mainMenu.editableCommands.indexOf(command) >= 0
        // The marks' column: a dot on the chosen one of exclusive choices, as the popup menus draw it;
        // a check mark otherwise.
        indicator: Item {
            objectName: "mark"
            readonly property bool radio: menuItem.entry.exclusive
            x: menuItem.leftPadding
            y: menuItem.topPadding + (menuItem.availableHeight - height) / 2
            implicitWidth: window.metrics.indicator
            implicitHeight: window.metrics.indicator / 2
            visible: menuItem.checkable
            Rectangle {
                anchors.centerIn: parent
                width: 6
                height: 6
                radius: 3
                color: Theme.primary
                visible: menuItem.checked && parent.radio
            }
            Text {
                anchors.centerIn: parent
                text: "✓"
                font: menuItem.font
                color: Theme.primary
                visible: menuItem.checked && !parent.radio
            }
        }
        action: Action {
            // A disabled command leaves its key to the focused item (the song list's select-all).
            shortcut: menuItem.enabled ? menuItem.shortcutText : ""
            onTriggered: window.mainMenu.trigger(menuItem.command)
        }
        // The title after the check box, the shortcut at the right end, as menus show them.
        contentItem: Item {
            implicitWidth: titleText.implicitWidth + keyText.implicitWidth
            implicitHeight: titleText.implicitHeight
            Text {
                id: titleText
                anchors.left: parent.left
                anchors.leftMargin: menuItem.checkable ? window.metrics.indicator + window.metrics.spacing : 0
                anchors.verticalCenter: parent.verticalCenter
                text: menuItem.text
                font: menuItem.font
                color: menuItem.enabled ? Theme.primary : Theme.secondary
            }
            Text {
                id: keyText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: menuItem.shortcutText
                font: menuItem.font
                color: Theme.secondary
            }
        }
    }

    // A menu closed while the pointer rests on its title leaves the bar opening menus on hover, so the
    // click on the next title would close the menu its hover just opened. The title is disabled for a
    // moment while the menu closes, which ends that mode; runs before the bar hears of the closing.
    function resetTitle(menu) {
        for (let i = 0; i < bar.count; ++i) {
            const title = bar.itemAt(i)
            if (title && title.menu === menu && title.hovered) {
                title.enabled = false
                Qt.callLater(() => { title.enabled = true })
            }
        }
    }

    // The focus goes back into the window, which ends the bar's keyboard mode and its highlight.
    function releaseMenuBar() {
        if (bar.activeFocus || !window.activeFocusItem) localizedRoot.forceActiveFocus()
    }

    // Made again with each new content model, so nothing of the old language's view stays.
    Component { id: rootComponent; RootView { screen: window.content } }
    Loader {
        id: localizedRoot
        objectName: "localizedRoot"
        anchors.fill: parent
        sourceComponent: rootComponent
    }
    onContentChanged: {
        localizedRoot.sourceComponent = null
        localizedRoot.sourceComponent = rootComponent
    }
}
