#pragma once

#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One running instance per user. The first holds a lock file in the user's runtime folder and, with a
// session bus, owns the name com.morvat.tundramusic and answers org.freedesktop.Application.Activate;
// a later one asks it to show its window and ends. The lock is taken with a bus too, so an instance
// started without a bus and one started with it keep each other out.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* busName = "com.morvat.tundramusic";
    static constexpr const char* objectPath = "/com/morvat/tundramusic";

    enum class Claim {
        first,           // this process is the instance
        activatedOther,  // another one runs and was asked to show itself
        lockedByOther,   // another one runs and holds the lock file, and cannot be asked on the bus
    };

    // The lock file goes into `lockFolder` (made when missing); `bus` may be not connected.
    SingleInstance(QDBusConnection bus, QString lockFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();

    // The user's runtime folder (XDG_RUNTIME_DIR), where the application's lock lies.
    static QString defaultLockFolder();

Q_SIGNALS:
    // Another launch asked for the application.
    void activateRequested();

private:
    QDBusConnection bus_;
    QString lockFolder_;
    std::unique_ptr<QLockFile> lock_;
    bool ownsName_ = false;
};
