#pragma once

#include "library/TrackInfo.h"
#include "receiver/recording/RecordingLibrary.h"

#include <QString>

#include <optional>

// Turns one closed segment into a song of the recordings folder: FLAC file, tags, ".lrc" sidecar.
// Runs on the encode queue.
namespace SegmentEncodeJob {

// True when a song was saved (it then counts and the library rescans). An empty segment is removed;
// a segment that fails to encode stays where it is, with no partial FLAC left behind, so that the
// recording is not lost.
bool run(const QString& pcmPath, const std::optional<TrackInfo>& track, const std::optional<QString>& lyrics,
         const RecordingLibrary& library);

}  // namespace SegmentEncodeJob
