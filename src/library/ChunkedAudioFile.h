#pragma once

#include "library/FileHandle.h"

#include <QtGlobal>

// FFmpeg's AIFF and WAV readers allocate a text, list or extra-data chunk at the size its header states
// before reading it, so a file of a few bytes could make them reserve gigabytes. The file is taken to
// end where a chunk other than the sound data (which a cut copy of a good file overruns) claims more
// than the bytes left. Any other file ends at its size.
qint64 chunkedAudioReadableEnd(FileHandle& file);
