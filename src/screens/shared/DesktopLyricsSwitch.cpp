/*
 * Picks the shared button's symbol name and localized tooltip from isVisible(): the filled symbol
 * and the hide text while the panel shows.
 */
#include "screens/shared/DesktopLyricsSwitch.h"

#include "core/Localized.h"

QString DesktopLyricsSwitch::buttonSymbol() const {
    return isVisible() ? QStringLiteral("captions.bubble.fill") : QStringLiteral("captions.bubble");
}

QString DesktopLyricsSwitch::buttonHelp() const {
    return localized(isVisible() ? QStringLiteral("player.hide_desktop_lyrics")
                                 : QStringLiteral("player.show_desktop_lyrics"));
}
