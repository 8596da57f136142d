/*
 * Tests AppState: its starting values, its phase labels, and change signals that fire on every
 * assignment even when the value is the same. Most tests cover the two-way volume logic. User
 * changes are clamped and filtered before being handed to the sender closure. Volumes the sender
 * reports are applied only outside a small threshold and never sent back, and during a slider drag
 * they are held until endVolumeEdit. Further tests cover the cross-thread monitor snapshot, the
 * time and progress texts, and how the status message follows language switches through the shared
 * LanguageManager.
 */
#include "core/AppState.h"

#include "core/AppPaths.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "support/TempHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

using Phase = AppState::Phase;
using Language = LanguageManager::AppLanguage;

namespace {

// A state whose sender closure records every volume it is asked to send.
struct VolumeFixture {
    AppState state;
    std::vector<double> sent;
    // setMonitorVolume sets the start value without calling any sender, and the sender is
    // installed only afterwards, so sent starts empty.
    explicit VolumeFixture(double start) {
        state.setMonitorVolume(start);
        state.setSendVolumeToSource([this](double v) { sent.push_back(v); });
    }
    // Delivers a volume report as if it came from the sender.
    void senderReports(double v) { state.applySourceVolume(v); }
};

}  // namespace

TEST(AppState, StartsWithTheDocumentedValues) {
    TempHome home;
    AppState state;
    EXPECT_EQ(state.phase(), Phase::idle);
    EXPECT_EQ(state.message(), localized("status.default_hint"));
    // A missing key would come back as the key itself, so this shows the hint was found in a
    // loaded table.
    EXPECT_NE(state.message(), "status.default_hint");
    EXPECT_FALSE(state.lastError());
    EXPECT_EQ(state.selectedTab(), AppState::MainTab::library);
    EXPECT_EQ(state.outputDir(), AppPaths::libraryRoot() + "/Recordings");
    EXPECT_TRUE(state.monitorPlayback());
    EXPECT_EQ(state.monitorVolume(), 1.0);
    EXPECT_FALSE(state.isEditingVolume());
    // The optional held volume and the sender and remote closures all start empty.
    EXPECT_FALSE(state.pendingSourceVolume());
    EXPECT_FALSE(state.currentTrackArtwork());
    EXPECT_FALSE(state.currentTrackLyrics());
    EXPECT_FALSE(state.remoteControlReady());
    EXPECT_FALSE(state.sendRemoteCommand());
    EXPECT_FALSE(state.sendVolumeToSource());
    EXPECT_EQ(state.savedCount(), 0);
}

TEST(AppState, RunningMeansStartingOrRunning) {
    struct Case { Phase phase; bool running; const char* key; };
    const std::vector<Case> cases{{Phase::idle, false, "status.phase.idle"},
                                  {Phase::starting, true, "status.phase.starting"},
                                  {Phase::running, true, "status.phase.running"},
                                  {Phase::stopping, false, "status.phase.stopping"}};
    AppState state;
    for (const auto& c : cases) {
        state.setPhase(c.phase);
        // Only starting and running count as running; the key is streamed so a failing case can be
        // named.
        EXPECT_EQ(state.isRunning(), c.running) << c.key;
        EXPECT_EQ(AppState::label(c.phase), localized(c.key));
        // A label equal to its key would mean the lookup found no text.
        EXPECT_NE(AppState::label(c.phase), c.key);
    }
}

TEST(AppState, EveryPublishedFieldNotifiesOnEveryAssignmentEvenWhenUnchanged) {
    using Signal = void (AppState::*)();
    struct Case {
        const char* name;
        Signal signal;
        std::function<void(AppState&)> assign;
    };
    // Each entry assigns the value a fresh state already holds. Elapsed and duration each appear
    // twice because one setter fires both its own signal and trackProgressChanged.
    const std::vector<Case> cases{
        {"phase", &AppState::phaseChanged, [](AppState& s) { s.setPhase(Phase::idle); }},
        {"message", &AppState::messageChanged, [](AppState& s) { s.setMessage(QStringLiteral("m")); }},
        {"message key", &AppState::messageChanged, [](AppState& s) { s.setMessageKey(QStringLiteral("status.default_hint")); }},
        {"last error", &AppState::lastErrorChanged, [](AppState& s) { s.setLastError(std::optional<QString>()); }},
        {"selected tab", &AppState::selectedTabChanged, [](AppState& s) { s.setSelectedTab(AppState::MainTab::library); }},
        {"monitor switch", &AppState::monitorPlaybackChanged, [](AppState& s) { s.setMonitorPlayback(true); }},
        {"track name", &AppState::currentTrackNameChanged, [](AppState& s) { s.setCurrentTrackName({}); }},
        {"elapsed", &AppState::currentTrackElapsedChanged, [](AppState& s) { s.setCurrentTrackElapsed(3); }},
        {"elapsed moves the progress", &AppState::trackProgressChanged, [](AppState& s) { s.setCurrentTrackElapsed(3); }},
        {"duration", &AppState::currentTrackDurationChanged, [](AppState& s) { s.setCurrentTrackDuration(9); }},
        {"duration moves the progress", &AppState::trackProgressChanged, [](AppState& s) { s.setCurrentTrackDuration(9); }},
        {"recorded time", &AppState::recordedSecondsChanged, [](AppState& s) { s.setRecordedSeconds(0); }},
        {"saved count", &AppState::savedCountChanged, [](AppState& s) { s.setSavedCount(0); }},
        {"monitor volume", &AppState::monitorVolumeChanged, [](AppState& s) { s.setMonitorVolume(1.0); }},
        {"artist", &AppState::currentTrackArtistChanged, [](AppState& s) { s.setCurrentTrackArtist({}); }},
        {"title", &AppState::currentTrackTitleChanged, [](AppState& s) { s.setCurrentTrackTitle({}); }},
        {"album", &AppState::currentTrackAlbumChanged, [](AppState& s) { s.setCurrentTrackAlbum({}); }},
        {"cover", &AppState::currentTrackArtworkChanged, [](AppState& s) { s.setCurrentTrackArtwork(std::nullopt); }},
        {"lyrics", &AppState::currentTrackLyricsChanged, [](AppState& s) { s.setCurrentTrackLyrics(std::nullopt); }},
        {"remote control", &AppState::remoteControlReadyChanged, [](AppState& s) { s.setRemoteControlReady(false); }},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh state, so only the two assignments below are counted.
        AppState state;
        QSignalSpy spy(&state, c.signal);
        c.assign(state);
        // The second assignment repeats the first, so a setter that skipped unchanged values would
        // give a count of 1.
        c.assign(state);
        EXPECT_EQ(spy.count(), 2) << c.name;
    }
}

TEST(AppState, UserVolumeIsClampedSentAndIgnoredBelowTheThreshold) {
    // Each step lists the user value, the volume expected afterwards and everything sent so far,
    // since sent accumulates over the steps of a case.
    struct Step { double user; double volume; std::vector<double> sent; };
    struct Case { const char* name; double start; std::vector<Step> steps; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1.7 clamps to 1.0 and sends 1.0; a later 1.0004 also clamps to 1.0 and sends nothing more.
    // -0.2 clamps to 0.0. From 0.5, a move to 0.5005 is within the threshold and is neither
    // applied nor sent, while 0.5006 is both. NaN leaves 0.5 and sends nothing.
    const std::vector<Case> cases{
        {"above one", 0.5, {{1.7, 1.0, {1.0}}, {1.0004, 1.0, {1.0}}}},
        {"below zero", 0.5, {{-0.2, 0.0, {0.0}}}},
        {"tiny change", 0.5, {{0.5005, 0.5, {}}, {0.5006, 0.5006, {0.5006}}}},
        {"not a number", 0.5, {{nan, 0.5, {}}}},
    };
    for (const auto& c : cases) {
        // Each case starts a new fixture at its own start volume.
        VolumeFixture f(c.start);
        for (const auto& step : c.steps) {
            f.state.setMonitorVolumeFromUser(step.user);
            EXPECT_DOUBLE_EQ(f.state.monitorVolume(), step.volume) << c.name;
            EXPECT_EQ(f.sent, step.sent) << c.name;
        }
    }
}

TEST(AppState, SenderVolumeIsAppliedOnlyBeyondTheThresholdAndNeverSentBack) {
    // held is the pending sender volume expected after the report, and notified counts the
    // monitorVolumeChanged emissions.
    struct Case { const char* name; bool dragging; double reported; double volume; std::optional<double> held; int notified; };
    // From 0.6: a report of 0.3 is applied, 0.6004 differs by only 0.0004 and is dropped, and
    // 0.6006 is applied. While dragging, every report is held, even one equal to the current
    // volume, and the volume is left alone.
    const std::vector<Case> cases{
        {"a real change", false, 0.3, 0.3, std::nullopt, 1},
        {"within the threshold", false, 0.6004, 0.6, std::nullopt, 0},
        {"just beyond it", false, 0.6006, 0.6006, std::nullopt, 1},
        {"during a drag", true, 0.3, 0.6, 0.3, 0},
        {"same value during a drag", true, 0.6, 0.6, 0.6, 0},
    };
    for (const auto& c : cases) {
        VolumeFixture f(0.6);
        if (c.dragging) f.state.beginVolumeEdit();
        // The spy is attached after beginVolumeEdit, so only the report's effect is counted.
        QSignalSpy volume(&f.state, &AppState::monitorVolumeChanged);
        f.senderReports(c.reported);
        EXPECT_DOUBLE_EQ(f.state.monitorVolume(), c.volume) << c.name;
        EXPECT_EQ(f.state.pendingSourceVolume(), c.held) << c.name;
        EXPECT_EQ(volume.count(), c.notified) << c.name;
        // No case sends anything, because a sender's own value is never passed back to the sender.
        EXPECT_TRUE(f.sent.empty()) << c.name;
    }
}

TEST(AppState, SenderVolumeDuringADragIsHeldUntilRelease) {
    VolumeFixture f(0.6);
    f.state.beginVolumeEdit();
    f.senderReports(0.3);
    EXPECT_DOUBLE_EQ(f.state.monitorVolume(), 0.6);
    // User changes during the drag still go to the sender at once.
    f.state.setMonitorVolumeFromUser(0.8);
    EXPECT_EQ(f.sent, std::vector<double>{0.8});
    // Release applies the held 0.3, replacing the user's 0.8.
    f.state.endVolumeEdit();
    EXPECT_DOUBLE_EQ(f.state.monitorVolume(), 0.3);
    EXPECT_EQ(f.sent, std::vector<double>{0.8});  // the sender's own value is not echoed back
    EXPECT_FALSE(f.state.isEditingVolume());
    EXPECT_FALSE(f.state.pendingSourceVolume());
}

TEST(AppState, HeldVolumeWithinTheThresholdIsDroppedOnRelease) {
    VolumeFixture f(0.6);
    f.state.beginVolumeEdit();
    f.senderReports(0.2);
    f.senderReports(0.6004);  // the latest report replaces earlier ones
    QSignalSpy volume(&f.state, &AppState::monitorVolumeChanged);
    // The held 0.6004 is only 0.0004 from the current 0.6, so release drops it without a change or
    // a signal.
    f.state.endVolumeEdit();
    EXPECT_EQ(volume.count(), 0);
    EXPECT_FALSE(f.state.pendingSourceVolume());
}

TEST(AppState, BeginAndReleaseWithNothingHeld) {
    VolumeFixture f(0.6);
    // Stores a held value directly, as if a report had arrived before the drag began.
    f.state.setPendingSourceVolume(0.1);
    f.state.beginVolumeEdit();  // a stale held value from before the drag is forgotten
    EXPECT_FALSE(f.state.pendingSourceVolume());
    QSignalSpy volume(&f.state, &AppState::monitorVolumeChanged);
    // Release with nothing held changes nothing and sends nothing.
    f.state.endVolumeEdit();
    EXPECT_FALSE(f.state.isEditingVolume());
    EXPECT_EQ(volume.count(), 0);
    EXPECT_TRUE(f.sent.empty());
}

TEST(AppState, UserVolumeWithoutASenderOnlyChangesTheMonitor) {
    AppState state;
    // No sender is installed, so the user change only moves the monitor volume.
    state.setMonitorVolumeFromUser(0.25);
    EXPECT_DOUBLE_EQ(state.monitorVolume(), 0.25);
}

TEST(AppState, MonitorSnapshotFollowsTheSwitchAndVolumeOnAnotherThread) {
    AppState state;
    state.setMonitorPlayback(false);
    state.setMonitorVolumeFromUser(0.25);
    AppState::MonitorSnapshot seen{};
    // Each snapshot is taken on its own thread and joined before seen is read, so the read happens
    // after its writer has finished.
    std::thread([&] { seen = state.monitorSnapshot(); }).join();
    EXPECT_FALSE(seen.playing);
    // The snapshot carries the volume as a float, hence the float comparison.
    EXPECT_FLOAT_EQ(seen.volume, 0.25f);
    state.setMonitorPlayback(true);
    std::thread([&] { seen = state.monitorSnapshot(); }).join();
    EXPECT_TRUE(seen.playing);
}

TEST(AppState, RecordedTimeText) {
    AppState state;
    state.setRecordedSeconds(3725.9);
    // 3725.9 is cut to 3725 s, which is 62 × 60 + 5, and minutes are not wrapped into hours.
    EXPECT_EQ(state.recordedTimeText(), "62:05");
    state.setRecordedSeconds(0);
    EXPECT_EQ(state.recordedTimeText(), "0:00");
}

TEST(AppState, TrackProgress) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double elapsed, duration, progress; QString text; };
    // Progress is elapsed/duration clamped to [0, 1]. 65.9/200 shows as 1:05. 250 gives 1, but the
    // text keeps 4:10. A negative elapsed gives 0 and 0:00. A duration of zero, below zero or NaN
    // gives 0 and "--:--". A NaN elapsed shows 0:00. An infinite elapsed gives 1 yet shows 0:00.
    // An infinite duration gives 0 and shows 0:00 as the duration.
    const std::vector<Case> cases{
        {65.9, 200, 65.9 / 200, "1:05 / 3:20"}, {250, 200, 1, "4:10 / 3:20"}, {-5, 200, 0, "0:00 / 3:20"},
        {10, 0, 0, "--:--"},                     {10, -3, 0, "--:--"},         {nan, 200, 0, "0:00 / 3:20"},
        {10, nan, 0, "--:--"},                   {inf, 200, 1, "0:00 / 3:20"}, {10, inf, 0, "0:10 / 0:00"},
    };
    AppState state;
    // One state serves every case, and each case sets both values, so nothing carries over between
    // cases.
    for (const auto& c : cases) {
        state.setCurrentTrackElapsed(c.elapsed);
        state.setCurrentTrackDuration(c.duration);
        EXPECT_DOUBLE_EQ(state.trackProgress(), c.progress) << c.elapsed << " / " << c.duration;
        EXPECT_EQ(state.trackProgressText(), c.text) << c.elapsed << " / " << c.duration;
    }
}

TEST(AppState, LanguageChangeRelocalizesOnlyTheUntouchedDefaultHint) {
    auto& languages = LanguageManager::shared();
    languages.setPreferredLanguage(Language::english);
    AppState state;
    const QString english = state.message();
    // The default hint is still untouched, so switching to German relocalizes it.
    languages.setPreferredLanguage(Language::german);
    EXPECT_NE(state.message(), english);
    EXPECT_EQ(state.message(), localized("status.default_hint"));

    // Plain text replaces the hint and no longer follows the language.
    state.setMessage("Receiver status");
    languages.setPreferredLanguage(Language::english);
    EXPECT_EQ(state.message(), "Receiver status");

    state.setMessage(state.message());  // still the receiver's text, hint unchanged
    languages.setPreferredLanguage(Language::followSystem);
    EXPECT_EQ(state.message(), "Receiver status");
}

TEST(AppState, KeyedStatusFollowsEveryLanguageSwitchAndPlainTextStays) {
    auto& languages = LanguageManager::shared();
    struct Case {
        const char* name;
        std::function<void(AppState&)> set;
        QString english, german, chinese;
    };
    // Empty expectations mark the default hint, whose texts are taken from localized() instead. In
    // the argument case, "Tundra %d" is inserted as it is and its %d is not formatted again.
    const std::vector<Case> cases = {
        {"default hint", [](AppState&) {}, {}, {}, {}},  // filled from the tables below
        {"ready", [](AppState& s) { s.setMessageKey("receiver.status.ready"); },
         "Ready: choose this computer as the AirPlay speaker on your device",
         "Bereit: Wähle diesen Computer auf deinem Gerät als AirPlay-Lautsprecher",
         "已就绪：请在设备上选择本机作为 AirPlay 扬声器"},
        {"stopped", [](AppState& s) { s.setMessageKey("receiver.status.stopped"); }, "Receiver stopped",
         "Empfänger gestoppt", "接收端已停止"},
        {"saving", [](AppState& s) { s.setMessageKey("app.status.saving"); }, "Saving the last recordings…",
         "Die letzten Aufnahmen werden gespeichert…", "正在保存最后的录音…"},
        {"with an argument", [](AppState& s) { s.setMessageKey("app.about", {QStringLiteral("Tundra %d")}); },
         "About Tundra %d", "Über Tundra %d", "关于Tundra %d"},
        {"plain text after a key",
         [](AppState& s) {
             s.setMessageKey("receiver.status.ready");
             // Plain text after a key clears the key, so the message stops following the language.
             s.setMessage("nqptp 退出");
         },
         "nqptp 退出", "nqptp 退出", "nqptp 退出"},
    };
    for (const Case& c : cases) {
        languages.setPreferredLanguage(Language::english);
        AppState state;
        c.set(state);
        const bool isHint = c.english.isEmpty();
        if (!isHint) {
            EXPECT_EQ(state.message(), c.english) << c.name;
        }
        const QString englishHint = state.message();

        // Counting starts here, so only the two switches below are counted.
        QSignalSpy changed(&state, &AppState::messageChanged);
        languages.setPreferredLanguage(Language::german);
        if (isHint) {
            EXPECT_NE(state.message(), englishHint) << c.name;
            EXPECT_EQ(state.message(), localized("status.default_hint")) << c.name;
        } else {
            EXPECT_EQ(state.message(), c.german) << c.name;
        }
        languages.setPreferredLanguage(Language::chinese);
        if (isHint)
            EXPECT_EQ(state.message(), localized("status.default_hint")) << c.name;
        else
            EXPECT_EQ(state.message(), c.chinese) << c.name;
        const bool keyed = !state.messageKey().isEmpty();
        // A keyed message is re-rendered and announced on each of the two switches; a plain one is
        // left alone and announces nothing.
        EXPECT_EQ(changed.count(), keyed ? 2 : 0) << c.name;
    }
    // Puts the shared manager back to following the system for later tests.
    languages.setPreferredLanguage(Language::followSystem);
}
