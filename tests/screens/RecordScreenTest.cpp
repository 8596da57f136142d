/*
 * Tests the record screen's view model and the root screen's tab switching against a real
 * AppState. The fixture builds an AppState and a RecordScreen on it, with two callbacks that only
 * count toggle and reveal requests. Each test writes to the shared state through its setters, then
 * reads the screen's properties, signal counts or those counters. Most cases come from tables run
 * in a loop under SCOPED_TRACE, so a failure names its row. The last test builds a RootScreen
 * whose library-screen factory counts each screen it makes.
 */
#include "support/QtPrinting.h"
#include "screens/record/RecordScreen.h"
#include "screens/root/RootScreen.h"
#include "screens/shared/ArtworkProvider.h"

#include "core/AppState.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "core/RemoteCommand.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Looks a fixed key up in the current language, so expectations compare against the translated
// text and hold in any language.
QString text(const char* key) { return localized(QString::fromLatin1(key)); }

class RecordScreenTest : public ::testing::Test {
protected:
    AppState state;
    int toggles = 0;
    int reveals = 0;
    // The screen takes the state by reference and is built from it, so it must be declared after
    // `state`, because members are initialized in declaration order. The callbacks only count
    // calls, which lets tests see whether a toggle or reveal reached the owner.
    RecordScreen screen{state, [this] { ++toggles; }, [this] { ++reveals; }};
};

TEST_F(RecordScreenTest, EachPhaseGivesItsDotButtonAndLabel) {
    struct Case {
        AppState::Phase phase;
        bool green;
        const char* button;
        bool enabled;
    };
    // Only `running` turns the dot green. `starting` and `stopping` disable the button, and their
    // titles already name the action that follows the transition.
    const Case cases[] = {
        {AppState::Phase::idle, false, "record.start", true},
        {AppState::Phase::starting, false, "record.stop", false},
        {AppState::Phase::running, true, "record.stop", true},
        {AppState::Phase::stopping, false, "record.start", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase));
        // Both readiness values are run for each phase, to show the toggle depends only on the
        // phase and the remote only on readiness.
        for (bool ready : {false, true}) {
            state.setRemoteControlReady(ready);
            state.setPhase(c.phase);
            EXPECT_EQ(screen.dotGreen(), c.green);
            EXPECT_EQ(screen.phaseText(), AppState::label(c.phase));
            EXPECT_EQ(screen.toggleTitle(), text(c.button));
            EXPECT_EQ(screen.toggleEnabled(), c.enabled);
            EXPECT_EQ(screen.remoteEnabled(), ready) << "the remote follows only the sender's connection";
            // The button and Return both go through toggle(): nothing while starting or stopping.
            const int before = toggles;
            screen.toggle();
            // A disabled toggle must not call back. For example, `starting` leaves `toggles` at
            // `before`.
            EXPECT_EQ(toggles, before + (c.enabled ? 1 : 0));
        }
    }
}

// Checks the state right after construction: placeholders for every track text, `--:--` while
// there is no duration, zero progress, and a remote waiting for a sender.
TEST_F(RecordScreenTest, AtLaunchTheIdleScreenShowsNoTrackAndWaitsForASender) {
    EXPECT_FALSE(screen.dotGreen());
    EXPECT_FALSE(screen.hasError());
    EXPECT_EQ(screen.trackRowText(), text("record.no_track_info"));
    EXPECT_EQ(screen.titleText(), text("record.no_track_info"));
    EXPECT_EQ(screen.progressText(), "--:--");
    EXPECT_EQ(screen.progress(), 0.0);
    EXPECT_EQ(screen.recordedTimeText(), "0:00");
    EXPECT_EQ(screen.savedText(), localized("record.saved_count", 0));
    EXPECT_FALSE(screen.remoteEnabled());
    EXPECT_EQ(screen.remoteStatusText(), text("record.remote_waiting"));
    EXPECT_EQ(screen.toggleTitle(), text("record.start"));
    EXPECT_TRUE(screen.toggleEnabled());
    EXPECT_EQ(screen.artistText(), text("common.placeholder"));
    EXPECT_EQ(screen.albumText(), "");
    EXPECT_TRUE(screen.artwork().isEmpty());
    EXPECT_EQ(screen.outputDir(), state.outputDir());
    EXPECT_EQ(screen.lyrics()->emptyHintText(), text("record.lyrics_hint"));
    EXPECT_FALSE(screen.lyrics()->seekable()) << "live lyrics cannot be seeked";
    EXPECT_EQ(screen.texts().value("track").toString(), text("record.track"));
    EXPECT_EQ(screen.texts().value("playPause").toString(), title(RemoteCommand::playPause));
}

// Each change of the shared state tells only the group of properties it changes, so a receiver tick
// re-reads the position and nothing else.
TEST_F(RecordScreenTest, EachChangeReachesOnlyItsGroup) {
    enum Group { status, track, position, controls };
    // Indexed by the Group enumerators, which run 0 to 3 in the order declared above.
    int counts[4] = {};
    QObject::connect(&screen, &RecordScreen::statusChanged, [&] { ++counts[status]; });
    QObject::connect(&screen, &RecordScreen::trackChanged, [&] { ++counts[track]; });
    QObject::connect(&screen, &RecordScreen::positionChanged, [&] { ++counts[position]; });
    QObject::connect(&screen, &RecordScreen::controlsChanged, [&] { ++counts[controls]; });
    struct Case {
        const char* change;
        std::function<void()> apply;
        Group group;
    };
    const Case cases[] = {
        {"phase", [&] { state.setPhase(AppState::Phase::running); }, status},
        {"error", [&] { state.setLastError(QStringLiteral("port occupied")); }, status},
        {"message", [&] { state.setMessage(QStringLiteral("Ready")); }, status},
        {"name", [&] { state.setCurrentTrackName(QStringLiteral("A - B")); }, track},
        {"title", [&] { state.setCurrentTrackTitle(QStringLiteral("B")); }, track},
        {"artist", [&] { state.setCurrentTrackArtist(QStringLiteral("A")); }, track},
        {"album", [&] { state.setCurrentTrackAlbum(QStringLiteral("C")); }, track},
        {"tick", [&] { state.setRecordedSeconds(12); }, position},
        {"elapsed", [&] { state.setCurrentTrackDuration(200); state.setCurrentTrackElapsed(20); }, position},
        {"saved", [&] { state.setSavedCount(3); }, position},
        {"remote", [&] { state.setRemoteControlReady(true); }, controls},
        {"monitor", [&] { state.setMonitorPlayback(!state.monitorPlayback()); }, controls},
        {"volume", [&] { state.setMonitorVolume(0.25); }, controls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Counts are cleared before each case, because the cases run one after another on the same
        // state and screen.
        std::fill(std::begin(counts), std::end(counts), 0);
        c.apply();
        // `> 0` allows a group to be told more than once. What matters is that no other group
        // hears about the change.
        for (int group = status; group <= controls; ++group)
            EXPECT_EQ(counts[group] > 0, group == c.group) << "group " << group;
    }
}

TEST_F(RecordScreenTest, TheRightColumnPrefersTheTitleAndTheStatusRowShowsOnlyTheName) {
    struct Case {
        const char* title;
        const char* name;
        QString shownTitle;
        QString statusRow;
    };
    // The right column prefers the title, falls back to the name, then to the placeholder. The
    // status row uses only the name, so a title alone still shows the placeholder there.
    const Case cases[] = {
        {"Snow Song", "Artist - Snow Song", "Snow Song", "Artist - Snow Song"},
        {"", "Artist - Snow Song", "Artist - Snow Song", "Artist - Snow Song"},
        {"Snow Song", "", "Snow Song", text("record.no_track_info")},
        {"", "", text("record.no_track_info"), text("record.no_track_info")},
    };
    for (const Case& c : cases) {
        state.setCurrentTrackTitle(c.title);
        state.setCurrentTrackName(c.name);
        EXPECT_EQ(screen.titleText(), c.shownTitle) << c.title << " / " << c.name;
        EXPECT_EQ(screen.trackRowText(), c.statusRow) << c.title << " / " << c.name;
    }
    state.setCurrentTrackArtist("Aurora");
    state.setCurrentTrackAlbum("Winter");
    EXPECT_EQ(screen.artistText(), "Aurora");
    EXPECT_EQ(screen.albumText(), "Winter");
}

TEST_F(RecordScreenTest, TheErrorNoticeComesAndGoesWithTheError) {
    int changes = 0;
    QObject::connect(&screen, &RecordScreen::statusChanged, [&] { ++changes; });
    state.setLastError(QStringLiteral("port occupied"));
    EXPECT_TRUE(screen.hasError());
    EXPECT_EQ(screen.errorText(), "port occupied");
    state.setLastError(std::nullopt);
    EXPECT_FALSE(screen.hasError());
    // Setting and clearing the error must each notify the view, hence at least two.
    EXPECT_GE(changes, 2);
}

// An error of the receiver follows a live language switch, as the status line does; a text from outside
// the tables stays as it came.
TEST_F(RecordScreenTest, TheErrorFollowsALanguageSwitch) {
    // The language manager is process-wide, so the test sets English at the start and restores it
    // at the end, leaving other tests unaffected.
    auto& languages = LanguageManager::shared();
    languages.setPreferredLanguage(LanguageManager::AppLanguage::english);
    // The error is stored as a key plus its arguments, so it can be rendered again in each
    // language with the same number and path.
    state.setLastError(LocalizedText::fromKey("receiver.error.shairport_crashed", {9, "/tmp/shairport-sync.log"}));
    const QString english = screen.errorText();
    int changes = 0;
    QObject::connect(&screen, &RecordScreen::statusChanged, [&] { ++changes; });
    for (auto language : {LanguageManager::AppLanguage::german, LanguageManager::AppLanguage::chinese}) {
        languages.setPreferredLanguage(language);
        EXPECT_EQ(screen.errorText(), localized("receiver.error.shairport_crashed", 9, "/tmp/shairport-sync.log"));
        EXPECT_NE(screen.errorText(), english);
        EXPECT_TRUE(screen.errorText().contains("/tmp/shairport-sync.log"));
    }
    EXPECT_GE(changes, 2) << "the view is told to read it again";

    // A plain string has no key to translate, so a language switch leaves it unchanged.
    state.setLastError(QStringLiteral("port occupied"));
    languages.setPreferredLanguage(LanguageManager::AppLanguage::german);
    EXPECT_EQ(screen.errorText(), "port occupied");
    languages.setPreferredLanguage(LanguageManager::AppLanguage::english);
}

TEST_F(RecordScreenTest, ASenderVolumeDuringADragWaitsForItsEndAndIsNeverSentBack) {
    QList<double> sent;
    state.setSendVolumeToSource([&](double v) { sent << v; });
    state.setMonitorVolume(0.5);

    // During a drag the slider holds the user's value. A sender volume that arrives meanwhile is
    // kept and applied only at release.
    screen.beginVolumeDrag();
    screen.moveVolume(0.6);
    EXPECT_DOUBLE_EQ(screen.monitorVolume(), 0.6);
    state.applySourceVolume(0.3);  // the sender's own change, mid-drag
    EXPECT_DOUBLE_EQ(screen.monitorVolume(), 0.6) << "the slider does not jump during the drag";
    // This move is within a tiny distance of 0.6, and `sent` below shows it never reached the
    // sender.
    screen.moveVolume(0.60001);    // too small to count
    screen.endVolumeDrag();
    // At release the latest sender volume, 0.3, replaces the dragged 0.6, even though 0.6 was
    // already sent.
    EXPECT_DOUBLE_EQ(screen.monitorVolume(), 0.3) << "the latest sender volume applies at release";
    EXPECT_EQ(sent, QList<double>({0.6})) << "only the user's move reaches the sender";

    // Outside a drag a sender volume moves the slider at once, and is not echoed either.
    state.applySourceVolume(0.9);
    EXPECT_DOUBLE_EQ(screen.monitorVolume(), 0.9);
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(RecordScreenTest, TheMonitorSwitchEnablesTheVolumeAndTheRemoteSendsOnlyWhenConnected) {
    screen.setMonitorPlayback(false);
    EXPECT_FALSE(state.monitorPlayback());
    EXPECT_FALSE(screen.property("volumeEnabled").toBool());
    screen.setMonitorPlayback(true);
    EXPECT_TRUE(screen.property("volumeEnabled").toBool());

    QList<RemoteCommand> commands;
    // Index 1 with no sender callback installed and the remote not ready must do nothing.
    screen.sendRemote(1);  // nothing installed, not ready: nothing happens
    state.setSendRemoteCommand([&](RemoteCommand c) { commands << c; });
    screen.sendRemote(1);
    EXPECT_TRUE(commands.isEmpty()) << "not connected yet";
    state.setRemoteControlReady(true);
    EXPECT_EQ(screen.remoteStatusText(), text("record.remote_connected"));
    screen.sendRemote(0);
    screen.sendRemote(1);
    screen.sendRemote(2);
    // Indices 0, 1 and 2 map to previous, play/pause and next. Index 7 falls outside that range
    // and sends nothing.
    screen.sendRemote(7);
    EXPECT_EQ(commands, QList<RemoteCommand>({RemoteCommand::previous, RemoteCommand::playPause, RemoteCommand::next}));

    // Revealing the output folder goes through the reveal callback given at construction.
    screen.openOutput();
    EXPECT_EQ(reveals, 1);
}

TEST_F(RecordScreenTest, TheCoverAndLiveLyricsFollowTheRecording) {
    QImage cover(40, 40, QImage::Format_RGB32);
    cover.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The cover is encoded as PNG bytes, the form the state stores.
    cover.save(&buffer, "PNG");
    state.setCurrentTrackArtwork(png);
    EXPECT_TRUE(screen.artwork().startsWith("image://artwork/"));
    // The artwork URL carries an id after the provider prefix, and the provider maps that id back
    // to the very same bytes.
    EXPECT_EQ(ArtworkProvider::bytesFor(screen.artwork().mid(QStringLiteral("image://artwork/").size())), png);
    state.setCurrentTrackArtwork(std::nullopt);
    EXPECT_TRUE(screen.artwork().isEmpty()) << "no cover: the placeholder";

    Lyrics lyrics;
    LyricLine first, second;
    first.time = 1;
    first.text = "first";
    second.time = 5;
    second.text = "second";
    lyrics.lines = {first, second};
    lyrics.isSynced = true;
    // With lines at 1 s and 5 s and 6 s elapsed, the second line is active.
    state.setCurrentTrackLyrics(lyrics);
    state.setCurrentTrackElapsed(6);
    EXPECT_TRUE(screen.lyrics()->hasLyrics());
    EXPECT_EQ(screen.lyrics()->activeIndexOrMinusOne(), 1);
    // The recording always plays; its sweep follows the elapsed time (the last line, without a
    // duration, lasts 4 s).
    EXPECT_TRUE(screen.lyrics()->isPlaying());
    // The last line runs from 5 s and is taken to last 4 s, so at 6 s its sweep is (6 − 5) / 4 =
    // 0.25.
    EXPECT_DOUBLE_EQ(screen.lyrics()->rows()->progress(1), 0.25);
    state.setCurrentTrackLyrics(std::nullopt);
    EXPECT_FALSE(screen.lyrics()->hasLyrics());
}

TEST(RootScreen, TheTabDecidesTheScreenThePlayerBarAndThePhaseIndicator) {
    AppState state;
    QObject playerBar;
    int made = 0;
    // The factory counts each library screen it makes, so the test can tell a kept screen from a
    // fresh one.
    RootScreen root(state, {}, {}, &playerBar, nullptr, [&] {
        ++made;
        return std::make_unique<QObject>();
    });
    // At launch: the library with its player bar, no phase indicator.
    EXPECT_EQ(root.selectedTab(), 0);
    EXPECT_TRUE(root.showsLibrary());
    EXPECT_TRUE(root.property("showsPlayerBar").toBool());
    EXPECT_FALSE(root.showsPhase());
    ASSERT_NE(root.libraryScreen(), nullptr);
    EXPECT_EQ(root.playerBar(), &playerBar);
    // The QPointer nulls itself when the first library screen is destroyed, which shows whether it
    // was released.
    QPointer<QObject> first = root.libraryScreen();

    root.setSelectedTab(1);
    EXPECT_EQ(state.selectedTab(), AppState::MainTab::record);
    EXPECT_FALSE(root.showsLibrary());
    EXPECT_FALSE(root.property("showsPlayerBar").toBool());
    EXPECT_TRUE(root.showsPhase());
    // Leaving the library tab drops its screen.
    EXPECT_EQ(root.libraryScreen(), nullptr) << "the library screen goes with its tab";
    for (auto phase : {AppState::Phase::idle, AppState::Phase::starting, AppState::Phase::running, AppState::Phase::stopping}) {
        state.setPhase(phase);
        EXPECT_EQ(root.dotGreen(), phase == AppState::Phase::running);
        EXPECT_EQ(root.phaseText(), AppState::label(phase));
    }

    // The tab is changed through the state, not the root, to show the root follows any writer of
    // the shared tab.
    state.setSelectedTab(AppState::MainTab::library);  // any writer of the shared tab
    ASSERT_NE(root.libraryScreen(), nullptr);
    EXPECT_EQ(made, 2) << "back on the library tab, the screen starts afresh";
    // The dropped screen is only destroyed once deferred deletions are processed, so they are
    // flushed before checking the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // Choosing the tab that is already selected must not make a new screen.
    root.setSelectedTab(0);
    EXPECT_EQ(made, 2) << "choosing the chosen tab keeps the screen";
}

}  // namespace
