#include "export/AppleMusicExporter.h"

#include "core/AppPaths.h"
#include "core/Localized.h"
#include "export/ExportFiles.h"
#include "export/ExportMetadata.h"
#include "export/M4aTranscoder.h"
#include "library/FileName.h"
#include "library/LyricsStore.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>


namespace {

void addFailure(ExportSummary& summary, const QString& title, const QString& reason) {
    summary.failures << ExportFailure{QUuid::createUuid(), title, reason};
}

void removeIfPresent(const std::optional<QString>& path) {
    if (path) QFile::remove(*path);
}

}  // namespace

AppleMusicExporter& AppleMusicExporter::shared() {
    static auto* exporter = new AppleMusicExporter();  // lives as long as the process
    return *exporter;
}

AppleMusicExporter::AppleMusicExporter(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

AppleMusicExporter::~AppleMusicExporter() {
    cancellation_.cancel();
    queue_.shutdown();
}

void AppleMusicExporter::sync(const QList<Song>& songs, const QString& libraryRoot) {
    if (isRunning_ || songs.isEmpty()) return;
    cancellation_.reset();
    // Set before returning, so a second call in the same turn of the main loop is refused.
    setRunning(true);
    setProgress(0);
    setSummary(std::nullopt);
    setStatusText(localized(QStringLiteral("library.sync_status_preparing")));
    // The destructor waits for the queue, so the exporter outlives the run.
    queue_.async([this, songs, libraryRoot] {
        Summary summary = runOnQueue(songs, libraryRoot);
        publish([summary = std::move(summary)](AppleMusicExporter& exporter) {
            exporter.setSummary(summary);
            exporter.setRunning(false);
            exporter.setStatusText(QString());
            exporter.setProgress(1.0);
        });
    });
}

void AppleMusicExporter::cancel() { cancellation_.cancel(); }

void AppleMusicExporter::clearSummary() {
    publish([](AppleMusicExporter& exporter) { exporter.setSummary(std::nullopt); });
}

void AppleMusicExporter::publish(std::function<void(AppleMusicExporter&)> action) {
    QPointer<AppleMusicExporter> self(this);
    platform::onMainThread(self, [self, action = std::move(action)] { action(*self); });
}

void AppleMusicExporter::setRunning(bool running) {
    isRunning_ = running;
    Q_EMIT isRunningChanged();
}

void AppleMusicExporter::setProgress(double progress) {
    progress_ = progress;
    Q_EMIT progressChanged();
}

void AppleMusicExporter::setStatusText(const QString& text) {
    statusText_ = text;
    Q_EMIT statusTextChanged();
}

void AppleMusicExporter::setSummary(std::optional<Summary> summary) {
    summary_ = std::move(summary);
    Q_EMIT summaryChanged();
}

ExportSummary AppleMusicExporter::runOnQueue(const QList<Song>& songs, const QString& libraryRoot) {
    const QString stagingDir = options_.stagingDir ? options_.stagingDir() : AppPaths::appleMusicStagingDir();
    const AppleMusicBridge::Setup bridgeSetup =
        options_.bridgeSetup ? options_.bridgeSetup() : AppleMusicBridge::Setup::fromPreferences();
    const double count = static_cast<double>(songs.size());

    Summary summary;
    QDir().mkpath(stagingDir);  // a failure shows in each song that needs a staged file

    for (qsizetype i = 0; i < songs.size(); ++i) {
        const Song& song = songs[i];
        if (cancellation_.isCancelled()) {
            summary.cancelled = true;
            break;
        }
        const QString name = song.displayName();
        publish([progress = static_cast<double>(i) / count](AppleMusicExporter& e) { e.setProgress(progress); });

        if (song.appleMusicSyncedAt) {
            ++summary.skipped;
            continue;
        }
        const QString source = QDir(libraryRoot).filePath(song.relativePath);
        if (!QFileInfo::exists(source)) {
            addFailure(summary, name, localized(QStringLiteral("library.sync_error_file_missing")));
            continue;
        }

        std::optional<QString> stagedAudio;
        std::optional<QString> stagedLyrics;
        QString fileToAdd;
        if (FileName::extension(song.relativePath).toLower() == QStringLiteral("flac")) {
            publish([text = localized(QStringLiteral("library.sync_status_converting")) + QLatin1Char(' ') + name](
                        AppleMusicExporter& e) { e.setStatusText(text); });
            const QString target = ExportFiles::stagingPath(song, QStringLiteral("m4a"), stagingDir);
            const auto lyrics = ExportFiles::readLyricsPlainText(song, libraryRoot);
            const auto metadata = ExportMetadata::makeMetadata(song, source, lyrics);
            try {
                M4aTranscoder::transcode(source, target, metadata, cancellation_);
            } catch (const ExportError& error) {
                if (error.kind() == ExportError::Kind::cancelled) {
                    summary.cancelled = true;
                    break;
                }
                addFailure(summary, name, error.description());
                continue;
            }
            fileToAdd = target;
            stagedAudio = target;
        } else {
            if (const auto lyrics = ExportFiles::readLyricsPlainText(song, libraryRoot)) {
                const QString text = ExportFiles::stagingPath(song, QStringLiteral("txt"), stagingDir);
                try {
                    LyricsStore::write(*lyrics, text);
                } catch (const AppError& error) {
                    addFailure(summary, name, error.description());
                    continue;
                }
                stagedLyrics = text;
            }
            fileToAdd = source;
        }

        // A cancel during a conversion that did not stop it ends the run here, before the collection.
        if (cancellation_.isCancelled()) {
            summary.cancelled = true;
            break;
        }
        publish([text = localized(QStringLiteral("library.sync_status_importing")) + QLatin1Char(' ') + name](
                    AppleMusicExporter& e) { e.setStatusText(text); });

        try {
            const auto result = AppleMusicBridge::add(fileToAdd, stagedLyrics, bridgeSetup, cancellation_);
            if (result.copiedToLibrary) {
                removeIfPresent(stagedAudio);
                removeIfPresent(stagedLyrics);
            } else {
                if (stagedAudio) summary.keptStagingFiles << *stagedAudio;
                if (stagedLyrics) summary.keptStagingFiles << *stagedLyrics;
            }
            ++summary.succeeded;
            summary.syncedIDs.insert(song.id);
        } catch (const AppleMusicBridge::BridgeError& error) {
            using Kind = AppleMusicBridge::BridgeError::Kind;
            if (error.kind() == Kind::cancelled) {
                summary.cancelled = true;
                break;
            }
            addFailure(summary, name, error.description());
            if (error.kind() == Kind::notAuthorized) {
                summary.permissionDenied = true;
                break;
            }
        }
    }
    return summary;
}
