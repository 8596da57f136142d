/*
 * Builds the panel preset once, on first use, from the theme's secondary and primary text colours.
 */
#include "playback/lyrics/LyricStyle.h"

#include "ui/Theme.h"

const LyricStyle& LyricStyle::panel() {
    static const LyricStyle style = [] {
        LyricStyle s;
        s.baseColor = Theme::secondaryColor();
        s.highlightColor = Theme::primaryColor();
        return s;
    }();
    return style;
}
