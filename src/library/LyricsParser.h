#pragma once

#include "core/Lyrics.h"

#include <QList>
#include <QString>

// The LRC text format: "[mm:ss.xx]text" lines. Reading and writing never depend on the process locale.
namespace LyricsParser {

struct Entry {
    double time = 0;  // seconds
    QString text;
};

// Reads LRC or plain text; never fails. Lines with at least one time tag win over plain lines;
// "[offset:ms]" shifts every time tag; times below 0 become 0.
Lyrics parse(const QString& text);

// One "[mm:ss.xx]text" line per entry, joined by "\n"; a text that begins with "[" is set off by a
// blank, so that it is not read back as tags. Hundredths are truncated, negative and NaN times are
// written as 0, minutes are not limited.
QString serialize(const QList<Entry>& entries);

}  // namespace LyricsParser
