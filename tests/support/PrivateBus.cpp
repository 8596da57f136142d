#include "support/PrivateBus.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

PrivateBus::PrivateBus() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    QByteArray out;
    const QDeadlineTimer deadline(60000);
    while (!out.contains('\n') && !deadline.hasExpired() && daemon_.state() != QProcess::NotRunning) {
        daemon_.waitForReadyRead(100);
        out += daemon_.readAllStandardOutput();
    }
    address_ = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
    if (address_.isEmpty()) ADD_FAILURE() << "dbus-daemon did not start: " << daemon_.readAllStandardError().constData();
}

PrivateBus::~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(60000);
}

QDBusConnection PrivateBus::connect(const QString& name) const { return QDBusConnection::connectToBus(address_, name); }
