#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// Ends helper processes that an earlier run left behind (the application was killed), found through
// their pid files. A pid file is only a hint: the number may since belong to anything, so a process is
// ended only when it still runs the helper program we would start.
namespace StaleProcessCleanup {

// The program file expected for a helper name, or none when it cannot be found.
using ExpectedExecutable = std::function<std::optional<QString>(const QString& name)>;

// For each name in order: reads AppPaths::pidFile(name); a process that runs the expected program is
// sent SIGTERM and, if still there after `grace`, SIGKILL. The pid file is removed in every case.
void run(const QStringList& names, const ExpectedExecutable& expected, std::chrono::milliseconds grace);

}  // namespace StaleProcessCleanup
