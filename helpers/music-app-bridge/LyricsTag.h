#pragma once

#include <string>

namespace bridge {

// Writes `lyrics` (UTF-8) into the file's own lyrics tag, chosen by the file name's extension: MP4
// "©lyr", ID3v2 "USLT" (MP3, WAV, AIFF), Vorbis comment "LYRICS" (FLAC, Ogg Vorbis, Opus); other
// formats through TagLib's generic "LYRICS" property. `path` is the file to change, with the same
// extension as `formatName`, whose extension tells the format. Only the lyrics' own tag is written:
// a WAV file's INFO chunk stays byte for byte as it was.
struct LyricsTagOutcome {
    enum class Status { written, unsupported, failed };  // unsupported: the format has no lyrics tag
    Status status = Status::written;
    std::string message;  // why, unless written
};
LyricsTagOutcome writeLyricsTag(const std::string& path, const std::string& formatName, const std::string& lyrics);

}  // namespace bridge
