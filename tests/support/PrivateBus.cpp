/*
 * Starts a `dbus-daemon` session bus as a child process, keeps the address it prints, and kills it
 * on destruction.
 */
#include "support/PrivateBus.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

PrivateBus::PrivateBus() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    QByteArray out;
    // Stops once a whole line has arrived or the daemon has exited; an exit before any output
    // leaves the address empty, which fails the test.
    waitUntil([&] {
        out += daemon_.readAllStandardOutput();
        return out.contains('\n') || daemon_.state() == QProcess::NotRunning;
    });
    address_ = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
    if (address_.isEmpty()) ADD_FAILURE() << "dbus-daemon did not start: " << daemon_.readAllStandardError().constData();
}

PrivateBus::~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(60000);
}

QDBusConnection PrivateBus::connect(const QString& name) const { return QDBusConnection::connectToBus(address_, name); }
