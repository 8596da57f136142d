// The whole road on Linux: the receiver controller starts our receiver program, which runs Debian's
// shairport-sync (or, through TUNDRA_REAL_SHAIRPORT_SYNC, the stand-in that replays a captured
// session with its timing); what is sent ends up as FLAC files in the recordings folder.
#include "AirPlayRoad.h"
#include "AppSide.h"
#include "SenderSupport.h"
#include "ToneSearch.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/Localized.h"
#include "core/Log.h"
#include "core/RemoteCommand.h"
#include "library/AudioMetadata.h"
#include "library/MusicLibrary.h"
#include "receiver/ReceiverController.h"
#include "receiver/helpers/PidFile.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using sender::decode;

namespace {

constexpr int64_t kRate = 44100;

int64_t frames(const std::string& pcm) {
    return static_cast<int64_t>(pcm.size()) / 8;
}

// The processes whose parent is `pid`.
std::vector<int> childrenOf(int pid) {
    std::vector<int> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (name) state ppid ...", the name may hold blanks.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        int parent = 0;
        if (rest >> state >> parent && parent == pid)
            children.push_back(std::stoi(entry.path().filename().string()));
    }
    return children;
}

}  // namespace

TEST_F(AirPlayRoad, ARealSenderIsRecordedAsItsToneSequenceAndRemoteControlled) {
    QProcess monitor;
    monitor.start("dbus-monitor", {"--session", "type='method_call',interface='org.gnome.ShairportSync.RemoteControl'"});
    ASSERT_TRUE(monitor.waitForStarted());
    std::vector<double> shown;
    QObject scope;
    QObject::connect(&state, &AppState::monitorVolumeChanged, &scope, [&] { shown.push_back(state.monitorVolume()); });
    const auto shownAt = [&](double volume) {
        return std::find_if(shown.begin(), shown.end(), [&](double v) { return std::abs(v - volume) < 0.001; });
    };
    QProcess player;
    startSession({440, 660, 990}, 2.0, player);
    // The sender starts at half its volume, -10.90 dB, sent as the stream begins. shairport-sync reports a
    // start-up volume of its own (-18 dB) when its player starts, which a busy machine may do after the
    // sender's volume came, leaving -18 dB shown. Audio only flows once that player runs, so a volume the
    // sender sets after the first audio is the last report whatever the machine's load.
    const double start = 1 - 10.9 / 30;
    ASSERT_TRUE(waitUntil([&] { return state.recordedSeconds() > 0; })) << "the first audio";
    ASSERT_TRUE(sender::setSinkVolume(75));
    const double later = 1 - 4.88 / 30;
    EXPECT_TRUE(waitUntil([&] { return std::abs(state.monitorVolume() - later) < 0.001; }))
        << "the monitor shows the sender's new volume, not " << state.monitorVolume();
    EXPECT_LT(shownAt(start), shownAt(later)) << "the sender's first volume was shown before it";
    ASSERT_TRUE(waitUntil([&] { return player.state() == QProcess::NotRunning; }));

    // The record screen's buttons and volume slider reach shairport-sync's D-Bus remote control.
    state.sendRemoteCommand()(RemoteCommand::playPause);
    state.setMonitorVolumeFromUser(0.5);
    // dbus-monitor prints a call's header and its arguments apart: wait for the volume's argument too.
    ASSERT_TRUE(waitUntil([&] {
        const QByteArray calls = monitor.peek(1 << 20);
        const qsizetype volumeCall = calls.indexOf("member=SetAirplayVolume");
        return calls.contains("member=PlayPause") && volumeCall >= 0 && calls.indexOf("double ", volumeCall) >= 0;
    })) << readFile(AppPaths::shairportLog()).toStdString();
    const QByteArray calls = monitor.readAll();
    EXPECT_TRUE(calls.contains("destination=org.gnome.ShairportSync")) << calls.toStdString();
    EXPECT_TRUE(calls.contains("double -15")) << "half volume is -15 dB: " << calls.toStdString();
    monitor.kill();
    monitor.waitForFinished();

    sender::unloadModule(sink);
    sink = -1;
    EXPECT_TRUE(waitUntil([&] { return !state.remoteControlReady(); })) << "the sender's disconnection";
    ASSERT_TRUE(stopped());
    ASSERT_EQ(flacs().size(), 1) << flacs().join(", ").toStdString();
    const std::string pcm = decode(state.outputDir() + "/" + flacs().front());
    const int64_t first = toneStart(pcm, 440, 0);
    const int64_t second = toneStart(pcm, 660, first);
    const int64_t third = toneStart(pcm, 990, second);
    // The receiver mutes the first packets of a stream, so only the later changes are exact.
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    EXPECT_NEAR(third - second, 2 * kRate, kRate / 50);
    EXPECT_GE(toneStart(pcm, 990, third + 19 * kRate / 10), 0) << "the last tone whole";
    EXPECT_FALSE(state.lastError());
}

TEST_F(AirPlayRoad, AKilledReceiverShowsTheCrashAndKeepsTheAudioSoFar) {
    QProcess player;
    startSession({440}, 20.0, player);
    ASSERT_TRUE(waitUntil([&] { return state.recordedSeconds() > 5.0; }));
    const auto program = PidFile::read(AppPaths::pidFile("shairport-sync"));
    ASSERT_TRUE(program);
    const auto real = childrenOf(*program);
    ASSERT_EQ(real.size(), 1u) << "Debian's shairport-sync under our program";
    const double recordedAtKill = state.recordedSeconds();
    ::kill(real.front(), SIGKILL);

    ASSERT_TRUE(waitUntil([&] { return state.message() == localized("receiver.status.crashed"); }));
    EXPECT_EQ(state.phase(), AppState::Phase::idle);
    EXPECT_EQ(state.lastError(), localized("receiver.error.shairport_crashed", 9, AppPaths::shairportLog()));
    ASSERT_TRUE(receiver().drainEncodes(60s));
    ASSERT_EQ(flacs().size(), 1);
    const std::string pcm = decode(state.outputDir() + "/" + flacs().front());
    const int64_t tone = toneStart(pcm, 440, 0);
    ASSERT_GE(tone, 0);
    EXPECT_GE(frames(pcm), static_cast<int64_t>(recordedAtKill * kRate)) << "all that was recorded before the crash";
    EXPECT_GT(frames(pcm) - tone, kRate);
    player.kill();
    player.waitForFinished();
}

// The stand-in writes what Debian's shairport-sync wrote for a three-track AirPlay 1 session, with its
// measured timing: each track's metadata about 1 s before the track's audio, one tone per track, after
// the receiver's lead-in of near-silence.
TEST_F(AirPlayRoad, EachTracksFileStartsAndEndsWhereTheMusicChanges) {
    const QProcessEnvironment standIn = AppSide::standIn("session");
    for (const QString& name : standIn.keys())
        qputenv(name.toUtf8().constData(), standIn.value(name).toUtf8());
    qputenv("TUNDRA_STANDIN_TONES", "440,660,990");
    receiver().start();
    ASSERT_TRUE(waitUntil([&] { return state.remoteControlReady(); }));
    ASSERT_TRUE(waitUntil([&] { return !state.remoteControlReady(); }, 120s)) << "the session's end";
    ASSERT_TRUE(stopped());

    const QStringList names{"Artist A - First Song.flac", QString::fromUtf8("Artist B - Zweites Lied \xc3\xa4\xc3\xb6\xc3\xbc.flac"),
                            QString::fromUtf8("Artist C - Third \xe2\x80\x93 Song.flac")};
    ASSERT_EQ(flacs(), names);
    std::vector<std::string> tracks;
    std::string all;
    for (const auto& name : names) {
        tracks.push_back(decode(state.outputDir() + "/" + name));
        all += tracks.back();
    }
    // The receiver's lead-in and the muted first packets are left out: the first file begins with the
    // first unmuted frame.
    constexpr int64_t kMuted = 9 * 352;
    EXPECT_EQ(frames(all), 21 * kRate - kMuted) << "nothing lost or doubled";
    const int64_t second = toneStart(all, 660, 0);
    const int64_t third = toneStart(all, 990, second);
    EXPECT_NEAR(second, 7 * kRate - kMuted, kRate / 50);
    EXPECT_NEAR(third, 14 * kRate - kMuted, kRate / 50);
    EXPECT_NEAR(frames(tracks[0]), second, kRate / 5) << "the first track ends where the second begins";
    EXPECT_NEAR(frames(tracks[0]) + frames(tracks[1]), third, kRate / 5) << "and the second where the third begins";
    EXPECT_EQ(AudioMetadata::read(state.outputDir() + "/" + names[2]).album, "Album Z");
}
