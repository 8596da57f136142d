#pragma once

#include <QString>

struct AVFormatContext;

// Opens a local audio file with FFmpeg for reading. Outside files decide nothing but their own content:
// only the file itself is read, and only by the demuxers of the audio formats the library admits (no
// playlists or scripts that open other files). Returns FFmpeg's status (negative on failure); on
// success `*context` is open and the caller closes it with avformat_close_input.
int openAudioInput(const QString& path, AVFormatContext** context);
