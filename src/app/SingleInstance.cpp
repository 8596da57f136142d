#include "app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

namespace {

constexpr int kActivateWaitMs = 10000;

// The application's object on the bus: the standard interface of desktop applications, Activate alone.
class ApplicationObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationObject(SingleInstance* owner) : QObject(owner), owner_(owner) {}

public Q_SLOTS:
    void Activate(const QVariantMap& platformData) { Q_EMIT owner_->activateRequested(); }

private:
    SingleInstance* owner_;
};

}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QString lockFolder, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), lockFolder_(std::move(lockFolder)) {}

SingleInstance::~SingleInstance() {
    if (ownsName_) {
        bus_.unregisterObject(QString::fromLatin1(objectPath));
        bus_.unregisterService(QString::fromLatin1(busName));
    }
}

QString SingleInstance::defaultLockFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::Claim SingleInstance::claim() {
    QDir().mkpath(lockFolder_);
    lock_ = std::make_unique<QLockFile>(lockFolder_ + QStringLiteral("/tundra-music.lock"));
    lock_->setStaleLockTime(0);  // a lock of a process that is gone is taken over
    // A folder that takes no lock keeps no one out.
    const bool heldByOther = !lock_->tryLock() && lock_->error() == QLockFile::LockFailedError;
    if (!bus_.isConnected()) return heldByOther ? Claim::lockedByOther : Claim::first;

    // The object is there before the name, so an Activate that follows the name at once is answered.
    bus_.registerObject(QString::fromLatin1(objectPath), new ApplicationObject(this), QDBusConnection::ExportAllSlots);
    const auto reply = bus_.interface()->registerService(QString::fromLatin1(busName),
                                                         QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        if (!heldByOther) {
            ownsName_ = true;
            return Claim::first;
        }
        // The instance that holds the lock runs without the bus: it cannot be asked to show itself.
        bus_.unregisterService(QString::fromLatin1(busName));
        bus_.unregisterObject(QString::fromLatin1(objectPath));
        return Claim::lockedByOther;
    }
    bus_.unregisterObject(QString::fromLatin1(objectPath));

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(busName), QString::fromLatin1(objectPath),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Activate"));
    call << QVariantMap();
    // Waited for with the event loop running, so an instance in this same process can answer.
    QDBusPendingCallWatcher watcher(bus_.asyncCall(call, kActivateWaitMs));
    QEventLoop loop;
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished()) loop.exec();
    return Claim::activatedOther;
}

#include "SingleInstance.moc"
