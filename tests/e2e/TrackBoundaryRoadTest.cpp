// Where each song begins and ends, whatever the sender does, with the real receiver: our AirPlay 1
// sender plays frames that each carry their own number (so every recorded frame tells which sent frame
// it is) to Debian's shairport-sync behind our receiver program and the application's recording road.
// A table of sessions, one per case: repeats, lyric lines sent as titles (also many in quick
// succession), a pause, seeks forward and back announced by progress alone or by the track's listing
// again, a big cover, two songs with equal texts. Each asserts the files per song, that every frame the receiver passed on
// is in exactly one file, each cut within 0.02 s and never early, the .lrc lines within 0.1 s of where
// they were shown, each cover in its own song's file, and that the position the record screen shows
// follows the sender's progress, also after a pause or a seek.
#include "AirPlayRoad.h"
#include "SenderSupport.h"
#include "SentFrames.h"

#include "library/AudioMetadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr int64_t kRate = 44100;
constexpr int64_t kCutTolerance = kRate / 50;   // 0.02 s
constexpr double kLineTolerance = 0.1;          // seconds
// The shown position against the sender's progress of the recorded audio: it must come this close,
// and stay within kPositionDrift from then on. The position is worked out on the main thread between two
// of the test's looks at the recording there, so it lies between the progress of the frames each showed,
// however late a busy machine runs the two.
constexpr double kPositionTolerance = 0.1;
constexpr double kPositionDrift = 0.5;
// A track's report reaches the application about a second of audio before its first frame (0.99 s
// measured), and a flush drops about a second of audio: the stretches that the screen shows end this
// much before them.
constexpr int64_t kReportLead = kRate * 3 / 2;

// Frame i of the sent audio: left (i mod 2^14) + 1, right 0x2000 + i / 2^14, never silence but for
// the first `silent` frames, which are exact zeros.
std::string numberedWav(int64_t frames, int64_t silent = 0) {
    std::string samples;
    for (int64_t i = 0; i < frames; ++i) {
        const int16_t left = static_cast<int16_t>(i < silent ? 0 : (i & 0x3fff) + 1);
        const int16_t right = static_cast<int16_t>(i < silent ? 0 : 0x2000 + (i >> 14));
        samples.append(reinterpret_cast<const char*>(&left), 2).append(reinterpret_cast<const char*>(&right), 2);
    }
    std::string wav("RIFF");
    const auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + static_cast<uint32_t>(samples.size()));
    wav += "WAVEfmt ";
    u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
    wav += "data";
    u32(static_cast<uint32_t>(samples.size()));
    return wav + samples;
}

// The sent frame numbers of a decoded recording; -1 for a silent frame (the receiver's muting).
std::vector<int64_t> frameNumbers(const std::string& pcm) {
    std::vector<int64_t> numbers(pcm.size() / 8);
    for (size_t i = 0; i < numbers.size(); ++i) {
        int32_t left = 0, right = 0;
        std::memcpy(&left, pcm.data() + i * 8, 4);
        std::memcpy(&right, pcm.data() + i * 8 + 4, 4);
        left >>= 16, right >>= 16;
        numbers[i] = left == 0 && right == 0 ? -1 : ((int64_t(right) - 0x2000) << 14) | (int64_t(left) - 1);
    }
    return numbers;
}

QJsonObject track(double at, const QString& title, const QString& artist, double duration, double elapsed = 0) {
    return {{"at", at}, {"kind", "track"}, {"title", title}, {"artist", artist}, {"album", "Numbers"},
            {"duration", duration}, {"elapsed", elapsed}};
}
QJsonObject line(double at, const QString& text, const QString& artist = {}) {
    QJsonObject event{{"at", at}, {"kind", "title"}, {"title", text}};
    if (!artist.isEmpty()) event.insert("artist", artist);
    return event;
}
// A seek to `to` seconds of the WAV, announced by progress alone or by the track's listing and progress.
QJsonObject seek(double at, double to, bool listing = false) {
    return {{"at", at}, {"kind", "seek"}, {"to", to}, {"listing", listing}};
}

struct Case {
    const char* name;
    double seconds;  // of audio
    QJsonArray events;
    QStringList files;  // in order; each begins at the next "track" event
    QString lyricsFile{};    // the file whose .lrc holds the title events' lines, if any
    QString coverFile{};     // the file that holds the cover, if any
    double silentStart = 0;  // seconds of exact zeros the audio begins with
};

// The shown position, the sent frame the recording had reached when it was shown, and the one it had
// reached at the look before, ahead of the position's working out.
struct PositionSample {
    double shown;
    int64_t frame;
    int64_t frameBefore;
};

// The sent frame at the end of the segment being recorded; none while it is empty or ends in silence.
std::optional<int64_t> lastRecordedFrame() {
    const QFileInfoList segments =
        QDir(AppPaths::segmentsDir()).entryInfoList({"segment-*.pcm"}, QDir::Files, QDir::Name);
    if (segments.isEmpty()) return std::nullopt;
    QFile file(segments.last().filePath());
    const qint64 whole = file.size() / 8 * 8;
    if (whole < 8 || !file.open(QIODevice::ReadOnly) || !file.seek(whole - 8)) return std::nullopt;
    const auto numbers = frameNumbers(file.read(8).toStdString());
    if (numbers.size() != 1 || numbers[0] < 0) return std::nullopt;
    return numbers[0];
}

class TrackBoundaryRoad : public AirPlayRoad {
protected:
    // Plays one case as a session of its own and returns the sender's record.
    QJsonObject play(const Case& c) {
        positions.clear();
        std::optional<int64_t> before;
        const auto sampling = QObject::connect(&state, &AppState::currentTrackElapsedChanged, [this, &before] {
            const auto frame = lastRecordedFrame();
            if (frame && before) positions.push_back({state.currentTrackElapsed(), *frame, *before});
            if (frame) before = frame;
        });
        const QJsonObject record = playSession(c);
        QObject::disconnect(sampling);
        return record;
    }

    QJsonObject playSession(const Case& c) {
        const QString dir = home.path() + "/" + c.name;
        QDir().mkpath(dir);
        writeFile(dir + "/numbers.wav", QByteArray::fromStdString(numberedWav(std::llround(c.seconds * kRate),
                                                                              std::llround(c.silentStart * kRate))));
        const QJsonObject script{{"wav", dir + "/numbers.wav"}, {"events", c.events}, {"play_out", 2.5}};
        writeFile(dir + "/script.json", QJsonDocument(script).toJson());
        QProcess sender;
        sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A real sender is another device that keeps time: on a busy machine ours must not fall behind
        // the receiver's clock, which drops what comes too late (the tests run as root).
        sender.setChildProcessModifier([] { setpriority(PRIO_PROCESS, 0, -10); });
        sender.start(AIRPLAY_SENDER_PATH, {dir + "/script.json", dir + "/record.json"});
        EXPECT_TRUE(waitUntil([&] { return sender.state() == QProcess::NotRunning; }, 180s));
        EXPECT_EQ(sender.exitCode(), 0) << "the sender";
        EXPECT_TRUE(waitUntil([&] { return !state.remoteControlReady(); })) << "the session's end";
        EXPECT_TRUE(waitUntil([&] { return receiver().drainEncodes(1s) && flacs().size() >= savedBefore + c.files.size(); }))
            << flacs().join(", ").toStdString();
        savedBefore = flacs().size();
        return QJsonDocument::fromJson(readFile(dir + "/record.json")).object();
    }

    void check(const Case& c, const QJsonObject& record) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> trackStarts;  // sent frames where each track begins
        std::vector<QJsonObject> lines;
        for (const auto& value : record.value("events").toArray()) {
            const QJsonObject event = value.toObject();
            if (event.value("kind") == "track") trackStarts.push_back(event.value("sent_frame").toInteger());
            if (event.value("kind") == "title") lines.push_back(event);
        }
        ASSERT_EQ(trackStarts.size(), static_cast<size_t>(c.files.size()));
        std::map<int64_t, int> seen;
        int64_t last = -1;
        SentFrames sent(record);
        for (qsizetype i = 0; i < c.files.size(); ++i) {
            const QString path = state.outputDir() + "/" + c.files[i];
            ASSERT_TRUE(QFile::exists(path)) << c.files[i].toStdString() << " in " << flacs().join(", ").toStdString();
            std::vector<int64_t> numbers = frameNumbers(sender::decode(path));
            ASSERT_FALSE(numbers.empty());
            std::transform(numbers.begin(), numbers.end(), numbers.begin(), std::ref(sent));
            // Frames run on one by one; the receiver's muting and what it drops at a flush aside.
            int64_t firstSent = -1, firstAt = 0;
            for (size_t at = 0; at < numbers.size(); ++at) {
                if (numbers[at] < 0) continue;
                if (firstSent < 0) firstSent = numbers[at], firstAt = static_cast<int64_t>(at);
                EXPECT_EQ(seen[numbers[at]]++, 0) << "frame " << numbers[at] << " twice";
                if (last >= 0 && numbers[at] != last + 1 && at > 0 && numbers[at - 1] >= 0)
                    ADD_FAILURE() << c.files[i].toStdString() << ": frame " << numbers[at] << " after " << last;
                last = numbers[at];
            }
            ASSERT_GE(firstSent, 0);
            // Silence only where the receiver muted the sender's first packets after a flush: its
            // fill of about 2 s after a pause or seek is left out.
            EXPECT_LE(std::count(numbers.begin(), numbers.end(), -1), 2 * 10 * 352) << c.files[i].toStdString();
            // Where the file begins, in sent frames: never before its track, at most 0.02 s after.
            const int64_t begins = firstSent - firstAt;
            if (i > 0) {
                EXPECT_GE(begins, trackStarts[i]) << c.files[i].toStdString() << " begins early";
                EXPECT_LE(begins, trackStarts[i] + kCutTolerance)
                    << c.files[i].toStdString() << " begins " << double(begins - trackStarts[i]) / kRate << " s late";
            }
            if (i + 1 < c.files.size()) {
                EXPECT_LT(last, trackStarts[i + 1] + kCutTolerance)
                    << c.files[i].toStdString() << " holds " << double(last - trackStarts[i + 1]) / kRate
                    << " s of the next track";
            }
            const auto tags = AudioMetadata::read(path);
            EXPECT_EQ(tags.artwork.has_value(), c.files[i] == c.coverFile) << c.files[i].toStdString();

            if (c.files[i] != c.lyricsFile) {
                EXPECT_FALSE(QFile::exists(QString(path).replace(".flac", ".lrc")));
                continue;
            }
            // Each line at the place in this file where the frame it was shown with lies.
            const QStringList lrc = QString::fromUtf8(readFile(QString(path).replace(".flac", ".lrc"))).split('\n');
            for (const QJsonObject& shown : lines) {
                const int64_t frame = shown.value("sent_frame").toInteger();
                const auto at = std::find(numbers.begin(), numbers.end(), frame);
                ASSERT_NE(at, numbers.end()) << "line frame " << frame;
                const double expected = double(at - numbers.begin()) / kRate;
                const QString text = shown.value("title").toString();
                const auto found = std::find_if(lrc.begin(), lrc.end(), [&](const QString& l) { return l.endsWith("]" + text); });
                ASSERT_NE(found, lrc.end()) << text.toStdString() << " in " << lrc.join(" | ").toStdString();
                const double seconds = found->mid(1, 2).toInt() * 60 + found->mid(4, 5).toDouble();
                EXPECT_NEAR(seconds, expected, kLineTolerance) << found->toStdString();
            }
        }
    }

    // The shown position follows the sender's progress of the recorded audio: from each track's first
    // frame, and from where each pause or seek lands, until shortly before the next of these. The next
    // track is shown from its report on, about a second ahead of its audio; before a pause or seek the
    // receiver drops about the last second it holds, and the sender's position after it is shown at once.
    // Each stretch of two seconds or more must come within kPositionTolerance, and from then on it
    // stays within kPositionDrift.
    void checkPositions(const Case& c, const QJsonObject& record) {
        SCOPED_TRACE(c.name);
        const QJsonArray events = record.value("events").toArray();
        struct Stretch {
            QString what;
            int64_t from;  // sent frames
            std::optional<int64_t> until;
            int64_t trackFrame;  // the WAV frame where its track's progress was `trackElapsed`
            double trackElapsed;
        };
        std::vector<Stretch> stretches;
        const auto endAt = [&](int64_t frame) {
            if (!stretches.empty() && !stretches.back().until) stretches.back().until = frame;
        };
        for (const auto& value : events) {
            const QJsonObject event = value.toObject();
            const QString kind = event.value("kind").toString();
            const int64_t at = event.value("sent_frame").toInteger();
            if (kind == "track") {
                endAt(at - kReportLead);
                stretches.push_back({kind + " " + event.value("title").toString(), at, std::nullopt,
                                     event.value("content_frame").toInteger(), event.value("elapsed").toDouble()});
            } else if ((kind == "seek" || kind == "pause") && !stretches.empty()) {
                endAt(at - kReportLead);
                const Stretch track = stretches.back();
                stretches.push_back({kind, at, std::nullopt, track.trackFrame, track.trackElapsed});
            }
        }
        std::vector<int64_t> sentFrames;
        SentFrames sent(record);
        for (const PositionSample& sample : positions) sentFrames.push_back(sent(sample.frame));

        for (const Stretch& stretch : stretches) {
            bool reached = false;
            int64_t lastFrame = stretch.from;
            const auto progressAt = [&](int64_t frame) {
                return stretch.trackElapsed + double(frame - stretch.trackFrame) / kRate;
            };
            for (size_t i = 0; i < positions.size(); ++i) {
                const PositionSample& sample = positions[i];
                // The look before counts from the same seek as this one; across a seek it is skipped.
                const int64_t sentBefore = sample.frameBefore + (sentFrames[i] - sample.frame);
                if (sentBefore < stretch.from || sample.frameBefore > sample.frame ||
                    (stretch.until && sentFrames[i] >= *stretch.until))
                    continue;
                lastFrame = std::max(lastFrame, sentFrames[i]);
                const double low = progressAt(sample.frameBefore), high = progressAt(sample.frame);
                const double off = sample.shown < low ? sample.shown - low : std::max(0.0, sample.shown - high);
                reached = reached || std::abs(off) <= kPositionTolerance;
                if (reached) {
                    EXPECT_LE(std::abs(off), kPositionDrift)
                        << stretch.what.toStdString() << ": " << sample.shown << " s shown between sent frames "
                        << sentBefore << " and " << sentFrames[i] << ", where the sender's progress is " << low
                        << " to " << high << " s";
                }
            }
            if (lastFrame - stretch.from >= 2 * kRate) {
                EXPECT_TRUE(reached) << stretch.what.toStdString()
                                     << ": the shown position never came to the sender's progress";
            }
        }
    }

    std::vector<PositionSample> positions;
    qsizetype savedBefore = 0;
};

}  // namespace

TEST_F(TrackBoundaryRoad, EverySongInOneFileWhateverTheSenderDoes) {
    const QString cover = home.path() + "/cover.jpg";
    QByteArray jpeg("\xff\xd8\xff\xe0", 4);
    jpeg.append(QByteArray(5 << 20, '\x5a'));
    writeFile(cover, jpeg);
    QJsonObject covered = track(0, "Covered", "K", 12.0);
    covered.insert("cover", cover);
    const QString lyricArtist = QString::fromUtf8("Song \u2014 Singer");
    std::vector<Case> cases{
        {"repeat-one", 5.0, {track(0, "Again", "R", 2.5), track(2.5, "Again", "R", 2.5)},
         {"R - Again.flac", "R - Again (2).flac"}},
        {"lyric lines", 4.0,
         {track(0, "Song", "Singer", 200), line(0.8, "first line", lyricArtist), line(1.5, "second line", lyricArtist),
          line(2.2, "third line", lyricArtist), line(2.9, "fourth line", lyricArtist)},
         {"Singer - Song.flac"}, "Singer - Song.flac"},
        // The receiver drops the second before a pause: no line is shown in it.
        {"pause then a line", 4.5,
         {track(0, "Paused", "P", 100), line(0.3, "line one"), line(0.7, "line two"),
          QJsonObject{{"at", 2.0}, {"kind", "pause"}, {"seconds", 1.5}}, line(2.6, "line three"), line(3.4, "line four")},
         {"P - line four.flac"}, "P - line four.flac"},
        // Two seconds between the seek and the next track, for the shown position to be followed.
        {"seek", 10.5,
         {track(0, "Sought", "S", 60), QJsonObject{{"at", 1.5}, {"kind", "seek"}, {"to", 4.0}},
          track(5.0, "After", "S", 30)},
         {"S - Sought.flac", "S - After.flac"}},
        {"equal texts", 5.0, {track(0, "Twin", "T", 2.5), track(2.5, "Twin", "T", 40)},
         {"T - Twin.flac", "T - Twin (2).flac"}},
        // The sender's silence after the receiver's muted packets is no part of its lead-in.
        {"silent start", 9.0, {track(0, "Hush", "Z", 3.0), track(3.0, "Second", "Z", 3.0), track(6.0, "Third", "Z", 3.0)},
         {"Z - Hush.flac", "Z - Second.flac", "Z - Third.flac"}, {}, {}, 0.2},
        {"skip while paused", 6.0,
         {track(0, "Before", "W", 60),
          QJsonObject{{"at", 2.0}, {"kind", "pause"}, {"seconds", 1.5}, {"to", 3.0},
                      {"track", QJsonObject{{"title", "After"}, {"artist", "W"}, {"album", "Numbers"}, {"duration", 30.0}}}}},
         {"W - Before.flac", "W - After.flac"}},
        {"five short songs", 15.0,
         {track(0, "One", "F", 3.0), track(3.0, "Two", "F", 3.0), track(6.0, "Three", "F", 3.0),
          track(9.0, "Four", "F", 3.0), track(12.0, "Five", "F", 3.0)},
         {"F - One.flac", "F - Two.flac", "F - Three.flac", "F - Four.flac", "F - Five.flac"}},
        {"big cover", 16.0, {covered, track(12.0, "Short One", "K", 2.0), track(14.0, "Short Two", "K", 2.0)},
         {"K - Covered.flac", "K - Short One.flac", "K - Short Two.flac"}, {}, "K - Covered.flac"},
    };
    // Lyric lines as titles with "<song> — <singer>" as the artist, before and after a seek.
    const auto sung = [](const QString& song, const QString& singer) { return song + QString::fromUtf8(" \u2014 ") + singer; };
    cases.push_back({"seek forward listed", 12.0,
                     {track(0, "Ahead", "F", 60), line(0.4, "ahead one", sung("Ahead", "F")),
                      line(1.0, "ahead two", sung("Ahead", "F")), seek(2.5, 6.0, true),
                      line(3.2, "ahead three", sung("Ahead", "F")), line(3.9, "ahead four", sung("Ahead", "F")),
                      track(5.5, "Next", "F", 30)},
                     {"F - Ahead.flac", "F - Next.flac"}, "F - Ahead.flac", {}});
    cases.push_back({"seek back 20 s", 23.0,
                     {track(0, "Back Twenty", "B", 60), line(0.5, "twenty one", sung("Back Twenty", "B")),
                      line(8.0, "twenty two", sung("Back Twenty", "B")), line(15.0, "twenty three", sung("Back Twenty", "B")),
                      seek(22.0, 2.0, true), line(23.0, "twenty four", sung("Back Twenty", "B")),
                      line(24.5, "twenty five", sung("Back Twenty", "B")), track(26.0, "Then", "B", 30)},
                     {"B - Back Twenty.flac", "B - Then.flac"}, "B - Back Twenty.flac", {}});
    cases.push_back({"seek back 2 s", 9.0,
                     {track(0, "Back Two", "B", 60), line(0.5, "two one", sung("Back Two", "B")),
                      line(1.5, "two two", sung("Back Two", "B")), seek(5.0, 3.0),
                      line(5.8, "two three", sung("Back Two", "B")), line(6.5, "two four", sung("Back Two", "B")),
                      track(8.0, "After Two", "B", 30)},
                     {"B - Back Two.flac", "B - After Two.flac"}, "B - Back Two.flac", {}});
    // Lines that come quicker than the receiver program passes items on.
    Case fast{"fast lines", 25.0, {track(0, "Fast", "F", 200)}, {"F - Fast.flac"}, "F - Fast.flac", {}};
    for (int i = 0; i < 300; ++i) fast.events.append(line(0.3 + i * 0.08, QString("fast %1").arg(i), sung("Fast", "F")));
    cases.push_back(fast);
    startReceiver();
    // TUNDRA_ROAD_CASES, a regular expression, plays only the cases whose names it matches (to repeat a few).
    const QRegularExpression only(qEnvironmentVariable("TUNDRA_ROAD_CASES", "."));
    for (const Case& c : cases) {
        if (!only.match(c.name).hasMatch()) continue;
        const QJsonObject record = play(c);
        check(c, record);
        checkPositions(c, record);
    }
}
