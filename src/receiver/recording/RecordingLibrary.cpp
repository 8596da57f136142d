/*
 * Creates the recordings folder and picks a free FLAC path in it for each song.
 */
#include "receiver/recording/RecordingLibrary.h"

#include <QDir>
#include <QFileInfo>

bool RecordingLibrary::ensureOutputDir() const { return QDir().mkpath(outputDir_); }

QString RecordingLibrary::destinationPath(const std::optional<TrackInfo>& track, const QString& pcmPath) const {
    QString base;
    if (track && !track->displayName().isEmpty()) {
        base = track->displayName();
    } else {
        // For "segment-0007.pcm" the base name "segment-0007" splits into "segment" and "0007",
        // giving "track-0007"; a name without dashes is used whole.
        const QStringList pieces = QFileInfo(pcmPath).completeBaseName().split(QLatin1Char('-'), Qt::SkipEmptyParts);
        base = QStringLiteral("track-") + (pieces.isEmpty() ? QString() : pieces.last());
    }
    return names_.uniquePath(base, QStringLiteral("flac"), outputDir_);
}
