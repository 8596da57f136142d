#include "AirPlayRoad.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/Localized.h"
#include "core/Log.h"
#include "core/LogTexts.h"
#include "core/Lyrics.h"
#include "core/RemoteCommand.h"
#include "library/AudioMetadata.h"
#include "library/MusicLibrary.h"
#include "receiver/ReceiverController.h"
#include "receiver/helpers/PidFile.h"
#include "receiver/recording/SegmentTrackRecord.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

using namespace std::chrono_literals;
using Phase = AppState::Phase;

namespace {

// A 1x1 PNG, the cover the sender shows.
const QByteArray kCover = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d4944415478da63f8cfc0f01f0005000201a3"
    "5e2b2f0000000049454e44ae426082");

// A UDP socket on a free loopback-independent port, held while the object lives.
class HeldPort {
public:
    HeldPort() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~HeldPort() { release(); }
    quint16 port() const { return port_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// The road with the stand-in receiver of tests/programs/fake-receiver as both helper programs.
class ReceiverRoad : public ReceiverRoadFixture {
protected:
    void SetUp() override {
        ReceiverRoadFixture::SetUp();
        installHelper("shairport-sync", FAKE_RECEIVER_PATH);
        installHelper("nqptp", FAKE_RECEIVER_PATH);
        qputenv("FAKE_RECEIVER_VERSION", "3.3.8-fake-AirPlay1");
        qunsetenv("FAKE_RECEIVER_SCRIPT");
        qunsetenv("FAKE_NQPTP_PORTS");
    }

    void script(const QByteArray& text) {
        writeFile(home.path() + "/script.txt", text);
        writeFile(home.path() + "/cover.png", kCover);
        qputenv("FAKE_RECEIVER_SCRIPT", QFile::encodeName(home.path() + "/script.txt"));
    }
    void controllerCreated() override {
        QObject::connect(&state, &AppState::phaseChanged, [this] { phases.push_back(state.phase()); });
        QObject::connect(&state, &AppState::savedCountChanged, [this] { savedCounts.push_back(state.savedCount()); });
    }
    // A failed start publishes the idle phase twice: once at the end of its stop, then with the error.
    bool startFails() {
        return waitUntil([&] { return state.message() == localized("receiver.status.start_failed"); });
    }
    bool reachesIdleAfter(Phase earlier) {
        return waitUntil([&] {
            return std::find(phases.begin(), phases.end(), earlier) != phases.end() && state.phase() == Phase::idle;
        });
    }
    QByteArray appLog() const { return readFile(home.path() + "/tundra-music.log"); }
    QByteArray receiverLog() const { return readFile(AppPaths::shairportLog()); }
    QString recordings() const { return state.outputDir(); }
    QStringList saved() const { return QDir(recordings()).entryList(QDir::Files, QDir::Name); }
    bool pipesGone() const {
        return !QFileInfo::exists(AppPaths::audioFIFO()) && !QFileInfo::exists(AppPaths::metaFIFO())
               && !QFileInfo::exists(AppPaths::remoteFIFO());
    }

    std::vector<Phase> phases;
    std::vector<int> savedCounts;
};

}  // namespace

TEST_F(ReceiverRoad, RecordsEachTrackAsATaggedSongWithCoverAndLyrics) {
    auto unrelated = platform::ChildProcess::launch({"/bin/sleep", {"60"}, -1, {}});
    PidFile::write(unrelated->pid(), AppPaths::pidFile("shairport-sync"));
    script(R"(
item conn
item pvol "-15.00,0.00,0.00,0.00"
now-playing title="First Song" artist="Artist A" album="Album A" duration=30 elapsed=0 id=one artwork=cover.png
item minm "Line one"
tone 440 0.5
now-playing id=one duration=30 elapsed=0.5
item minm "Line two"
tone 440 0.5
now-playing id=one duration=30 elapsed=1.0
item minm "Line three"
tone 440 0.5
now-playing id=one duration=30 elapsed=1.5
item minm "Line four"
tone 440 1.0
now-playing title="Second Song" artist="Artist B" album="Album B" duration=20 elapsed=0 id=two
tone 660 2.5
)");
    state.setSavedCount(7);  // from an earlier run
    receiver().start();
    ASSERT_TRUE(waitUntil([&] { return state.currentTrackName() == "Artist B - Second Song"; }));
    EXPECT_TRUE(state.remoteControlReady());  // the sender's items reach the state in the order sent
    EXPECT_DOUBLE_EQ(state.monitorVolume(), 0.5);
    ASSERT_TRUE(waitUntil([&] { return state.savedCount() == 1; }));  // the first track, while the second records
    ASSERT_TRUE(waitUntil([&] { return state.recordedSeconds() > 3.0 && state.currentTrackDuration() == 20.0; }));

    state.sendRemoteCommand()(RemoteCommand::playPause);
    ASSERT_TRUE(waitUntil([&] { return receiverLog().contains("remote: playpause"); }));
    state.setMonitorVolumeFromUser(0.25);
    ASSERT_TRUE(waitUntil([&] { return receiverLog().contains("remote: setvolume 0.2500"); }));

    ASSERT_TRUE(waitUntil([&] { return state.recordedSeconds() >= 5.0; }));  // all the sender played
    receiver().stop();
    ASSERT_TRUE(reachesIdleAfter(Phase::stopping));
    ASSERT_TRUE(receiver().drainEncodes(60s));
    ASSERT_TRUE(waitUntil([&] { return state.savedCount() == 2; }));

    EXPECT_EQ(saved(), (QStringList{"Artist A - First Song.flac", "Artist A - First Song.lrc", "Artist B - Second Song.flac"}));
    const auto first = AudioMetadata::read(recordings() + "/Artist A - First Song.flac");
    EXPECT_EQ(first.title, "First Song");
    EXPECT_EQ(first.artist, "Artist A");
    EXPECT_EQ(first.album, "Album A");
    EXPECT_EQ(first.artwork, std::optional<QByteArray>(kCover));
    // Its own audio and some of the second that follows the change (as much as played before the report
    // was read: more on a busy machine), the rest in the second, and together every sample played.
    EXPECT_GT(first.duration, 3.0);
    const auto second = AudioMetadata::read(recordings() + "/Artist B - Second Song.flac");
    EXPECT_EQ(second.title, "Second Song");
    EXPECT_GT(second.duration, 0.0);
    EXPECT_NEAR(first.duration + second.duration, 5.0, 0.001);
    const QByteArray lrc = readFile(recordings() + "/Artist A - First Song.lrc");
    EXPECT_TRUE(lrc.contains("[00:00.00]Line one")) << lrc.constData();
    EXPECT_TRUE(lrc.contains("[00:01.50]Line four")) << lrc.constData();
    ASSERT_TRUE(waitUntil([&] { return library.songs().size() == 2; }));

    EXPECT_EQ(phases, (std::vector<Phase>{Phase::starting, Phase::running, Phase::stopping, Phase::idle}));
    EXPECT_EQ(savedCounts, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(state.message(), localized("receiver.status.stopped"));
    EXPECT_FALSE(state.lastError());
    EXPECT_FALSE(state.remoteControlReady());
    EXPECT_EQ(state.currentTrackName(), "");
    EXPECT_TRUE(pipesGone());
    EXPECT_FALSE(QFile::exists(AppPaths::pidFile("shairport-sync")));
    EXPECT_TRUE(unrelated->isRunning());
    unrelated->signal(SIGKILL);
    // The exit the stop asked for is noted once its handler has run on the queue, after the stop.
    ASSERT_TRUE(
        waitUntil([&] { return appLog().contains(("WARN " + LogText::receiverProgramExited + "0\n").toUtf8()); }));
    const QByteArray log = appLog();
    EXPECT_EQ(log.count(LogText::receiverProgramExited.toUtf8()), 1);
    EXPECT_FALSE(log.contains(LogText::unexpectedExit.toUtf8()));
    EXPECT_TRUE(log.contains("只支持 AirPlay 1")) << log.constData();
    EXPECT_FALSE(log.contains("nqptp 已启动"));
}

// What the sender reports reaches the state only where it changes something: a second "conn" or a
// "disc" without a sender, a later cover of the same track, lyrics that did not grow.
TEST_F(ReceiverRoad, SenderReportsChangeTheStateOnlyWhereTheyChangeSomething) {
    writeFile(home.path() + "/other.png", kCover + "other");
    script(R"(
item disc
item conn
item conn
now-playing title="Covered" artist="Someone" album="Album" duration=100 elapsed=10 id=one
now-playing id=one duration=100 elapsed=10.2 artwork=cover.png
item minm "First line"
item minm "Second line"
now-playing id=one duration=100 elapsed=10.4 artwork=other.png
item minm "Third line"
now-playing id=one duration=100 elapsed=10.6
now-playing id=one duration=100 elapsed=10.8
item disc
item disc
item pvol "-144.00,0.00,0.00,0.00"
)");
    std::vector<bool> ready;
    std::vector<qsizetype> lyricLines;  // -1: none
    QObject listening;  // ends both connections with the test
    QObject::connect(&state, &AppState::remoteControlReadyChanged, &listening,
                     [&] { ready.push_back(state.remoteControlReady()); });
    QObject::connect(&state, &AppState::currentTrackLyricsChanged, &listening, [&] {
        const std::optional<Lyrics>& lyrics = state.currentTrackLyrics();
        lyricLines.push_back(lyrics ? lyrics->lines.size() : -1);
    });
    receiver().start();
    // Items reach the state in the order sent: the last one tells that all came through.
    ASSERT_TRUE(waitUntil([&] { return state.monitorVolume() == 0.0; }));

    EXPECT_EQ(ready, (std::vector<bool>{false, true, false}));  // cleared at the start, then one connection
    EXPECT_EQ(state.currentTrackArtwork(), std::optional<QByteArray>(kCover));
    EXPECT_EQ(lyricLines, (std::vector<qsizetype>{-1, -1, 2, 3}));  // start, new track, two growths
    ASSERT_TRUE(state.currentTrackLyrics());
    const Lyrics lyrics = *state.currentTrackLyrics();
    ASSERT_EQ(lyrics.lines.size(), 3);
    // A line carries the position of the report before it.
    EXPECT_DOUBLE_EQ(lyrics.lines[0].time, 10.2);
    EXPECT_DOUBLE_EQ(lyrics.lines[1].time, 10.2);
    EXPECT_DOUBLE_EQ(lyrics.lines[2].time, 10.4);
    EXPECT_EQ(lyrics.lines[2].text, "Third line");
}

// A sender showing its lyrics line by line: the receiver program reports each new title before the
// title itself, and no report follows the last line.
TEST_F(ReceiverRoad, EachLineShowsInTheLiveLyricsWithoutWaitingForAnotherReport) {
    script(R"(
now-playing title="Song" artist="Someone" album="Album" duration=100 elapsed=1 id=one
item minm "Song"
now-playing title="First line" artist="Someone" album="Album" duration=100 elapsed=2 id=one
item minm "First line"
item pvol "-144.00,0.00,0.00,0.00"
)");
    receiver().start();
    ASSERT_TRUE(waitUntil([&] { return state.monitorVolume() == 0.0; }));
    ASSERT_TRUE(state.currentTrackLyrics());
    const Lyrics lyrics = *state.currentTrackLyrics();
    ASSERT_EQ(lyrics.lines.size(), 2);
    EXPECT_EQ(lyrics.lines[1].text, "First line");
    EXPECT_DOUBLE_EQ(lyrics.lines[1].time, 2);
}

TEST_F(ReceiverRoad, EncodingRunsAsBackgroundWork) {
    // As when the whole application is started under nice: the encoder stays ten steps below it.
    ASSERT_EQ(::setpriority(PRIO_PROCESS, 0, std::min(::getpriority(PRIO_PROCESS, 0) + 3, 19)), 0);
    receiver();
    ASSERT_TRUE(receiver().drainEncodes(60s));
    std::optional<int> encodeNice;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        if (readFile(QString::fromStdString(task.path().string() + "/comm")) == "encode\n")
            encodeNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(task.path().filename().string())));
    EXPECT_EQ(encodeNice, std::min(::getpriority(PRIO_PROCESS, 0) + 10, 19));
}

TEST_F(ReceiverRoad, AMissingHelperFailsTheStartListingTheFoldersSearched) {
    QFile::remove(helpers.filePath("shairport-sync"));
    receiver().start();
    ASSERT_TRUE(startFails());
    ASSERT_TRUE(state.lastError());
    EXPECT_TRUE(state.lastError()->contains("shairport-sync"));
    EXPECT_TRUE(state.lastError()->contains(helpers.path()));
    EXPECT_TRUE(state.lastError()->contains(QDir::cleanPath(emptyBin.path() + "/../libexec/tundra-music")));
    EXPECT_EQ(state.phase(), Phase::idle);
    EXPECT_TRUE(appLog().contains(("ERR  " + LogText::receiverStartFailed).toUtf8()));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::nqptpLog()));
    EXPECT_TRUE(pipesGone());
}

TEST_F(ReceiverRoad, ClockHelperRunsWhenTheReceiverIsNotAirPlay1Only) {
    qputenv("FAKE_RECEIVER_VERSION", "3.3.8-fake");
    HeldPort first, second;
    options.ptpPorts = {first.port(), second.port()};
    first.release();
    second.release();
    qputenv("FAKE_NQPTP_PORTS", QByteArray::number(second.port()));
    options.ptpPortWait = 60s;  // however long a busy machine takes to start it
    receiver().start();
    ASSERT_TRUE(waitUntil([&] { return state.phase() == Phase::running; }));
    EXPECT_TRUE(PidFile::read(AppPaths::pidFile("nqptp")));
    EXPECT_TRUE(appLog().contains(("nqptp" + LogText::helperStarted).toUtf8()));
    receiver().stop();
    ASSERT_TRUE(reachesIdleAfter(Phase::stopping));
    EXPECT_TRUE(appLog().contains("向 nqptp(PID "));
    EXPECT_FALSE(QFile::exists(AppPaths::pidFile("nqptp")));
}

TEST_F(ReceiverRoad, ATakenPtpPortFailsTheStartBeforeTheClockHelper) {
    qputenv("FAKE_RECEIVER_VERSION", "3.3.8-fake");
    HeldPort taken, other;
    options.ptpPorts = {taken.port(), other.port()};
    other.release();
    receiver().start();
    ASSERT_TRUE(startFails());
    EXPECT_EQ(state.lastError(), localized("receiver.error.ptp_port_occupied"));
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::starting, Phase::stopping, Phase::idle, Phase::idle}));
    EXPECT_FALSE(appLog().contains(("nqptp" + LogText::helperStarted).toUtf8()));
    EXPECT_TRUE(pipesGone());
}

TEST_F(ReceiverRoad, AReceiverThatDiesAtOnceFailsTheStartThenShowsTheCrash) {
    script("exit 3\n");
    // However busy the machine, the receiver is gone when the start looks.
    options.receiverAliveCheck = 10s;
    receiver().start();
    ASSERT_TRUE(waitUntil([&] { return state.message() == localized("receiver.status.crashed"); }));
    EXPECT_EQ(state.phase(), Phase::idle);
    EXPECT_EQ(state.lastError(), localized("receiver.error.shairport_crashed", 3, AppPaths::shairportLog()));
    const QByteArray log = appLog();
    const QString why = localized("receiver.error.helper_exited_early", "shairport-sync", AppPaths::shairportLog());
    EXPECT_TRUE(log.contains(("ERR  " + LogText::receiverStartFailed + why).toUtf8()));
    EXPECT_TRUE(log.contains((LogText::receiverProgramExited + "3" + LogText::unexpectedExit).toUtf8()));
    EXPECT_TRUE(pipesGone());
}

TEST_F(ReceiverRoad, AReceiverKilledMidTrackShowsTheCrashAndKeepsWhatWasRecorded) {
    script(R"(
now-playing title="Cut Short" artist="Someone" duration=200 elapsed=0 id=one
tone 440 60
)");
    receiver().start();
    ASSERT_TRUE(waitUntil([&] { return state.recordedSeconds() > 1.5; }));
    const auto pid = PidFile::read(AppPaths::pidFile("shairport-sync"));
    ASSERT_TRUE(pid);
    ::kill(*pid, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return state.message() == localized("receiver.status.crashed"); }));
    EXPECT_EQ(state.phase(), Phase::idle);
    EXPECT_EQ(state.lastError(), localized("receiver.error.shairport_crashed", 9, AppPaths::shairportLog()));
    EXPECT_TRUE(appLog().contains(("WARN " + LogText::receiverProgramExited + "9" + LogText::unexpectedExit).toUtf8()));
    ASSERT_TRUE(receiver().drainEncodes(60s));
    EXPECT_EQ(saved(), QStringList{"Someone - Cut Short.flac"});
    EXPECT_GT(AudioMetadata::read(recordings() + "/Someone - Cut Short.flac").duration, 1.4);
    EXPECT_TRUE(pipesGone());
    EXPECT_FALSE(QFile::exists(AppPaths::pidFile("shairport-sync")));
}

TEST_F(ReceiverRoad, ASongRecoveredAfterACrashCountsAsSavedInTheNextRun) {
    // What a process that died mid-track left: its segment with the track recorded beside it.
    AppPaths::ensureDirectories();
    QDir().mkpath(AppPaths::segmentsDir());
    const QString segment = AppPaths::segmentsDir() + "/segment-0003.pcm";
    writeFile(segment, QByteArray(352800, '\x01'));
    ASSERT_TRUE(SegmentTrackRecord::write(segment, TrackInfo{"Someone", "Left Behind", {}, {}, {}, {}}));
    state.setSavedCount(4);  // shown before the crash
    script("tone 440 0.5\n");
    receiver().start();
    // The statistics, which the start turns on last, show audio: all it published before has run.
    ASSERT_TRUE(waitUntil([&] { return state.recordedSeconds() > 0; }));
    ASSERT_TRUE(receiver().drainEncodes(60s));
    EXPECT_TRUE(waitUntil([&] { return state.savedCount() == 1; }));
    EXPECT_EQ(saved(), QStringList{"Someone - Left Behind.flac"});
    EXPECT_EQ(savedCounts, (std::vector<int>{0, 1})) << "the start does not reset the recovered song's count";
}

TEST_F(ReceiverRoad, AStopQueuedBehindAStartRunsAfterIt) {
    receiver().start();
    receiver().stop();
    ASSERT_TRUE(reachesIdleAfter(Phase::stopping));
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::starting, Phase::running, Phase::stopping, Phase::idle}));
    // The stop logs its last line after publishing the idle phase.
    ASSERT_TRUE(waitUntil([&] { return appLog().contains(LogText::receiverStopped.toUtf8()); }));
    const QByteArray log = appLog();
    EXPECT_LT(log.indexOf(LogText::receiverReady.toUtf8()), log.indexOf(LogText::receiverStopped.toUtf8()));
    EXPECT_EQ(state.message(), localized("receiver.status.stopped"));
}

TEST_F(ReceiverRoad, AStopOfAReceiverNeverStartedClearsLeftovers) {
    AppPaths::ensureDirectories();
    writeFile(AppPaths::pidFile("nqptp"), "999999\n");
    ::mkfifo(QFile::encodeName(AppPaths::metaFIFO()).constData(), 0600);
    receiver().stop();
    ASSERT_TRUE(reachesIdleAfter(Phase::stopping));
    EXPECT_EQ(state.message(), localized("receiver.status.stopped"));
    EXPECT_TRUE(pipesGone());
    EXPECT_FALSE(QFile::exists(AppPaths::pidFile("nqptp")));
    EXPECT_TRUE(waitUntil([&] { return appLog().contains("INFO " + LogText::receiverStopped.toUtf8()); }));
}

TEST_F(ReceiverRoad, StopAndWaitGivesUpInTimeYetShutdownKeepsTheLastTrack) {
    // The receiver ignores the terminate signal and may take a minute to end, so the stop lasts until the
    // test ends the receiver: stopAndWait's limit runs out first however busy the machine is.
    options.receiverEndGrace = 60s;
    script(R"(
ignore-term
now-playing title="Last One" artist="Someone" duration=200 elapsed=0 id=one
tone 440 1.5
)");
    receiver().start();
    ASSERT_TRUE(waitUntil([&] {
        return state.currentTrackName() == "Someone - Last One" && state.recordedSeconds() >= 1.5;
    })) << "the track and all its audio read";
    const auto pid = PidFile::read(AppPaths::pidFile("shairport-sync"));
    ASSERT_TRUE(pid);
    EXPECT_FALSE(receiver().stopAndWait(2.0));
    EXPECT_TRUE(appLog().contains("WARN 停止接收端超过 2.0 秒未完成，不再等待"));
    EXPECT_EQ(::kill(*pid, 0), 0) << "the receiver outlived the wait";
    // The stop goes on by itself; once it waits for the receiver, the receiver ends.
    ASSERT_TRUE(waitUntil([&] { return appLog().contains("向 shairport-sync(PID " + QByteArray::number(*pid)); }));
    ::kill(*pid, SIGKILL);
    receiver().shutdown();
    EXPECT_EQ(saved(), QStringList{"Someone - Last One.flac"});
    EXPECT_TRUE(waitUntil([&] { return appLog().contains("WARN shairport-sync 退出，状态码 9\n"); }))
        << "an end the stop expected, no crash";
}
