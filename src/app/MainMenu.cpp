/*
 * Builds the main menus as trees of Items from localized texts, hands them to QML as nested
 * variant maps with each entry's position and each menu's pixel width, and runs the chosen command
 * by its name. Language entries carry the language's raw value after "language:"; edit commands
 * are invoked by name on the focused item, or, while a menu holds the focus, on the item
 * focusChanged() last remembered; dialog commands wait a frame; window commands act on the window
 * that Actions supplies. The editable list is recomputed only in focusChanged(), and its signal
 * fires only when the list differs.
 */
#include "app/MainMenu.h"

#include "app/NextFrame.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

using Item = MainMenu::Item;

// Fields in Item's order: kind, title, command, shortcut, checked, items; checkable and exclusive
// keep false.
Item command(const QString& key, const QString& command, const QString& shortcut = {}) {
    return {Item::Kind::command, localized(key), command, shortcut, false, {}};
}

// The key's text is given the application's localized name as its argument, for entries such as
// About and Quit.
Item withAppName(const QString& key, const QString& command, const QString& shortcut = {}) {
    return {Item::Kind::command, localized(key, localized(QStringLiteral("app.name"))), command, shortcut, false, {}};
}

Item separator() { return {Item::Kind::separator, {}, {}, {}, false, {}}; }

// The commands sent to the focused item instead of being handled here; each name must match a
// no-argument method on that item.
const QStringList editCommands = {QStringLiteral("undo"), QStringLiteral("redo"),  QStringLiteral("cut"),
                                  QStringLiteral("copy"), QStringLiteral("paste"), QStringLiteral("selectAll")};

// `position`: the entry's place in its menu, where the view puts it.
QVariantMap toVariant(const Item& item, int position) {
    // Indexed by the Kind's value, so this order must follow the enum's: command, separator,
    // submenu.
    static const char* kinds[] = {"command", "separator", "submenu"};
    QVariantList children;
    // Each child's position is the count before it is appended: 0, 1, 2, with separators counted
    // too.
    for (const Item& child : item.items) children << toVariant(child, int(children.size()));
    // A width is only computed for entries with children; a command, a separator or an empty
    // submenu gets 0.
    return {{QStringLiteral("kind"), QString::fromLatin1(kinds[int(item.kind)])},
            {QStringLiteral("position"), position},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("command"), item.command},
            {QStringLiteral("shortcut"), item.shortcut},
            {QStringLiteral("checked"), item.checked},
            {QStringLiteral("checkable"), item.checkable},
            {QStringLiteral("exclusive"), item.exclusive},
            {QStringLiteral("edit"), editCommands.contains(item.command)},
            {QStringLiteral("items"), children},
            {QStringLiteral("width"), item.items.empty() ? 0 : MainMenu::menuWidth(item.items)}};
}

}  // namespace

// The menus are in the language current at construction; a later change of language shows only
// after rebuild().
MainMenu::MainMenu(Actions actions, QObject* parent) : QObject(parent), actions_(std::move(actions)) {
    menus_ = build();
}

std::vector<MainMenu::Menu> MainMenu::build() {
    // One entry per LanguageManager case, checked for the preferred choice rather than the
    // resolved language, and marked checkable and exclusive so the view draws radio marks.
    Item language{Item::Kind::submenu, localized(QStringLiteral("menu.language")), {}, {}, false, {}};
    const LanguageManager::AppLanguage preferred = LanguageManager::shared().preferredLanguage();
    for (LanguageManager::AppLanguage choice : LanguageManager::allCases())
        language.items.push_back({Item::Kind::command,
                                  LanguageManager::title(choice),
                                  QStringLiteral("language:") + LanguageManager::rawValue(choice),
                                  {},
                                  choice == preferred,
                                  {},
                                  true,
                                  true});

    Menu app{localized(QStringLiteral("app.name")),
             {withAppName(QStringLiteral("app.about"), QStringLiteral("about")),
              command(QStringLiteral("app.check_updates"), QStringLiteral("checkForUpdates")), separator(), language,
              separator(), withAppName(QStringLiteral("app.hide"), QStringLiteral("hide"), QStringLiteral("Ctrl+H")),
              separator(), withAppName(QStringLiteral("app.quit"), QStringLiteral("quit"), QStringLiteral("Ctrl+Q"))}};
    Menu edit{localized(QStringLiteral("menu.edit")),
              {command(QStringLiteral("menu.undo"), QStringLiteral("undo"), QStringLiteral("Ctrl+Z")),
               command(QStringLiteral("menu.redo"), QStringLiteral("redo"), QStringLiteral("Ctrl+Shift+Z")),
               separator(), command(QStringLiteral("menu.cut"), QStringLiteral("cut"), QStringLiteral("Ctrl+X")),
               command(QStringLiteral("menu.copy"), QStringLiteral("copy"), QStringLiteral("Ctrl+C")),
               command(QStringLiteral("menu.paste"), QStringLiteral("paste"), QStringLiteral("Ctrl+V")),
               command(QStringLiteral("menu.select_all"), QStringLiteral("selectAll"), QStringLiteral("Ctrl+A"))}};
    Menu window{localized(QStringLiteral("menu.window")),
                {command(QStringLiteral("menu.minimize"), QStringLiteral("minimize"), QStringLiteral("Ctrl+M")),
                 command(QStringLiteral("menu.zoom"), QStringLiteral("zoom")), separator(),
                 command(QStringLiteral("menu.bring_all_to_front"), QStringLiteral("bringAllToFront"))}};
    return {app, edit, window};
}

// Emitting rebuilt makes the menus property be read again by the view.
void MainMenu::rebuild() {
    menus_ = build();
    Q_EMIT rebuilt();
}

QVariantList MainMenu::menus() const {
    QVariantList list;
    for (const Menu& menu : menus_) {
        QVariantList items;
        // Top-level positions are counted the same way as a submenu's, separators included.
        for (const Item& item : menu.items) items << toVariant(item, int(items.size()));
        list << QVariantMap{{QStringLiteral("title"), menu.title},
                            {QStringLiteral("items"), items},
                            {QStringLiteral("width"), menuWidth(menu.items)}};
    }
    return list;
}

// Each entry's width is both paddings plus its title, plus the check mark and spacing if
// checkable, the gap and shortcut if it has one, and spacing and arrow for a submenu. Example:
// title 30 and shortcut 45 give 24 + 30 + 32 + 45 = 131, so the 160 minimum wins; title 150 with
// the same shortcut gives 251.
int MainMenu::menuWidth(const std::vector<EntryWidths>& entries, const Metrics& m) {
    double widest = m.minimumWidth;
    for (const EntryWidths& e : entries) {
        double width = 2 * m.padding + e.title;
        if (e.checkable) width += m.indicator + m.spacing;
        if (e.shortcut > 0) width += m.shortcutGap + e.shortcut;
        if (e.submenu) width += m.spacing + m.arrow;
        widest = std::max(widest, width);
    }
    // Rounded up so the text is never clipped by a fractional pixel.
    return int(std::ceil(widest));
}

int MainMenu::menuWidth(const std::vector<Item>& items) {
    // No fonts to measure without a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return menuWidth(std::vector<EntryWidths>{});
    const QFontMetricsF measure(Theme::font(Theme::TextStyle::body));
    std::vector<EntryWidths> entries;
    for (const Item& item : items) {
        if (item.kind == Item::Kind::separator) continue;
        // The scene lays text out a little wider than the metrics say; a pixel or two either side.
        const auto measured = [&](const QString& text) {
            // An empty text measures 0, which EntryWidths reads as no shortcut; otherwise e.g.
            // 57.3 becomes 58 + 2 = 60.
            return text.isEmpty() ? 0.0 : std::ceil(measure.horizontalAdvance(text)) + 2;
        };
        entries.push_back(
            {measured(item.title), measured(item.shortcut), item.checkable, item.kind == Item::Kind::submenu});
    }
    return menuWidth(entries);
}

// Only the values the view lays entries out with; the shortcut gap and minimum width are already
// in each menu's width.
QVariantMap MainMenu::itemMetrics() const {
    return {{QStringLiteral("padding"), metrics.padding},
            {QStringLiteral("indicator"), metrics.indicator},
            {QStringLiteral("spacing"), metrics.spacing},
            {QStringLiteral("arrow"), metrics.arrow}};
}

// Walks up the visual parents; a null item, or reaching the root without a match, gives false.
bool MainMenu::inMenus(const QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        // An open menu's items sit on its popup item, whose owner is the menu.
        if (item->inherits("QQuickMenuBar") || (item->parent() && item->parent()->inherits("QQuickMenu"))) return true;
    }
    return false;
}

QQuickItem* MainMenu::editTarget() const {
    QQuickWindow* window = actions_.window ? actions_.window() : nullptr;
    QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
    // Opening a menu takes the focus; its commands are still meant for the item that had it.
    return inMenus(focused) ? lastFocused_.data() : focused;
}

// Remembered first: while a menu is focused editTarget() returns the previous lastFocused_, so the
// assignment keeps it; otherwise it stores the newly focused item.
void MainMenu::focusChanged() {
    lastFocused_ = editTarget();
    QStringList editable;
    for (const QString& command : editCommands)
        if (canEdit(command)) editable << command;
    if (editable == editable_) return;
    editable_ = editable;
    Q_EMIT editableCommandsChanged();
}

bool MainMenu::canEdit(const QString& command) const {
    QQuickItem* target = editTarget();
    if (!target || !editCommands.contains(command)) return false;
    // Looks up the exact no-argument signature, e.g. "copy()", so an overload with parameters does
    // not count; only methods known to the meta-object (slots and invokables) are found.
    const QByteArray signature =
        QMetaObject::normalizedSignature((command + QStringLiteral("()")).toLatin1().constData());
    return target->metaObject()->indexOfMethod(signature.constData()) >= 0;
}

bool MainMenu::trigger(const QString& command) {
    if (command.startsWith(QStringLiteral("language:"))) {
        // Nine is the length of "language:"; an unrecognised value returns false and leaves the
        // preference unchanged.
        const auto language = LanguageManager::fromRawValue(command.mid(9));
        if (!language) return false;
        LanguageManager::shared().setPreferredLanguage(*language);
        return true;
    }
    if (editCommands.contains(command)) {
        if (!canEdit(command)) return false;
        // canEdit() has just confirmed the method exists; the result is whether the call itself
        // succeeded.
        return QMetaObject::invokeMethod(editTarget(), command.toLatin1().constData());
    }
    QQuickWindow* window = actions_.window ? actions_.window() : nullptr;
    // A dialog opens once the window has drawn itself without the menu that was chosen from.
    const auto openDialog = [window](const std::function<void()>& action) {
        // Returns true whenever an action is set, before it has run.
        if (action) afterNextFrame(window, action);
        return bool(action);
    };
    if (command == QStringLiteral("about")) return openDialog(actions_.about);
    if (command == QStringLiteral("checkForUpdates")) return openDialog(actions_.checkForUpdates);
    // Quit runs at once, without waiting for a frame.
    if (command == QStringLiteral("quit")) {
        if (actions_.quit) actions_.quit();
        return bool(actions_.quit);
    }
    // The remaining commands act on the window, so without one they all report false.
    if (!window) return false;
    // Hide and minimise both leave the window minimised, as the menu's shortcut for Hide promises.
    if (command == QStringLiteral("hide") || command == QStringLiteral("minimize")) {
        window->showMinimized();
        return true;
    }
    if (command == QStringLiteral("zoom")) {
        // Zoom toggles: a maximised window returns to normal, any other state is maximised.
        window->visibility() == QWindow::Maximized ? window->showNormal() : window->showMaximized();
        return true;
    }
    if (command == QStringLiteral("bringAllToFront")) {
        // Only a minimised window is restored to normal, so a maximised one stays maximised when
        // raised.
        if (window->visibility() == QWindow::Minimized) window->showNormal();
        window->raise();
        window->requestActivate();
        return true;
    }
    return false;
}
