#pragma once

#include "library/FileHandle.h"

#include <QtGlobal>

// How much of a file FFmpeg is shown. Its ID3v2, AIFF and WAV readers allocate a tag, list or chunk at
// the size its header states before reading it, so a file of a few bytes could make them reserve
// hundreds of megabytes or more. The file is taken to end where an ID3v2 tag at its start, or a chunk
// of an AIFF or WAV file other than the sound data (which a cut copy of a good file overruns), or an
// ID3v2 tag inside such a chunk, claims more than the bytes left. Any other file ends at its size.
qint64 readableAudioEnd(FileHandle& file);
