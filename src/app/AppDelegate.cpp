#include "app/AppDelegate.h"

#include "app/MainWindowHandle.h"
#include "app/ReceiverHandle.h"
#include "app/update/UpdaterController.h"
#include "core/AppPaths.h"
#include "core/LanguageManager.h"
#include "core/Log.h"
#include "core/LogTexts.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

AppDelegate::AppDelegate(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), library_(AppPaths::libraryRoot()) {}

AppDelegate::~AppDelegate() {
    if (finisher_.joinable()) finisher_.join();
}

void AppDelegate::finishLaunching() {
    try {
        AppPaths::ensureDirectories();
    } catch (const std::exception&) {
        // Logging then goes to standard error and the journal alone.
    }
    Log::startFileLogging(AppPaths::logFile());
    Log::info(LogText::appStarted + AppPaths::logFile());
    if (parts_.buildMainMenu) parts_.buildMainMenu();
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &AppDelegate::languageDidChange);
    library_.start();
    if (parts_.makePlayer) parts_.makePlayer();
    if (MainWindowHandle* window = mainWindow()) window->show();

    // The gate learns every phase, the current one first, and every change of the encode jobs.
    UpdaterController& update = updater();
    connect(&state_, &AppState::phaseChanged, &update, [this] { updater_->gate().setPhase(state_.phase()); });
    update.gate().setPhase(state_.phase());
    connect(&update, &UpdaterController::relaunchRequested, this, [this](const QString& program) {
        relaunchProgram_ = program;
        quit();
    });
    update.start();
}

void AppDelegate::toggle() {
    if (quitting_) return;
    ReceiverHandle& r = receiver();
    if (state_.isRunning())
        r.stop();
    else
        r.start();
}

void AppDelegate::openOutputDir() {
    const QString folder = state_.outputDir();
    QDir().mkpath(folder);  // a failure shows in the reveal
    if (parts_.revealFolder) parts_.revealFolder(folder);
}

void AppDelegate::reopen() {
    MainWindowHandle* window = mainWindow();
    if (window && !window->isVisible()) window->show();
}

void AppDelegate::checkForUpdates() { updater().checkForUpdates(); }

void AppDelegate::quit() {
    if (quitting_) {
        Log::info(QStringLiteral("正在保存录音，保存完毕后退出"));
        return;
    }
    quitting_ = true;
    Log::info(LogText::appQuitting);
    if (mainWindow_) mainWindow_->hide();
    if (parts_.hideDesktopLyrics) parts_.hideDesktopLyrics();
    if (parts_.stopPlayer) parts_.stopPlayer();
    ReceiverHandle& r = receiver();  // made now if it never was, so its stop always runs
    const bool stopped = r.stopAndWait(receiverStopLimitSeconds);
    if (!stopped || r.pendingEncodes() > 0) {
        // The status stays on saving: the stop's own "stopped" text arrives after this.
        const QString saving = QStringLiteral("app.status.saving");
        state_.setMessageKey(saving);
        connect(&state_, &AppState::messageChanged, this, [this, saving] {
            if (state_.messageKey() != saving) state_.setMessageKey(saving);
        });
        Log::info(QStringLiteral("等待最后的录音保存完毕"));
    }
    // The wait for the stop and the last encodes runs beside the event loop, which keeps answering.
    ReceiverHandle* handle = receiver_.get();
    const QPointer<AppDelegate> self(this);
    finisher_ = std::thread([handle, self] {
        handle->shutdown();
        platform::onMainThread(self, [self] { self->finishQuit(); });
    });
}

void AppDelegate::finishQuit() {
    if (finisher_.joinable()) finisher_.join();
    if (parts_.exit) parts_.exit(0);
}

ReceiverHandle& AppDelegate::receiver() {
    if (!receiver_) {
        receiver_ = parts_.makeReceiver(state_, library_);
        receiver_->setOnPendingEncodesChanged([this](int count) {
            if (updater_) updater_->gate().setPendingEncodes(count);
        });
    }
    return *receiver_;
}

UpdaterController& AppDelegate::updater() {
    if (!updater_) updater_ = parts_.makeUpdater();
    return *updater_;
}

MainWindowHandle* AppDelegate::mainWindow() {
    if (!mainWindow_ && parts_.makeMainWindow) mainWindow_ = parts_.makeMainWindow();
    return mainWindow_.get();
}

void AppDelegate::languageDidChange() {
    // One turn later, so every observer of the change has seen it first.
    QTimer::singleShot(0, this, [this] {
        if (parts_.buildMainMenu) parts_.buildMainMenu();
    });
}
