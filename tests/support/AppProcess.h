#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The built application as a child process of the test, with the test's environment (its temporary
// home) plus what the test names. Killed at the end if it still runs.
class AppProcess {
public:
    struct Options {
        QString platform = QStringLiteral("xcb");  // QT_QPA_PLATFORM
        QString busAddress{};                      // DBUS_SESSION_BUS_ADDRESS; inherited when empty
        QString language{};                        // LANGUAGE; inherited when empty
        QString helperDir{};                       // TUNDRA_MUSIC_HELPER_DIR; inherited when empty
    };

    AppProcess(const QString& program, const Options& options);
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    void signal(int number);
    // Exit status when it ended normally within two minutes, else -1 and a test failure.
    int waitForEnd();

private:
    QProcess process_;
};

// The application's own log once a launch has started it, without the time stamps.
QStringList appLog();
