/*
 * Reads each helper's pid file, opens the process with that id and ends it only when it is alive
 * and its executable path equals the canonical path of the expected program. The pid file is
 * removed afterwards, whatever was found.
 */
#include "receiver/helpers/StaleProcessCleanup.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "platform/ProcessHandle.h"
#include "receiver/helpers/PidFile.h"

#include <QFile>

#include <signal.h>

#include <filesystem>

namespace StaleProcessCleanup {

namespace {

bool runsProgram(const platform::ProcessHandle& process, const std::optional<QString>& expected) {
    if (!expected) return false;
    std::error_code error;
    // canonical() resolves symbolic links and "..", so a helper reached through a link still
    // compares equal; a program file that does not exist makes the comparison fail.
    const auto canonical = std::filesystem::canonical(QFile::encodeName(*expected).toStdString(), error);
    if (error) return false;
    const std::string running = process.executablePath();
    return !running.empty() && running == canonical.string();
}

void endStale(const QString& name, const ExpectedExecutable& expected, std::chrono::milliseconds grace) {
    const QString pidPath = AppPaths::pidFile(name);
    const auto pid = PidFile::read(pidPath);
    if (!pid) return;
    const auto process = platform::ProcessHandle::open(*pid);
    // signal(0) checks that the process exists without delivering anything.
    if (!process || !process->signal(0) || !runsProgram(*process, expected(name))) return;
    Log::warn(QStringLiteral("发现上次遗留的 ") + name + QStringLiteral(" (PID ") + QString::number(*pid) +
              QStringLiteral(")，先结束它"));
    process->signal(SIGTERM);
    // SIGKILL follows only when the process outlasts the grace period.
    if (!process->waitForEnd(grace)) process->signal(SIGKILL);
}

}  // namespace

void run(const QStringList& names, const ExpectedExecutable& expected, std::chrono::milliseconds grace) {
    for (const QString& name : names) {
        endStale(name, expected, grace);
        PidFile::remove(AppPaths::pidFile(name));
    }
}

}  // namespace StaleProcessCleanup
