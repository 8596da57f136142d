/*
 * Builds the desktop-lyrics menus afresh from the settings each time they open. The full menu sets
 * line count, font size, colour, opacity and four switches, and can hide the panel; the quick menu
 * leaves click-through and shows or hides it. Every action writes to DesktopLyricsSettings
 * straight away through a guarded pointer. popup creates each menu without a parent and shows it
 * at a screen position.
 */
#include "playback/lyrics/DesktopLyricsMenu.h"

#include "core/Localized.h"
#include "playback/lyrics/DesktopLyricsSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

QString text(const char* key) { return localized(QString::fromLatin1(key)); }

void addToggle(QMenu& menu, const char* key, bool on, std::function<void(bool)> set) {
    QAction* action = menu.addAction(text(key));
    action->setCheckable(true);
    action->setChecked(on);
    // The slot sets the opposite of the state read when the menu was built, not the action's
    // checked argument; the menu is rebuilt on each opening, so that state is current.
    QObject::connect(action, &QAction::triggered, action, [set = std::move(set), on] { set(!on); });
}

// One of a submenu's exclusive options: a radio mark in the menu's column of marks on the current one.
QAction* addOption(QMenu& menu, QActionGroup& group, const QString& plain, bool selected) {
    QAction* action = menu.addAction(DesktopLyricsMenu::optionTitle(plain, selected));
    action->setCheckable(true);
    action->setChecked(selected);
    // The group is exclusive by default in Qt, so checking one option unchecks the others.
    group.addAction(action);
    return action;
}

// A menu that deletes itself once closed and its chosen action has run.
void open(QMenu* menu, QPoint at) {
    // The menu has no parent, so deletion on close is what frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

}  // namespace

QString DesktopLyricsMenu::opacityLabel(double value) {
    // 0.85 gives 85%; a value of 0.005 gives 1%, the half rounded up.
    return QString::number(std::lround(value * 100)) + QLatin1Char('%');
}

QString DesktopLyricsMenu::optionTitle(const QString& plain, bool selected) {
    return selected ? localized(QStringLiteral("lyrics.option_selected"), plain) : plain;
}

void DesktopLyricsMenu::fill(QMenu& menu, DesktopLyricsSettings& settings, std::function<void()> hide) {
    // The pointer goes null when the settings object is destroyed, and every slot checks it, so an
    // action that fires after that does nothing.
    QPointer<DesktopLyricsSettings> target(&settings);
    // apply turns a change of the settings into a slot without arguments that runs it only while
    // the settings object lives.
    auto apply = [target](auto change) {
        return [target, change] {
            if (target) change(*target);
        };
    };

    QMenu* lines = menu.addMenu(text("lyrics.lines_menu"));
    auto* lineChoices = new QActionGroup(lines);
    for (qint64 n = 1; n <= 10; ++n) {
        const QString plain = localized(QStringLiteral("lyrics.lines_count"), int(n));
        // A stored count outside 1 to 10 leaves no option marked.
        QAction* action = addOption(*lines, *lineChoices, plain, n == settings.lineCount());
        QObject::connect(action, &QAction::triggered, action,
                         apply([n](DesktopLyricsSettings& s) { s.setLineCount(n); }));
    }

    QMenu* size = menu.addMenu(text("lyrics.font_size"));
    QObject::connect(size->addAction(text("lyrics.increase")), &QAction::triggered, size,
                     apply([](DesktopLyricsSettings& s) {
                         // Steps of 4, capped at 72: from 70 the next size is 72, not 74;
                         // decreasing stops at 20 the same way.
                         s.setFontSize(std::min(s.fontSize() + fontSizeStep, largestFontSize));
                     }));
    QObject::connect(size->addAction(text("lyrics.decrease")), &QAction::triggered, size,
                     apply([](DesktopLyricsSettings& s) {
                         s.setFontSize(std::max(s.fontSize() - fontSizeStep, smallestFontSize));
                     }));
    QObject::connect(size->addAction(text("lyrics.default")), &QAction::triggered, size,
                     apply([](DesktopLyricsSettings& s) { s.setFontSize(defaultFontSize); }));

    QMenu* colors = menu.addMenu(text("lyrics.color"));
    auto* colorChoices = new QActionGroup(colors);
    for (const auto& entry : DesktopLyricsSettings::palette()) {
        // Colours are matched by exact hex text; a stored colour outside the palette marks no
        // option.
        QAction* action = addOption(*colors, *colorChoices, entry.name, entry.hex == settings.colorHex());
        const QString hex = entry.hex;
        QObject::connect(action, &QAction::triggered, action,
                         apply([hex](DesktopLyricsSettings& s) { s.setColorHex(hex); }));
    }

    QMenu* opacity = menu.addMenu(text("lyrics.opacity"));
    auto* opacityChoices = new QActionGroup(opacity);
    for (double value : opacities) {
        // Exact comparison of doubles: only a stored opacity equal to one of the four listed
        // values is marked.
        QAction* action = addOption(*opacity, *opacityChoices, opacityLabel(value), value == settings.opacity());
        QObject::connect(action, &QAction::triggered, action,
                         apply([value](DesktopLyricsSettings& s) { s.setOpacity(value); }));
    }

    menu.addSeparator();
    // The switches take the new value, so they check the pointer themselves instead of going
    // through apply.
    addToggle(menu, "lyrics.show_song_info", settings.showSongInfo(), [target](bool on) {
        if (target) target->setShowSongInfo(on);
    });
    addToggle(menu, "lyrics.background", settings.showBackground(), [target](bool on) {
        if (target) target->setShowBackground(on);
    });
    addToggle(menu, "lyrics.lock_position", settings.lockPosition(), [target](bool on) {
        if (target) target->setLockPosition(on);
    });
    addToggle(menu, "lyrics.mouse_through", settings.clickThrough(), [target](bool on) {
        if (target) target->setClickThrough(on);
    });
    menu.addSeparator();
    // An empty hide callback makes the item do nothing.
    QObject::connect(menu.addAction(text("lyrics.hide_window")), &QAction::triggered, &menu, [hide = std::move(hide)] {
        if (hide) hide();
    });
}

void DesktopLyricsMenu::popup(DesktopLyricsSettings& settings, std::function<void()> hide, QPoint at) {
    auto* menu = new QMenu();
    fill(*menu, settings, std::move(hide));
    open(menu, at);
}

void DesktopLyricsQuickMenu::fill(QMenu& menu, DesktopLyricsSettings& settings, std::function<void()> show,
                                  std::function<void()> hide) {
    QPointer<DesktopLyricsSettings> target(&settings);
    if (settings.clickThrough()) {
        QObject::connect(menu.addAction(text("lyrics.click_through_off")), &QAction::triggered, &menu, [target] {
            if (target) target->setClickThrough(false);
        });
    }
    // Only one of show and hide is offered, chosen by the panel's visibility when the menu is
    // built; the other callback is dropped.
    if (settings.isVisible())
        QObject::connect(menu.addAction(text("lyrics.hide_window")), &QAction::triggered, &menu,
                         [hide = std::move(hide)] {
                             if (hide) hide();
                         });
    else
        QObject::connect(menu.addAction(text("lyrics.show_window")), &QAction::triggered, &menu,
                         [show = std::move(show)] {
                             if (show) show();
                         });
}

void DesktopLyricsQuickMenu::popup(DesktopLyricsSettings& settings, std::function<void()> show,
                                   std::function<void()> hide, QPoint at) {
    auto* menu = new QMenu();
    fill(*menu, settings, std::move(show), std::move(hide));
    open(menu, at);
}
