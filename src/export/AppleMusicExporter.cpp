/*
 * Runs exports to the music collection off the main thread. `sync` starts a run on `queue_`, where
 * `runOnQueue` hands each song to `exportSongOnQueue`. That function stages a converted M4A or a
 * lyrics text file, passes the result to `AppleMusicBridge::add`, and returns an outcome that
 * either fills the summary or ends the run. Every visible state change goes back to the main
 * thread through `publish`. `cancellation_` is shared between `cancel` on the main thread and the
 * queue, which polls it between songs and passes it into the transcoder and the bridge.
 * `clearLeftovers` uses the same serial queue, so it never overlaps a run.
 */
#include "export/AppleMusicExporter.h"

#include "core/AppPaths.h"
#include "core/Localized.h"
#include "export/CollectionFolderCheck.h"
#include "export/ExportFiles.h"
#include "export/ExportMetadata.h"
#include "export/M4aTranscoder.h"
#include "library/FileName.h"
#include "library/LyricsStore.h"
#include "music-app-bridge/CollectionCopy.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

// Each failure gets a fresh UUID, so two failures with the same title and reason are still
// separate entries.
void addFailure(ExportSummary& summary, const QString& title, const QString& reason) {
    summary.failures << ExportFailure{QUuid::createUuid(), title, reason};
}

// The files staged for one song; removed when it goes, unless kept.
struct StagedFiles {
    // Set only once the file exists in the staging folder, so the destructor removes only what was
    // actually staged.
    std::optional<QString> audio;
    std::optional<QString> lyrics;

    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    // Runs on every return from `exportSongOnQueue`, including early returns and returns from
    // inside a catch.
    ~StagedFiles() {
        for (const auto& path : {audio, lyrics})
            if (path) QFile::remove(*path);  // a removal error leaves nothing worth reporting
    }

    // The files, audio first, which now stay.
    QStringList keep() {
        // Clearing both paths leaves the destructor nothing to remove, so the returned files
        // survive the song.
        QStringList kept;
        for (auto* path : {&audio, &lyrics})
            if (*path) kept << **path;
        audio.reset();
        lyrics.reset();
        return kept;
    }
};

}  // namespace

AppleMusicExporter& AppleMusicExporter::shared() {
    static auto* exporter = new AppleMusicExporter();  // lives as long as the process
    return *exporter;
}

AppleMusicExporter::AppleMusicExporter(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

// Cancelling first stops a conversion or collection program under way, so the shutdown that waits
// for the queue does not wait for a whole run to finish.
AppleMusicExporter::~AppleMusicExporter() {
    cancellation_.cancel();
    queue_.shutdown();
}

void AppleMusicExporter::sync(const QList<Song>& songs, const QString& libraryRoot) {
    if (isRunning_ || songs.isEmpty()) return;
    // Clears a cancel left over from the previous run; otherwise the new run would stop at its
    // first song.
    cancellation_.reset();
    // Set before returning, so a second call in the same turn of the main loop is refused.
    setRunning(true);
    setProgress(0);
    setSummary(std::nullopt);
    setStatusText(localized(QStringLiteral("library.sync_status_preparing")));
    // The destructor waits for the queue, so the exporter outlives the run.
    queue_.async([this, songs, libraryRoot] {
        Summary summary = runOnQueue(songs, libraryRoot);
        // The summary is set before `isRunning` turns false, so a listener that reacts to the run
        // ending already finds the summary.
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

// The `QPointer` becomes null if the exporter is destroyed before the main thread gets to the
// action, which lets a queued action be dropped instead of reaching a dead object.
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

// An injected option replaces the default. Both are read afresh on each call, so preference
// changes apply from the next run.
AppleMusicExporter::RunSettings AppleMusicExporter::settingsFor(const QString& libraryRoot) const {
    return {libraryRoot, options_.stagingDir ? options_.stagingDir() : AppPaths::appleMusicStagingDir(),
            options_.bridgeSetup ? options_.bridgeSetup() : AppleMusicBridge::Setup::fromPreferences()};
}

void AppleMusicExporter::clearLeftovers(std::function<void()> done) {
    queue_.async([this, done = std::move(done)] {
        // The library root stays empty because only the staging and collection folders are cleaned
        // here.
        const RunSettings settings = settingsFor({});
        QDirIterator partial(settings.stagingDir, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
        while (partial.hasNext()) QFile::remove(partial.next());
        if (!settings.bridgeSetup.collectionDir.isEmpty())
            bridge::removeStaleTemporaryCopies(QFile::encodeName(settings.bridgeSetup.collectionDir).toStdString());
        if (done) publish([done](AppleMusicExporter&) { done(); });
    });
}

ExportSummary AppleMusicExporter::runOnQueue(const QList<Song>& songs, const QString& libraryRoot) {
    const RunSettings settings = settingsFor(libraryRoot);
    QDir().mkpath(settings.stagingDir);  // a failure shows in each song that needs a staged file

    Summary summary;
    summary.collectionFolder = settings.bridgeSetup.collectionDir;
    bool folderChecked = false;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        if (cancellation_.isCancelled()) {
            summary.cancelled = true;
            break;
        }
        // Progress is the share of songs started: with 4 songs, the third (i = 2) shows 0.5. The
        // completion handler in `sync` sets 1.0.
        publish([progress = static_cast<double>(i) / static_cast<double>(songs.size())](AppleMusicExporter& e) {
            e.setProgress(progress);
        });
        const Song& song = songs[i];
        // The folder is tried once before the first song that goes to it: a folder that cannot take
        // copies ends the run before any work is spent on a song.
        std::optional<SongOutcome> folderFailure;
        // `std::exchange` returns false only on the first call, so the folder is checked once,
        // before the first song that is not yet synced. If every song is already synced, the
        // folder is never checked.
        if (!song.appleMusicSyncedAt && !std::exchange(folderChecked, true)) folderFailure = folderOutcome(settings);
        const SongOutcome outcome = folderFailure ? *folderFailure : exportSongOnQueue(song, settings);
        // Skipped, failed and exported songs continue with the next song. Cancelled,
        // permissionDenied and folderUnusable fall through to the break below.
        switch (outcome.kind) {
        case SongOutcome::Kind::skipped: ++summary.skipped; continue;
        case SongOutcome::Kind::failed: addFailure(summary, song.displayName(), outcome.reason); continue;
        case SongOutcome::Kind::exported:
            ++summary.succeeded;
            summary.syncedIDs.insert(song.id);
            summary.keptStagingFiles << outcome.keptStagingFiles;
            if (outcome.lyricsLeftOut) summary.lyricsLeftOut << song.displayName();
            continue;
        case SongOutcome::Kind::cancelled: summary.cancelled = true; break;
        case SongOutcome::Kind::permissionDenied:
            addFailure(summary, song.displayName(), outcome.reason);
            summary.permissionDenied = true;
            break;
        case SongOutcome::Kind::folderUnusable:
            addFailure(summary, song.displayName(), outcome.reason);
            summary.folderProblem = outcome.folderProblem;
            break;
        }
        break;  // the outcome ended the run
    }
    return summary;
}

AppleMusicExporter::SongOutcome AppleMusicExporter::exportSongOnQueue(const Song& song, const RunSettings& settings) {
    using Kind = SongOutcome::Kind;
    // A song with an export date is skipped before its file is even checked.
    if (song.appleMusicSyncedAt) return {Kind::skipped};
    const QString source = QDir(settings.libraryRoot).filePath(song.relativePath);
    if (!QFileInfo::exists(source)) return {Kind::failed, localized(QStringLiteral("library.sync_error_file_missing"))};

    const QString name = song.displayName();
    StagedFiles staged;  // removed on every way out but a hand-over the collection refers to
    QString fileToAdd = source;
    QString copyName;  // empty: the file's own name
    // The extension is compared in lower case, so both "x.FLAC" and "x.flac" are converted.
    if (FileName::extension(song.relativePath).toLower() == QStringLiteral("flac")) {
        publish([text = localized(QStringLiteral("library.sync_status_converting")) + QLatin1Char(' ') +
                        name](AppleMusicExporter& e) { e.setStatusText(text); });
        const QString target = ExportFiles::stagingPath(song, QStringLiteral("m4a"), settings.stagingDir);
        const auto lyrics = ExportFiles::readLyricsPlainText(song, settings.libraryRoot);
        try {
            // For FLAC, the lyrics go into the M4A metadata and `staged.lyrics` stays empty, so
            // the bridge receives no lyrics file and `lyricsLeftOut` stays false.
            M4aTranscoder::transcode(source, target, ExportMetadata::makeMetadata(song, source, lyrics), cancellation_);
        } catch (const ExportError& error) {
            if (error.kind() == ExportError::Kind::cancelled) return {Kind::cancelled};
            return {Kind::failed, error.description()};
        }
        // Assigned only after `transcode` has returned without throwing.
        staged.audio = target;
        fileToAdd = target;
        copyName = ExportFiles::copyName(song, QStringLiteral("m4a"));
    } else if (const auto lyrics = ExportFiles::readLyricsPlainText(song, settings.libraryRoot)) {
        const QString text = ExportFiles::stagingPath(song, QStringLiteral("txt"), settings.stagingDir);
        try {
            LyricsStore::write(*lyrics, text);
        } catch (const AppError& error) {
            return {Kind::failed, error.description()};
        }
        staged.lyrics = text;
    }

    // A cancel during a conversion that did not stop it ends the run here, before the collection.
    if (cancellation_.isCancelled()) return {Kind::cancelled};
    publish([text = localized(QStringLiteral("library.sync_status_importing")) + QLatin1Char(' ') +
                    name](AppleMusicExporter& e) { e.setStatusText(text); });

    try {
        const auto result =
            AppleMusicBridge::add(fileToAdd, staged.lyrics, settings.bridgeSetup, cancellation_, copyName);
        SongOutcome outcome{Kind::exported};
        outcome.lyricsLeftOut = result.lyricsLeftOut;
        // When the collection did not copy the file, it refers to the staged file where it lies,
        // so the staged files must stay. Otherwise `staged` removes them when this function
        // returns.
        if (!result.copiedToLibrary) outcome.keptStagingFiles = staged.keep();
        return outcome;
    } catch (const AppleMusicBridge::BridgeError& error) {
        using BridgeKind = AppleMusicBridge::BridgeError::Kind;
        if (error.kind() == BridgeKind::cancelled) return {Kind::cancelled};
        // The program's own words name no reason the user can read: the folder, when it is the cause, does.
        if (error.kind() != BridgeKind::musicAppMissing)
            if (auto folder = folderOutcome(settings)) return *folder;
        // notAuthorized becomes permissionDenied, which ends the run. Every other error is a
        // failure of this song only.
        return {error.kind() == BridgeKind::notAuthorized ? Kind::permissionDenied : Kind::failed, error.description()};
    }
}

std::optional<AppleMusicExporter::SongOutcome> AppleMusicExporter::folderOutcome(const RunSettings& settings) {
    const QString folder = settings.bridgeSetup.collectionDir;
    // With no folder configured there is nothing to check, so the caller falls back to the
    // bridge's own error.
    if (folder.isEmpty()) return std::nullopt;  // a program of the user's own that needs no folder of ours
    const std::optional<LocalizedText> problem = CollectionFolderCheck::problem(folder);
    if (!problem) return std::nullopt;
    SongOutcome outcome{SongOutcome::Kind::folderUnusable, problem->text()};
    outcome.folderProblem = problem;
    return outcome;
}
