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

// The application's recording road in a temporary home: a receiver controller on its own state and
// library, with the helper programs the test puts in `helpers`; stopped and shut down after the test.
class ReceiverRoadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Log::startFileLogging(home.path() + "/tundra-music.log");
        qputenv("TUNDRA_MUSIC_HELPER_DIR", QFile::encodeName(helpers.path()));
        options.helperBinDir = emptyBin.path();
    }
    void TearDown() override {
        if (controller) {
            controller->stopAndWait(30);
            controller->shutdown();
        }
        qunsetenv("TUNDRA_MUSIC_HELPER_DIR");
    }

    // Puts `program` into the helper folder as `name`.
    void installHelper(const QString& name, const char* program) {
        std::filesystem::create_symlink(program, QFile::encodeName(helpers.filePath(name)).toStdString());
    }
    ReceiverController& receiver() {
        if (!controller) {
            controller = std::make_unique<ReceiverController>(state, library, options);
            controllerCreated();
        }
        return *controller;
    }
    virtual void controllerCreated() {}

    TempHome home;
    QTemporaryDir helpers;
    QTemporaryDir emptyBin;
    AppState state;
    MusicLibrary library{AppPaths::libraryRoot()};
    ReceiverController::Options options;
    std::unique_ptr<ReceiverController> controller;
};

// The road with our receiver program in front of Debian's shairport-sync (or, through
// TUNDRA_REAL_SHAIRPORT_SYNC, the stand-in), inside the test's private namespace.
class AirPlayRoad : public ReceiverRoadFixture {
protected:
    void SetUp() override {
        sender::requireNamespace();
        ReceiverRoadFixture::SetUp();
        installHelper("shairport-sync", TUNDRA_BRIDGE_PROGRAM);
    }
    void TearDown() override {
        ReceiverRoadFixture::TearDown();
        if (sink >= 0)
            sender::unloadModule(sink);
        for (const char* name : {"TUNDRA_REAL_SHAIRPORT_SYNC", "TUNDRA_STANDIN_MODE", "TUNDRA_STANDIN_META",
                                 "TUNDRA_STANDIN_TIMING", "TUNDRA_STANDIN_TONES"})
            qunsetenv(name);
    }

    // Starts the receiver and waits until it listens.
    void startReceiver() {
        receiver().start();
        ASSERT_TRUE(waitUntil([&] { return state.phase() == AppState::Phase::running; }));
        ASSERT_TRUE(waitUntil([] { return sender::listening(5010); }))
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
        ASSERT_TRUE(waitUntil([&] { return state.remoteControlReady(); })) << "the sender's connection";
    }
    bool stopped() {
        receiver().stop();
        return waitUntil([&] { return state.phase() == AppState::Phase::idle; }) &&
               receiver().drainEncodes(std::chrono::seconds(60));
    }
    QStringList flacs() const {
        return QDir(state.outputDir()).entryList({"*.flac"}, QDir::Files, QDir::Name);
    }

    int sink = -1;
};

