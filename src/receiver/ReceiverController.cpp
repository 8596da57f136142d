#include "receiver/ReceiverController.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/HelperPaths.h"
#include "core/LanguageManager.h"
#include "core/Log.h"
#include "core/LogTexts.h"
#include "core/RemoteCommand.h"
#include "library/MusicLibrary.h"
#include "platform/MainThread.h"
#include "receiver/LivePosition.h"
#include "receiver/ReceiverError.h"
#include "receiver/audio/StreamFormat.h"
#include "receiver/helpers/Preflight.h"
#include "receiver/helpers/PtpPortWait.h"
#include "receiver/helpers/ReceiverProfile.h"
#include "receiver/helpers/ShairportConfig.h"
#include "receiver/helpers/StaleProcessCleanup.h"
#include "receiver/metadata/NowPlayingInfo.h"
#include "receiver/metadata/SourceVolume.h"
#include "receiver/pipes/ReceiverFifos.h"
#include "receiver/recording/SegmentEncodeJob.h"
#include "receiver/recording/SegmentTrackRecord.h"

#include <QDir>
#include <QPointer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kServicePort = 5010;
constexpr int kVerbosity = 3;
constexpr auto kStaleGrace = 3s;
constexpr auto kShairportGrace = 5s;
constexpr auto kNqptpGrace = 3s;
constexpr auto kMetadataJoin = 1500ms;
constexpr int kStatsPeriodMs = 250;
// Background work relative to the application, however nice it was started: encoding never delays the
// audio or the main thread.
constexpr int kEncodeNiceSteps = 10;
constexpr int kNicest = 19;
// Longer than the slowest stop the sequence allows (1.5 + 3 + 5 + 3 seconds and the polling).
constexpr auto kShutdownStopLimit = 20s;

// Kept as the table's key where it is one, so the record screen shows it in the language of the moment.
LocalizedText describe(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return app->localizedDescription();
    return LocalizedText::plain(QString::fromLocal8Bit(e.what()));
}

int statusOf(const platform::ProcessExit& exit) { return exit.code; }

void clearLiveFields(AppState& s) {
    s.setCurrentTrackName({});
    s.setCurrentTrackArtist({});
    s.setCurrentTrackTitle({});
    s.setCurrentTrackAlbum({});
    s.setCurrentTrackArtwork(std::nullopt);
    s.setCurrentTrackLyrics(std::nullopt);
    s.setCurrentTrackElapsed(0);
    s.setCurrentTrackDuration(0);
    s.setRecordedSeconds(0);
    s.setRemoteControlReady(false);
}

}  // namespace

ReceiverController::ReceiverController(AppState& state, MusicLibrary& library)
    : ReceiverController(state, library, Options()) {}

ReceiverController::ReceiverController(AppState& state, MusicLibrary& library, Options options)
    : state_(state),
      songLibrary_(library),
      options_(std::move(options)),
      nqptp_(QStringLiteral("nqptp"), AppPaths::nqptpLog(), AppPaths::pidFile(QStringLiteral("nqptp"))),
      shairport_(QStringLiteral("shairport-sync"), AppPaths::shairportLog(),
                 AppPaths::pidFile(QStringLiteral("shairport-sync"))),
      library_(state.outputDir()),
      remote_(AppPaths::remoteFIFO()),
      pipeline_(state),
      metadata_(AppPaths::metaFIFO()),
      lifetime_(std::make_shared<Lifetime>()) {
    lifetime_->owner = this;
    const int encodeNice = std::min(::getpriority(PRIO_PROCESS, 0) + kEncodeNiceSteps, kNicest);
    encodeQueue_.async([encodeNice] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), encodeNice); });
    statsTimer_.setInterval(kStatsPeriodMs);
    connect(&statsTimer_, &QTimer::timeout, this, &ReceiverController::tick);
    configurePipeline();
}

ReceiverController::~ReceiverController() {
    if (!shutDown_) stop();  // nothing may keep reading or running once the chain is gone
    {
        std::lock_guard guard(lifetime_->lock);
        lifetime_->owner = nullptr;
    }
    // What is still queued runs now, while every member it touches is alive.
    queue_.shutdown();
    encodeQueue_.shutdown();
}

// --- public operations ---

void ReceiverController::start() {
    queue_.async([this] { startOnQueue(); });
}

void ReceiverController::stop(std::function<void()> completion) {
    queue_.async([this, completion = std::move(completion)] {
        stopOnQueue();
        if (completion) completion();
    });
}

bool ReceiverController::stopAndWait(double timeoutSeconds) {
    const auto limit = std::chrono::milliseconds(std::llround(std::max(0.0, timeoutSeconds) * 1000));
    if (queue_.syncFor([this] { stopOnQueue(); }, limit)) return true;
    Log::warn(QStringLiteral("停止接收端超过 ") + shortestDecimal(timeoutSeconds) + QStringLiteral(" 秒未完成，不再等待"));
    return false;
}

void ReceiverController::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // The stop that quit queued closes the last segment, which queues its encode job; only then is the
    // encode queue complete.
    queue_.drainFor(std::chrono::duration_cast<std::chrono::milliseconds>(kShutdownStopLimit));
    encodeQueue_.shutdown();
}

void ReceiverController::publish(std::function<void(AppState&)> change) {
    platform::onMainThread(QPointer<ReceiverController>(this), [this, change = std::move(change)] { change(state_); });
}

// --- start and stop ---

void ReceiverController::startOnQueue() {
    publish([](AppState& s) {
        s.setPhase(AppState::Phase::starting);
        s.setLastError(std::nullopt);
        s.setMessageKey(QStringLiteral("receiver.status.preparing"));
    });
    bool countRestarted = false;
    try {
        const QString workingFolder = AppPaths::ensureDirectories();
        Log::info(QStringLiteral("应用支持目录: ") + workingFolder);
        cleanUpStaleProcesses();
        ReceiverFifos::prepare();
        if (library_.outputDir() != state_.outputDir()) library_.setOutputDir(state_.outputDir());
        if (!leftoversQueued_) countRestarted = queueLeftoverSegments();
        launchHelpers();
    } catch (const std::exception& e) {
        const LocalizedText description = describe(e);
        Log::error(LogText::receiverStartFailed + description.text());
        stopOnQueue();
        publish([description](AppState& s) {
            s.setPhase(AppState::Phase::idle);
            s.setLastError(description);
            s.setMessageKey(QStringLiteral("receiver.status.start_failed"));
        });
        return;
    }

    publish([](AppState& s) {
        s.setPhase(AppState::Phase::running);
        s.setMessageKey(QStringLiteral("receiver.status.ready"));
    });
    Log::info(LogText::receiverReady);
    pipeline_.start();
    Log::info(QStringLiteral("音频管道已启动"));
    detector_.reset();
    lyricsRecorder_.reset();
    sessionActive_ = false;
    {
        std::lock_guard guard(elapsedLock_);
        currentElapsed_ = 0;
        elapsedAnchorBytes_ = 0;
        earliestElapsed_ = 0;
        lyricsTime_ = 0;
    }
    publish([countRestarted](AppState& s) {
        clearLiveFields(s);
        if (!countRestarted) s.setSavedCount(0);
    });
    metadata_.start();
    startStatsTimer();
}

// Locates the programs, writes the configuration and starts the clock helper (when the receiver needs
// one) and the receiver, which must still run a second later.
void ReceiverController::launchHelpers() {
    const QString receiverName = QStringLiteral("shairport-sync");
    const QString clockName = QStringLiteral("nqptp");

    // A receiver that speaks AirPlay 1 only has no use for the PTP clock helper.
    bool needsClock = true;
    QString version;
    if (const auto receiver = helperPath(receiverName)) {
        version = ReceiverProfile::versionOf(*receiver);
        needsClock = !ReceiverProfile::isAirPlay1Only(version);
    }
    QString clockPath;
    if (needsClock) clockPath = requireHelper(clockName);
    const QString receiverPath = requireHelper(receiverName);
    if (!needsClock)
        Log::info(QStringLiteral("shairport-sync 版本 ") + version
                  + QStringLiteral(" 只支持 AirPlay 1，不需要 PTP 时钟，跳过 nqptp 的启动"));
    Log::info(QStringLiteral("helper: nqptp=") + (needsClock ? clockPath : QStringLiteral("-"))
              + QStringLiteral(" shairport-sync=") + receiverPath);

    ShairportConfig config;
    config.serviceName = LanguageManager::lookupInSystemLanguage(QStringLiteral("receiver.device_name"));
    config.port = kServicePort;
    config.verbosity = kVerbosity;
    const QString configPath = config.write(AppPaths::configFile(), AppPaths::audioFIFO(), AppPaths::metaFIFO());
    Log::info(QStringLiteral("已生成配置: ") + configPath);

    if (needsClock) {
        const auto isBound = options_.isPortBound ? options_.isPortBound
                                                  : std::function<bool(quint16)>(Preflight::isUDPPortBound);
        for (quint16 port : options_.ptpPorts)
            if (isBound(port)) throw ReceiverError::ptpPortOccupied();
        publish([](AppState& s) { s.setMessageKey(QStringLiteral("receiver.status.starting_nqptp")); });
        nqptp_.launch(clockPath, {QStringLiteral("-v")}, [](const auto&, const platform::ProcessExit& exit) {
            Log::warn(QStringLiteral("nqptp 退出，状态码 ") + QString::number(statusOf(exit)));
        });
        waitForPTPPorts(options_.ptpPortWait, options_.ptpPorts, isBound, [this] { return nqptp_.isRunning(); },
                        clockName, AppPaths::nqptpLog());
    }

    publish([](AppState& s) { s.setMessageKey(QStringLiteral("receiver.status.starting_shairport")); });
    std::weak_ptr<Lifetime> lifetime = lifetime_;
    shairport_.launch(receiverPath,
                      {QStringLiteral("-c"), configPath, QStringLiteral("-o"), QStringLiteral("pipe"),
                       QStringLiteral("-v"), QStringLiteral("--remote-control-pipename=") + AppPaths::remoteFIFO()},
                      [lifetime](const std::shared_ptr<platform::ChildProcess>& child, const platform::ProcessExit& exit) {
                          const auto alive = lifetime.lock();
                          if (!alive) return;
                          std::lock_guard guard(alive->lock);
                          if (alive->owner) alive->owner->onShairportExit(child, exit);
                      });
    lastShairport_ = shairport_.child();
    std::this_thread::sleep_for(options_.receiverAliveCheck);
    if (!shairport_.isRunning()) throw ReceiverError::helperExitedEarly(receiverName, AppPaths::shairportLog());
}

// Segments in the folder when this process first starts the receiver were left by one that died (a
// crash, a kill, a power cut) before their songs were saved: they are saved now, under the track
// recorded beside them. Later starts find only this process's own segments, which are queued already.
bool ReceiverController::queueLeftoverSegments() {
    leftoversQueued_ = true;
    const QDir folder(AppPaths::segmentsDir());
    const QStringList names = folder.entryList({QStringLiteral("segment-*.pcm")}, QDir::Files, QDir::Name);
    if (names.isEmpty()) return false;
    // The recovered songs count as saved in this run: the count starts again before their jobs can
    // raise it, not when the start has ended.
    publish([](AppState& s) { s.setSavedCount(0); });
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        Log::info(QStringLiteral("发现上次未保存的录音段: ") + name);
        encodeSegment({path, SegmentTrackRecord::read(path), std::nullopt});
    }
    return true;
}

void ReceiverController::cleanUpStaleProcesses() {
    StaleProcessCleanup::run({QStringLiteral("nqptp"), QStringLiteral("shairport-sync")},
                             [this](const QString& name) { return helperPath(name); }, kStaleGrace);
}

std::optional<QString> ReceiverController::helperPath(const QString& name) const {
    return options_.helperBinDir ? HelperPaths::path(name, *options_.helperBinDir) : HelperPaths::path(name);
}

QString ReceiverController::requireHelper(const QString& name) const {
    return options_.helperBinDir ? HelperPaths::require(name, *options_.helperBinDir) : HelperPaths::require(name);
}

void ReceiverController::stopOnQueue() {
    publish([](AppState& s) { s.setPhase(AppState::Phase::stopping); });
    stopStatsTimer();
    metadata_.stop();
    metadata_.waitUntilStopped(kMetadataJoin);
    pipeline_.stop();
    sessionActive_ = false;
    publish(clearLiveFields);  // the saved count and the last error stay
    // With no helper of this run to end (a quit without recording), pid files left by a crashed run name
    // helpers that may still hold the receiver's ports: they are ended before their files go.
    if (!shairport_.child() && !nqptp_.child()) cleanUpStaleProcesses();
    endHelpers();
    ReceiverFifos::remove();
    publish([](AppState& s) {
        s.setPhase(AppState::Phase::idle);
        s.setMessageKey(QStringLiteral("receiver.status.stopped"));
    });
    Log::info(LogText::receiverStopped);
}

void ReceiverController::endHelpers() {
    if (shairport_.isRunning()) shairportExpectedExit_ = true;
    shairport_.end(kShairportGrace);
    nqptp_.end(kNqptpGrace);
}

// Watcher thread: the handling itself runs on the queue, never beside a start or a stop.
void ReceiverController::onShairportExit(const std::shared_ptr<platform::ChildProcess>& child,
                                         const platform::ProcessExit& exit) {
    const int status = statusOf(exit);
    queue_.async([this, child, status] { handleShairportExitOnQueue(child, status); });
}

void ReceiverController::handleShairportExitOnQueue(const std::shared_ptr<platform::ChildProcess>& child, int status) {
    const bool expected = shairportExpectedExit_;
    Log::warn(LogText::receiverProgramExited + QString::number(status) +
              (expected ? QString() : LogText::unexpectedExit));
    // Only the latest receiver can crash the recording: an older one's late exit concerns no run.
    if (!expected && lastShairport_.lock() == child) {
        shairport_.forget(child);
        stopOnQueue();
        const LocalizedText error = receiverCrashText(status, AppPaths::shairportLog());
        publish([error](AppState& s) {
            s.setPhase(AppState::Phase::idle);
            s.setMessageKey(QStringLiteral("receiver.status.crashed"));
            s.setLastError(error);
        });
    }
    shairportExpectedExit_ = false;
}

// --- the wiring of the recording chain ---

void ReceiverController::configurePipeline() {
    // Every callback is owned by a member of this object, which stops them all before it goes.
    SegmentWriter& writer = pipeline_.segmentWriter();
    writer.setTrackProvider([this] { return detector_.current(); });
    writer.setLyricsProvider([this] {
        auto text = lyricsRecorder_.finish();
        lyricsRecorder_.reset();
        return text;
    });
    writer.setOnClosed([this](const SegmentWriter::ClosedSegment& segment) { encodeSegment(segment); });
    writer.setOnWriteError([this](const QString& fileName, const QString& reason) {
        publish([fileName, reason](AppState& s) {
            s.setLastError(LocalizedText::fromKey(QStringLiteral("receiver.error.segment_write_failed"), {fileName, reason}));
        });
    });

    detector_.setOnBoundary([this](const std::optional<TrackInfo>& ended, std::optional<qint64> cutFrame) {
        auto text = lyricsRecorder_.finish();
        lyricsRecorder_.reset();
        pipeline_.segmentWriter().requestBoundary(ended, text, cutFrame);
    });
    detector_.setOnTrackStarted([this](const TrackInfo& track) {
        publish([track](AppState& s) {
            s.setCurrentTrackName(track.displayName());
            s.setCurrentTrackArtist(track.artist);
            s.setCurrentTrackTitle(track.title);
            s.setCurrentTrackAlbum(track.album);
            s.setCurrentTrackArtwork(std::nullopt);
            s.setCurrentTrackLyrics(std::nullopt);
        });
    });

    metadata_.setOnCopl([this](const QByteArray& payload) { handleNowPlaying(payload); });
    metadata_.setOnText([this](const QString& code, const QString& text) { handleText(code, text); });

    QPointer<ReceiverController> self(this);
    state_.setSendRemoteCommand([self](RemoteCommand command) {
        if (self)
            self->remote_.write(rawValue(command), QStringLiteral("「") + title(command) + QStringLiteral("」"));
    });
    state_.setSendVolumeToSource([self](double volume) {
        if (self && self->sessionActive_) self->remote_.setVolume(volume);
    });
}

void ReceiverController::handleNowPlaying(const QByteArray& payload) {
    const auto info = NowPlayingInfo::parse(payload);
    if (!info) return;
    if (info->elapsed) {
        const std::int64_t anchor =
            LivePosition::anchorBytes(info->positionFrame, pipeline_.segmentWriter().streamBytes());
        std::lock_guard guard(elapsedLock_);
        currentElapsed_ = *info->elapsed;
        elapsedAnchorBytes_ = anchor;
        earliestElapsed_ = LivePosition::earliest(*info->elapsed, info->trackFrame, info->positionFrame);
        // A title line is timed on its track's own recording, whatever the sender's position says.
        lyricsTime_ = info->trackFrame ? double(*info->positionFrame - *info->trackFrame) / StreamFormat::kSampleRate
                                       : *info->elapsed;
    }
    detector_.handle(*info);
    pipeline_.segmentWriter().noteTrack(detector_.current());
    publishLiveMetadata();
}

void ReceiverController::publishLiveMetadata() {
    const auto track = detector_.current();
    if (!track) return;
    const auto lyrics = lyricsRecorder_.snapshot();
    publish([track = *track, lyrics](AppState& s) {
        if (s.currentTrackName() != track.displayName()) s.setCurrentTrackName(track.displayName());
        if (s.currentTrackArtist() != track.artist) s.setCurrentTrackArtist(track.artist);
        if (s.currentTrackTitle() != track.title) s.setCurrentTrackTitle(track.title);
        if (s.currentTrackAlbum() != track.album) s.setCurrentTrackAlbum(track.album);
        // A cover already shown stays for the rest of the track.
        if (!s.currentTrackArtwork() && track.artwork) s.setCurrentTrackArtwork(track.artwork);

        const std::optional<Lyrics>& shown = s.currentTrackLyrics();
        bool same = !shown && !lyrics;
        if (shown && lyrics) {
            same = shown->lines.size() == lyrics->lines.size()
                   && (shown->lines.isEmpty() || shown->lines.last().text == lyrics->lines.last().text);
        }
        if (!same) s.setCurrentTrackLyrics(lyrics);
    });
}

void ReceiverController::handleText(const QString& code, const QString& text) {
    if (code == QLatin1String("minm")) {
        lyricsRecorder_.record(text, lyricsTime());
        // The receiver program sends a new title's report before the title itself, and the next report
        // may only come with the next track: the line shows now, not one line late.
        publishLiveMetadata();
    } else if (code == QLatin1String("conn")) {
        publish([](AppState& s) {
            s.setEditingVolume(false);
            s.setPendingSourceVolume(std::nullopt);
        });
        setSessionActive(true);
    } else if (code == QLatin1String("disc")) {
        setSessionActive(false);
        // The sender has gone and all it sent has been read: its last track ends here, and whatever
        // the next session plays starts a new track.
        pipeline_.endSession();
        detector_.reset();
    } else if (code == QLatin1String("pvol")) {
        applySourceVolume(text);
    }
}

void ReceiverController::setSessionActive(bool active) {
    if (sessionActive_.exchange(active) == active) return;
    publish([active](AppState& s) { s.setRemoteControlReady(active); });
}

void ReceiverController::applySourceVolume(const QString& text) {
    const auto reading = SourceVolume::parse(text);
    if (!reading) return;
    Log::info(SourceVolume::logLine(text, *reading));
    const double volume = AppState::clampVolume(reading->volume);
    publish([volume](AppState& s) { s.applySourceVolume(volume); });
}

// Audio thread (a cut, writer's lock held) or receiver queue (finish): only queues.
void ReceiverController::encodeSegment(const SegmentWriter::ClosedSegment& segment) {
    ++pendingEncodes_;
    announcePendingEncodes();
    const bool queued = encodeQueue_.async([this, segment] {
        if (SegmentEncodeJob::run(segment.pcmPath, segment.track, segment.lyrics, library_))
            publish([this](AppState& s) {
                s.setSavedCount(s.savedCount() + 1);
                songLibrary_.rescan();
            });
        --pendingEncodes_;
        announcePendingEncodes();
    });
    if (!queued) {
        --pendingEncodes_;
        announcePendingEncodes();
    }
}

void ReceiverController::announcePendingEncodes() {
    platform::onMainThread(QPointer<ReceiverController>(this), [this] { Q_EMIT pendingEncodesChanged(pendingEncodes_.load()); });
}

double ReceiverController::lyricsTime() const {
    std::lock_guard guard(elapsedLock_);
    return lyricsTime_;
}

double ReceiverController::liveElapsed() {
    const std::int64_t bytes = pipeline_.segmentWriter().streamBytes();
    double reported = 0;
    double earliest = 0;
    std::int64_t anchor = 0;
    {
        std::lock_guard guard(elapsedLock_);
        reported = currentElapsed_;
        anchor = elapsedAnchorBytes_;
        earliest = earliestElapsed_;
    }
    const auto track = detector_.current();
    return LivePosition::at(reported, bytes, anchor, track ? track->duration : std::nullopt, earliest);
}

// The timer lives on the main thread; the queue only flips the flag that every tick checks, so no tick
// runs once the stop has passed its second step.
void ReceiverController::startStatsTimer() {
    statsActive_ = true;
    platform::onMainThread(QPointer<ReceiverController>(this), [this] {
        if (statsActive_) statsTimer_.start();
    });
}

void ReceiverController::stopStatsTimer() {
    statsActive_ = false;
    platform::onMainThread(QPointer<ReceiverController>(this), [this] {
        if (!statsActive_) statsTimer_.stop();
    });
}

void ReceiverController::tick() {
    if (!statsActive_) return;
    state_.setRecordedSeconds(static_cast<double>(pipeline_.segmentWriter().bytesWritten()) / double(StreamFormat::kBytesPerSecond));
    state_.setCurrentTrackElapsed(liveElapsed());
    const auto track = detector_.current();
    state_.setCurrentTrackDuration(track && track->duration ? *track->duration : 0.0);
}
