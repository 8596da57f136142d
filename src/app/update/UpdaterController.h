#pragma once

#include "app/update/InstallGate.h"
#include "app/update/InstallTree.h"
#include "app/update/UpdateItem.h"
#include "app/update/UpdateSettings.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVersionNumber>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;
class UpdateDialogs;
class UpdateError;

// The application's own updater: it reads the install's signed feed, offers a newer version, and for a
// self-contained install tree the user may write downloads the signed archive, unpacks it beside the
// tree and swaps it in, then asks for a relaunch. The install step passes the gate first, which holds
// it while a recording runs or its tracks are still being saved. Without settings it is off and the
// menu command says so. Main thread only.
class UpdaterController : public QObject {
    Q_OBJECT

public:
    UpdaterController(std::optional<UpdateSettings> settings, InstallTree tree, QVersionNumber currentVersion,
                      UpdateDialogs& dialogs, QObject* parent = nullptr);
    ~UpdaterController() override;

    bool isEnabled() const { return settings_.has_value(); }
    InstallGate& gate() { return gate_; }

    // Starts the background checks: the first a minute after launch, then one every check interval.
    // A background check speaks only when it finds a newer version.
    void start();

    // The menu command: a check whose every outcome is shown.
    void checkForUpdates();

Q_SIGNALS:
    // The new tree is in place; the application quits and starts `program`.
    void relaunchRequested(const QString& program);
    // A check has ended, whatever came of it (an install held back by the gate counts as ended).
    void checkEnded();

private:
    enum class Origin { background, user };
    struct Staged;  // an unpacked tree beside the install; removed unless it was swapped in

    void check(Origin origin);
    using Fetched = std::function<void(const QByteArray& body, qint64 received)>;
    void fetch(const QUrl& url, qint64 limit, Fetched done);
    void evaluate(const QByteArray& feed, const QByteArray& signature);
    void download(const UpdateItem& item);
    void unpack(const UpdateItem& item, const QByteArray& archive);
    void offerInstall(const UpdateItem& item, std::shared_ptr<Staged> staged);
    void install(const std::shared_ptr<Staged>& staged);
    void fail(const UpdateError& error);  // reports and ends the check
    void report(const UpdateError& error, bool show);
    void end();

    std::optional<UpdateSettings> settings_;
    InstallTree tree_;
    QVersionNumber currentVersion_;
    UpdateDialogs& dialogs_;
    InstallGate gate_;
    QNetworkAccessManager network_;
    QTimer schedule_;
    QPointer<QNetworkReply> reply_;
    bool checking_ = false;
    Origin origin_ = Origin::background;
    bool userAccepted_ = false;  // from here on every failure is shown
    QString heldVersion_;        // the version waiting at the gate, if any
};
