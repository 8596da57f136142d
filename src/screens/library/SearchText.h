#pragma once

#include <QString>

// Text comparison for searches: canonically equivalent texts compare equal (both sides composed to NFC)
// and letter case is ignored through full Unicode case folding ("ß" matches "SS").
namespace SearchText {

// The form both sides are brought to before a plain substring test.
QString key(const QString& text);

// Whether `text` contains `search`, compared as above. An empty search is contained in every text.
bool contains(const QString& text, const QString& search);

// Canonical equivalence alone (case counts).
bool equivalent(const QString& a, const QString& b);

}  // namespace SearchText
