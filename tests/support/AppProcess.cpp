/*
 * Starts the application under test as a child process with the test's environment plus the chosen
 * variables, forwarding its output to the test's own, and kills it on destruction if it still
 * runs; waitForEnd() turns a crash or a two-minute hang into -1 and a test failure.
 */
#include "support/AppProcess.h"

#include "core/AppPaths.h"
#include "support/TempHome.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>

AppProcess::AppProcess(const QString& program, const Options& options) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", options.platform);
    if (!options.busAddress.isEmpty()) env.insert("DBUS_SESSION_BUS_ADDRESS", options.busAddress);
    if (!options.language.isEmpty()) env.insert("LANGUAGE", options.language);
    if (!options.helperDir.isEmpty()) env.insert("TUNDRA_MUSIC_HELPER_DIR", options.helperDir);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(program, QStringList());
    // This check is non-fatal, so the object is still built when the program never started.
    EXPECT_TRUE(process_.waitForStarted(60000)) << program.toStdString();
}

AppProcess::~AppProcess() {
    if (process_.state() != QProcess::NotRunning) {
        // Only a process that still runs is killed, and the wait reaps it before the object goes.
        process_.kill();
        process_.waitForFinished(60000);
    }
}

void AppProcess::signal(int number) { ::kill(static_cast<pid_t>(pid()), number); }

int AppProcess::waitForEnd() {
    if (!process_.waitForFinished(120000) || process_.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "not ended normally: " << process_.errorString().toStdString() << " state "
                      << process_.state() << " status " << process_.exitStatus() << " code " << process_.exitCode();
        return -1;
    }
    return process_.exitCode();
}

QStringList appLog() {
    QStringList lines;
    // Drops the first 15 characters of each non-empty line; a line shorter than that becomes
    // empty.
    for (const QString& line : QString::fromUtf8(readFile(AppPaths::logFile())).split('\n', Qt::SkipEmptyParts))
        lines << line.mid(15);
    return lines;
}
