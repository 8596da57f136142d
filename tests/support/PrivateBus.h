#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A private D-Bus session bus of the test's own, started and ended by it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    const QString& address() const { return address_; }
    // A new connection of this process to the bus, under a name of its own.
    QDBusConnection connect(const QString& name) const;

private:
    QProcess daemon_;
    QString address_;
};
