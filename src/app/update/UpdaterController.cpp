/*
 * Drives an update as a chain of asynchronous steps on the main thread. check fetches the feed and
 * then its ".sig" file; evaluate verifies the signature before parsing, compares versions and asks
 * the user; download fetches and verifies the archive; unpack runs tar into a staging folder;
 * offerInstall passes the gate; install swaps the tree in and requests a relaunch. Each step
 * either hands on to the next or finishes through end() or fail(), which clear checking_ so the
 * next check can run. A shared Staged object owns the staging folder.
 */
#include "app/update/UpdaterController.h"

#include "app/update/Ed25519.h"
#include "app/update/UpdateDialogs.h"
#include "app/update/UpdateError.h"
#include "core/Localized.h"
#include "core/Log.h"

#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryFile>

namespace {

constexpr int kFirstCheckDelayMs = 60 * 1000;
constexpr int kTransferTimeoutMs = 60 * 1000;
// The feed may be at most 1 MiB and its signature file 1 KiB; larger downloads are cut off in
// fetch.
constexpr qint64 kMaxFeedBytes = 1 << 20;
constexpr qint64 kMaxSignatureBytes = 1 << 10;

// Only the scheme is tested, because it is applied to a reply's final address after redirects,
// whose host is already known.
bool isWebAddress(const QUrl& url) {
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

QUrl signatureUrl(const QUrl& feed) {
    QUrl url = feed;
    url.setPath(feed.path() + QStringLiteral(".sig"));
    return url;
}

}  // namespace

struct UpdaterController::Staged {
    QString dir;
    QString displayVersion;
    bool installed = false;
    // Clearing dir makes later calls do nothing, so the destructor after an explicit discard
    // removes nothing twice. An installed folder is left to swapIn.
    void discard() {
        if (!installed && !dir.isEmpty()) QDir(dir).removeRecursively();
        dir.clear();
    }
    ~Staged() { discard(); }
};

UpdaterController::UpdaterController(std::optional<UpdateSettings> settings, InstallTree tree,
                                     QVersionNumber currentVersion, UpdateDialogs& dialogs, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      tree_(std::move(tree)),
      currentVersion_(std::move(currentVersion)),
      dialogs_(dialogs) {
    // Redirects are followed, but never from https down to http.
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    schedule_.setSingleShot(true);
    // Only start() arms this timer, and only when settings are present, so settings_ holds a value
    // here. The restart follows check() at once, so intervals run from the start of each check.
    connect(&schedule_, &QTimer::timeout, this, [this] {
        check(Origin::background);
        schedule_.start(std::chrono::duration_cast<std::chrono::milliseconds>(settings_->checkInterval));
    });
}

UpdaterController::~UpdaterController() {
    // reply_ is a QPointer, so a reply that has already been deleted reads as null here.
    if (reply_) {
        reply_->disconnect(this);  // a transfer cut short at quit is no failure to show
        reply_->abort();
    }
}

void UpdaterController::start() {
    if (!settings_) {
        Log::info(QStringLiteral("未配置更新源，自动更新已关闭"));
        return;
    }
    schedule_.start(kFirstCheckDelayMs);
}

void UpdaterController::checkForUpdates() {
    if (!settings_) {
        dialogs_.inform(localized(QStringLiteral("update.disabled")));
        // The menu command ends in checkEnded on this path too, so a caller waiting for it always
        // hears back.
        Q_EMIT checkEnded();
        return;
    }
    check(Origin::user);
}

void UpdaterController::check(Origin origin) {
    if (checking_) return;  // the running check answers
    checking_ = true;
    origin_ = origin;
    userAccepted_ = false;
    // The signature is fetched only after the whole feed has arrived; the feed bytes are copied
    // into the second callback.
    fetch(settings_->feed, kMaxFeedBytes, [this](const QByteArray& feed, qint64 received) {
        // A count above the limit means fetch aborted the transfer and passed an empty body.
        if (received > kMaxFeedBytes) return fail(UpdateError::invalidFeed(QStringLiteral("too large")));
        fetch(signatureUrl(settings_->feed), kMaxSignatureBytes,
              [this, feed](const QByteArray& signature, qint64) { evaluate(feed, signature); });
    });
}

void UpdaterController::fetch(const QUrl& url, qint64 limit, Fetched done) {
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = network_.get(request);
    reply_ = reply;
    // Shared so the progress handler and the finished handler, two separate lambdas, see the same
    // count.
    auto received = std::make_shared<qint64>(0);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit, received](qint64 bytes, qint64) {
        *received = bytes;
        // The abort makes finished fire with an error. The finished handler tests the count first,
        // so an oversized body is reported by size rather than as a network error.
        if (bytes > limit) reply->abort();  // never hold more than was promised
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, limit, received, done = std::move(done)] {
        reply->deleteLater();
        // With a limit of 1024 and progress at 2000, the caller gets an empty body and 2000 and
        // decides which error that is.
        if (*received > limit) return done({}, *received);
        if (reply->error() != QNetworkReply::NoError)
            return fail(
                UpdateError::fetchFailed(reply->url().toDisplayString() + QStringLiteral(": ") + reply->errorString()));
        // After redirects reply->url() is the final address, so a redirect to another scheme fails
        // here.
        if (!isWebAddress(reply->url())) return fail(UpdateError::fetchFailed(reply->url().toDisplayString()));
        const QByteArray body = reply->readAll();
        done(body, body.size());
    });
}

void UpdaterController::evaluate(const QByteArray& feed, const QByteArray& signatureText) {
    // Trimmed first, so a trailing newline in the .sig file still decodes; any other stray
    // character fails strict decoding.
    const auto signature =
        QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Nothing of the feed is read before its signature holds.
    if (!signature || !Ed25519::verify(feed, signature.decoded, settings_->publicKey))
        return fail(UpdateError::badFeedSignature());
    UpdateItem item;
    try {
        item = UpdateItem::fromFeed(feed, settings_->feed);
    } catch (const UpdateError& error) {
        return fail(error);
    }
    const QString current = currentVersion_.toString();
    if (!UpdateItem::isNewer(item.version, currentVersion_)) {
        // An equal version is neither newer nor older and passes silently; only an older one is
        // logged.
        if (UpdateItem::isNewer(currentVersion_, item.version))
            Log::warn(QStringLiteral("更新源提供的版本 ") + item.displayVersion + QStringLiteral(" 比当前版本 ") +
                      current + QStringLiteral(" 旧，已忽略"));
        if (origin_ == Origin::user) dialogs_.inform(localized(QStringLiteral("update.up_to_date"), current));
        return end();
    }
    Log::info(QStringLiteral("发现新版本 ") + item.displayVersion);
    // This version already waits at the gate, so it is not downloaded and unpacked a second time.
    if (item.displayVersion == heldVersion_ && gate_.hasPostponedInstall()) {
        if (origin_ == Origin::user)
            dialogs_.inform(localized(QStringLiteral("update.postponed"), item.displayVersion));
        return end();
    }

    QString text = localized(QStringLiteral("update.available"), item.displayVersion, current);
    if (!item.notes.trimmed().isEmpty()) text += QStringLiteral("\n\n") + item.notes.trimmed();
    if (!settings_->selfContainedTree || !tree_.isWritable()) {
        // An install of the system's (or one the user may not write) is updated by whoever installed it.
        text += QStringLiteral("\n\n") + localized(QStringLiteral("update.download_page_hint"));
        if (dialogs_.ask(text, localized(QStringLiteral("update.open_download_page"))))
            dialogs_.openPage(item.downloadPage.value_or(item.archive));
        return end();
    }
    if (!dialogs_.ask(text, localized(QStringLiteral("update.install_and_relaunch")))) return end();
    // From here a background check shows its failures too, since the user asked for this install.
    userAccepted_ = true;
    download(item);
}

void UpdaterController::download(const UpdateItem& item) {
    fetch(item.archive, item.archiveLength, [this, item](const QByteArray& archive, qint64 received) {
        // The count must match exactly. A transfer that ends early is shorter; one aborted past
        // the limit is longer, for example 2000 received against 1024 promised.
        if (received != item.archiveLength) return fail(UpdateError::archiveLength(received, item.archiveLength));
        if (!Ed25519::verify(archive, item.archiveSignature, settings_->publicKey))
            return fail(UpdateError::badArchiveSignature());
        unpack(item, archive);
    });
}

void UpdaterController::unpack(const UpdateItem& item, const QByteArray& archive) {
    // Shared by both tar handlers and, later, the gate's callback; the folder is removed when the
    // last holder lets go, unless it was installed.
    auto staged = std::make_shared<Staged>();
    staged->displayVersion = item.displayVersion;
    // Held by the finished handler so the file outlives tar's run; QTemporaryFile removes it when
    // the last reference goes.
    auto file = std::make_shared<QTemporaryFile>();
    try {
        staged->dir = tree_.makeStagingDir();
        // The flush makes every byte reach the file before tar, another process, reads it.
        if (!file->open() || file->write(archive) != archive.size() || !file->flush())
            throw UpdateError::unpackFailed(file->fileName() + QStringLiteral(": ") + file->errorString());
    } catch (const UpdateError& error) {
        return fail(error);
    }
    auto* tar = new QProcess(this);
    tar->setProgram(QStringLiteral("tar"));
    // --no-same-owner makes the extracted files belong to the running user, not to the owner
    // recorded in the archive.
    tar->setArguments({QStringLiteral("-x"), QStringLiteral("--no-same-owner"), QStringLiteral("-f"), file->fileName(),
                       QStringLiteral("-C"), staged->dir});
    // Merged channels let readAll on failure return tar's messages as the error detail.
    tar->setProcessChannelMode(QProcess::MergedChannels);
    connect(tar, &QProcess::finished, this, [this, tar, file, item, staged](int code, QProcess::ExitStatus status) {
        tar->deleteLater();
        try {
            if (status != QProcess::NormalExit || code != 0)
                throw UpdateError::unpackFailed(QString::fromLocal8Bit(tar->readAll()).trimmed());
            InstallTree::checkStaged(staged->dir);
        } catch (const UpdateError& error) {
            staged->discard();  // gone before anyone hears of the failure
            return fail(error);
        }
        offerInstall(item, staged);
    });
    connect(tar, &QProcess::errorOccurred, this, [this, tar, staged](QProcess::ProcessError error) {
        // Other process errors are followed by finished, which handles them; a failed start never
        // emits finished, so it is handled here.
        if (error != QProcess::FailedToStart) return;
        tar->deleteLater();
        staged->discard();
        fail(UpdateError::unpackFailed(tar->errorString()));
    });
    tar->start();
}

void UpdaterController::offerInstall(const UpdateItem& item, std::shared_ptr<Staged> staged) {
    // The gate may run the callback after this controller is gone; the QPointer then reads null
    // and nothing is installed.
    const QPointer<UpdaterController> self(this);
    const bool held = gate_.postponeIfBusy(item.displayVersion, [self, staged] {
        if (self) self->install(staged);
    });
    if (!held) {
        install(staged);
        // install may already have emitted relaunchRequested before end() runs.
        return end();
    }
    // Remembered so a later check of the same version reports it as postponed instead of
    // downloading it again.
    heldVersion_ = item.displayVersion;
    dialogs_.inform(localized(QStringLiteral("update.postponed"), item.displayVersion));
    // The check counts as ended even though the install still waits at the gate.
    end();
}

void UpdaterController::install(const std::shared_ptr<Staged>& staged) {
    // Cleared whether the swap succeeds or fails, so a later check offers this version afresh.
    heldVersion_.clear();
    try {
        tree_.swapIn(staged->dir);
    } catch (const UpdateError& error) {
        // install can run from the gate after end() has already run, so it reports without ending
        // a check.
        return report(error, true);  // shown whether or not a check runs: the user chose this install
    }
    staged->installed = true;  // its folder now holds the old tree, which swapIn removed
    Log::info(QStringLiteral("已安装更新 ") + staged->displayVersion + QStringLiteral("，重新启动"));
    Q_EMIT relaunchRequested(InstallTree::programIn(tree_.root()));
}

void UpdaterController::fail(const UpdateError& error) {
    // A background failure before the user accepted an install goes only to the log.
    report(error, origin_ == Origin::user || userAccepted_);
    end();
}

void UpdaterController::report(const UpdateError& error, bool show) {
    Log::warn(QStringLiteral("更新失败: ") + error.description());
    if (show) dialogs_.inform(error.description());
}

void UpdaterController::end() {
    checking_ = false;
    userAccepted_ = false;
    Q_EMIT checkEnded();
}
