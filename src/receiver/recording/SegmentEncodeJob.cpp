/*
 * Encodes one raw segment into a FLAC song in the recordings folder, then tags it and saves its
 * lyrics beside it. The segment and its track record are deleted only once encoding succeeds.
 * Failures to tag or to write lyrics are logged as warnings, and the song still counts as saved.
 */
#include "receiver/recording/SegmentEncodeJob.h"

#include "core/Log.h"
#include "library/FlacEncoder.h"
#include "library/FlacTagger.h"
#include "library/LyricsStore.h"
#include "receiver/audio/StreamFormat.h"
#include "receiver/recording/SegmentTrackRecord.h"

#include <QFile>
#include <QFileInfo>

namespace SegmentEncodeJob {

bool run(const QString& pcmPath, const std::optional<TrackInfo>& track, const std::optional<QString>& lyrics,
         const RecordingLibrary& library) {
    const QFileInfo pcm(pcmPath);
    // A missing or zero-byte segment has nothing to encode, so it and its record are discarded.
    if (!pcm.exists() || pcm.size() <= 0) {
        Log::info(QStringLiteral("空录音段，跳过: ") + pcm.fileName());
        QFile::remove(pcmPath);
        SegmentTrackRecord::remove(pcmPath);
        return false;
    }
    library.ensureOutputDir();
    const QString dest = library.destinationPath(track, pcmPath);

    qint64 frames = 0;
    try {
        // Reads the raw PCM at the stream's fixed rate and channel count; the returned frame count
        // is only logged.
        frames = FlacEncoder::encode(pcmPath, dest, StreamFormat::kSampleRate, StreamFormat::kChannels);
    } catch (const AppError& e) {
        Log::error(QStringLiteral("FLAC 编码失败: ") + e.description());
        QFile::remove(dest);  // a half-written song must not be listed by the next scan
        return false;
    }
    QFile::remove(pcmPath);
    SegmentTrackRecord::remove(pcmPath);  // only once the song is complete: it names the segment's track

    // Tags are written after the raw segment is gone, so a tag failure cannot undo a saved song.
    try {
        FlacTagger::write(track, dest);
    } catch (const AppError& e) {
        Log::warn(QStringLiteral("写入 FLAC 标签失败（音频已正常保存）: ") + e.description());
    }

    // An empty lyrics string writes no sidecar.
    if (lyrics && !lyrics->isEmpty()) {
        const QString lrc = LyricsStore::sidecarPath(dest);
        try {
            LyricsStore::write(*lyrics, lrc);
            Log::info(QStringLiteral("已保存歌词: ") + QFileInfo(lrc).fileName());
        } catch (const AppError& e) {
            Log::warn(QStringLiteral("写入歌词失败（音频已正常保存）: ") + e.description());
        }
    }

    Log::info(QStringLiteral("已保存: ") + dest + QStringLiteral("（") + QString::number(frames) +
              QStringLiteral(" 帧）"));
    return true;
}

}  // namespace SegmentEncodeJob
