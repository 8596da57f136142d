#pragma once

#include "SenderSupport.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "library/MusicLibrary.h"
#include "receiver/ReceiverController.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

// The application's recording road with our receiver program in front of Debian's shairport-sync (or,
// through TUNDRA_REAL_SHAIRPORT_SYNC, the stand-in), inside the test's private namespace.
class AirPlayRoad : public ::testing::Test {
protected:
    void SetUp() override {
        sender::requireNamespace();
        Log::startFileLogging(home.path() + "/tundra-music.log");
        std::filesystem::create_symlink(TUNDRA_BRIDGE_PROGRAM,
                                        QFile::encodeName(helpers.filePath("shairport-sync")).toStdString());
        qputenv("TUNDRA_MUSIC_HELPER_DIR", QFile::encodeName(helpers.path()));
        options.helperBinDir = emptyBin.path();
    }
    void TearDown() override {
        if (controller) {
            controller->stopAndWait(30);
            controller->shutdown();
        }
        if (sink >= 0)
            sender::unloadModule(sink);
        for (const char* name : {"TUNDRA_MUSIC_HELPER_DIR", "TUNDRA_REAL_SHAIRPORT_SYNC", "TUNDRA_STANDIN_MODE",
                                 "TUNDRA_STANDIN_META", "TUNDRA_STANDIN_TIMING", "TUNDRA_STANDIN_TONES"})
            qunsetenv(name);
    }

    ReceiverController& receiver() {
        if (!controller)
            controller = std::make_unique<ReceiverController>(state, library, options);
        return *controller;
    }
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return waitUntilWithEvents(condition, limit);
    }
    // Starts the receiver and waits until it listens.
    void startReceiver() {
        receiver().start();
        ASSERT_TRUE(waitFor([&] { return state.phase() == AppState::Phase::running; }));
        ASSERT_TRUE(waitFor([] { return sender::listening(5010); }))
            << readFile(AppPaths::shairportLog()).toStdString();
    }
    // Starts the receiver and, once it listens, PulseAudio's sender playing `tones` one after the other.
    void startSession(const std::vector<double>& tones, double seconds, QProcess& player) {
        startReceiver();
        const std::string wav = home.path().toStdString() + "/tones.wav";
        sender::writeToneSequence(wav, tones, seconds);
        sink = sender::loadRaopSink(50);
        ASSERT_GE(sink, 0);
        player.start("paplay", {"-d", "tundra_raop", QString::fromStdString(wav)});
        ASSERT_TRUE(waitFor([&] { return state.remoteControlReady(); })) << "the sender's connection";
    }
    bool stopped() {
        receiver().stop();
        return waitFor([&] { return state.phase() == AppState::Phase::idle; }) &&
               receiver().drainEncodes(std::chrono::seconds(60));
    }
    QStringList flacs() const {
        return QDir(state.outputDir()).entryList({"*.flac"}, QDir::Files, QDir::Name);
    }

    TempHome home;
    QTemporaryDir helpers;
    QTemporaryDir emptyBin;
    AppState state;
    MusicLibrary library{AppPaths::libraryRoot()};
    ReceiverController::Options options;
    std::unique_ptr<ReceiverController> controller;
    int sink = -1;
};

