/*
 * Builds a screen's name-to-text map in the current language; a name listed twice keeps the last
 * entry's text.
 */
#include "screens/shared/ScreenTexts.h"

#include "core/Localized.h"

QVariantMap lookUpTexts(const ScreenTextTable& table) {
    QVariantMap texts;
    for (const ScreenText& text : table) texts.insert(text.name, localized(text.key));
    return texts;
}
