#pragma once

#include "library/TrackInfo.h"
#include "library/UniqueNames.h"

#include <QString>

#include <optional>

// The recordings folder and the names of the songs recorded into it.
class RecordingLibrary final {
public:
    explicit RecordingLibrary(QString outputDir) : outputDir_(std::move(outputDir)) {}

    const QString& outputDir() const { return outputDir_; }
    void setOutputDir(const QString& dir) { outputDir_ = dir; }

    // Creates the folder with its parents; false when that fails.
    bool ensureOutputDir() const;

    // A free path for the FLAC file: the track's display name, else "track-" and the segment's number.
    QString destinationPath(const std::optional<TrackInfo>& track, const QString& pcmPath) const;

private:
    QString outputDir_;
    mutable UniqueNames names_;  // the encode queue's: it alone names recordings
};
