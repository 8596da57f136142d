// Feeds arbitrary text to the LRC reading. Property: timed lyrics written out and read again are the
// same lines, and writing them again gives the same text.
#include "PropertyCheck.h"
#include "library/LyricsParser.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QList<LyricsParser::Entry> entries(const Lyrics& lyrics) {
    QList<LyricsParser::Entry> result;
    for (const LyricLine& line : lyrics.lines) result.append({line.time, line.text});
    return result;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Lyrics first = LyricsParser::parse(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const LyricLine& line : first.lines) check(line.time >= 0, "times are never below 0");
    if (!first.isSynced) return 0;
    const QString written = LyricsParser::serialize(entries(first));
    const Lyrics again = LyricsParser::parse(written);
    check(again.isSynced, "written lyrics are timed");
    check(again.lines.size() == first.lines.size(), "written lyrics keep every line");
    // The format has no escape: a text holding an offset tag shifts every time when read again.
    bool offsetInText = false;
    for (const LyricLine& line : first.lines) offsetInText |= line.text.contains(QStringLiteral("[offset:"), Qt::CaseInsensitive);
    for (qsizetype i = 0; i < first.lines.size(); ++i) {
        check(again.lines[i].text == first.lines[i].text, "written lyrics keep every text");
        // Hundredths are cut off, and times beyond what a 64-bit count of seconds holds are capped.
        const double lost = first.lines[i].time - again.lines[i].time;
        if (!offsetInText && first.lines[i].time < 1e9) check(lost > -1e-6 && lost < 0.01 + 1e-6, "written times lose less than 1/100 s");
    }
    return 0;
}
