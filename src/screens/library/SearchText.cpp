#include "screens/library/SearchText.h"

#include <algorithm>

namespace SearchText {

// Qt folds one character to one ("ß" stays "ß"); upper case first applies the full mappings ("ß" to "SS",
// "ﬁ" to "FI"). Both steps can decompose, so the result is composed again.
QString key(const QString& text) {
    // ASCII text is composed already and folds to its lower case: one pass, one new string.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) return text.toLower();
    return text.normalized(QString::NormalizationForm_C)
        .toUpper()
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

bool contains(const QString& text, const QString& search) { return key(text).contains(key(search)); }

bool equivalent(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

}  // namespace SearchText
