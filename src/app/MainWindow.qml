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
    }

    Component { id: menuComponent; Menu {} }
    Component { id: separatorComponent; MenuSeparator {} }
    Component {
        id: itemComponent
        MenuItem {
            property string command
            property string shortcutText
            action: Action {
                shortcut: shortcutText
                onTriggered: window.mainMenu.trigger(command)
            }
            // The shortcut beside the title, as menus show them.
            contentItem: Item {
                implicitWidth: titleText.implicitWidth + keyText.implicitWidth + 32
                implicitHeight: titleText.implicitHeight
                Text {
                    id: titleText
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.parent.text
                    font: Theme.body
                    color: parent.parent.enabled ? Theme.primary : Theme.secondary
                }
                Text {
                    id: keyText
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.parent.shortcutText
                    font: Theme.body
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
                const sub = menuComponent.createObject(bar, { title: item.title })
                fill(sub, item.items)
                menu.addMenu(sub)
            } else {
                menu.addItem(itemComponent.createObject(bar, {
                    text: item.title, command: item.command, shortcutText: item.shortcut,
                    checkable: item.command.startsWith("language:"), checked: item.checked,
                    objectName: "menu:" + item.command }))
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
            const menu = menuComponent.createObject(bar, { title: entry.title })
            fill(menu, entry.items)
            bar.addMenu(menu)
        }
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
