/*
 * Tests that ReceiverConfig reads the audio and metadata pipe names from a receiver configuration
 * file. It also tests that writeWithPipes writes a second file with other pipe names, keeping
 * every other setting and leaving the object's own pipe names unchanged. The second test checks
 * that an unusable file throws ReceiverConfig::Error with a message naming the problem: a syntax
 * error, a missing audio pipe, a missing metadata pipe, or no file at all.
 */
#include "shairport-sync/ReceiverConfig.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using bridge::ReceiverConfig;

namespace {

// Writes `text` into the temporary folder under `name` and returns its path. The ofstream is a
// temporary, so it is flushed and closed at the end of the statement, before the caller opens the
// file.
std::string write(const QTemporaryDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

}  // namespace

TEST(ReceiverConfigTest, TheRealReceiverGetsTheSameSettingsWithPrivatePipes) {
    QTemporaryDir dir;
    const auto path = write(dir, "app.conf", R"(
general = { name = "Wohnzimmer \"Süd\""; port = 5010; ignore_volume_control = "yes"; };
metadata = { enabled = "yes"; pipe_name = "/home/u/work/metadata"; };
pipe = { name = "/home/u/work/audio.pcm"; };
diagnostics = { log_verbosity = 3; };
)");
    ReceiverConfig config(path);
    EXPECT_EQ(config.audioPipe(), "/home/u/work/audio.pcm");
    EXPECT_EQ(config.metadataPipe(), "/home/u/work/metadata");

    const auto derived = dir.path().toStdString() + "/private.conf";
    config.writeWithPipes(derived, "/run/p/audio", "/run/p/metadata");
    // Writing the derived file does not change the pipes this object reports.
    EXPECT_EQ(config.audioPipe(), "/home/u/work/audio.pcm") << "still the application's pipes";

    ReceiverConfig reread(derived);
    EXPECT_EQ(reread.audioPipe(), "/run/p/audio");
    EXPECT_EQ(reread.metadataPipe(), "/run/p/metadata");
    std::ifstream file(derived);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    // The needle "Wohnzimmer \"S" must appear with its backslash, so the written name keeps its
    // quote escaped. The needle ends before the non-ASCII letter. Port, volume handling and the
    // diagnostics section must also survive.
    for (const char* kept : {"Wohnzimmer \\\"S", "5010", "ignore_volume_control", "log_verbosity = 3"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

TEST(ReceiverConfigTest, SaysWhatIsWrongWithAConfigurationItCannotUse) {
    QTemporaryDir dir;
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"general = { name = \"x\"; ", "app.conf:1"},
        {"metadata = { pipe_name = \"/m\"; };", "no audio pipe"},
        {"pipe = { name = \"/a\"; };", "no metadata pipe"},
    };
    // Every case overwrites the same file. Reaching ADD_FAILURE means the constructor accepted a
    // file it should reject. A syntax error is expected to name the file and line, as in
    // "app.conf:1".
    for (const auto& c : cases) {
        const auto path = write(dir, "app.conf", c.text);
        try {
            ReceiverConfig config(path);
            ADD_FAILURE() << c.text;
        } catch (const ReceiverConfig::Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    // A path with no file behind it throws as well.
    EXPECT_THROW(ReceiverConfig(dir.path().toStdString() + "/missing.conf"), ReceiverConfig::Error);
}
