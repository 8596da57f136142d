#pragma once

#include <QDBusConnection>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One running instance per user. The first owns the session-bus name com.morvat.tundramusic and
// answers org.freedesktop.Application.Activate; a later one asks it to show its window and ends.
// Without a session bus a lock file in the working folder keeps a second instance out.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* busName = "com.morvat.tundramusic";
    static constexpr const char* objectPath = "/com/morvat/tundramusic";

    enum class Claim {
        first,         // this process is the instance
        activatedOther,  // another one runs and was asked to show itself
        lockedByOther,   // another one runs and holds the lock file (no session bus to ask it)
    };

    // `bus` not connected: the lock file in `lockFolder`.
    SingleInstance(QDBusConnection bus, QString lockFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();

Q_SIGNALS:
    // Another launch asked for the application.
    void activateRequested();

private:
    QDBusConnection bus_;
    QString lockFolder_;
    std::unique_ptr<QLockFile> lock_;
    bool ownsName_ = false;
};
