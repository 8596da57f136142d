/*
 * Tests PlayerBar and NowPlayingPanel against a real PlayerEngine over a MusicLibrary rooted in a
 * temporary directory, with files opened through a FakeOpener that records what was opened, the
 * playing time and any failures set up for a path. The fixture wires one engine, one AppState and
 * one PanelSwitch into the bar; run switches the AppState phase, which decides whether the volume
 * slider and mute act on the player or on the monitor volume. The tests drive the engine or the
 * bar and read the bar's texts, symbols and signals. The last part checks ArtworkImage decoding
 * and rounding, and ArtworkProvider's delivery of a published cover.
 */
#include "support/QtPrinting.h"
#include "screens/now_playing/NowPlayingPanel.h"
#include "screens/player_bar/PlayerBar.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "library/MusicLibrary.h"
#include "playback/engine/PlayerEngine.h"
#include "screens/shared/ArtworkImage.h"
#include "screens/shared/ArtworkProvider.h"
#include "support/FakeAudioFilePlayer.h"
#include "support/ScreenDoubles.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each call makes a new id; the path is "dir/<title>.flac", or "dir/from file.flac" for an empty
// title, which is why an untitled song shows "from file". The 200 s default matches the opener's
// duration.
Song songCalled(const QString& title, const QString& artist = {}, const QString& album = {}, double duration = 200) {
    Song s;
    s.id = QUuid::createUuid();
    s.title = title;
    s.artist = artist;
    s.album = album;
    s.relativePath = "dir/" + (title.isEmpty() ? QStringLiteral("from file") : title) + ".flac";
    s.duration = duration;
    return s;
}

class PlayerBarTest : public ::testing::Test {
protected:
    // Running stands for the receiver being active; idle for plain playback.
    void run(bool running) { state.setPhase(running ? AppState::Phase::running : AppState::Phase::idle); }

    // Plays `song` alone, once its file is there and the player has it.
    void play(const Song& song) {
        // The library only finds songs whose file exists under its root, so the file is written
        // before playing; a failed ASSERT here returns only from this helper.
        writeFile(QDir(root.path()).filePath(song.relativePath), "audio");
        player.play(song, {song});
        ASSERT_TRUE(waitUntil([&] { return !player.isLoading(); }));
    }

    // Members are built in this order: root must exist before library takes its path, files before
    // the engine takes files.player(), and the engine, state and panel before bar.
    TempHome home;
    QTemporaryDir root;
    MusicLibrary library{root.path()};
    // The lambda sets the duration before the engine is built from this opener.
    FakeOpener files = [] {
        FakeOpener opener;
        opener.duration = 200;
        return opener;
    }();
    PlayerEngine player{library, files.player()};
    AppState state;
    PanelSwitch panel;
    PlayerBar bar{player, state, panel};
    // Filled by the sender callback that the mute test installs on state.
    QList<double> sentToSender;
};

TEST_F(PlayerBarTest, MuteAndUnmuteActOnTheVolumeOfTheMoment) {
    state.setSendVolumeToSource([this](double v) { sentToSender.append(v); });
    // lastVolume is the value the bar remembers to restore on unmute.
    struct Step {
        bool running;
        const char* action;  // "mute" or "drag:<v>"
        double playerVolume, monitorVolume, lastVolume;
        bool muted;
    };
    // One remembered volume serves both, 0.8 until something was muted.
    const Step steps[] = {
        {false, "drag:0", 0.0, 1.0, 0.8, true},       // dragged to 0 counts as muted
        {false, "mute", 0.8, 1.0, 0.8, false},        // unmute restores 0.8
        {false, "drag:0.6", 0.6, 1.0, 0.8, false},
        {false, "mute", 0.0, 1.0, 0.6, true},
        {false, "mute", 0.6, 1.0, 0.6, false},
        {true, "mute", 0.6, 0.0, 1.0, true},          // the monitor volume while the receiver runs
        {true, "mute", 0.6, 1.0, 1.0, false},
        {true, "drag:0.0005", 0.6, 0.0005, 1.0, true},
        {true, "mute", 0.6, 1.0, 1.0, false},
    };
    // The phase is set first so each step acts on the volume of that moment; a drag always goes
    // begin, move, end.
    for (const Step& step : steps) {
        run(step.running);
        const QString action = QString::fromLatin1(step.action);
        if (action == "mute") {
            bar.toggleMute();
        } else {
            bar.beginVolumeDrag();
            // mid(5) skips the "drag:" prefix, so "drag:0.6" gives 0.6.
            bar.moveVolume(action.mid(5).toDouble());
            bar.endVolumeDrag();
        }
        // Running steps leave the player at 0.6 and move only the monitor volume; the first
        // running mute remembers the monitor's 1.0 as lastVolume.
        EXPECT_DOUBLE_EQ(player.volume(), step.playerVolume) << step.action;
        EXPECT_DOUBLE_EQ(state.monitorVolume(), step.monitorVolume) << step.action;
        EXPECT_DOUBLE_EQ(bar.lastVolume(), step.lastVolume) << step.action;
        EXPECT_EQ(bar.muted(), step.muted) << step.action;
        EXPECT_EQ(bar.muteSymbol(), step.muted ? "speaker.slash.fill" : "speaker.wave.2.fill");
        EXPECT_EQ(bar.muteHelp(), localized(step.muted ? "player.unmute" : "player.mute"));
        EXPECT_EQ(bar.volumeHelp(), localized(step.running ? "player.monitor_volume_tip" : "player.playback_volume"));
    }
    // One value per running step: the mutes send 0.0 and 1.0, the drag sends 0.0005, the last
    // unmute 1.0; idle steps send nothing.
    EXPECT_EQ(sentToSender, QList<double>({0.0, 1.0, 0.0005, 1.0}));  // muting also tells the sender
}

// A sender's volume arriving mid-drag is held back and applied only when the drag ends: the
// monitor reads 0.4 until endVolumeDrag, then 0.7.
TEST_F(PlayerBarTest, ASenderVolumeDuringADragWaitsForItsEnd) {
    run(true);
    bar.beginVolumeDrag();
    EXPECT_TRUE(state.isEditingVolume());
    bar.moveVolume(0.4);
    state.setPendingSourceVolume(0.7);  // what the receiver does with a sender's volume during a drag
    EXPECT_DOUBLE_EQ(state.monitorVolume(), 0.4);
    bar.endVolumeDrag();
    EXPECT_FALSE(state.isEditingVolume());
    EXPECT_DOUBLE_EQ(state.monitorVolume(), 0.7);
}

// Begins a drag while running, so the AppState edit starts, then stops the receiver mid-drag.
TEST_F(PlayerBarTest, TheReceiverStoppingDuringAVolumeDrag) {
    run(true);
    bar.beginVolumeDrag();
    bar.moveVolume(0.5);
    run(false);  // the slider switches to the player at once
    bar.moveVolume(0.3);
    // The move after the stop goes to the player only; the monitor keeps the 0.5 set while
    // running.
    EXPECT_DOUBLE_EQ(state.monitorVolume(), 0.5);
    EXPECT_DOUBLE_EQ(player.volume(), 0.3);
    EXPECT_DOUBLE_EQ(bar.volume(), 0.3);
    bar.endVolumeDrag();
    // The edit begun while running is ended, so the next run does not hold back the sender's volumes.
    EXPECT_FALSE(state.isEditingVolume());

    // An idle drag never touches the edit protocol.
    bar.beginVolumeDrag();
    EXPECT_FALSE(state.isEditingVolume());
    bar.endVolumeDrag();
}

// With nothing loaded, next and play/pause must open no file and start nothing.
TEST_F(PlayerBarTest, ControlsAndTextsFollowThePlayer) {
    EXPECT_EQ(bar.title(), localized("common.not_playing"));
    EXPECT_EQ(bar.artist(), "");
    EXPECT_FALSE(bar.canPlay());
    EXPECT_FALSE(bar.canStep());
    bar.next();
    bar.togglePlayPause();
    EXPECT_TRUE(files.opened.empty());
    EXPECT_FALSE(player.isPlaying());

    const Song song = songCalled("", "Artist");
    play(song);
    EXPECT_EQ(bar.title(), "from file");
    EXPECT_EQ(bar.artist(), "Artist");
    EXPECT_TRUE(bar.canPlay());
    EXPECT_TRUE(bar.canStep());
    // The symbol shows the action a press takes, so a playing song shows pause.
    EXPECT_EQ(bar.playSymbol(), "pause.circle.fill");
    bar.togglePlayPause();
    EXPECT_EQ(bar.playSymbol(), "play.circle.fill");

    struct Repeat {
        PlayerEngine::RepeatMode mode;
        QString symbol;
        bool accent;
    } repeats[] = {{PlayerEngine::RepeatMode::off, "repeat", false},
                   {PlayerEngine::RepeatMode::all, "repeat", true},
                   {PlayerEngine::RepeatMode::one, "repeat.1", true}};
    for (const Repeat& r : repeats) {
        player.setRepeatMode(r.mode);
        EXPECT_EQ(bar.repeatSymbol(), r.symbol);
        EXPECT_EQ(bar.repeatAccent(), r.accent);
        EXPECT_EQ(bar.repeatHelp(), PlayerEngine::label(r.mode));
    }
    // The loop left the mode at one, and one cycles on to off.
    bar.cycleRepeatMode();
    EXPECT_EQ(player.repeatMode(), PlayerEngine::RepeatMode::off);

    EXPECT_EQ(bar.shuffleHelp(), localized("player.shuffle_off"));
    // Shuffle starts off here, so one toggle turns it on.
    bar.toggleShuffle();
    EXPECT_TRUE(player.shuffle());
    EXPECT_EQ(bar.shuffleHelp(), localized("player.shuffle_on"));

    EXPECT_EQ(bar.desktopLyricsSymbol(), "captions.bubble");
    EXPECT_EQ(bar.desktopLyricsHelp(), localized("player.show_desktop_lyrics"));
    // The bar toggles the shared PanelSwitch, which the symbol and help then read.
    bar.toggleDesktopLyrics();
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(bar.desktopLyricsSymbol(), "captions.bubble.fill");
    EXPECT_EQ(bar.desktopLyricsHelp(), localized("player.hide_desktop_lyrics"));
}

// A song that cannot be played says so under the title until the next song plays.
TEST_F(PlayerBarTest, APlayerErrorShowsUntilTheNextSongPlays) {
    const Song playing = songCalled("Playing", "Artist");
    play(playing);
    EXPECT_EQ(bar.subtitle(), "Artist");
    EXPECT_FALSE(bar.showsError());

    // No file is written for this song, so loading it fails with file not found.
    const Song missing = songCalled("Missing");  // no file
    player.play(missing, {playing, missing});
    ASSERT_TRUE(waitUntil([&] { return !player.isLoading(); }));
    EXPECT_TRUE(bar.showsError());
    EXPECT_EQ(bar.subtitle(), localized("error.file_not_found", missing.relativePath));
    EXPECT_EQ(bar.title(), "Playing");  // the song so far plays on

    const Song broken = songCalled("Broken");
    // Keyed by the absolute path, this makes opening the file fail with the damaged cause.
    files.failures.insert(QDir(root.path()).filePath(broken.relativePath),
                          PlaybackFailure{PlaybackFailure::Cause::damaged, "Invalid data found when processing input"});
    play(broken);
    EXPECT_EQ(bar.subtitle(), localized("error.cannot_play", broken.displayName(), localized("error.cause.damaged")));

    play(songCalled("Next", "Other"));
    EXPECT_FALSE(bar.showsError());
    EXPECT_EQ(bar.subtitle(), "Other");
}

// A song that breaks at the end of the list: play is shown at the place it broke, with the reason, which
// reads in the new language after a switch.
TEST_F(PlayerBarTest, ABrokenSongShowsPlayWhereItStoppedAndItsReasonInTheLanguageOfTheMoment) {
    // Repeat off, so a failure at the end of the list stops there.
    player.setRepeatMode(PlayerEngine::RepeatMode::off);
    play(songCalled("Broken", "Artist"));
    // The opened file fails after 42 s of playing, which is why the elapsed time reads 0:42.
    files.last().breakAt(42, PlaybackFailure{PlaybackFailure::Cause::damaged, "Invalid data found when processing input"});
    ASSERT_TRUE(waitUntil([&] { return bar.showsError(); }));
    EXPECT_EQ(bar.playSymbol(), "play.circle.fill");
    EXPECT_EQ(bar.elapsedText(), "0:42");
    EXPECT_EQ(bar.subtitle(), localized("error.decode", localized("error.cause.damaged")));
    // The spy is attached before the switch so the re-read of the texts can be seen.
    QSignalSpy changed(&bar, &PlayerBar::trackChanged);
    LanguageManager::shared().setPreferredLanguage(LanguageManager::AppLanguage::chinese);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(bar.subtitle(), localized("error.decode", localized("error.cause.damaged")));
    // Equality with localized alone would also pass if nothing changed, so a fragment of the new
    // language's text is looked for as well.
    EXPECT_TRUE(bar.subtitle().contains(QStringLiteral("文件"))) << bar.subtitle().toStdString();
    // LanguageManager is shared across tests, so English is restored.
    LanguageManager::shared().setPreferredLanguage(LanguageManager::AppLanguage::english);
}

// Dragging moves only the shown progress; release seeks to progress times duration, 0.5 × 200 s =
// 100 s, shown as 1:40 of 3:20.
TEST_F(PlayerBarTest, ProgressSliderSeeksOnRelease) {
    const Song song = songCalled("Long", "", "", 200);
    play(song);
    player.seekToTime(20);
    bar.scrubTo(0.5);
    EXPECT_DOUBLE_EQ(bar.progress(), 0.5);
    EXPECT_EQ(bar.elapsedText(), "0:20");  // the playing position, not the dragged one
    EXPECT_DOUBLE_EQ(files.last().time, 20);
    bar.endScrub();
    EXPECT_DOUBLE_EQ(files.last().time, 100);
    EXPECT_EQ(bar.elapsedText(), "1:40");
    EXPECT_EQ(bar.totalText(), "3:20");
    EXPECT_FALSE(bar.scrub());
    bar.endScrub();  // nothing dragged: nothing sought
    EXPECT_DOUBLE_EQ(files.last().time, 100);

    // A bar over an engine with no song: scrub and release seek nothing and open no file.
    FakeOpener none;
    PlayerEngine empty{library, none.player()};
    PlayerBar idle(empty, state, panel);
    idle.scrubTo(0.3);
    idle.endScrub();
    EXPECT_FALSE(idle.scrub());
    EXPECT_EQ(empty.currentTime(), 0);
    EXPECT_TRUE(none.opened.empty());
}

// The first case runs before anything plays; an empty title falls back to the file name, and
// missing artist and album show the placeholder and an empty string.
TEST_F(PlayerBarTest, NowPlayingPanelTexts) {
    NowPlayingPanel panelView(player, panel);
    struct Case {
        std::optional<Song> song;
        QString title, artist, album;
    } cases[] = {
        {std::nullopt, localized("common.not_playing"), localized("common.placeholder"), ""},
        {songCalled("", "", ""), "from file", localized("common.placeholder"), ""},
        {songCalled("Title", "Artist", "Album"), "Title", "Artist", "Album"},
    };
    for (const Case& c : cases) {
        if (c.song) play(*c.song);
        EXPECT_EQ(panelView.title(), c.title);
        EXPECT_EQ(panelView.artist(), c.artist);
        EXPECT_EQ(panelView.album(), c.album);
    }
    // A seek reaches the player of the file that is open.
    player.seekToTime(42);
    EXPECT_DOUBLE_EQ(files.last().time, 42);
    panelView.toggleDesktopLyrics();
    EXPECT_EQ(panelView.desktopLyricsSymbol(), "captions.bubble.fill");
    EXPECT_EQ(panelView.desktopLyricsHelp(), localized("player.hide_desktop_lyrics"));

    // The source while a song without a cover plays; a cover file that cannot be decoded still
    // changes the source, but artwork() stays null.
    const QString noCover = panelView.artworkSource();
    Song withCover = songCalled("Cover");
    withCover.artworkFile = QStringLiteral("cover.jpg");
    writeFile(QDir(AppPaths::artworkDir()).filePath(QStringLiteral("cover.jpg")), "not an image");
    play(withCover);
    EXPECT_NE(panelView.artworkSource(), noCover);
    EXPECT_TRUE(panelView.artwork().isNull());
}

// Each format is encoded from the same 8×6 picture and must decode to that size; a failed write
// means the image plugin for that format is not there.
TEST(ArtworkImageTest, DecodesTheCoverFormatsAndNothingElse) {
    QImage source(8, 6, QImage::Format_RGB32);
    source.fill(Qt::red);
    for (const char* format : {"png", "jpeg", "tiff", "webp", "bmp"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, format).write(source)) << format << ": image plugin missing";
        const QImage decoded = ArtworkImage::decode(bytes);
        EXPECT_EQ(decoded.size(), QSize(8, 6)) << format;
    }
    // Each of these four inputs must give a null image: none at all, an empty array, and two byte
    // arrays that hold no whole picture.
    for (const std::optional<QByteArray>& bad :
         {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray()),
          std::optional<QByteArray>(QByteArray("\x89PNG\r\n\x1a\n truncated", 19)),
          std::optional<QByteArray>(QByteArray(1000, '\x7f'))})
        EXPECT_TRUE(ArtworkImage::decode(bad).isNull());
}

// A cover fills its frame, cut evenly at the sides that stick out, with its corners rounded and
// transparent; asked for with corners, the provider hands over that picture.
TEST(ArtworkImageTest, ACoverIsCutToItsFrameWithRoundedCorners) {
    // Left half red, right half blue, twice as wide as high: a square frame keeps the middle half.
    QImage source(200, 100, QImage::Format_RGB32);
    // Scaled to a height of 50 the picture is 100×50; cutting 25 px from each side keeps source
    // columns 50 to 150, so frame columns below 25 are red and the rest blue.
    source.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x) source.setPixel(x, y, qRgb(0, 0, 255));
    const QImage shaped = ArtworkImage::fitRounded(source, QSize(50, 50), 10);
    ASSERT_EQ(shaped.size(), QSize(50, 50));
    EXPECT_EQ(shaped.pixel(20, 25), qRgb(255, 0, 0));
    EXPECT_EQ(shaped.pixel(30, 25), qRgb(0, 0, 255));
    EXPECT_EQ(shaped.pixel(0, 25), qRgb(255, 0, 0)) << "the straight sides are not rounded";
    // (2,3) lies about 10 px from the corner arc's centre at (10,10), on its edge, so it is partly
    // transparent; (4,4) lies about 8 px away, inside, so it is opaque.
    for (const QPoint corner : {QPoint(0, 0), QPoint(49, 0), QPoint(0, 49), QPoint(49, 49)})
        EXPECT_EQ(qAlpha(shaped.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_GT(qAlpha(shaped.pixel(2, 3)), 0);
    EXPECT_LT(qAlpha(shaped.pixel(2, 3)), 255) << "a smooth edge across the corner";
    EXPECT_EQ(qAlpha(shaped.pixel(4, 4)), 255);

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    const QString address = ArtworkProvider::publish(png);
    ArtworkProvider provider;
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(address.mid(QStringLiteral("image://artwork/").size()) + QStringLiteral("?corners=10"), QSize(50, 50)));
    // The response finishes later, so the test waits for its finished signal.
    bool finished = false;
    QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The test owns both response and factory, so both are freed at the end.
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    const QImage delivered = factory->image();
    EXPECT_EQ(delivered.size(), QSize(50, 50));
    EXPECT_EQ(qAlpha(delivered.pixel(0, 0)), 0);
    EXPECT_EQ(delivered.pixel(30, 25), qRgb(0, 0, 255));
}

// A tick of the playing position re-reads only the times and the progress; each other change tells its
// own group.
TEST_F(PlayerBarTest, EachChangeReachesOnlyItsGroup) {
    // The three groups match the bar's three signals and index counts.
    enum Group { track, position, controls };
    int counts[3] = {};
    QObject::connect(&bar, &PlayerBar::trackChanged, [&] { ++counts[track]; });
    QObject::connect(&bar, &PlayerBar::positionChanged, [&] { ++counts[position]; });
    QObject::connect(&bar, &PlayerBar::controlsChanged, [&] { ++counts[controls]; });
    const Song song = songCalled("One");
    // The song plays before counting starts, and counts are reset for each case.
    play(song);
    struct Case {
        const char* change;
        std::function<void()> apply;
        Group group;
    };
    const Case cases[] = {
        {"queue", [&] { player.setQueue({}); }, track},
        {"tick", [&] { player.seekToTime(12); }, position},
        {"scrub", [&] { bar.scrubTo(0.5); }, position},
        {"release", [&] { bar.endScrub(); }, position},
        {"play", [&] { player.togglePlayPause(); }, controls},
        {"repeat", [&] { player.cycleRepeatMode(); }, controls},
        {"shuffle", [&] { player.setShuffle(true); }, controls},
        {"volume", [&] { player.setVolume(0.3); }, controls},
        {"receiver", [&] { run(true); }, controls},
        {"monitor volume", [&] { state.setMonitorVolume(0.4); }, controls},
        {"desktop lyrics", [&] { panel.toggle(); }, controls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        std::fill(std::begin(counts), std::end(counts), 0);
        c.apply();
        // A case passes when its own group signalled at least once and the other two not at all.
        for (int group = track; group <= controls; ++group)
            EXPECT_EQ(counts[group] > 0, group == c.group) << "group " << group;
    }
}

}  // namespace
