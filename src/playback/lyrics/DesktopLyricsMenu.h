#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class DesktopLyricsSettings;
class QMenu;

// The panel's own menu (secondary click on the panel): line count, font size, colour, opacity, the four
// switches, and hiding the panel. Built anew from the settings each time it opens.
class DesktopLyricsMenu {
public:
    static constexpr double fontSizeStep = 4;
    static constexpr double smallestFontSize = 20;
    static constexpr double largestFontSize = 72;
    static constexpr double defaultFontSize = 34;
    static constexpr double opacities[] = {1.0, 0.85, 0.7, 0.5};

    static void fill(QMenu& menu, DesktopLyricsSettings& settings, std::function<void()> hide);
    // Opens it at a screen position.
    static void popup(DesktopLyricsSettings& settings, std::function<void()> hide, QPoint at);

    // "85%": the opacity in whole percent, halves away from zero.
    static QString opacityLabel(double value);
    // An option's title, in its own form when it is the current setting; the menu marks that option
    // with a radio mark in its column of marks.
    static QString optionTitle(const QString& plain, bool selected);
};

// The short menu of the desktop-lyrics buttons (player bar, now-playing panel): a way out of
// click-through, and showing or hiding the panel.
class DesktopLyricsQuickMenu {
public:
    static void fill(QMenu& menu, DesktopLyricsSettings& settings, std::function<void()> show,
                     std::function<void()> hide);
    static void popup(DesktopLyricsSettings& settings, std::function<void()> show, std::function<void()> hide,
                      QPoint at);
};
