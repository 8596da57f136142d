#pragma once

#include "platform/ChildProcess.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// One supervised helper program (the receiver or its clock helper): its log, its pid file, the running
// child and the way it is ended. Used on the receiver's queue only.
class HelperProcess {
public:
    using ExitHandler = platform::ChildProcess::ExitHandler;

    HelperProcess(QString name, QString logPath, QString pidPath);

    const QString& name() const { return name_; }
    const QString& logPath() const { return logPath_; }

    // Empties the log, starts the program with its output appended to the log, records its pid and logs
    // the start. Throws the platform's error (folder, log or launch); nothing is started then and an
    // earlier child stays recorded.
    void launch(const QString& executable, const QStringList& arguments, ExitHandler onExit);

    const std::shared_ptr<platform::ChildProcess>& child() const { return child_; }
    bool isRunning() const { return child_ && child_->isRunning(); }

    // Asks a running child to end, kills it after `grace`, forgets it and removes its pid file.
    void end(std::chrono::seconds grace);

    // Forgets the child (only if it is still `which`), leaving the process as it is.
    void forget(const std::shared_ptr<platform::ChildProcess>& which);

private:
    const QString name_;
    const QString logPath_;
    const QString pidPath_;
    std::shared_ptr<platform::ChildProcess> child_;
};

// Opens a log file emptied, for appending; the descriptor is closed on exec. Throws std::system_error.
int openHelperLog(const QString& path);
