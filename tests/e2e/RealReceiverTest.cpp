/*
 * Runs the application's receiver program end to end, configured from its resource template, with
 * PulseAudio's RAOP sink as the sender. Pipe readers collect the metadata items and the raw audio,
 * and a dbus-monitor records the remote-control method calls. Lines written to the remote pipe
 * should reach the receiver as D-Bus calls. After the program ends, the audio is searched for each
 * tone's start, and the item codes are checked for session order and the sender's volume.
 */
#include "AppSide.h"
#include "SenderSupport.h"
#include "ToneSearch.h"
#include "shairport-sync/MetadataItem.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Written into the configuration and polled until the receiver listens on it.
constexpr int kPort = 5010;

// The receiver configuration the application writes, from its template in the resources.
std::string applicationConfig() {
    QFile file(":/receiver/shairport-sync.conf.template");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll())
        .replace("{{NAME}}", "Tundra Test")
        .replace("{{PORT}}", QString::number(kPort))
        .replace("{{VERBOSITY}}", "1")
        .toStdString();
}

// Metadata items as the application's reader sees them.
class ItemLog {
public:
    // The lock covers the stream parser as well as the list, because the parser may hold a partial
    // item between calls and this runs from the pipe reader's callback.
    void feed(std::string_view bytes) {
        std::lock_guard lock(mutex_);
        for (auto& cut : stream_.feed(bytes))
            items_.push_back(cut.item);
    }
    std::vector<bridge::MetadataItem> items() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    // Scans a copy taken under the lock, so the lock is not held during the search.
    bool has(const std::string& code) const {
        for (const auto& item : items())
            if (item.code == code)
                return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    bridge::MetadataItemStream stream_;
    std::vector<bridge::MetadataItem> items_;
};

}  // namespace

// Debian's shairport-sync behind our receiver program, and PulseAudio's RAOP sink as the sender.
TEST(RealReceiverTest, ASenderStreamsThroughTheReceiverProgramAndIsRemoteControlled) {
    sender::requireNamespace();
    AppSide app;
    ItemLog items;
    PipeReader metadata(app.metadataPipe(), [&](std::string_view bytes) { items.feed(bytes); });
    PipeReader audio(app.audioPipe());
    app.start({}, applicationConfig());
    ASSERT_TRUE(waitUntil([] { return sender::listening(kPort); }, 10000))
        << app.program().readAllStandardError().toStdString();

    QProcess monitor;
    monitor.start("dbus-monitor", {"--session", "type='method_call',interface='org.gnome.ShairportSync.RemoteControl'"});
    ASSERT_TRUE(monitor.waitForStarted());

    QTemporaryDir dir;
    const std::string tones = dir.path().toStdString() + "/tones.wav";
    sender::writeToneSequence(tones, {440, 660, 990}, 2.0);
    const int sink = sender::loadRaopSink();
    ASSERT_GE(sink, 0);
    QProcess player;
    player.start("paplay", {"-d", "tundra_raop", QString::fromStdString(tones)});
    // The sink connects when it starts playing; the sender's volume changes during the session.
    ASSERT_TRUE(waitUntil([&] { return items.has("conn"); }, 10000))
        << player.readAllStandardError().toStdString() << app.program().readAllStandardError().toStdString();
    sender::run("pactl", {"set-sink-volume", "tundra_raop", "50%"});
    ASSERT_TRUE(player.waitForFinished(30000));
    EXPECT_EQ(player.exitCode(), 0);

    // Retried for up to 2 s until the remote pipe accepts a line.
    ASSERT_TRUE(waitUntil([&] { return app.sendRemoteLine("playpause"); }, 2000));
    ASSERT_TRUE(app.sendRemoteLine("setvolume 0.5000"));
    sender::unloadModule(sink);
    EXPECT_TRUE(waitUntil([&] { return items.has("disc"); }, 15000)) << "the session's end";
    ASSERT_TRUE(waitUntil(
        [&] {
            monitor.waitForReadyRead(100);
            const QByteArray seen = monitor.peek(1 << 20);
            return seen.contains("member=PlayPause") && seen.contains("member=SetAirplayVolume");
        },
        5000));
    const QByteArray calls = monitor.readAll();
    monitor.kill();
    monitor.waitForFinished();
    EXPECT_TRUE(calls.contains("destination=org.gnome.ShairportSync")) << calls.toStdString();
    // The test expects the written setvolume 0.5000 to arrive on D-Bus as the value -15.
    EXPECT_TRUE(calls.contains("double -15")) << calls.toStdString();
    ASSERT_TRUE(app.terminate());

    const std::string pcm = audio.bytes();
    // The pipe must carry whole 8-byte frames.
    ASSERT_EQ(pcm.size() % 8, 0u);
    // Each search starts at the previous tone's start, so the three positions come in order.
    const int64_t first = toneStart(pcm, 440, 0);
    const int64_t second = toneStart(pcm, 660, first);
    const int64_t third = toneStart(pcm, 990, second);
    // The receiver mutes the first packets of a stream, so only the later changes are exact.
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    // Tones last 2.0 s, so 88200 frames are expected, with a tolerance of 882.
    EXPECT_NEAR(third - second, 2.0 * 44100, 0.02 * 44100);

    std::string codes;
    std::string volume;
    for (const auto& item : items.items()) {
        codes += item.code + " ";
        if (item.code == "pvol")
            volume = item.payload;
    }
    EXPECT_NE(codes.find("pbeg conn "), std::string::npos) << codes;
    EXPECT_NE(codes.find("pend disc "), std::string::npos) << codes;
    // rfind at position 0 tests for a prefix, so the last pvol payload must not begin with
    // "0.00,".
    EXPECT_EQ(volume.rfind("0.00,", 0), std::string::npos) << "the sender's volume was lowered: " << volume;
}
