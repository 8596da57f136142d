#include "receiver/ReceiverController.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/LogTexts.h"
#include "core/RemoteCommand.h"
#include "platform/MainThread.h"
#include "receiver/ReceiverError.h"
#include "receiver/metadata/NowPlayingInfo.h"
#include "receiver/metadata/SourceVolume.h"
#include "receiver/pipes/ReceiverFifos.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr auto kMetadataJoin = 1500ms;
// Longer than the slowest stop the sequence allows (1.5 + 3 + 5 + 3 seconds and the polling).
constexpr auto kShutdownStopLimit = 20s;

// Kept as the table's key where it is one, so the record screen shows it in the language of the moment.
LocalizedText describe(const std::exception& e) {
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return app->localizedDescription();
    return LocalizedText::plain(QString::fromLocal8Bit(e.what()));
}

}  // namespace

ReceiverController::ReceiverController(AppState& state, MusicLibrary& library)
    : ReceiverController(state, library, Options()) {}

ReceiverController::ReceiverController(AppState& state, MusicLibrary& library, Options options)
    : state_(state),
      helpers_(
          queue_, std::move(options),
          [this](const QString& messageKey) { publish([messageKey](AppState& s) { s.setMessageKey(messageKey); }); },
          [this](int status) { handleCrashOnQueue(status); }),
      remote_(AppPaths::remoteFIFO()),
      recording_(
          state, library, [this](auto change) { publish(std::move(change)); }, [this] { announcePendingEncodes(); }),
      live_(
          state, [this](auto change) { publish(std::move(change)); }, recording_.segmentWriter(), recording_.detector(),
          recording_.lyricsRecorder()),
      metadata_(AppPaths::metaFIFO()) {
    configurePipeline();
}

ReceiverController::~ReceiverController() {
    if (!shutDown_) stop();  // nothing may keep reading or running once the chain is gone
    // What is still queued runs now, while every member it touches is alive.
    queue_.shutdown();
    recording_.finishEncodes();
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
    Log::warn(QStringLiteral("停止接收端超过 ") + shortestDecimal(timeoutSeconds) +
              QStringLiteral(" 秒未完成，不再等待"));
    return false;
}

void ReceiverController::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // The stop that quit queued closes the last segment, which queues its encode job; only then is the
    // encode queue complete.
    queue_.drainFor(std::chrono::duration_cast<std::chrono::milliseconds>(kShutdownStopLimit));
    recording_.finishEncodes();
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
        helpers_.cleanUpStaleProcesses();
        ReceiverFifos::prepare();
        recording_.setOutputDir(state_.outputDir());
        countRestarted = recording_.recoverLeftovers();
        helpers_.launch();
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
    recording_.start();
    sessionActive_ = false;
    live_.resetPosition();
    publish([countRestarted](AppState& s) {
        LivePublisher::clearFields(s);
        if (!countRestarted) s.setSavedCount(0);
    });
    metadata_.start();
    live_.startTimer();
}

void ReceiverController::stopOnQueue() {
    publish([](AppState& s) { s.setPhase(AppState::Phase::stopping); });
    live_.stopTimer();
    metadata_.stop();
    metadata_.waitUntilStopped(kMetadataJoin);
    recording_.stop();
    sessionActive_ = false;
    publish(LivePublisher::clearFields);  // the saved count and the last error stay
    helpers_.end();
    ReceiverFifos::remove();
    publish([](AppState& s) {
        s.setPhase(AppState::Phase::idle);
        s.setMessageKey(QStringLiteral("receiver.status.stopped"));
    });
    Log::info(LogText::receiverStopped);
}

// The receiver program ended by itself: the recording stops as at a stop, and the status says why.
void ReceiverController::handleCrashOnQueue(int status) {
    stopOnQueue();
    const LocalizedText error = receiverCrashText(status, AppPaths::shairportLog());
    publish([error](AppState& s) {
        s.setPhase(AppState::Phase::idle);
        s.setMessageKey(QStringLiteral("receiver.status.crashed"));
        s.setLastError(error);
    });
}

// --- the wiring of the parts ---

void ReceiverController::configurePipeline() {
    // Every callback is owned by a member of this object, which stops them all before it goes.
    recording_.detector().setOnTrackStarted([this](const TrackInfo& track) { live_.showTrackStarted(track); });

    metadata_.setOnCopl([this](const QByteArray& payload) { handleNowPlaying(payload); });
    metadata_.setOnText([this](const QString& code, const QString& text) { handleText(code, text); });

    QPointer<ReceiverController> self(this);
    state_.setSendRemoteCommand([self](RemoteCommand command) {
        if (self) self->remote_.write(rawValue(command), QStringLiteral("「") + title(command) + QStringLiteral("」"));
    });
    state_.setSendVolumeToSource([self](double volume) {
        if (self && self->sessionActive_) self->remote_.setVolume(volume);
    });
}

void ReceiverController::handleNowPlaying(const QByteArray& payload) {
    const auto info = NowPlayingInfo::parse(payload);
    if (!info) return;
    live_.noteReport(*info);
    recording_.handleReport(*info);
    live_.publishMetadata();
}

void ReceiverController::handleText(const QString& code, const QString& text) {
    if (code == QLatin1String("minm")) {
        recording_.recordLine(text);
        // The receiver program sends a new title's report before the title itself, and the next report
        // may only come with the next track: the line shows now, not one line late.
        live_.publishMetadata();
    } else if (code == QLatin1String("conn")) {
        publish([](AppState& s) {
            s.setEditingVolume(false);
            s.setPendingSourceVolume(std::nullopt);
        });
        setSessionActive(true);
    } else if (code == QLatin1String("disc")) {
        setSessionActive(false);
        recording_.endSession();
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

void ReceiverController::announcePendingEncodes() {
    platform::onMainThread(QPointer<ReceiverController>(this),
                           [this] { Q_EMIT pendingEncodesChanged(recording_.pendingEncodes()); });
}
