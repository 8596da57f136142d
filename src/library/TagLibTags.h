#pragma once

#include <QString>

#include <optional>

// Title, artist and album of the tag formats FFmpeg reads wrongly: WAV with an ID3 chunk besides its
// LIST/INFO chunk, and ID3v1 and RIFF INFO text in a single-byte code page (see LegacyText).
namespace TagLibTags {

struct Texts {
    QString title;
    QString artist;
    QString album;
};

// Reads the open regular file `descriptor` (left open) as the format its lower-case `extension` names:
// "mp3", "wav", "aif", "aiff", "m4a" or "alac". None for other formats and for files TagLib cannot read.
std::optional<Texts> read(int descriptor, const QString& extension);

}  // namespace TagLibTags
