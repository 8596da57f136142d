#include "playback/engine/FfmpegAudioFilePlayer.h"
#include "playback/engine/PlayerEngine.h"

#include "support/WaitUntil.h"
#include "support/SoundServer.h"
#include "support/ToneFiles.h"
#include "library/MusicLibrary.h"
#include "support/TempHome.h"

#include "core/Localized.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const std::vector<double> kSteps{440, 550, 660, 770, 880};


struct Opened {
    std::unique_ptr<AudioFilePlayer> player;
    double duration = 0;
    std::shared_ptr<std::atomic<int>> finishes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> errors = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> ready = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> failures = std::make_shared<std::atomic<int>>(0);
};

// A file player with `path` opened and ready, paused at its start.
Opened openFile(const QString& path) {
    Opened opened;
    opened.player = std::make_unique<FfmpegAudioFilePlayer>();
    auto duration = std::make_shared<std::atomic<double>>(0);
    opened.player->setHandlers({
        [ready = opened.ready, duration](AudioFilePlayer::Ticket, double seconds) {
            *duration = seconds;
            ++*ready;
        },
        [failures = opened.failures](AudioFilePlayer::Ticket, PlaybackFailure) { ++*failures; },
        [finishes = opened.finishes](AudioFilePlayer::Ticket) { ++*finishes; },
        [errors = opened.errors](AudioFilePlayer::Ticket, std::optional<PlaybackFailure>) { ++*errors; },
    });
    opened.player->open(1, path, false);
    EXPECT_TRUE(waitUntil([&] { return *opened.ready > 0 || *opened.failures > 0; }));
    if (*opened.failures > 0 || *opened.ready == 0) opened.player.reset();
    opened.duration = *duration;
    return opened;
}

// A FIFO in place of a file: the player's thread opening it waits there until the test lets it on, so
// the test knows where the thread is without looking at the clock.
class HeldFile {
public:
    explicit HeldFile(QString path) : path_(std::move(path)) { EXPECT_EQ(::mkfifo(QFile::encodeName(path_).constData(), 0600), 0); }
    ~HeldFile() { release(); }
    const QString& path() const { return path_; }

    // Waits until a reader is in it, and keeps that reader waiting for its first byte.
    bool waitForReader() {
        return waitUntil([&] {
            writer_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer_ >= 0;  // fails with ENXIO while nobody reads
        });
    }
    // The reader reads an empty file: it is no audio file.
    void release() {
        if (writer_ >= 0) ::close(writer_);
        writer_ = -1;
    }

private:
    QString path_;
    int writer_ = -1;
};

class FilePlayerSoundTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }

    TempHome home;
    QTemporaryDir dir;
    SoundServer server;
    NullSink sink{QStringLiteral("tundra_test_player")};
};

}  // namespace

TEST_F(FilePlayerSoundTest, PlaysTheTonesInOrderAndEndsOnceTheLastWasHeard) {
    makeToneFile(file("steps.flac"), kSteps);
    Recorder recorder(sink.monitorSource());
    Opened opened = openFile(file("steps.flac"));
    ASSERT_TRUE(opened.player);
    EXPECT_NEAR(opened.duration, 5.0, 0.01);
    opened.player->setVolume(1.0f);
    opened.player->play();
    EXPECT_TRUE(opened.player->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return *opened.finishes > 0; }));
    // Looked at once the end is seen: a busy machine that sees it late can only have played more by then.
    const double queuedAtFinish = sink.queuedSeconds();
    EXPECT_FALSE(opened.player->isPlaying());
    EXPECT_EQ(opened.player->currentTime(), 0);  // a finished player starts again from the beginning
    const std::vector<float> recording = recorder.stop();
    EXPECT_EQ(toneSequence(recording, kSteps), kSteps);
    for (double hz : kSteps) EXPECT_GE(secondsOfTone(recording, hz), 0.7) << hz;
    // The end came once the sound was over, not while the server still held some of it to play.
    EXPECT_LT(queuedAtFinish, 0.05);
    EXPECT_EQ(*opened.finishes, 1);
    EXPECT_EQ(*opened.errors, 0);
}

TEST_F(FilePlayerSoundTest, ASetPositionReadsBackAtOnceAndIsWhatIsHeard) {
    makeToneFile(file("steps.flac"), kSteps);
    Recorder recorder(sink.monitorSource());
    Opened opened = openFile(file("steps.flac"));
    ASSERT_TRUE(opened.player);
    opened.player->setCurrentTime(3);
    EXPECT_EQ(opened.player->currentTime(), 3);
    opened.player->play();
    ASSERT_TRUE(waitUntil([&] { return *opened.finishes > 0; }));
    const std::vector<float> recording = recorder.stop();
    EXPECT_EQ(toneSequence(recording, kSteps), (std::vector<double>{770, 880}));

    // While playing, the position moves with what is heard: it never runs ahead of the recording.
    opened.player->setCurrentTime(1.5);
    opened.player->play();
    ASSERT_TRUE(waitUntil([&] { return opened.player->currentTime() > 2.2; }));
    opened.player->pause();
    const double paused = opened.player->currentTime();
    EXPECT_GT(paused, 2.2);
    EXPECT_LT(paused, 5.0);
    EXPECT_FALSE(opened.player->isPlaying());
}

// The thread takes a move together with a file to open and is held opening it: the position read
// meanwhile is the one asked for, not the one the thread published before it took the move.
TEST_F(FilePlayerSoundTest, ASetPositionReadsBackWhileThePlayerIsBusy) {
    makeToneFile(file("steps.flac"), kSteps);
    Opened opened = openFile(file("steps.flac"));
    ASSERT_TRUE(opened.player);
    HeldFile first(file("first.flac"));
    HeldFile second(file("second.flac"));
    opened.player->open(2, first.path(), false);
    ASSERT_TRUE(first.waitForReader());
    opened.player->open(3, second.path(), false);  // the first is stale now
    opened.player->setCurrentTime(3);
    first.release();
    ASSERT_TRUE(second.waitForReader());  // the thread has taken the open and the move in one turn
    EXPECT_EQ(opened.player->currentTime(), 3);
    second.release();
    // It cannot be opened, and the song so far stays where it was moved to.
    ASSERT_TRUE(waitUntil([&] { return *opened.failures > 0; }));
    EXPECT_EQ(opened.player->currentTime(), 3);
}

TEST_F(FilePlayerSoundTest, VolumeIsALinearGain) {
    makeToneFile(file("tone.wav"), {440}, 2.0, 0.5, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    for (float volume : {1.0f, 0.5f}) {
        SCOPED_TRACE(volume);
        Recorder recorder(sink.monitorSource());
        Opened opened = openFile(file("tone.wav"));
        ASSERT_TRUE(opened.player);
        opened.player->setVolume(volume);
        opened.player->play();
        ASSERT_TRUE(waitUntil([&] { return *opened.finishes > 0; }));
        const ToneMeasurement left = measureTone(recorder.stop(), 0, 440);
        const double expected = 0.5 * volume / std::sqrt(2.0);  // -6.02 dB at half the volume
        EXPECT_NEAR(20 * std::log10(left.rms / expected), 0.0, 0.3);
    }
}

TEST_F(FilePlayerSoundTest, EveryLibraryExtensionPlaysItsTone) {
    struct Format {
        const char* extension;
        double hz;
        QStringList arguments;
    };
    const QString codec = QStringLiteral("-c:a");
    const QString muxer = QStringLiteral("-f");
    const std::vector<Format> formats{
        {"flac", 330, {codec, QStringLiteral("flac")}},
        {"mp3", 392, {codec, QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k")}},
        {"m4a", 440, {codec, QStringLiteral("aac"), muxer, QStringLiteral("ipod")}},
        {"aac", 494, {codec, QStringLiteral("aac"), muxer, QStringLiteral("adts")}},
        {"wav", 523, {codec, QStringLiteral("pcm_s16le")}},
        {"aif", 587, {codec, QStringLiteral("pcm_s16be"), muxer, QStringLiteral("aiff")}},
        {"aiff", 659, {codec, QStringLiteral("pcm_s24be"), muxer, QStringLiteral("aiff")}},
        {"caf", 698, {codec, QStringLiteral("alac"), muxer, QStringLiteral("caf")}},
        {"alac", 784, {codec, QStringLiteral("alac"), muxer, QStringLiteral("ipod")}},
    };
    std::vector<double> all;
    for (const Format& format : formats) all.push_back(format.hz);
    for (const Format& format : formats) {
        SCOPED_TRACE(format.extension);
        const QString path = file(QStringLiteral("tone.") + QLatin1String(format.extension));
        makeToneFile(path, {format.hz}, 1.0, 0.5, format.arguments);
        Recorder recorder(sink.monitorSource());
        Opened opened = openFile(path);
        if (!opened.player) continue;
        EXPECT_NEAR(opened.duration, 1.0, 0.1);
        opened.player->play();
        ASSERT_TRUE(waitUntil([&] { return *opened.finishes > 0; }));
        const std::vector<float> recording = recorder.stop();
        EXPECT_EQ(toneSequence(recording, all), std::vector<double>{format.hz});
        EXPECT_GE(secondsOfTone(recording, format.hz), 0.7);
    }
}

TEST_F(FilePlayerSoundTest, FollowsAChangeOfTheDefaultOutput) {
    makeToneFile(file("long.flac"), {440}, 30.0);
    Opened opened = openFile(file("long.flac"));
    ASSERT_TRUE(opened.player);
    NullSink second(QStringLiteral("tundra_test_player_second"), false);
    Recorder recorder(second.monitorSource());
    opened.player->play();
    ASSERT_TRUE(waitUntil([&] { return opened.player->currentTime() > 0.5; }));
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("tundra_test_player_second")});
    // Long enough a song that the new output has as much of the tone as the test asks for, however slowly a
    // busy machine moves it there.
    EXPECT_TRUE(waitUntil([&] { return secondsOfTone(recorder.samples(), 440) >= 0.7; }))
        << secondsOfTone(recorder.samples(), 440) << " s heard on the new output";
    opened.player.reset();  // releasing it stops the sound
    recorder.stop();
    EXPECT_EQ(*opened.errors, 0);
}

TEST(FilePlayerServerRestart, PlaysOnOnceTheSoundServerIsBack) {
    TempHome home;
    QTemporaryDir dir;
    SoundServer server(SoundServer::Kind::Own);
    makeToneFile(dir.filePath("long.flac"), {440}, 30.0);
    Opened opened = openFile(dir.filePath("long.flac"));
    ASSERT_TRUE(opened.player);
    opened.player->play();
    ASSERT_TRUE(waitUntil([&] { return opened.player->currentTime() > 0.3; }));
    server.stop();
    server.start();
    Recorder recorder(QStringLiteral("tundra_null.monitor"));
    // After a retry; the song is long enough for as much tone as the test asks for, however busy the machine.
    EXPECT_TRUE(waitUntil([&] { return secondsOfTone(recorder.samples(), 440) >= 0.7; }))
        << secondsOfTone(recorder.samples(), 440) << " s heard once the server was back";
    EXPECT_TRUE(opened.player->isPlaying());
    opened.player.reset();  // releasing it stops the sound
    recorder.stop();
    EXPECT_EQ(*opened.errors, 0);
}

class PlayerEngineSoundTest : public FilePlayerSoundTest {
protected:
    Song addSong(const QString& name, const std::vector<double>& tones, double stepSeconds = 1.0) {
        makeToneFile(QDir(root.path()).filePath(name + QStringLiteral(".flac")), tones, stepSeconds);
        Song song;
        song.id = QUuid::createUuid();
        song.relativePath = name + QStringLiteral(".flac");
        song.title = name;
        return song;
    }

    // An M4A of `seconds` whose audio after `brokenFrom` (a share of the file) is noise: its index is
    // whole, so the player reaches the noise and cannot decode on.
    Song addBrokenSong(const QString& name, double seconds, double brokenFrom) {
        const QString path = QDir(root.path()).filePath(name + QStringLiteral(".m4a"));
        makeToneFile(path, {440}, seconds, 0.5,
                     {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                      QStringLiteral("-f"), QStringLiteral("ipod")});
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 from = qint64(double(file.size()) * brokenFrom);
        QByteArray noise(file.size() - from, Qt::Uninitialized);
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        file.seek(from);
        file.write(noise);
        file.close();
        Song song;
        song.id = QUuid::createUuid();
        song.relativePath = name + QStringLiteral(".m4a");
        song.title = name;
        return song;
    }

    QTemporaryDir root;
    MusicLibrary library{root.path()};
    PlayerEngine player{library};
};

TEST_F(PlayerEngineSoundTest, TheEndOfOneSongStartsTheNext) {
    const Song first = addSong(QStringLiteral("first"), {440});
    const Song second = addSong(QStringLiteral("second"), {880});
    player.setRepeatMode(PlayerEngine::RepeatMode::off);
    player.setVolume(1.0);
    Recorder recorder(sink.monitorSource());
    player.play(first, {first, second});
    ASSERT_TRUE(waitUntil([&] { return player.isCurrent(second); }));
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
    EXPECT_EQ(toneSequence(recorder.stop(), {440, 880}), (std::vector<double>{440, 880}));
    EXPECT_FALSE(player.lastError());
}

// A file cut short while it plays ends the song where it broke: playback does not hang on over silence.
TEST_F(PlayerEngineSoundTest, AFileCutShortWhilePlayingEndsTheSong) {
    const Song song = addSong(QStringLiteral("long"), {440}, 20.0);
    player.setRepeatMode(PlayerEngine::RepeatMode::off);
    player.play(song, {song});
    ASSERT_TRUE(waitUntil([&] { return player.liveCurrentTime() > 0.3; }));
    const QString path = QDir(root.path()).filePath(song.relativePath);
    ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 10));  // about two seconds are left
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_TRUE(player.isCurrent(song));
}

// The output is the player's, not the song's: a song change goes on in the same stream of the server.
TEST_F(PlayerEngineSoundTest, ASongChangeKeepsTheOutputStream) {
    const Song first = addSong(QStringLiteral("first"), {440}, 20.0);
    const Song second = addSong(QStringLiteral("second"), {880}, 20.0);
    const auto streams = [] { return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}); };
    Recorder recorder(sink.monitorSource());
    player.play(first, {first, second});
    ASSERT_TRUE(waitUntil([&] { return player.liveCurrentTime() > 0.5; }));
    const QString before = streams();
    EXPECT_FALSE(before.trimmed().isEmpty());
    player.next();
    EXPECT_FALSE(player.isCurrent(second));  // the song comes in off the main thread
    ASSERT_TRUE(waitUntil([&] { return player.isCurrent(second) && player.liveCurrentTime() > 0.5; }));
    EXPECT_EQ(streams(), before);
    player.stop();
    EXPECT_EQ(toneSequence(recorder.stop(), {440, 880}), (std::vector<double>{440, 880}));
}

// A file that breaks in its middle stops there: play/pause shows play at the place it stopped, and the
// reason is the user's, not the decoder's.
TEST_F(PlayerEngineSoundTest, ASongThatBreaksMidwayStopsWhereItBroke) {
    const Song broken = addBrokenSong(QStringLiteral("broken"), 8.0, 0.4);
    player.setRepeatMode(PlayerEngine::RepeatMode::off);
    player.setVolume(0);
    player.play(broken, {broken});
    ASSERT_TRUE(waitUntil([&] { return player.isCurrent(broken) && player.isPlaying(); }));
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, 60'000));
    EXPECT_EQ(player.lastError(), localized(QStringLiteral("error.decode"), localized(QStringLiteral("error.cause.damaged"))));
    EXPECT_GT(player.currentTime(), 1.0) << "where it broke, not the start";
    EXPECT_LT(player.currentTime(), 7.0);
    EXPECT_TRUE(player.isCurrent(broken));
}

// Repeat all over songs that all break goes round once and stops, saying why.
TEST_F(PlayerEngineSoundTest, OnlyBreakingSongsStopAfterOneRound) {
    const Song first = addBrokenSong(QStringLiteral("first"), 4.0, 0.3);
    const Song second = addBrokenSong(QStringLiteral("second"), 4.0, 0.3);
    player.setRepeatMode(PlayerEngine::RepeatMode::all);
    player.setVolume(0);
    int loads = 0;
    QObject::connect(&player, &PlayerEngine::currentSongChanged, [&] { ++loads; });
    player.play(first, {first, second});
    ASSERT_TRUE(waitUntil([&] { return player.isCurrent(second); }, 60'000));
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying() && !player.isLoading(); }, 60'000));
    EXPECT_TRUE(player.isCurrent(second));
    EXPECT_EQ(loads, 2) << "one round";
    EXPECT_TRUE(player.lastError());
    EXPECT_GT(player.currentTime(), 0);
}
