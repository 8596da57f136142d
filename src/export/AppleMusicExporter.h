#pragma once

#include "export/AppleMusicBridge.h"
#include "export/Cancellation.h"
#include "export/ExportError.h"
#include "export/ExportSummary.h"
#include "library/Song.h"
#include "platform/SerialQueue.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Exports library songs to the user's music collection. A FLAC song is converted to an M4A file with
// its tags, cover and lyrics in the staging folder; any other song is handed over from its place in the
// library, its lyrics as a plain-text file beside the staged files. Each file goes to the collection
// through AppleMusicBridge. Songs exported before (with an export date) are skipped.
//
// Everything is called on the main thread, and every published field changes there. A run works on
// the exporter's own serial queue. The exporter writes only into the staging folder; it never writes
// the library's files or its index (SyncedSongMarker marks exported songs in the library).
class AppleMusicExporter : public QObject {
    Q_OBJECT

public:
    using Summary = ExportSummary;
    using Failure = ExportFailure;

    // Where a run reads its settings; each is read afresh at the start of every run.
    struct Options {
        std::function<QString()> stagingDir;                   // default AppPaths::appleMusicStagingDir
        std::function<AppleMusicBridge::Setup()> bridgeSetup;  // default from the preferences
    };

    // The one exporter of the application, made on first use.
    static AppleMusicExporter& shared();

    explicit AppleMusicExporter(Options options = {}, QObject* parent = nullptr);
    ~AppleMusicExporter() override;  // cancels a run under way and waits for it to end

    bool isRunning() const { return isRunning_; }
    double progress() const { return progress_; }
    const QString& statusText() const { return statusText_; }
    // None before the first run, while a run is under way, and after clearSummary().
    const std::optional<Summary>& summary() const { return summary_; }

    // Starts a run over `songs` in their order, files under `libraryRoot`. Does nothing while a run is
    // under way (isRunning turns true before this returns) or when `songs` is empty.
    void sync(const QList<Song>& songs, const QString& libraryRoot);
    // Asks the run under way to stop: a conversion stops within a packet, a collection program is
    // stopped; the run then ends with `cancelled` in its summary. Does not wait.
    void cancel();
    // Forgets the last summary (queued, like every published change of a run).
    void clearSummary();
    // Removes what a run ended by a kill left behind: partial conversions (".part") in the staging folder
    // and hidden partial copies that no running copy holds in the collection folder. Queued like a run;
    // `done` runs on the main thread afterwards. The application calls it at start.
    void clearLeftovers(std::function<void()> done = {});

Q_SIGNALS:
    void isRunningChanged();
    void progressChanged();
    void statusTextChanged();
    void summaryChanged();

private:
    // Runs on the main thread, if the exporter still exists then.
    void publish(std::function<void(AppleMusicExporter&)> action);
    void setRunning(bool running);
    void setProgress(double progress);
    void setStatusText(const QString& text);
    void setSummary(std::optional<Summary> summary);

    // What one run reads once at its start.
    struct RunSettings {
        QString libraryRoot;
        QString stagingDir;
        AppleMusicBridge::Setup bridgeSetup;
    };
    // What became of one song of a run.
    struct SongOutcome {
        enum class Kind { exported, skipped, failed, cancelled, permissionDenied, folderUnusable };
        SongOutcome(Kind outcome, QString why = {}) : kind(outcome), reason(std::move(why)) {}

        Kind kind;
        QString reason;                              // failed and permissionDenied: shown to the user
        std::optional<LocalizedText> folderProblem;  // folderUnusable: why
        QStringList keptStagingFiles;                // exported: staged files the collection refers to where they lie
        bool lyricsLeftOut = false;                  // exported: the copy could not take the song's lyrics
    };

    RunSettings settingsFor(const QString& libraryRoot) const;
    // The run itself, on the queue: one exportSongOnQueue per song until one ends the run.
    Summary runOnQueue(const QList<Song>& songs, const QString& libraryRoot);
    // Stages the song's files, hands them to the collection and removes what it staged unless the
    // collection refers to it.
    SongOutcome exportSongOnQueue(const Song& song, const RunSettings& settings);
    // After the collection program failed: when the folder is what failed, that is the outcome.
    static std::optional<SongOutcome> folderOutcome(const RunSettings& settings);

    const Options options_;
    bool isRunning_ = false;
    double progress_ = 0;
    QString statusText_;
    std::optional<Summary> summary_;

    Cancellation cancellation_;
    platform::SerialQueue queue_{"com.morvat.tundramusic.applemusic"};  // last: drained before the rest goes
};
