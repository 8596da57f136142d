#pragma once

#include <string>

namespace bridge {

// Writes `lyrics` (UTF-8) into the file's own lyrics tag, chosen by the file name's extension: MP4
// "©lyr", ID3v2 "USLT" (MP3, WAV, AIFF), Vorbis comment "LYRICS" (FLAC, Ogg Vorbis, Opus); other
// formats through TagLib's generic "LYRICS" property. `path` is the file to change, with the same
// extension as `formatName`, whose extension tells the format. Returns an error text, or "" on success.
std::string writeLyricsTag(const std::string& path, const std::string& formatName, const std::string& lyrics);

}  // namespace bridge
