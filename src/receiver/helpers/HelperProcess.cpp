/*
 * Starts and ends one helper child. launch() empties a log file, starts the child writing into it,
 * and records the child in child_ and in its pid file. end() sends SIGTERM, sends SIGKILL if the
 * child outlasts the grace, then forgets it and deletes the pid file. forget() drops the record
 * only while it still names the given child, so a newer child stays tracked.
 */
#include "receiver/helpers/HelperProcess.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/LogTexts.h"
#include "receiver/helpers/PidFile.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

int openHelperLog(const QString& path) {
    AppPaths::ensureDirectories();
    // O_TRUNC empties the log at each launch, O_APPEND sends every write to the end, and O_CLOEXEC
    // keeps this descriptor itself from passing across exec.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), QFile::encodeName(path).toStdString());
    return fd;
}

HelperProcess::HelperProcess(QString name, QString logPath, QString pidPath)
    : name_(std::move(name)), logPath_(std::move(logPath)), pidPath_(std::move(pidPath)) {}

void HelperProcess::launch(const QString& executable, const QStringList& arguments, ExitHandler onExit) {
    const int log = openHelperLog(logPath_);
    std::vector<std::string> args;
    for (const QString& argument : arguments) args.push_back(argument.toStdString());
    std::shared_ptr<platform::ChildProcess> child;
    try {
        child = platform::ChildProcess::launch(
            {QFile::encodeName(executable).toStdString(), std::move(args), log, std::move(onExit)});
    } catch (...) {
        ::close(log);
        throw;
    }
    ::close(log);
    // child_ and the pid file are set only after a successful launch.
    child_ = child;
    PidFile::write(child->pid(), pidPath_);
    Log::info(name_ + LogText::helperStarted + QString::number(child->pid()) + QStringLiteral("，日志: ") + logPath_);
}

void HelperProcess::end(std::chrono::seconds grace) {
    if (child_ && child_->isRunning()) {
        Log::info(QStringLiteral("向 ") + name_ + QStringLiteral("(PID ") + QString::number(child_->pid()) +
                  QStringLiteral(") 发送 SIGTERM…"));
        child_->signal(SIGTERM);
        // False means the child still runs after `grace`.
        if (!child_->waitForExit(grace)) {
            Log::warn(name_ + QLatin1Char(' ') + QString::number(grace.count()) +
                      QStringLiteral(" 秒内未退出，强制结束"));
            child_->signal(SIGKILL);
        }
    }
    // The record is cleared and the pid file deleted whether or not a child was running.
    child_.reset();
    PidFile::remove(pidPath_);
}

void HelperProcess::forget(const std::shared_ptr<platform::ChildProcess>& which) {
    if (child_ == which) child_.reset();
}
