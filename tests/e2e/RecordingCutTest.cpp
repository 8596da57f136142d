// Where the recording is cut, with the real receiver: Debian's shairport-sync behind our receiver
// program, and our own AirPlay 1 sender announcing each track at the moment its tone begins. Every
// file must start and end within 0.2 s of its tone's change and the files together must hold every
// sent frame once.
#include "AirPlayRoad.h"
#include "SenderSupport.h"

#include "library/AudioMetadata.h"
#include "receiver/recording/SegmentTrackRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>

using namespace std::chrono_literals;

namespace {

constexpr int64_t kRate = 44100;
constexpr int64_t kTolerance = kRate / 5;  // 0.2 s
constexpr int64_t kMutedFrames = 9 * 352;  // the receiver mutes a stream's first packets

int64_t frames(const std::string& pcm) { return static_cast<int64_t>(pcm.size()) / 8; }

// 16-bit stereo samples as the application records them: 32-bit, the 16 bits on top.
std::string widened(const std::string& samples16) {
    std::string out;
    out.reserve(samples16.size() * 2);
    for (size_t i = 0; i + 1 < samples16.size(); i += 2) {
        out += '\0';
        out += '\0';
        out += samples16[i];
        out += samples16[i + 1];
    }
    return out;
}

QJsonObject track(double at, const QString& title, const QString& artist, std::optional<double> duration,
                  double elapsed = 0) {
    QJsonObject event{{"at", at}, {"kind", "track"}, {"title", title}, {"artist", artist}, {"album", "Tundra Tones"}};
    if (duration) {
        event.insert("duration", *duration);
        event.insert("elapsed", elapsed);
    }
    return event;
}

class RecordingCuts : public AirPlayRoad {
protected:
    // One session of the sender: `tones` seconds each, with `events`; returns the samples it sent
    // (16-bit, padded with silence to whole packets as the sender sends them).
    std::string playSession(const std::vector<double>& tones, double seconds, const QJsonArray& events) {
        const QString name = QString::number(sessions++);
        const std::string wav = (home.path() + "/tones-" + name + ".wav").toStdString();
        std::string samples = sender::writeToneSequence(wav, tones, seconds, 0);
        samples.append((352 - (samples.size() / 4) % 352) % 352 * 4, '\0');
        const QJsonObject script{{"wav", QString::fromStdString(wav)}, {"events", events}, {"play_out", 2.5}};
        const QString scriptPath = home.path() + "/script-" + name + ".json";
        writeFile(scriptPath, QJsonDocument(script).toJson());
        QProcess player;
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start(AIRPLAY_SENDER_PATH, {scriptPath, home.path() + "/record-" + name + ".json"});
        EXPECT_TRUE(waitUntil([&] { return player.state() == QProcess::NotRunning; }, 120s));
        EXPECT_EQ(player.exitCode(), 0) << "the sender";
        EXPECT_TRUE(waitUntil([&] { return !state.remoteControlReady(); })) << "the session's end";
        return samples;
    }
    // The recordings in the order of their titles, decoded.
    std::vector<std::string> recordings(const QStringList& names) {
        EXPECT_EQ(flacs().size(), names.size()) << flacs().join(", ").toStdString();
        std::vector<std::string> decoded;
        for (const QString& name : names) {
            decoded.push_back(sender::decode(state.outputDir() + "/" + name));
            EXPECT_GT(frames(decoded.back()), 0) << name.toStdString();
        }
        return decoded;
    }

    // Checks that `files` hold, one after the other, exactly the sessions' sent samples (the muted
    // start of each session aside) and that each file starts at its track's first frame: `starts`
    // lists, for each file, the session and the frame of that session's audio where its track begins.
    void expectCutsAtChanges(const std::vector<std::string>& files, const std::vector<std::string>& sent,
                             const std::vector<std::pair<size_t, int64_t>>& starts) {
        ASSERT_EQ(files.size(), starts.size());
        std::string all;
        std::vector<int64_t> fileStarts;
        for (const auto& file : files) {
            fileStarts.push_back(frames(all));
            all += file;
        }
        // Where each session's first frame landed, found by its audio after the muted packets (the
        // receiver's own near-silence, which may be left out with its lead-in).
        std::vector<int64_t> sessionStarts;
        int64_t from = 0;
        for (const auto& samples : sent) {
            const size_t session = sessionStarts.size();
            const std::string unmuted = widened(samples).substr(kMutedFrames * 8);
            const size_t at = all.find(unmuted.substr(0, 64 * 8), static_cast<size_t>(from) * 8);
            ASSERT_NE(at, std::string::npos) << "session " << session << " not found";
            ASSERT_EQ(at % 8, 0u);
            const auto firstUnmuted = static_cast<int64_t>(at / 8);
            EXPECT_EQ(all.compare(at, unmuted.size(), unmuted), 0) << "session " << session << " recorded bit-exact";
            EXPECT_LE(firstUnmuted - from, kMutedFrames + kTolerance)
                << "session " << session << " starts " << double(firstUnmuted - from) / kRate
                << " s before its first unmuted frame: the receiver's lead-in is no track's";
            sessionStarts.push_back(firstUnmuted - kMutedFrames);
            from = firstUnmuted + frames(unmuted);
        }
        EXPECT_EQ(frames(all), from) << "nothing after the last sent frame";
        for (size_t i = 0; i < files.size(); ++i) {
            const auto [session, frame] = starts[i];
            const int64_t change = sessionStarts[session] + frame;
            EXPECT_NEAR(fileStarts[i], change, kTolerance)
                << "file " << i << " starts " << double(fileStarts[i] - change) / kRate << " s from its track's change";
        }
    }

    int sessions = 0;
};

}  // namespace

TEST_F(RecordingCuts, ThreeTracksWithProgressAreCutWhereTheirTonesChange) {
    startReceiver();
    // The second track's sender shows lyrics line by line, as titles.
    QJsonArray events{track(0, "One", "A", 200.5, 30), track(3.0, "Two", "B", 180, 12.5)};
    const std::vector<std::pair<double, QString>> lines{{0.4, "first line"}, {1.1, "second line"},
                                                         {1.7, "third line"}, {2.5, "fourth line"}};
    for (const auto& [at, text] : lines)
        events.append(QJsonObject{{"at", 3.0 + at}, {"kind", "title"}, {"title", text}});
    events.append(track(6.0, "Three", "C", 95.25));
    const std::string sent = playSession({440, 660, 990}, 3.0, events);
    ASSERT_TRUE(stopped());
    // A title that changes alone is the same track: the sender shows the song's lines, and the song is
    // named after the last one it showed.
    const auto files = recordings({"A - One.flac", "B - fourth line.flac", "C - Three.flac"});
    expectCutsAtChanges(files, {sent}, {{0, 0}, {0, 3 * kRate}, {0, 6 * kRate}});
    EXPECT_EQ(AudioMetadata::read(state.outputDir() + "/C - Three.flac").album, "Tundra Tones");

    // Each line is timed from the first frame of its track's file: "[mm:ss.xx]text".
    const QStringList lrc = QString::fromUtf8(readFile(state.outputDir() + "/B - fourth line.lrc")).split('\n');
    ASSERT_EQ(lrc.size(), 5) << lrc.join(" | ").toStdString();
    EXPECT_TRUE(lrc[0].endsWith("]Two")) << "the track's own title first";
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString& line = lrc[static_cast<qsizetype>(i + 1)];
        EXPECT_TRUE(line.endsWith("]" + lines[i].second)) << line.toStdString();
        const double seconds = line.mid(1, 2).toInt() * 60 + line.mid(4, 5).toDouble();
        EXPECT_NEAR(seconds, lines[i].first, 0.2) << line.toStdString();
    }
}

// A 5 MB cover, a track without length or progress between two with, then a second session whose
// tracks have the same length. A track must play more than 3 s for its successor's position starting
// again to count as a change, so these tones are 4 s long.
TEST_F(RecordingCuts, SessionsTracksWithoutProgressBigCoversAndTracksOfOneLengthAreCutWhereTheyChange) {
    const QString cover = home.path() + "/cover.jpg";
    QByteArray jpeg("\xff\xd8\xff\xe0", 4);
    jpeg.append(QByteArray(5 << 20, '\x5a'));
    writeFile(cover, jpeg);
    // The real receiver holds back every item that follows a large cover for as long as it takes to
    // pass the cover on (seconds on a busy machine), so the cover goes with the session's last track.
    QJsonObject third = track(8.0, "Three", "C", 200);
    third.insert("cover", cover);
    startReceiver();
    const std::string one = playSession({440, 660, 990}, 4.0, {track(0, "One", "A", 200, 30),
                                                                track(4.0, "Two", "B", std::nullopt), third});
    const std::string two = playSession({550, 770}, 4.0, {track(0, "Four", "D", 150), track(4.0, "Five", "E", 150)});
    ASSERT_TRUE(stopped());
    const auto files = recordings({"A - One.flac", "B - Two.flac", "C - Three.flac", "D - Four.flac", "E - Five.flac"});
    expectCutsAtChanges(files, {one, two}, {{0, 0}, {0, 4 * kRate}, {0, 8 * kRate}, {1, 0}, {1, 4 * kRate}});
    EXPECT_EQ(AudioMetadata::read(state.outputDir() + "/C - Three.flac").artwork, jpeg);
}

// The application killed in the middle of a track: at its next start the segment it left is saved
// under that track, and nothing else changes.
TEST_F(RecordingCuts, ATrackCutShortByAKillIsSavedAtTheNextStart) {
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(RECORDING_APP_PATH, {emptyBin.path(), home.path() + "/killed-app.log"});
    ASSERT_TRUE(waitUntil([] { return sender::listening(5010); }));

    const std::string wav = (home.path() + "/tones.wav").toStdString();
    sender::writeToneSequence(wav, {440, 660}, 4.0, 0);
    const QJsonObject script{{"wav", QString::fromStdString(wav)},
                             {"events", QJsonArray{track(0, "One", "A", 200), track(4.0, "Two", "B", 180)}}};
    writeFile(home.path() + "/script.json", QJsonDocument(script).toJson());
    QProcess player;
    player.start(AIRPLAY_SENDER_PATH, {home.path() + "/script.json", home.path() + "/record.json"});

    const QString first = state.outputDir() + "/A - One.flac";
    const QString segment = AppPaths::segmentsDir() + "/segment-0002.pcm";
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(first) && QFileInfo(segment).size() > 2 * 352800; }, 120s))
        << readFile(home.path() + "/killed-app.log").toStdString();
    app.kill();
    ASSERT_TRUE(app.waitForFinished(60000));
    const qint64 recordedBytes = QFileInfo(segment).size();
    const QByteArray firstSong = readFile(first);
    player.kill();
    player.waitForFinished();
    ASSERT_TRUE(waitUntil([] { return !sender::listening(5010); })) << "the receiver ends with the application";

    startReceiver();
    const QString second = state.outputDir() + "/B - Two.flac";
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(segment) && receiver().drainEncodes(1s); }));
    EXPECT_EQ(flacs(), (QStringList{"A - One.flac", "B - Two.flac"}));
    const std::string pcm = sender::decode(second);
    EXPECT_EQ(frames(pcm) * 8, recordedBytes) << "all that was recorded up to the kill";
    EXPECT_EQ(AudioMetadata::read(second).title, "Two");
    EXPECT_EQ(AudioMetadata::read(second).artist, "B");
    EXPECT_EQ(readFile(first), firstSong) << "the song saved before the kill is left alone";
    EXPECT_FALSE(QFile::exists(SegmentTrackRecord::pathFor(segment))) << "the track record went with the segment";
    EXPECT_TRUE(readFile(home.path() + "/tundra-music.log").contains("segment-0002.pcm"));
}
