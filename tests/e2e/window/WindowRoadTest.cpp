// The recording road through the application window, on the X server of the tests and inside the
// private namespace of the end-to-end tests (D-Bus, avahi, PulseAudio): our AirPlay sender plays to the
// real receiver while xdotool presses the window's buttons as a user would. The first test runs the
// application's wiring in this process, so it reads what the window shows from its items; the second
// ends the real program with SIGTERM in the middle of a track.
#include "SenderSupport.h"
#include "ToneSearch.h"

#include "app/AppComposition.h"
#include "app/AppDelegate.h"
#include "app/MainWindowController.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/Localized.h"
#include "core/LogTexts.h"
#include "support/AppProcess.h"
#include "support/TempHome.h"
#include "support/ViewHarness.h"
#include "support/XServer.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>

Q_IMPORT_QML_PLUGIN(Tundra_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_AppPlugin)

namespace {

constexpr int kRate = 44100;
constexpr int kFrameBytes = 8;     // 32-bit stereo, as decoded and as recorded
constexpr int kPatience = 120000;  // milliseconds; only a fault runs into it
constexpr double kTones[] = {440, 660, 990};

// The sender's three tracks, one tone each, `seconds` long, with a cover each; the second track shows
// its lyrics line by line as titles, as senders do.
const QStringList kLines{"first line", "second line", "third line"};

QJsonObject trackEvent(double at, const QString& title, const QString& artist, const QString& cover) {
    return {{"at", at}, {"kind", "track"}, {"title", title}, {"artist", artist},
            {"album", "Tundra Tones"}, {"duration", 200}, {"elapsed", 0}, {"cover", cover}};
}

// Writes the tones, the covers and the sender's script into `dir`; returns the script's path.
QString writeSenderScript(const QString& dir, double seconds) {
    sender::writeToneSequence((dir + "/tones.wav").toStdString(), {std::begin(kTones), std::end(kTones)}, seconds, 0);
    const QStringList titles{"One", "Two", "Three"};
    const QStringList artists{"A", "B", "C"};
    const Qt::GlobalColor colours[] = {Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow};
    QJsonArray events;
    for (int i = 0; i < 3; ++i) {
        const QString cover = dir + QString("/cover-%1.jpg").arg(i);
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(colours[i]);
        EXPECT_TRUE(image.save(cover, "JPEG"));
        events.append(trackEvent(i * seconds, titles[i], artists[i], cover));
        if (i == 1)  // the sender takes its events in the order of their times
            for (int line = 0; line < kLines.size(); ++line)
                events.append(
                    QJsonObject{{"at", seconds + 1.0 + 0.8 * line}, {"kind", "title"}, {"title", kLines[line]}});
    }
    const QString script = dir + "/script.json";
    writeFile(script, QJsonDocument(QJsonObject{{"wav", dir + "/tones.wav"}, {"events", events}, {"play_out", 2.5}})
                          .toJson());
    return script;
}

// The sender playing the script; it ends by itself once its session is over.
class Sender {
public:
    explicit Sender(const QString& script) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(AIRPLAY_SENDER_PATH, {script, QFileInfo(script).path() + "/sent.json"});
    }
    ~Sender() {
        process_.kill();
        process_.waitForFinished(kPatience);
    }
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    int exitCode() const { return process_.exitCode(); }

private:
    QProcess process_;
};

// Records what the null sink of the namespace's PulseAudio plays, as 32-bit stereo at 44.1 kHz.
class SinkRecorder {
public:
    SinkRecorder() {
        process_.start("parec", {"-d", "tundra_null.monitor", "--format=s32le", "--rate=44100", "--channels=2",
                                 "--latency-msec=20"});
        EXPECT_TRUE(process_.waitForStarted(kPatience));
    }
    // Records until what came holds what `enough` asks for (however long a busy machine takes to play
    // it) and returns all that came.
    std::string takeUntil(const std::function<bool(const std::string&)>& enough) {
        waitUntil([&] { return enough((pcm_ += process_.readAllStandardOutput()).toStdString()); }, kPatience);
        process_.kill();
        process_.waitForFinished(kPatience);
        return pcm_.toStdString();
    }

private:
    QProcess process_;
    QByteArray pcm_;
};

// The root mean square of the left channel, full scale 1.
double rms(const std::string& pcm) {
    double sum = 0;
    const size_t frames = pcm.size() / kFrameBytes;
    for (size_t f = 0; f < frames; ++f) {
        int32_t sample = 0;
        std::memcpy(&sample, pcm.data() + f * kFrameBytes, 4);
        sum += std::pow(sample / 2147483648.0, 2);
    }
    return frames ? std::sqrt(sum / double(frames)) : 0;
}

// Every item under `root` (itself included) in the window's tree, depth first.
void collect(QQuickItem* root, QList<QQuickItem*>& items) {
    items.append(root);
    for (QQuickItem* child : root->childItems()) collect(child, items);
}

QList<QQuickItem*> itemsUnder(QQuickItem* root) {
    QList<QQuickItem*> items;
    if (root) collect(root, items);
    return items;
}

// The texts that visible Text items under `root` show.
QStringList shownTexts(QQuickItem* root) {
    QStringList texts;
    for (QQuickItem* item : itemsUnder(root))
        if (item->isVisible() && (item->inherits("QQuickText") || item->inherits("LyricText")))
            texts << item->property("text").toString();
    return texts;
}

// Where the middle of `item` is on the screen once the window has laid it out and stands still: an item
// just made stands at its parent's corner until the next frame.
QPoint settledCentre(QQuickItem* item) {
    EXPECT_TRUE(waitUntil([&] { return item->isVisible() && item->width() > 0 && item->window(); }, kPatience));
    if (item->window()) {
        EXPECT_TRUE(waitUntilStill(*item->window()));
    }
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Presses the left button on the middle of `item`, with the X server's pointer.
void click(QQuickItem* item, int times = 1) {
    ASSERT_TRUE(item);
    const QPoint centre = settledCentre(item);
    xserver::run("xdotool", {"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y()), "click",
                             "--repeat", QString::number(times), "--delay", "120", "1"});
}

QString outputDir() { return AppState().outputDir(); }

QStringList flacs() { return QDir(outputDir()).entryList({"*.flac"}, QDir::Files, QDir::Name); }

class WindowRoad : public ::testing::Test {
protected:
    void SetUp() override {
        sender::requireNamespace();
        scratch = home.path() + "/sender";
        QDir().mkpath(scratch);
    }

    TempHome home;
    QString scratch;
};

// The application's window, wired as main() wires it, launched and shown.
class WindowRoadInProcess : public WindowRoad {
protected:
    void SetUp() override {
        WindowRoad::SetUp();
        app = std::make_unique<AppComposition>();
        app->delegate().finishLaunching();
        ASSERT_TRUE(app->window());
        ASSERT_TRUE(waitUntil([&] { return app->window()->window()->isExposed(); }, kPatience));
        xserver::run("xdotool", {"windowactivate", "--sync", QString::number(app->window()->window()->winId())});
    }
    void TearDown() override { app.reset(); }

    AppState& state() { return app->delegate().state(); }

    // The item of the window with this name, or null.
    QQuickItem* item(const QString& name) {
        for (QQuickItem* each : itemsUnder(app->window()->window()->contentItem()))
            if (each->objectName() == name) return each;
        return nullptr;
    }
    QQuickItem* waitForItem(const QString& name) {
        QQuickItem* found = nullptr;
        waitUntil([&] { return (found = item(name)) != nullptr; }, kPatience);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    QString text(const QString& name) {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // The value the record screen shows for the saved tracks: the Text of its row that is not the label.
    QString savedShown() {
        const QStringList texts = shownTexts(item("savedRow"));
        return texts.isEmpty() ? QString() : texts.last();
    }
    // The rows the library's song list shows, by title.
    QMap<QString, QQuickItem*> songRows() {
        QMap<QString, QQuickItem*> rows;
        QQuickItem* list = item("songList");
        if (!list || !list->isVisible()) return rows;
        for (QQuickItem* row : list->property("contentItem").value<QQuickItem*>()->childItems())
            if (row->isVisible() && row->property("index").toInt() >= 0 && row->property("title").isValid())
                rows.insert(row->property("title").toString(), row);
        return rows;
    }
    void screenshot(const QString& name) {
        EXPECT_TRUE(waitUntilStill(*app->window()->window()));
        xserver::screenshot(name, app->window()->window()->winId());
    }

    std::unique_ptr<AppComposition> app;
};

}  // namespace

TEST_F(WindowRoadInProcess, StartRecordTracksWithTheirTitlesStopAndPlayOneFromTheLibraryWithItsLyrics) {
    click(waitForItem("recordTab"));
    click(waitForItem("toggleButton"));
    ASSERT_TRUE(waitUntil([&] { return state().phase() == AppState::Phase::running; }, kPatience))
        << "Start pressed: " << state().message().toStdString();
    ASSERT_TRUE(waitUntil([] { return sender::listening(5010); }, kPatience));
    EXPECT_EQ(text("toggleButton"), localized("record.stop"));

    // What the record screen shows while the tracks go by: every title, the live lyrics, the saved
    // count, the cover.
    Sender sender(writeSenderScript(scratch, 4.0));
    QStringList titles;  // as shown, sampled
    QStringList stateTitles;  // every title the record screen was given, none missed however busy the machine
    const QMetaObject::Connection titleWatch =
        QObject::connect(&state(), &AppState::currentTrackTitleChanged, &state(), [&] {
            const QString title = state().currentTrackTitle();
            if (!title.isEmpty() && (stateTitles.isEmpty() || stateTitles.last() != title)) stateTitles << title;
        });
    QStringList saved;
    QSet<QString> liveLyrics;
    bool coverShown = false;
    const auto watch = [&] {
        const QString title = text("recordTitle");
        if (!title.isEmpty() && (titles.isEmpty() || titles.last() != title)) titles << title;
        const QString count = savedShown();
        if (!count.isEmpty() && (saved.isEmpty() || saved.last() != count)) saved << count;
        for (const QString& line : shownTexts(item("recordLyrics"))) liveLyrics.insert(line);
        if (QQuickItem* artwork = item("recordArtwork"))
            coverShown |= !artwork->property("source").toString().isEmpty();
    };
    ASSERT_TRUE(waitUntil([&] { watch(); return titles.contains("Three"); }, kPatience))
        << titles.join(" | ").toStdString();
    screenshot("window-road-record");

    // The library while recording: the tracks saved so far are in its list already.
    click(item("libraryTab"));
    EXPECT_TRUE(waitUntil([&] { return songRows().size() >= 2; }, kPatience)) << "the saved tracks listed";
    screenshot("window-road-library");
    click(item("recordTab"));
    ASSERT_TRUE(waitUntil([&] { watch(); return sender.finished(); }, kPatience));
    EXPECT_EQ(sender.exitCode(), 0) << "the sender";

    click(waitForItem("toggleButton"));
    ASSERT_TRUE(waitUntil([&] { watch(); return state().phase() == AppState::Phase::idle; }, kPatience));
    const QString allSaved = localized("record.saved_count", 3);
    EXPECT_TRUE(waitUntil([&] { watch(); return savedShown() == allSaved; }, kPatience))
        << saved.join(" | ").toStdString();
    EXPECT_EQ(text("toggleButton"), localized("record.start"));

    // Each track's title in its turn, the second one's lyrics lines as they came.
    const QStringList expected{"One", "Two", kLines[0], kLines[1], kLines[2], "Three"};
    QObject::disconnect(titleWatch);
    EXPECT_EQ(stateTitles.mid(stateTitles.indexOf("One"), expected.size()), expected)
        << stateTitles.join(" | ").toStdString();
    // What the screen showed was each of them in its turn (a sample: a busy machine may skip a short one).
    const QString noTrack = localized("record.no_track_info");
    for (const QString& shown : titles)
        if (shown != noTrack) {
            EXPECT_TRUE(stateTitles.contains(shown)) << shown.toStdString();
        }
    EXPECT_TRUE(titles.contains("One") && titles.contains("Three")) << titles.join(" | ").toStdString();
    // The count rose with the tracks, from the first one on, to all three.
    QStringList counts;
    for (int n = 0; n <= 3; ++n) counts << localized("record.saved_count", n);
    std::vector<qsizetype> seen;
    for (const QString& count : saved) seen.push_back(counts.indexOf(count));
    const bool rose = std::is_sorted(seen.begin(), seen.end()) && seen.size() >= 3;
    EXPECT_TRUE(rose && seen.front() >= 0 && seen.front() <= 1 && seen.back() == 3) << saved.join(" | ").toStdString();
    EXPECT_TRUE(coverShown) << "the sender's cover";
    for (const QString& line : kLines) EXPECT_TRUE(liveLyrics.contains(line)) << "live lyrics: " << line.toStdString();
    EXPECT_EQ(flacs(), (QStringList{"A - One.flac", "B - " + kLines.last() + ".flac", "C - Three.flac"}));

    // The three tracks in the library's list; the second, double-clicked, plays and shows its lyrics.
    click(item("libraryTab"));
    ASSERT_TRUE(waitUntil([&] { return songRows().size() == 3; }, kPatience))
        << songRows().keys().join(" | ").toStdString();
    EXPECT_EQ(songRows().keys(), (QStringList{"One", "Three", kLines.last()}));
    SinkRecorder sink;
    click(songRows().value(kLines.last()), 2);
    ASSERT_TRUE(waitUntil([&] { return text("panelTitle") == kLines.last(); }, kPatience))
        << text("panelTitle").toStdString();
    // Half a second of the second track's tone, from whenever it begins.
    const auto halfSecondOfTone = [](const std::string& pcm) {
        const int64_t begins = toneStart(pcm, kTones[1], 0);
        return begins >= 0 && static_cast<int64_t>(pcm.size()) >= (begins + kRate / 2) * kFrameBytes;
    };
    const std::string heard = sink.takeUntil(halfSecondOfTone);
    const int64_t start = toneStart(heard, kTones[1], 0);
    ASSERT_GE(start, 0) << "the second track's tone, " << kTones[1] << " Hz, is heard";
    for (const double other : {kTones[0], kTones[2]}) {
        const int64_t before = toneStart(heard, other, 0);
        EXPECT_TRUE(before < 0 || before > start) << other << " Hz first";
    }
    EXPECT_GT(rms(heard.substr(start * kFrameBytes, kRate / 2 * kFrameBytes)), 0.1) << "at its level, not faint";
    const QStringList lyrics = shownTexts(item("panelLyrics"));
    for (const QString& line : kLines) EXPECT_TRUE(lyrics.contains(line)) << lyrics.join(" | ").toStdString();
    screenshot("window-road-playing");
}

namespace {

// Starts the receiver in the real program's window: the record tab of the top bar, then Return, the
// start button's key; both again while the start has not begun, as the first ones may reach a window
// still being drawn. Returns the window, once the receiver listens.
WId startReceiving(AppProcess& app) {
    const WId windowId = xserver::mainWindowOf(app.pid(), kPatience);
    EXPECT_NE(windowId, 0u);
    const QString window = QString::number(windowId);
    xserver::run("xdotool", {"windowactivate", "--sync", window});
    const auto startBegun = [] { return readFile(AppPaths::logFile()).contains("应用支持目录"); };
    EXPECT_TRUE(waitUntil([&] {
        xserver::run("xdotool", {"mousemove", "--window", window, "370", "48", "click", "1"});
        xserver::run("xdotool", {"key", "--clearmodifiers", "Return"});
        return waitUntil(startBegun, 10000);
    }, kPatience)) << readFile(AppPaths::logFile()).toStdString();
    EXPECT_TRUE(waitUntil([] { return sender::listening(5010); }, kPatience))
        << readFile(AppPaths::logFile()).toStdString();
    return windowId;
}

}  // namespace

// The real program, ended while it records a track: the track so far is saved before the process ends.
TEST_F(WindowRoad, SigtermDuringATrackKeepsItsAudioAndEndsWithStatusZero) {
    AppProcess app(TUNDRA_APP_PROGRAM, {.language = "en"});
    startReceiving(app);
    ASSERT_FALSE(HasFailure());

    Sender sender(writeSenderScript(scratch, 6.0));
    const QString first = outputDir() + "/A - One.flac";
    const QString segment = AppPaths::segmentsDir() + "/segment-0002.pcm";
    const auto twoSecondsIn = [&] {
        return QFile::exists(first) && QFileInfo(segment).size() > 2 * kRate * kFrameBytes;
    };
    ASSERT_TRUE(waitUntil(twoSecondsIn, kPatience))
        << readFile(AppPaths::logFile()).toStdString();
    const qint64 recorded = QFileInfo(segment).size();
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForEnd(), 0);

    const QString log = QString::fromUtf8(readFile(AppPaths::logFile()));
    EXPECT_TRUE(log.contains(LogText::appQuitting.toUtf8())) << log.toStdString();
    // The second track is named after the last title its sender showed by then.
    const QStringList saved = flacs();
    ASSERT_EQ(saved.size(), 2) << saved.join(" | ").toStdString() << log.toStdString();
    EXPECT_EQ(saved[0], "A - One.flac");
    EXPECT_TRUE(saved[1].startsWith("B - ")) << saved[1].toStdString();
    const std::string second = sender::decode(outputDir() + "/" + saved[1]);
    EXPECT_GE(static_cast<qint64>(second.size()), recorded) << "all that was recorded up to the signal";
    EXPECT_GE(toneStart(second, kTones[1], 0), 0) << "its tone";
    EXPECT_FALSE(QFile::exists(segment)) << "nothing left for the next start";
}

// A sender that shows line after line as titles 8 ms apart, thousands of them: the real program's
// window goes on drawing while they come, and a SIGTERM in the middle of it saves the open track.
TEST_F(WindowRoad, AFloodOfTitlesKeepsTheWindowDrawingAndSigtermSavesTheOpenTrack) {
    AppProcess::Options options;
    options.language = "en";
    AppProcess app(TUNDRA_APP_PROGRAM, options);
    const WId windowId = startReceiving(app);
    ASSERT_FALSE(HasFailure());

    // One track of 30 s; from its first second on, 3,000 titles 8 ms apart.
    constexpr double kSeconds = 30;
    constexpr int kFlood = 3000;
    sender::writeToneSequence((scratch + "/tones.wav").toStdString(), {kTones[0]}, kSeconds, 0);
    QJsonArray events{QJsonObject{{"at", 0}, {"kind", "track"}, {"title", "Flood"}, {"artist", "A"}, {"album", "Tundra Tones"},
                                  {"duration", 200}, {"elapsed", 0}}};
    for (int line = 0; line < kFlood; ++line)
        events.append(QJsonObject{{"at", 1.0 + 0.008 * line}, {"kind", "title"}, {"title", QString("Line %1 of the flood").arg(line)}});
    const QString script = scratch + "/script.json";
    writeFile(script, QJsonDocument(QJsonObject{{"wav", scratch + "/tones.wav"}, {"events", events}, {"play_out", 2.5}}).toJson());
    Sender sender(script);

    // Most of the flood has come (the newest segment holds more than 17 s: some 2,000 lines): the
    // window still draws something new, again and again.
    const auto openSegment = [] {
        const QStringList segments = QDir(AppPaths::segmentsDir()).entryList({"segment-*.pcm"}, QDir::Files, QDir::Name);
        return segments.isEmpty() ? QString() : AppPaths::segmentsDir() + "/" + segments.last();
    };
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(openSegment()).size() > 17 * kRate * kFrameBytes; }, kPatience))
        << readFile(AppPaths::logFile()).toStdString();
    const auto grab = [&] { return QImage(xserver::screenshot("window-road-flood", windowId)); };
    QImage shown = grab();
    for (int change = 0; change < 3; ++change) {
        QImage next;
        ASSERT_TRUE(waitUntil([&] { return (next = grab()) != shown; }, kPatience)) << "the window stopped drawing";
        shown = next;
    }

    // A SIGTERM while the lines still come: the open track is saved with all it recorded.
    const QString segment = openSegment();
    const qint64 recorded = QFileInfo(segment).size();
    ASSERT_FALSE(sender.finished());
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForEnd(), 0);
    const QString log = QString::fromUtf8(readFile(AppPaths::logFile()));
    EXPECT_TRUE(log.contains(LogText::appQuitting.toUtf8())) << log.toStdString();
    const QStringList saved = QDir(outputDir()).entryList({"*.flac"}, QDir::Files, QDir::Time);
    ASSERT_FALSE(saved.isEmpty()) << log.toStdString();
    const std::string audio = sender::decode(outputDir() + "/" + saved.first());  // the newest
    EXPECT_GE(static_cast<qint64>(audio.size()), recorded) << "all that was recorded up to the signal";
    EXPECT_FALSE(QFile::exists(segment)) << "nothing left for the next start";
}
