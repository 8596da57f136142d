#include "AppSide.h"
#include "FixtureSupport.h"
#include "NowPlayingListSupport.h"
#include "shairport-sync/Bridge.h"
#include "shairport-sync/MetadataItem.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gone means either that the /proc entry can no longer be read, as after the process was reaped,
// or that its third field, the state, is Z: a zombie has already ended and only waits to be
// reaped.
bool processGone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    return !(stat >> pidText >> name >> state) || state == "Z";
}

// The output counts only on exit code 0; anything else, such as a real receiver that cannot be
// run, reads as "failed".
std::string runVersion(const QString& program) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TUNDRA_REAL_SHAIRPORT_SYNC", program);
    process.setProcessEnvironment(environment);
    process.start(TUNDRA_BRIDGE_PROGRAM, {"-V"});
    process.waitForFinished(kPatience);
    return process.exitCode() == 0 ? process.readAllStandardOutput().toStdString() : "failed";
}

}  // namespace

TEST(BridgeProgramTest, VersionIsTheRealReceiversMarkedAirPlay1Only) {
    EXPECT_EQ(runVersion(TUNDRA_RECEIVER_STANDIN), "3.3.8-tundra-AirPlay1\n");
    // With no receiver to ask, no version is printed and the exit code is not 0.
    EXPECT_EQ(runVersion("/nonexistent/shairport-sync"), "failed");
}

TEST(BridgeProgramTest, RefusesAnotherCommandLine) {
    QProcess process;
    // Output to alsa is not the application's line; refusing it is an ordinary exit with code 2,
    // not a crash.
    process.start(TUNDRA_BRIDGE_PROGRAM, {"-c", "x.conf", "-o", "alsa"});
    ASSERT_TRUE(process.waitForFinished(kPatience));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
}

TEST(BridgeProgramTest, ExitsWithTheRealReceiversStatus) {
    AppSide app;
    app.start(AppSide::standIn("exit:3"));
    ASSERT_TRUE(app.program().waitForFinished(kPatience));
    EXPECT_EQ(app.program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.program().exitCode(), 3);

    AppSide crashing;
    crashing.start(AppSide::standIn("pattern"));
    const int receiver = crashing.standInPid();
    ASSERT_GT(receiver, 0);
    // The receiver ends by a signal it did not get from the program, and the program is expected
    // to end by that same signal, which QProcess shows as a crash with code SIGKILL.
    kill(receiver, SIGKILL);
    ASSERT_TRUE(crashing.program().waitForFinished(kPatience));
    EXPECT_EQ(crashing.program().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(crashing.program().exitCode(), SIGKILL);
}

TEST(BridgeProgramTest, PassesTerminationOnAndKillsAReceiverThatIgnoresIt) {
    AppSide app;
    app.start(AppSide::standIn("pattern"));
    ASSERT_GT(app.standInPid(), 0);
    // SIGTERM goes to the program, which passes it on; the program then ends by the signal that
    // ended the receiver.
    ASSERT_TRUE(app.terminate(SIGTERM));
    EXPECT_EQ(app.program().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(app.program().exitCode(), SIGTERM) << "the receiver ended by the signal it was passed";

    // Killed after the program's grace, which ends inside the application's own five seconds.
    static_assert(bridge::Bridge::kGrace < std::chrono::seconds(5));
    AppSide stubborn;
    stubborn.start(AppSide::standIn("ignore-term"));
    const int receiver = stubborn.standInPid();
    ASSERT_GT(receiver, 0);
    ASSERT_TRUE(stubborn.terminate(SIGTERM));
    EXPECT_EQ(stubborn.program().exitCode(), SIGKILL);
    EXPECT_TRUE(processGone(receiver));
    const std::string log = stubborn.program().readAllStandardError().toStdString();
    EXPECT_NE(log.find("the receiver did not end in time; killing it"), std::string::npos) << log;
}

TEST(BridgeProgramTest, EndsWithItsParentAndTakesTheReceiverAlong) {
    AppSide app;
    // A parent between the test and the program, which then dies without warning.
    QProcessEnvironment environment = AppSide::standIn("pattern");
    environment.insert("BRIDGE", TUNDRA_BRIDGE_PROGRAM);
    environment.insert("CONF", QString::fromStdString(app.configFile()));
    environment.insert("REMOTE", QString::fromStdString(app.remotePipe()));
    // The program is started by hand here, so its config with the metadata and audio pipe names is
    // written here too.
    std::ofstream(app.configFile()) << "metadata = { pipe_name = \"" << app.metadataPipe() << "\"; };\n"
                                    << "pipe = { name = \"" << app.audioPipe() << "\"; };\n";
    QProcess parent;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(environment);
    all.insert("TUNDRA_STANDIN_PIDFILE", QString::fromStdString(app.standInPidFile()));
    parent.setProcessEnvironment(all);
    // The program's arguments come from the environment, so the paths need no quoting in the
    // script; the shell prints the background program's process id from $! and waits.
    parent.start("/bin/sh", {"-c", "\"$BRIDGE\" -c \"$CONF\" -o pipe -v --remote-control-pipename=\"$REMOTE\" & "
                                   "echo $!; wait"});
    // The first line the shell prints is that process id.
    ASSERT_TRUE(parent.waitForReadyRead(kPatience));
    const int bridge = parent.readLine().trimmed().toInt();
    const int receiver = app.standInPid();
    ASSERT_GT(bridge, 0);
    ASSERT_GT(receiver, 0);

    // SIGKILL gives the shell no chance to pass anything on: the program must notice on its own
    // that its parent is gone.
    kill(static_cast<pid_t>(parent.processId()), SIGKILL);
    parent.waitForFinished(kPatience);
    // processGone also counts zombies, since the orphaned program is reaped by whichever process
    // adopts it, not by this test.
    EXPECT_TRUE(waitUntil([&] { return processGone(bridge) && processGone(receiver); }, kPatience));
}

TEST(BridgeProgramTest, WidensTheAudioAndPassesEveryItemOnWithEachCoverOnce) {
    AppSide app;
    PipeReader audio(app.audioPipe());
    PipeReader metadata(app.metadataPipe());
    constexpr int kFrames = 100000;
    QProcessEnvironment environment = AppSide::standIn("pattern");
    environment.insert("TUNDRA_STANDIN_FRAMES", QString::number(kFrames));
    app.start(environment);

    // Each frame arrives widened to two 32-bit samples, 8 bytes, so all 100000 frames make 800000
    // bytes.
    ASSERT_TRUE(waitUntil([&] { return audio.size() >= kFrames * 8u; }, kPatience)) << audio.size();
    ASSERT_TRUE(waitUntil([&] { return metadata.bytes().find("</item>\n") != std::string::npos &&
                                       metadata.bytes().find("64697363") != std::string::npos; },  // "disc"
                          kPatience));
    const std::string pcm = audio.bytes();
    ASSERT_EQ(pcm.size(), kFrames * 8u);
    for (int i = 0; i < kFrames; i += 997) {
        int32_t left = 0, right = 0;
        std::memcpy(&left, pcm.data() + 8 * i, 4);
        std::memcpy(&right, pcm.data() + 8 * i + 4, 4);
        ASSERT_EQ(left, int32_t(int16_t(i * 7 - 32768)) * 65536) << i;
        ASSERT_EQ(right, int32_t(int16_t(32767 - i * 5)) * 65536) << i;
    }

    bridge::MetadataItemStream stream;
    std::string passed, synthesized, expected;
    std::vector<std::string> covers, coversSent;
    // The fixture session is the expected input: its PICT payloads are kept aside as covers, and
    // the text of every other item must pass unchanged.
    for (const auto& cut : fixtureSession()) {
        if (cut.item.code == "PICT")
            covers.push_back(cut.item.payload);
        else
            expected += cut.text + "\n";
    }
    for (const auto& cut : stream.feed(metadata.bytes())) {
        const auto& code = cut.item.code;
        // conn, copl and disc are the program's own items: conn and disc are recorded by their
        // code, and each copl by its track id, where a copl repeating the previous id is the same
        // track reported again.
        if (code == "copl" || code == "conn" || code == "disc") {
            if (code != "copl") {
                synthesized += code + " ";
                continue;
            }
            // A track may be reported more than once (a later cover), depending on how the items
            // were read; each track is one name here.
            const auto list = readNowPlayingList(cut.item.payload);
            ASSERT_TRUE(list);
            if (list->artwork)
                coversSent.push_back(*list->artwork);
            if (!synthesized.ends_with(list->id + " "))
                synthesized += list->id + " ";
        } else {
            // Everything else must come through in the fixture's order, so no PICT item passes on
            // its own.
            passed += cut.text + "\n";
        }
    }
    EXPECT_EQ(passed, expected);
    EXPECT_EQ(coversSent, covers) << "each picture crosses once, in its track's report";
    EXPECT_EQ(synthesized, "conn 1588109311 1588418011 1588726711 disc ") << "all came at the same moment";
}

TEST(BridgeProgramTest, ABigCoverCrossesOnceAndTheItemsBehindItFollow) {
    AppSide app;
    // Five MiB from a formula, so a copy that is cut, shifted or joined with other bytes does not
    // compare equal.
    std::string cover(5 << 20, '\0');
    for (size_t i = 0; i < cover.size(); ++i)
        cover[i] = static_cast<char>(i * 131 + i / 4099);
    const auto listing = [](const std::string& id, const std::string& title) {
        return bridge::encodeItem({"ssnc", "mdst", id}) + bridge::encodeItem({"core", "minm", title}) +
               bridge::encodeItem({"ssnc", "mden", id});
    };
    // One session holds a track with a cover between pcst and pcen, then a second track without
    // one.
    const std::string items = bridge::encodeItem({"ssnc", "pbeg", ""}) + listing("1000", "With Cover") +
                              bridge::encodeItem({"ssnc", "pcst", "1000"}) +
                              bridge::encodeItem({"ssnc", "PICT", cover}) +
                              bridge::encodeItem({"ssnc", "pcen", "1000"}) + listing("2000", "Next") +
                              bridge::encodeItem({"ssnc", "pend", ""});
    const std::string metaFile = app.folder() + "/big-cover.meta";
    std::ofstream(metaFile, std::ios::binary) << items;
    PipeReader audio(app.audioPipe());
    PipeReader metadata(app.metadataPipe());
    QProcessEnvironment environment = AppSide::standIn("pattern");
    environment.insert("TUNDRA_STANDIN_FRAMES", "44100");
    environment.insert("TUNDRA_STANDIN_META", QString::fromStdString(metaFile));
    app.start(environment);

    ASSERT_TRUE(waitUntil([&] { return metadata.bytes().find("64697363") != std::string::npos; }, kPatience));  // "disc"
    bridge::MetadataItemStream stream;
    std::string codes;
    int coversSent = 0;
    for (const auto& cut : stream.feed(metadata.bytes())) {
        codes += cut.item.code + " ";
        if (cut.item.code == "copl") {
            const auto list = readNowPlayingList(cut.item.payload);
            ASSERT_TRUE(list);
            // artwork is optional; a copl without a cover, or with another one, adds nothing.
            coversSent += list->artwork == cover;
        }
    }
    EXPECT_EQ(coversSent, 1);
    // A copl comes in the PICT item's place between pcst and pcen, and further copl items come
    // after conn and after pcen. The second track still follows the big cover.
    EXPECT_EQ(codes, "pbeg conn copl mdst minm mden pcst copl pcen copl mdst minm mden pend disc ");
    // The picture as base64 once, and little else.
    EXPECT_LT(metadata.size(), cover.size() * 4 / 3 + 64 * 1024);
}

TEST(BridgeProgramTest, DropsRemoteLinesThatAreNoCommand) {
    AppSide app;
    app.start(AppSide::standIn("pattern"));
    ASSERT_GT(app.standInPid(), 0);
    // The line is retried until sendRemoteLine reports it sent, since the program may not be
    // reading its remote pipe yet.
    ASSERT_TRUE(waitUntil([&] { return app.sendRemoteLine("rewind everything"); }, kPatience));
    ASSERT_TRUE(app.sendRemoteLine("playpause"));
    // The lines are handled on the program's own time: read its log until both answers are there.
    std::string log;
    waitUntil([&] {
        app.program().waitForReadyRead(100);
        log += app.program().readAllStandardError().toStdString();
        return log.find("\"playpause\" not sent") != std::string::npos;
    }, kPatience);
    ASSERT_TRUE(app.terminate());
    // Standard error left unread after termination is added, so the first line's answer is looked
    // for in the whole log.
    log += app.program().readAllStandardError().toStdString();
    EXPECT_NE(log.find("dropped \"rewind everything\", not a command"), std::string::npos) << log;
    EXPECT_NE(log.find("\"playpause\" not sent"), std::string::npos) << "no receiver on any session bus here";
}
