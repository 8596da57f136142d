/*
 * Tests AppleMusicBridge::add, which starts a hand-over program with the file's path and an
 * optional lyrics path and turns how it ends into a result or a BridgeError. Each test has
 * writeScript put a shell body at one path in a temporary folder, or points the bridge at a
 * program that cannot run. runProgram then catches the error, so every case ends as an Outcome.
 * The cases cover how arguments are passed, how printed output becomes a location, how a failure's
 * kind is chosen from the exit status and the error text, how both output streams are read, and
 * cancellation.
 */
#include "ExportTestSupport.h"

#include "core/Localized.h"
#include "core/LogTexts.h"
#include "export/AppleMusicBridge.h"
#include "export/Cancellation.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <variant>

using AppleMusicBridge::BridgeError;
using Kind = AppleMusicBridge::BridgeError::Kind;

namespace {

// After runProgram exactly one of the two holds: result when add returns, error when it throws a
// BridgeError.
struct Outcome {
    std::optional<AppleMusicBridge::Result> result;
    std::optional<BridgeError> error;
};

class BridgeTest : public ::testing::Test {
protected:
    QString scriptPath() const { return dir_.path() + "/bridge"; }

    // The collection folder lies inside the temporary folder, so the first test can check it
    // against TUNDRA_MUSIC_COLLECTION_DIR as the script sees it.
    AppleMusicBridge::Setup setup(const QString& program) const {
        AppleMusicBridge::Setup s;
        s.program = program;
        s.collectionDir = dir_.path() + "/collection";
        return s;
    }

    // Each call rewrites the same script path, so a case in a loop replaces the body of the one
    // before it.
    Outcome run(const QByteArray& body, const QString& path, const std::optional<QString>& lyrics = std::nullopt) {
        writeScript(scriptPath(), body);
        return runProgram(scriptPath(), path, lyrics);
    }

    // Only BridgeError is caught; any other exception reaches gtest. Callers that never cancel get
    // a fresh Cancellation.
    Outcome runProgram(const QString& program, const QString& path, const std::optional<QString>& lyrics,
                       const Cancellation& cancellation = Cancellation()) {
        try {
            return {AppleMusicBridge::add(path, lyrics, setup(program), cancellation), std::nullopt};
        } catch (const BridgeError& e) {
            return {std::nullopt, e};
        }
    }

    // Holds the scripts, the argument dumps and the started markers, and is removed with the
    // fixture.
    QTemporaryDir dir_;
    LogCapture log_;
};

// When a script prints this exact path back, add reports it as referred to where it lies, with
// copiedToLibrary false.
const QString kPath = QStringLiteral("/music/Artist - Title-1B4E28BA.m4a");

}  // namespace

// The script writes each argument in brackets, so a missing lyrics path shows as "[]", then
// appends the collection folder; echoing $1 makes the program succeed. If a shell read the odd
// path, $(touch x) or the backticks would run and the dump would differ.
TEST_F(BridgeTest, ArgumentsAreThePathsAsTheyAreWithoutAShell) {
    // Exactly two arguments; no lyrics is an empty second one; the shell's special characters stay.
    const QString dump = dir_.path() + "/arguments";
    const QByteArray body = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + dump.toUtf8() +
                            "'\necho \"$TUNDRA_MUSIC_COLLECTION_DIR\" >> '" + dump.toUtf8() + "'\necho \"$1\"";
    const QString odd = QStringLiteral("/music/a $(touch x) 'q' \"d\" ; `b`.mp3");

    Outcome outcome = run(body, odd);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(readFile(dump), "[" + odd.toUtf8() + "]\n[]\n" + (dir_.path() + "/collection\n").toUtf8());

    outcome = run(body, odd, QStringLiteral("/tmp/lyrics file.txt"));
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(readFile(dump), "[" + odd.toUtf8() + "]\n[/tmp/lyrics file.txt]\n" + (dir_.path() + "/collection\n").toUtf8());
}

TEST_F(BridgeTest, SuccessfulProgramsReportWhereTheFileLives) {
    struct Case {
        const char* name;
        QByteArray body;
        QString location;
        bool copied;
    };
    const QByteArray printed = kPath.toUtf8();
    // The location is the output trimmed at both ends. It counts as a copy whenever it differs
    // from the passed path: "/collection/Artist - Title.m4a" differs from kPath, so copied is
    // true. Empty output gives an empty location that is not a copy, and byte \377 becomes U+FFFD.
    const Case cases[] = {
        {"nothing printed", "exit 0", "", false},
        {"the path itself: referred to where it lies", "echo '" + printed + "'", kPath, false},
        {"blanks and line breaks around it are trimmed", "printf ' \\n\\t" + printed + " \\n\\n'", kPath, false},
        {"another path: a copy", "echo '/collection/Artist - Title.m4a'", "/collection/Artist - Title.m4a", true},
        {"inner line breaks stay", "printf 'a\\n b\\n'", "a\n b", true},
        {"the error text is ignored on success", "echo 'not permitted -1743' >&2; echo /c/x.m4a", "/c/x.m4a", true},
        {"invalid UTF-8 is replaced", "printf '/c/\\377x.m4a\\n'", QString::fromUtf8("/c/\xEF\xBF\xBDx.m4a"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run(c.body, kPath);
        ASSERT_TRUE(outcome.result) << outcome.error->description().toStdString();
        EXPECT_EQ(outcome.result->location, c.location);
        EXPECT_EQ(outcome.result->copiedToLibrary, c.copied);
    }
    // A successful hand-over logs no warning.
    EXPECT_EQ(log_.count(LogText::exportHandOverFailed), 0);
}

// notAuthorized comes from status 77 or from the error text holding "Not Authorized" in any letter
// case, "-1743" or "not permitted". Markers only in the standard output, in the passed path or in
// a name built from it still give scriptFailed.
TEST_F(BridgeTest, FailuresAreToldApartByStatusAndErrorText) {
    struct Case {
        const char* name;
        QByteArray body;
        Kind kind;
        QString message;      // of scriptFailed
        QString description{};  // and the warning line's text, where they differ from the message
        QString logged{};
    };
    // When both streams are empty, the description comes from these localized texts, while the log
    // line uses its own fixed text.
    const auto status = [](int code) { return localized("library.sync_error_program_status", code); };
    const auto bySignal = [](int number) { return localized("library.sync_error_program_signal", number); };
    const Case cases[] = {
        {"status 77 alone", "exit 77", Kind::notAuthorized, {}},
        {"\"Not Authorized\" in any letter case", "echo 'Music got an error: Not Authorized to send' >&2; exit 1",
         Kind::notAuthorized, {}},
        {"-1743 anywhere in the error text", "echo 'execution error (-1743)' >&2; exit 1", Kind::notAuthorized, {}},
        {"\"not permitted\"", "echo 'Operation not permitted' >&2; exit 2", Kind::notAuthorized, {}},
        {"-1743 only in the output", "echo 'code -1743'; echo 'disk full' >&2; exit 1", Kind::scriptFailed, "disk full"},
        {"the output stands in for an empty error text", "echo ' the output '; exit 3", Kind::scriptFailed, "the output"},
        {"both streams empty: the status tells", "exit 1", Kind::scriptFailed, "", status(1), "程序退出，状态码 1"},
        {"only blanks", "echo ' ' >&2; exit 2", Kind::scriptFailed, "", status(2), "程序退出，状态码 2"},
        {"invalid UTF-8 in the error text", "printf 'bad \\377 byte\\n' >&2; exit 1", Kind::scriptFailed,
         QString::fromUtf8("bad \xEF\xBF\xBD byte")},
        {"the passed path holds the markers", "echo \"cannot add $1\" >&2; exit 1", Kind::scriptFailed, {}},
        {"a copy named like the passed file", "echo \"cannot write /collection/$(basename \"$1\")\" >&2; exit 1",
         Kind::scriptFailed, {}},
        {"killed by a signal", "kill -KILL $$", Kind::scriptFailed, "", bySignal(9), "程序被信号 9 终止"},
        {"ended by a signal after a message", "echo 'half done' >&2; kill -TERM $$", Kind::scriptFailed, "half done",
         localized("library.sync_error_program_signal_message", "half done", 15), "half done（程序被信号 15 终止）"},
    };
    // This path holds all three markers, so an error text that merely repeats it must not read as
    // notAuthorized.
    const QString markedPath = QStringLiteral("/music/Song -1743 Not Permitted, not authorized.m4a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogCapture log;
        const Outcome outcome = run(c.body, markedPath);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind(), c.kind) << outcome.error->message().toStdString();
        // The two path cases cannot hold their messages in the table, because the messages are
        // built from markedPath. They are set here instead.
        if (c.kind == Kind::scriptFailed) {
            QString message = c.message;
            if (QByteArray(c.name).startsWith("the passed path")) message = "cannot add " + markedPath;
            if (QByteArray(c.name).startsWith("a copy named")) message = "cannot write /collection/Song -1743 Not Permitted, not authorized.m4a";
            EXPECT_EQ(outcome.error->message(), message);
            EXPECT_EQ(outcome.error->description(), c.description.isNull() ? message : c.description);
            // Every scriptFailed case logs exactly one WARN line: the exportHandOverFailed text
            // followed by the logged text, or by the message when no logged text is given.
            EXPECT_EQ(log.lines(),
                      QStringList{"WARN " + LogText::exportHandOverFailed + (c.logged.isNull() ? message : c.logged)});
        } else {
            // A notAuthorized failure logs nothing.
            EXPECT_TRUE(log.lines().isEmpty());
        }
    }
}

// An absent file, a file written without execute permission, a directory and a name not found all
// count as a missing Music app, and none of them logs.
TEST_F(BridgeTest, AMissingOrUnusableProgramIsAMissingMusicApp) {
    const QString notExecutable = dir_.path() + "/plain";
    writeFile(notExecutable, "#!/bin/sh\nexit 0\n");
    const QString folder = dir_.path();
    const QString marker = dir_.path() + "/ran";
    for (const QString& program : {dir_.path() + "/absent", notExecutable, folder, QStringLiteral("no-such-program-here")}) {
        SCOPED_TRACE(program.toStdString());
        const Outcome outcome = runProgram(program, kPath, std::nullopt);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind(), Kind::musicAppMissing);
    }
    EXPECT_TRUE(log_.lines().isEmpty());
}

// Unlike a missing program, this one starts but exec fails because its interpreter is missing.
// That counts as scriptFailed and carries a non-empty reason.
TEST_F(BridgeTest, AProgramThatFailsToStartIsAScriptFailure) {
    // Executable, but no interpreter: exec fails with the system's reason.
    const QString broken = dir_.path() + "/broken";
    writeFile(broken, "#!/no/such/interpreter\n");
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::ExeOwner);
    const Outcome outcome = runProgram(broken, kPath, std::nullopt);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), Kind::scriptFailed);
    EXPECT_FALSE(outcome.error->message().isEmpty());
}

// The program writes 1 MiB of 'e' to the error stream and then 1 MiB of 'o' to the output. Both
// pipes must be read together for the program to reach its exit status 5.
TEST_F(BridgeTest, BothStreamsAreDrainedWhileTheProgramRuns) {
    // 1 MiB on the error stream and then more output, while the program goes on: a reader that took one
    // stream at a time would wait forever on a full pipe.
    const Outcome outcome = run("head -c 1048576 /dev/zero | tr '\\0' 'e' >&2\n"
                                "head -c 1048576 /dev/zero | tr '\\0' 'o'\n"
                                "sleep 0.2; echo done >&2; exit 5",
                                kPath);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), Kind::scriptFailed);
    // The reason shown and the log line stay short.
    EXPECT_EQ(outcome.error->message(), QString(AppleMusicBridge::maxMessageLength, 'e') + QChar(0x2026));
    const QStringList lines = log_.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_LT(lines[0].size(), 500);
}

TEST_F(BridgeTest, CancelStopsAHangingProgram) {
    struct Case {
        const char* name;
        QByteArray body;
    };
    // Each body writes "$0.started" before it waits, so the cancel comes only once the program
    // runs. The first case dies on SIGTERM; the second ignores it and has to be killed.
    const Case cases[] = {
        {"ends on SIGTERM", "echo started > \"$0.started\"; exec sleep 600"},
        {"ignores SIGTERM and is killed", "trap '' TERM; echo started > \"$0.started\"; while :; do sleep 1; done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the marker left by the previous case would end the wait at once, before
        // the new program started.
        QFile::remove(scriptPath() + ".started");
        writeScript(scriptPath(), c.body);
        Cancellation cancellation;
        // add runs on another thread so that this thread can cancel it. Both lambdas capture
        // cancellation by reference; it outlives them because future.get() returns before the loop
        // body ends.
        auto future = std::async(std::launch::async, [&] { return runProgram(scriptPath(), kPath, std::nullopt, cancellation); });
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(scriptPath() + ".started"); }));
        cancellation.cancel();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const Outcome outcome = future.get();
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->kind(), Kind::cancelled);
    }
}

// The program ignores SIGTERM and prints a path half a second after the cancel. A finished run
// still returns its result, a copy because the path differs from kPath.
TEST_F(BridgeTest, AProgramThatFinishesDespiteTheCancelHasSucceeded) {
    writeScript(scriptPath(), "trap '' TERM; echo started > \"$0.started\"; sleep 0.5; echo /collection/x.m4a");
    Cancellation cancellation;
    auto future = std::async(std::launch::async, [&] { return runProgram(scriptPath(), kPath, std::nullopt, cancellation); });
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(scriptPath() + ".started"); }));
    cancellation.cancel();
    const Outcome outcome = future.get();
    ASSERT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.result->copiedToLibrary);
}
