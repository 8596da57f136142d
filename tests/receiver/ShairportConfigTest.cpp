/*
 * Tests ShairportConfig, which fills a settings template for shairport-sync with a service name,
 * port, verbosity and two pipe paths. render substitutes the placeholders in a fixed sequence and
 * escapes quotes, backslashes and control characters. write renders the shipped template, or one
 * given as a fourth argument, over the target file. It throws a ConfigError whose kind tells a
 * missing template from a failed write. The last test starts the real receiver on a written file
 * to show it parses every value back unchanged.
 */
#include "receiver/helpers/ShairportConfig.h"

#include "core/Localized.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Shared by the tests below: port 5010 and verbosity 3 are the values the written file is checked
// for.
const ShairportConfig kConfig{"Tundra Music", 5010, 3};

}  // namespace

TEST(ShairportConfig, PlaceholdersAreReplacedInOrder) {
    // Each case renders templateText with the FIFO paths "/a" and "/m" and compares the result
    // with expected; name labels a failing case.
    struct Case { const char* name; QString serviceName; QString templateText; QString expected; };
    const std::vector<Case> cases{
        {"all five", "Den", "{{NAME}}|{{PORT}}|{{AUDIO_FIFO}}|{{META_FIFO}}|{{VERBOSITY}}", "Den|5010|/a|/m|3"},
        {"repeated", "Den", "{{PORT}} {{PORT}} {{NAME}}{{NAME}}", "5010 5010 DenDen"},
        {"some missing", "Den", "port {{PORT}} only", "port 5010 only"},
        {"name holding a later placeholder", "x{{PORT}}y", "{{NAME}}", "x5010y"},
        {"name holding an earlier one stays", "{{NAME}}", "{{NAME}}", "{{NAME}}"},
        {"quote and backslash", R"(a"b\c)", R"(name = "{{NAME}}";)", R"(name = "a\"b\\c";)"},
        {"control characters", "a\nb\tc", "{{NAME}}", R"(a\x0ab\x09c)"},
        {"non-ASCII kept", "苔原 Música", "{{NAME}}", "苔原 Música"},
    };
    for (const auto& c : cases) {
        ShairportConfig config{c.serviceName, 5010, 3};
        EXPECT_EQ(config.render(c.templateText, "/a", "/m"), c.expected) << c.name;
    }
    // Pipe paths are escaped like the name: a quote becomes \" and a backslash becomes \\.
    EXPECT_EQ(kConfig.render("{{AUDIO_FIFO}} {{META_FIFO}}", R"(/h"o\me/a)", "/m"), R"(/h\"o\\me/a /m)");
}

TEST(ShairportConfig, WritesTheShippedTemplateAndOverwritesCompletely) {
    QTemporaryDir dir;
    const QString target = dir.path() + "/shairport-sync.conf";
    // A longer file already at the target, so the check for "xxx" below shows it was replaced
    // whole rather than overwritten in part.
    writeFile(target, QByteArray(100000, 'x'));
    EXPECT_EQ(kConfig.write(target, dir.path() + "/audio.pcm", dir.path() + "/metadata"), target);
    const QString text = QString::fromUtf8(readFile(target));
    EXPECT_TRUE(text.contains(R"(name = "Tundra Music";)")) << text.toStdString();
    EXPECT_TRUE(text.contains("port = 5010;"));
    EXPECT_TRUE(text.contains("log_verbosity = 3;"));
    EXPECT_FALSE(text.contains("{{"));
    EXPECT_FALSE(text.contains("xxx"));
    // Only the target remains in the folder, hidden files included, so writing leaves no temporary
    // or backup file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"shairport-sync.conf"});
}

TEST(ShairportConfig, MissingTemplateAndUnwritableDestination) {
    QTemporaryDir dir;
    try {
        // The template path does not exist, so write must throw before any output file is created.
        kConfig.write(dir.path() + "/out.conf", "/a", "/m", dir.path() + "/no-such.template");
        ADD_FAILURE() << "wrote without a template";
    } catch (const ShairportConfig::ConfigError& error) {
        EXPECT_EQ(error.kind(), ShairportConfig::ConfigError::Kind::templateMissing);
        EXPECT_EQ(error.description(), localized("receiver.error.template_missing"));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/out.conf"));

    // A plain file used as the parent folder makes the target impossible to create, giving
    // writeFailed with the target path in the description.
    writeFile(dir.path() + "/file", "not a folder");
    const QString target = dir.path() + "/file/out.conf";
    try {
        kConfig.write(target, "/a", "/m");
        ADD_FAILURE() << "wrote below a file";
    } catch (const ShairportConfig::ConfigError& error) {
        EXPECT_EQ(error.kind(), ShairportConfig::ConfigError::Kind::writeFailed);
        EXPECT_TRUE(error.description().contains(target)) << error.description().toStdString();
    }
}

// The receiver program itself reads the written file: it must accept the syntax and take every value
// as written, also a name and paths that hold a quote, a backslash and a brace placeholder. It runs in
// a private network with no message bus, so it stops after reading its settings, before announcing.
TEST(ShairportConfig, TheReceiverProgramReadsEveryValueAsWritten) {
    QTemporaryDir dir;
    const QString folder = dir.path() + R"(/we"ird\ folder)";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString configPath = folder + "/shairport-sync.conf";
    const QString audio = folder + "/audio.pcm";
    const QString meta = folder + "/metadata";
    // The name mixes quotes, a backslash and a placeholder; the receiver should report it with
    // {{PORT}} already expanded to 5010.
    const ShairportConfig config{R"(Den "Studio" \ {{PORT}};)", 5010, 3};
    config.write(configPath, audio, meta);

    QProcess receiver;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    receiver.setProcessEnvironment(environment);
    receiver.setProcessChannelMode(QProcess::MergedChannels);
    // As root, unshare -n alone makes the private network; otherwise -r first maps the user to
    // root in a new user namespace so the network namespace can be created.
    const QStringList isolation = geteuid() == 0 ? QStringList{"-n"} : QStringList{"-r", "-n"};
    receiver.start("unshare", isolation + QStringList{"/usr/bin/shairport-sync", "-c", configPath, "-u", "-o", "pipe"});
    // The test fails if the receiver has not exited within 30 seconds.
    ASSERT_TRUE(receiver.waitForFinished(30000));
    const QString output = QString::fromUtf8(receiver.readAll());

    EXPECT_FALSE(output.contains("of the configuration file")) << output.toStdString();  // its syntax error report
    for (const QString& line : {QString(R"(player name is "Den "Studio" \ 5010;".)"), QString("rtsp listening port is 5010."),
                                QString("log verbosity is 3."), QString("metadata enabled is 1."),
                                "metadata pipename is \"" + meta + "\".", "audio pipe name is \"" + audio + "\"",
                                QString("ignore_volume_control is 1.")})
        EXPECT_TRUE(output.contains(line)) << line.toStdString() << "\n" << output.toStdString();
    EXPECT_TRUE(QFileInfo(audio).exists()) << "the audio pipe was not made where the file says";
}
