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
    }

    // The edit commands are enabled for what the focused item takes.
    onActiveFocusItemChanged: window.mainMenu.focusChanged()

    readonly property var metrics: window.mainMenu.itemMetrics

    Component {
        id: menuComponent
        Menu {
            font: Theme.body
            // The entry that opens a submenu, aligned with the others.
            delegate: MenuItem { leftPadding: window.metrics.padding; rightPadding: window.metrics.padding }
            // Closed without a choice (Escape, a click outside): the bar lets go, so the next click on a
            // title opens its menu and no title stays highlighted.
            onAboutToHide: window.resetTitle(this)
            onClosed: window.releaseMenuBar()
        }
    }
    Component { id: separatorComponent; MenuSeparator {} }
    Component {
        id: itemComponent
        MenuItem {
            id: menuItem
            property string command
            property string shortcutText
            property bool edit
            font: Theme.body
            leftPadding: window.metrics.padding
            rightPadding: window.metrics.padding
            enabled: !edit || window.mainMenu.editableCommands.indexOf(command) >= 0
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
    }

    function fill(menu, items) {
        for (const item of items) {
            if (item.kind === "separator") {
                menu.addItem(separatorComponent.createObject(bar))
            } else if (item.kind === "submenu") {
                const sub = menuComponent.createObject(bar, { title: item.title, width: item.width })
                fill(sub, item.items)
                menu.addMenu(sub)
            } else {
                menu.addItem(itemComponent.createObject(bar, {
                    text: item.title, command: item.command, shortcutText: item.shortcut, edit: item.edit,
                    checkable: item.checkable, checked: item.checked, objectName: "menu:" + item.command }))
            }
        }
    }

    function buildMenus() {
        while (bar.count > 0) {
            const old = bar.menuAt(0)
            bar.removeMenu(old)
            old.destroy()
        }
        for (const entry of window.mainMenu.menus) {
            const menu = menuComponent.createObject(bar, { title: entry.title, width: entry.width })
            fill(menu, entry.items)
            bar.addMenu(menu)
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

    Connections {
        target: window.mainMenu
        function onRebuilt() { window.buildMenus() }
    }
    Component.onCompleted: buildMenus()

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
