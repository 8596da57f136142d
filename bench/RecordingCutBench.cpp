// Where the recording is cut, with the real receiver: our AirPlay 1 sender plays frames that each carry
// their own number to Debian's shairport-sync behind our receiver program and the application's
// recording road. The first session holds every case of a sender in 35 tracks: new tracks with
// progress, a song played again, two songs with equal texts, lyric lines sent as titles with another
// artist text, a pause, seeks forward (by progress alone, and by the track's listing again) and back
// by 20 s and by 2 s, and a 5 MB cover on a 12 s track followed by two short tracks. The second begins
// with 0.2 s of exact zeros (the sender's own silence, which follows the receiver's muted packets) and
// skips to the next song while paused. Prints the error of each cut (where the file begins against the
// frame where its track began; negative is early), their median and worst, the frames missing or
// doubled and those of one song in another's file.
// Run it inside the private namespace:  tests/e2e/namespace-run.sh build/bin/bench_recording_cuts
#include "BenchReceiverHome.h"
#include "e2e/SentFrames.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "library/MusicLibrary.h"
#include "receiver/ReceiverController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kSlot = 2.5;  // seconds of audio per track
constexpr double kSeekSkip = 3.0;

bool waitFor(const std::function<bool()>& condition, int seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// Frame i: left (i mod 2^14) + 1, right 0x2000 + i / 2^14, 16-bit stereo; never silence but for the
// first `silent` frames, which are exact zeros.
QByteArray numberedWav(qint64 frames, qint64 silent = 0) {
    QByteArray samples;
    for (qint64 i = 0; i < frames; ++i) {
        const auto left = static_cast<int16_t>(i < silent ? 0 : (i & 0x3fff) + 1);
        const auto right = static_cast<int16_t>(i < silent ? 0 : 0x2000 + (i >> 14));
        samples.append(reinterpret_cast<const char*>(&left), 2).append(reinterpret_cast<const char*>(&right), 2);
    }
    QByteArray out("RIFF");
    const auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + static_cast<uint32_t>(samples.size()));
    out.append("WAVEfmt ");
    u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
    out.append("data");
    u32(static_cast<uint32_t>(samples.size()));
    return out + samples;
}

// The sent frame numbers of a recording; -1 for a silent frame.
std::vector<qint64> frameNumbers(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "s32le", "-ac", "2", "-ar", "44100", "-"});
    ffmpeg.waitForFinished(60000);
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    std::vector<qint64> numbers(static_cast<size_t>(pcm.size() / 8));
    for (size_t i = 0; i < numbers.size(); ++i) {
        int32_t left = 0, right = 0;
        std::memcpy(&left, pcm.constData() + i * 8, 4);
        std::memcpy(&right, pcm.constData() + i * 8 + 4, 4);
        left >>= 16, right >>= 16;
        numbers[i] = left == 0 && right == 0 ? -1 : ((qint64(right) - 0x2000) << 14) | (qint64(left) - 1);
    }
    return numbers;
}

QJsonObject track(double at, const QString& title, double duration) {
    return {{"at", at}, {"kind", "track"}, {"title", title}, {"artist", "Bench"}, {"album", "Cuts"},
            {"duration", duration}, {"elapsed", 0}};
}

}  // namespace

int main(int argc, char** argv) {
    BenchReceiverHome place;
    QTemporaryDir& home = place.home;
    QCoreApplication app(argc, argv);
    place.startLog();

    AppState state;
    MusicLibrary library(AppPaths::libraryRoot());
    ReceiverController::Options options;
    options.helperBinDir = place.emptyBin.path();
    ReceiverController receiver(state, library, options);
    receiver.start();
    if (!waitFor([&] { return state.phase() == AppState::Phase::running; }, 60)) return 1;

    // The session: each entry a track and the file it must end up in.
    QJsonArray events;
    QStringList files;
    double at = 0;
    double shift = 0;  // how far the sender's seeks moved the WAV against the audio sent
    const auto seek = [&](double when, double by, bool listing) {
        events.append(QJsonObject{{"at", when}, {"kind", "seek"}, {"to", when + shift + by}, {"listing", listing}});
        shift += by;
    };
    for (int i = 0; i < 30; ++i, at += kSlot) {
        const QString title = QString("Track %1").arg(i + 10);
        if (i == 5) {  // the song before played again: every text equal, its progress from 0 again
            events.append(track(at, "Track 14", 104));
            files.append("Bench - Track 14 (2).flac");
            continue;
        }
        if (i == 8 || i == 9) {  // two songs with equal texts
            events.append(track(at, "Twin", 50 + i));
            files.append(i == 8 ? "Bench - Twin.flac" : "Bench - Twin (2).flac");
            continue;
        }
        events.append(track(at, title, 100 + i));
        files.append("Bench - " + title + ".flac");
        if (i == 12)  // lyric lines as titles, with "<song> — <singer>" as the artist
            for (double line : {0.6, 1.2, 1.8})
                events.append(QJsonObject{{"at", at + line}, {"kind", "title"}, {"title", QString("line %1").arg(line)},
                                          {"artist", title + QString::fromUtf8(" \u2014 Bench")}});
        if (i == 15) {  // a pause, then a line
            events.append(QJsonObject{{"at", at + 1.2}, {"kind", "pause"}, {"seconds", 1.5}});
            events.append(QJsonObject{{"at", at + 1.9}, {"kind", "title"}, {"title", "after the pause"},
                                      {"artist", title + QString::fromUtf8(" \u2014 Bench")}});
        }
        // A seek forward, well inside the track: a flush drops about the last second the receiver
        // holds, which a seek one second in would take from the track's very start, and whether its
        // first frame is left depends on a few milliseconds.
        if (i == 18) seek(at + 1.5, kSeekSkip, false);
        if (i == 21) seek(at + 1.5, kSeekSkip, true);  // as senders that list the track again do
    }
    // Seeks back, each in a longer track with the next one after it.
    const QString sung = QString::fromUtf8(" \u2014 Bench");
    for (const auto& [title, played, back, listing] :
         {std::tuple{QString("Back Twenty"), 22.0, 20.0, true}, std::tuple{QString("Back Two"), 5.0, 2.0, false}}) {
        events.append(track(at, title, 60));
        files.append("Bench - " + title + ".flac");
        events.append(QJsonObject{{"at", at + 0.5}, {"kind", "title"}, {"title", title + " line"}, {"artist", title + sung}});
        seek(at + played, -back, listing);
        at += played + 3.0;
    }
    QJsonObject covered = track(at, "Covered", 12);
    covered.insert("cover", home.filePath("cover.jpg"));
    events.append(covered);
    files.append("Bench - Covered.flac");
    events.append(track(at + 12, "Short One", 2.5));
    files.append("Bench - Short One.flac");
    events.append(track(at + 14.5, "Short Two", 2.5));
    files.append("Bench - Short Two.flac");
    const double seconds = at + 17 + shift;

    // Each session: its events, the files its tracks must end up in, and its audio.
    struct Session {
        QJsonArray events;
        QStringList files;
        double seconds = 0;
        double silentStart = 0;
    };
    std::vector<Session> sessions{{events, files, seconds, 0}, {{}, {}, 0, 0.2}};

    // Silence first; every cut until the skip while paused rests on the tie made at the session's start.
    Session& silent = sessions[1];
    at = 0;
    for (int i = 0; i < 8; ++i, at += kSlot) {
        const QString title = QString("Quiet %1").arg(i + 10);
        if (i == 6) {  // a skip to the next song while paused
            silent.events.append(QJsonObject{{"at", at - 1.0}, {"kind", "pause"}, {"seconds", 1.5}, {"to", at},
                                             {"track", QJsonObject{{"title", title}, {"artist", "Bench"}, {"album", "Cuts"},
                                                                   {"duration", 100 + i}}}});
        } else {
            silent.events.append(track(at, title, 100 + i));
        }
        silent.files.append("Bench - " + title + ".flac");
    }
    silent.seconds = at;
    {
        QFile file(home.filePath("cover.jpg"));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(5 << 20, '\x5a'));
    }
    QThread::sleep(2);  // the receiver announces itself

    std::map<qint64, int> seen;
    std::vector<double> errors;
    int early = 0;
    qint64 foreign = 0;  // frames in the file of a song they are not of
    qint64 spanMissing = 0, spanFrames = 0;
    for (size_t n = 0; n < sessions.size(); ++n) {
        const Session& session = sessions[n];
        const QString name = QString("session-%1").arg(n);
        {
            QFile file(home.filePath(name + ".wav"));
            file.open(QIODevice::WriteOnly);
            file.write(numberedWav(std::llround(session.seconds * kRate), std::llround(session.silentStart * kRate)));
        }
        {
            QFile file(home.filePath(name + ".json"));
            file.open(QIODevice::WriteOnly);
            file.write(QJsonDocument(QJsonObject{{"wav", home.filePath(name + ".wav")}, {"events", session.events}}).toJson());
        }
        QProcess player;
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(AIRPLAY_SENDER_PATH, {home.filePath(name + ".json"), home.filePath(name + "-record.json")});
        if (!waitFor([&] { return player.state() == QProcess::NotRunning; }, 600) || player.exitCode() != 0) return 1;
        waitFor([&] { return !state.remoteControlReady(); }, 60);
        waitFor([&] { return receiver.drainEncodes(std::chrono::seconds(1)); }, 120);

        QFile recordFile(home.filePath(name + "-record.json"));
        recordFile.open(QIODevice::ReadOnly);
        const QJsonObject record = QJsonDocument::fromJson(recordFile.readAll()).object();
        std::vector<qint64> starts;  // sent frames where each track began
        for (const auto& value : record.value("events").toArray())
            if (value.toObject().value("kind") == "track") starts.push_back(value.toObject().value("sent_frame").toInteger());
        starts.push_back(std::numeric_limits<qint64>::max());
        SentFrames sent(record);

        std::map<qint64, int> sessionSeen;
        for (qsizetype i = 0; i < session.files.size(); ++i) {
            const QString path = state.outputDir() + "/" + session.files[i];
            if (!QFile::exists(path)) {
                std::printf("%-28s missing\n", qPrintable(session.files[i]));
                continue;
            }
            std::vector<qint64> numbers = frameNumbers(path);
            std::transform(numbers.begin(), numbers.end(), numbers.begin(), std::ref(sent));
            const size_t slot = static_cast<size_t>(i);
            qint64 firstSent = -1, firstAt = 0;
            for (size_t f = 0; f < numbers.size(); ++f) {
                if (numbers[f] < 0) continue;
                if (firstSent < 0) firstSent = numbers[f], firstAt = static_cast<qint64>(f);
                ++sessionSeen[numbers[f]];
                if (slot + 1 < starts.size()) foreign += numbers[f] < starts[slot] || numbers[f] >= starts[slot + 1];
            }
            if (i == 0 || firstSent < 0 || slot + 1 >= starts.size()) continue;
            const double error = double(firstSent - firstAt - starts[static_cast<size_t>(i)]) / kRate;
            errors.push_back(error);
            early += error < 0;
            std::printf("cut %zu.%02lld %-28s %+.4f s\n", n, static_cast<long long>(i), qPrintable(session.files[i]), error);
        }
        for (const auto& [frame, count] : sessionSeen) seen[(qint64(n) << 40) | frame] += count;
        // Frames between the first and the last recorded that are missing, the receiver's drops at the
        // pauses and the seek aside (about a second before each).
        if (!sessionSeen.empty()) {
            const qint64 span = sessionSeen.rbegin()->first - sessionSeen.begin()->first + 1;
            spanFrames += span;
            spanMissing += span - static_cast<qint64>(sessionSeen.size());
        }
    }
    receiver.stopAndWait(60);
    receiver.shutdown();

    int doubled = 0;
    for (const auto& [frame, count] : seen) doubled += count > 1;
    std::vector<double> sizes;
    for (double e : errors) sizes.push_back(std::abs(e));
    std::sort(sizes.begin(), sizes.end());
    if (sizes.empty()) return 1;
    const double median = sizes.size() % 2 ? sizes[sizes.size() / 2] : (sizes[sizes.size() / 2 - 1] + sizes[sizes.size() / 2]) / 2;
    std::printf("%zu cuts: median |error| %.4f s, worst %.4f s, %d early; frames doubled %d, missing %lld of %lld, "
                "in another song's file %lld\n",
                sizes.size(), median, sizes.back(), early, doubled, static_cast<long long>(spanMissing),
                static_cast<long long>(spanFrames), static_cast<long long>(foreign));
    return 0;
}
