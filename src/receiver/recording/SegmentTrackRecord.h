#pragma once

#include "library/TrackInfo.h"

#include <QString>

#include <optional>

// The track record kept beside a segment file while it is written ("segment-0007.track" beside
// "segment-0007.pcm"), so that a segment left behind by a process that died can still be saved under
// its track's name, with its tags and cover.
namespace SegmentTrackRecord {

QString pathFor(const QString& pcmPath);

// Replaces the record as a whole (written aside, then renamed into place); false when it cannot.
bool write(const QString& pcmPath, const TrackInfo& track);

// The record beside the segment; none when there is none or it is unreadable.
std::optional<TrackInfo> read(const QString& pcmPath);

void remove(const QString& pcmPath);

}  // namespace SegmentTrackRecord
