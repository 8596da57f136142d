#pragma once

#include <string>

namespace bridge {

// True when FFmpeg (which the application's own tag reader uses) opens the file and finds an audio
// stream with a length: what a player needs to take the file.
bool opensAsAudio(const std::string& path);

}  // namespace bridge
