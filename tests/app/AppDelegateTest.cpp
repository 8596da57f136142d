/*
 * Tests AppDelegate through fakes that Parts factories hand to it. Every fake writes into one
 * Journal, so each test asserts the exact order of calls. FakeReceiver's shutdown can block until
 * released, which keeps the delegate in its quitting state while that shutdown runs on another
 * thread. makeDelegate rebuilds the delegate and copies the fixture's stopsInTime, pending and
 * holdShutdown into whichever receiver it makes later.
 */
#include "app/AppDelegate.h"
#include "app/MainWindowHandle.h"
#include "app/ReceiverHandle.h"
#include "app/update/UpdateDialogs.h"
#include "app/update/UpdaterController.h"
#include "core/AppPaths.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "core/LogTexts.h"
#include "support/TempHome.h"

#include "AppTestSupport.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QVersionNumber>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// What the fakes were asked, in order; written from the delegate's finishing thread too.
class Journal {
public:
    // Locked because the delegate's finishing thread writes while the test thread reads. calls
    // returns a copy, so no caller holds the lock afterwards.
    void add(const QString& call) {
        std::lock_guard guard(lock_);
        calls_ << call;
    }
    QStringList calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    void clear() {
        std::lock_guard guard(lock_);
        calls_.clear();
    }

private:
    mutable std::mutex lock_;
    QStringList calls_;
};

class FakeReceiver : public ReceiverHandle {
public:
    FakeReceiver(Journal& journal, AppState& state) : journal_(journal), state_(&state) {}

    void start() override { journal_.add("receiver.start"); }
    void stop() override { journal_.add("receiver.stop"); }
    // Returning stopsInTime lets a case simulate a stop that timed out. The queued status only
    // lands on the next processEvents, so tests check the message after it.
    bool stopAndWait(double seconds) override {
        journal_.add("receiver.stopAndWait " + QString::number(seconds));
        // As the real stop does, its status arrives on the main thread afterwards.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [state = state_] { state->setMessage("Receiver stopped"); },
            Qt::QueuedConnection);
        return stopsInTime;
    }
    // Blocks the calling thread while holdShutdown is true. The predicate is rechecked under
    // lock_, so a release that happens before the wait begins is not lost.
    void shutdown() override {
        journal_.add("receiver.shutdown");
        std::unique_lock guard(lock_);
        released_.wait(guard, [this] { return !holdShutdown; });
    }
    int pendingEncodes() const override { return pending; }
    void setOnPendingEncodesChanged(std::function<void(int)> observer) override { observer_ = std::move(observer); }

    // Calls the stored observer synchronously, so the delegate must already have registered one.
    void setPending(int count) {
        pending = count;
        observer_(count);
    }
    // The flag is cleared under the same lock the waiter checks it with, then every waiter is
    // woken.
    void releaseShutdown() {
        {
            std::lock_guard guard(lock_);
            holdShutdown = false;
        }
        released_.notify_all();
    }

    bool stopsInTime = true;
    int pending = 0;
    bool holdShutdown = false;  // set before the quit

private:
    Journal& journal_;
    AppState* state_;
    std::function<void(int)> observer_;
    std::mutex lock_;
    std::condition_variable released_;
};

class FakeWindow : public MainWindowHandle {
public:
    explicit FakeWindow(Journal& journal) : journal_(journal) {}
    void show() override {
        journal_.add("window.show");
        visible = true;
    }
    void hide() override {
        journal_.add("window.hide");
        visible = false;
    }
    bool isVisible() const override { return visible; }
    bool visible = false;

private:
    Journal& journal_;
};

class SilentDialogs : public UpdateDialogs {
public:
    void inform(const QString& text) override { informed << text; }
    bool ask(const QString&, const QString&) override { return false; }
    void openPage(const QUrl&) override {}
    QStringList informed;
};

int appLogCount(const QString& line) { return appLog().count("INFO " + line); }

class Delegate : public ::testing::Test {
protected:
    Delegate() { makeDelegate(); }

    // A shutdown still blocked from the previous case is released first, so it can return before
    // the old delegate goes.
    void makeDelegate() {
        if (receiver) receiver->releaseShutdown();
        delegate.reset();
        receiver = nullptr;
        window = nullptr;
        journal.clear();
        exits.clear();
        AppDelegate::Parts parts;
        // The receiver is made lazily by the delegate, so the fixture knobs must be set before it
        // is made. The raw pointer is valid only while the delegate owns the fake.
        parts.makeReceiver = [this](AppState& state, MusicLibrary&) {
            journal.add("receiver.make");
            auto fake = std::make_unique<FakeReceiver>(journal, state);
            fake->stopsInTime = stopsInTime;
            fake->pending = pending;
            fake->holdShutdown = holdShutdown;
            receiver = fake.get();
            return fake;
        };
        parts.makeUpdater = [this] {
            journal.add("updater.make");
            // An updater at version 0.1 over the temporary home; in this setup checkForUpdates
            // only informs the dialogs that updates are disabled.
            return std::make_unique<UpdaterController>(std::nullopt, InstallTree(home.path()), QVersionNumber(0, 1),
                                                       dialogs);
        };
        parts.makeMainWindow = [this] {
            journal.add("window.make");
            auto fake = std::make_unique<FakeWindow>(journal);
            window = fake.get();
            return fake;
        };
        parts.buildMainMenu = [this] { journal.add("menu.build"); };
        parts.makePlayer = [this] { journal.add("player.make"); };
        parts.hideDesktopLyrics = [this] { journal.add("lyrics.hide"); };
        parts.stopPlayer = [this] { journal.add("player.stop"); };
        parts.revealFolder = [this](const QString& folder) { journal.add("reveal " + folder); };
        // Exit codes are recorded instead of ending the test process.
        parts.exit = [this](int code) { exits << code; };
        delegate = std::make_unique<AppDelegate>(std::move(parts));
    }

    ~Delegate() override {
        if (receiver) receiver->releaseShutdown();
    }

    TempHome home;
    Journal journal;
    SilentDialogs dialogs;
    bool stopsInTime = true;
    int pending = 0;
    bool holdShutdown = false;
    FakeReceiver* receiver = nullptr;
    FakeWindow* window = nullptr;
    QList<int> exits;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace

// The folders must exist before the first log line, which names the log file. Building then runs
// menu, player and window, with the updater made last.
TEST_F(Delegate, LaunchMakesTheFoldersThenLogsThenBuildsInOrder) {
    ASSERT_FALSE(QDir(home.supportDir()).exists());
    delegate->finishLaunching();

    EXPECT_TRUE(QDir(home.supportDir() + "/segments").exists());
    const QString firstLine = "INFO " + LogText::appStarted + AppPaths::logFile();
    EXPECT_EQ(appLog().value(0), firstLine);
    // The receiver starts only when the user asks for it.
    EXPECT_EQ(journal.calls(), (QStringList{"menu.build", "player.make", "window.make", "window.show", "updater.make"}));

    delegate->checkForUpdates();
    EXPECT_EQ(dialogs.informed, QStringList{localized("update.disabled")});
}

// Setting the same language still triggers a rebuild, but only on the next turn of the event loop,
// so nothing is journalled before processEvents.
TEST_F(Delegate, TheMenuIsRebuiltOneTurnAfterALanguageChange) {
    delegate->finishLaunching();
    journal.clear();
    LanguageManager::shared().setPreferredLanguage(LanguageManager::shared().preferredLanguage());
    EXPECT_TRUE(journal.calls().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(journal.calls(), QStringList{"menu.build"});
}

// idle and stopping start the receiver, while starting and running stop it. All four rows share
// one receiver, made on the first toggle.
TEST_F(Delegate, ToggleStartsOrStopsByThePhase) {
    using Phase = AppState::Phase;
    const std::vector<std::pair<Phase, QString>> table = {
        {Phase::idle, "receiver.start"},
        {Phase::starting, "receiver.stop"},
        {Phase::running, "receiver.stop"},
        {Phase::stopping, "receiver.start"},
    };
    for (const auto& [phase, expected] : table) {
        delegate->state().setPhase(phase);
        delegate->toggle();
        EXPECT_EQ(journal.calls().last(), expected) << int(phase);
    }
    EXPECT_EQ(journal.calls().count("receiver.make"), 1) << "made on the first toggle only";
}

// The second reopen finds the window visible and does nothing.
TEST_F(Delegate, ReopenShowsAHiddenWindowOnly) {
    delegate->finishLaunching();
    window->hide();
    journal.clear();
    delegate->reopen();
    delegate->reopen();
    EXPECT_EQ(journal.calls(), QStringList{"window.show"});
}

// The output folder does not yet exist in the temporary home; openOutputDir creates it before
// revealing it.
TEST_F(Delegate, OpenOutputDirMakesTheFolderAgainAndRevealsIt) {
    const QString folder = delegate->state().outputDir();
    ASSERT_FALSE(QDir(folder).exists());
    delegate->openOutputDir();
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(journal.calls(), QStringList{"reveal " + folder});
}

TEST_F(Delegate, QuitRunsItsOrderAndEndsWithStatusZero) {
    struct Case {
        const char* name;
        bool recorded;
        bool stopsInTime;
        int pending;
        bool saving;  // the status line says the last tracks are being saved
    };
    // saving is true exactly when encodes are pending or the stop timed out. Otherwise the
    // receiver's own queued status is the last message.
    const std::vector<Case> cases = {
        {"never recorded: the receiver is made for its stop to run", false, true, 0, false},
        {"recording, nothing left to encode", true, true, 0, false},
        {"recording with encodes queued", true, true, 2, true},
        {"a stop that timed out", true, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopsInTime = c.stopsInTime;
        pending = c.pending;
        // Holding the shutdown keeps the delegate quitting, so the second quit below meets a
        // shutdown still in progress.
        holdShutdown = true;
        makeDelegate();
        delegate->finishLaunching();
        if (c.recorded) {
            delegate->toggle();
            delegate->state().setPhase(AppState::Phase::running);
        }
        journal.clear();
        const int linesBefore = appLog().size();

        delegate->quit();
        const QStringList expected = {"window.hide", "lyrics.hide", "player.stop"};
        QStringList order = expected;
        // When nothing was recorded, the quit itself makes the receiver so that its stop and
        // shutdown can run.
        if (!c.recorded) order << "receiver.make";
        order << "receiver.stopAndWait 2";
        // Shutdown runs on another thread, so the test polls instead of checking at once.
        ASSERT_TRUE(waitUntil([&] { return journal.calls().contains("receiver.shutdown"); }));
        EXPECT_EQ(journal.calls(), order + QStringList{"receiver.shutdown"});
        EXPECT_EQ(appLog().value(linesBefore), "INFO " + LogText::appQuitting);
        QCoreApplication::processEvents();  // the stop's own status has arrived
        EXPECT_EQ(delegate->state().message(), c.saving ? localized("app.status.saving") : "Receiver stopped");

        // Asked again while the last tracks are saved: said so, nothing run twice, no end yet.
        delegate->quit();
        QCoreApplication::processEvents();
        // The saving line is logged once, even though quit was asked twice.
        EXPECT_EQ(appLogCount("正在保存录音，保存完毕后退出"), 1);
        EXPECT_EQ(journal.calls().count("receiver.shutdown"), 1);
        EXPECT_TRUE(exits.isEmpty());
        // Toggling while quitting must not start the receiver again.
        delegate->toggle();
        EXPECT_FALSE(journal.calls().contains("receiver.start"));

        // Releasing lets the shutdown return, after which the delegate exits with status 0.
        receiver->releaseShutdown();
        ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(exits, QList<int>{0});
    }
}

TEST_F(Delegate, AHeldUpdateWaitsForTheReceiversLastEncode) {
    delegate->finishLaunching();
    delegate->toggle();
    delegate->state().setPhase(AppState::Phase::running);
    bool resumed = false;
    // postponeIfBusy accepts the update because the receiver is running. The resume then waits for
    // both the idle phase and zero pending encodes; here the phase reaches idle with one encode
    // left.
    ASSERT_TRUE(delegate->updater().gate().postponeIfBusy("0.2", [&] { resumed = true; }));
    receiver->setPending(1);
    delegate->state().setPhase(AppState::Phase::stopping);
    delegate->state().setPhase(AppState::Phase::idle);
    EXPECT_FALSE(resumed);
    receiver->setPending(0);
    EXPECT_TRUE(resumed);
}

TEST_F(Delegate, AnInstalledUpdateQuitsTheWayQuitDoesAndNamesTheProgramToStart) {
    delegate->finishLaunching();
    EXPECT_FALSE(delegate->relaunchProgram());
    // The relaunch request takes the same quit path. relaunchProgram stays empty until that
    // request names a program.
    Q_EMIT delegate->updater().relaunchRequested("/opt/tundra-music/bin/tundra-music");
    EXPECT_EQ(delegate->relaunchProgram(), "/opt/tundra-music/bin/tundra-music");
    EXPECT_TRUE(delegate->isQuitting());
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(appLog().contains("INFO " + LogText::appQuitting));
}
