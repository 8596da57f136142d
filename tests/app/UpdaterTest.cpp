/*
 * Drives UpdaterController end to end against a signed feed and archive served from a local HTTP
 * folder, while fake dialogs record every message, question and page opened. Each test builds an
 * install tree holding an old program and an old-only file, publishes a feed (JSON plus a detached
 * signature file) and an archive, then runs checkForUpdates through checkNow until checkEnded
 * fires. Results are judged by the dialogs' text, the relaunch requests, the log and whole-folder
 * snapshots, so a refused or postponed update must leave every byte of the install folder as it
 * was.
 */
#include "app/update/InstallTree.h"
#include "app/update/UpdateDialogs.h"
#include "app/update/UpdateError.h"
#include "app/update/UpdaterController.h"
#include "core/Localized.h"
#include "core/LogTexts.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include "WebFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

#include <map>

namespace {

// The version the updater is told is running: 0.2.0 feeds are newer, while 0.0.9 and "0.1" are
// expected to be reported as up to date.
const QVersionNumber kCurrent(0, 1, 0);

// An Ed25519 key pair made for the test.
class SigningKey {
public:
    // Each instance makes its own key pair, so a second SigningKey (the "stranger" below) signs
    // with a key the updater was never given.
    SigningKey() {
        if (sodium_init() < 0) ADD_FAILURE() << "libsodium";
        crypto_sign_keypair(publicKey_, secretKey_);
    }
    QByteArray publicKey() const { return QByteArray(reinterpret_cast<const char*>(publicKey_), sizeof publicKey_); }
    // Returns only the detached signature, crypto_sign_BYTES long, so it can be stored apart from
    // the message, as the feed's signature file and the archive entry need.
    QByteArray sign(const QByteArray& message) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                             message.size(), secretKey_);
        return QByteArray(reinterpret_cast<const char*>(signature), sizeof signature);
    }

private:
    unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey_[crypto_sign_SECRETKEYBYTES];
};

// Records each call instead of showing anything; ask returns `answer`, which no test here changes,
// so every offer is accepted.
class FakeDialogs : public UpdateDialogs {
public:
    void inform(const QString& text) override { informed << text; }
    bool ask(const QString& text, const QString& acceptLabel) override {
        asked << text;
        acceptLabels << acceptLabel;
        return answer;
    }
    void openPage(const QUrl& page) override { opened << page; }

    bool answer = true;
    QStringList informed, asked, acceptLabels;
    QList<QUrl> opened;
};

// A gzip tar of the files given (relative path to content); every file is made executable.
QByteArray makeArchive(const std::map<QString, QByteArray>& files) {
    // Both folders are removed when the function returns, so the archive's bytes are read out
    // before that.
    QTemporaryDir source, out;
    for (const auto& [path, content] : files) {
        writeFile(source.path() + "/" + path, content);
        QFile::setPermissions(source.path() + "/" + path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString archive = out.path() + "/update.tar.gz";
    // With -C and ".", entry names are relative to the source folder, so the archive unpacks to
    // bin/… and share/… rather than to a temporary path.
    EXPECT_EQ(QProcess::execute("tar", {"-czf", archive, "-C", source.path(), "."}), 0);
    return readFile(archive);
}

// Every file below `dir` with its content, so "nothing changed" can be compared whole.
std::map<QString, QByteArray> snapshot(const QString& dir) {
    std::map<QString, QByteArray> files;
    // Hidden entries and folders are included so a stray leftover, such as a backup or staging
    // folder, would show up in the comparison.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders are recorded as "<dir>" so an empty folder left behind still changes the
        // snapshot.
        files[QDir(dir).relativeFilePath(path)] = it.fileInfo().isFile() ? readFile(path) : QByteArray("<dir>");
    }
    return files;
}

class Updater : public ::testing::Test {
protected:
    void SetUp() override {
        // The program path is a file inside `tree`; the success test's snapshot shows it is
        // bin/tundra-music, the same path the new archive carries.
        tree = installs.path() + "/tundra-music";
        writeFile(InstallTree::programIn(tree), "old program");
        // Owner-only permissions with execute, so the swapped-in program's executable bit (checked
        // after the update) can be told apart from an inherited one.
        QFile::setPermissions(InstallTree::programIn(tree), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(tree + "/share/tundra-music/old-only", "old");
        newArchive = makeArchive({{"bin/tundra-music", "new program"}, {"share/tundra-music/new-only", "new"}});
    }

    // The feed for `version` naming "update.tar.gz"; `change` may edit it before it is signed.
    QJsonObject feedFor(const QString& version, const QByteArray& archive, const SigningKey& archiveKey) {
        // The relative url is served by publish next to feed.json; length and signature describe
        // `archive`, which callers may deliberately make differ from the bytes actually served.
        QJsonObject archiveEntry{{"url", "update.tar.gz"},
                                 {"length", archive.size()},
                                 {"signature", QString::fromLatin1(archiveKey.sign(archive).toBase64())}};
        return QJsonObject{{"version", version},
                           {"notes", "Faster start-up."},
                           {"downloadPage", "https://example.org/tundra-music/download"},
                           {"archive", archiveEntry}};
    }

    void publish(const QJsonObject& feed, const QByteArray& servedArchive, const SigningKey& feedKey) {
        const QByteArray json = QJsonDocument(feed).toJson();
        web.put("feed.json", json);
        // The feed signature covers the exact JSON bytes written just above; the base64 text ends
        // with a newline, which the success test expects the check to accept.
        web.put("feed.json.sig", feedKey.sign(json).toBase64() + "\n");
        web.put("update.tar.gz", servedArchive);
    }

    UpdateSettings settings(bool selfContained = true) const {
        UpdateSettings s;
        s.feed = web.url("feed.json");
        s.publicKey = key.publicKey();
        // Whether the install is a tree of its own; the download-page test sets it false to stand
        // for a system install.
        s.selfContainedTree = selfContained;
        return s;
    }

    // A new updater for this test's install tree; its relaunch requests are left in `relaunches`.
    UpdaterController& makeUpdater(std::optional<UpdateSettings> with) {
        // Assigning to `made` destroys any earlier controller, so a test can make several in a
        // row; all share the same `dialogs`.
        made = std::make_unique<UpdaterController>(std::move(with), InstallTree(tree), kCurrent, dialogs);
        QObject::connect(made.get(), &UpdaterController::relaunchRequested,
                         [this](const QString& program) { relaunches << program; });
        return *made;
    }

    // Runs the menu command to its end.
    void checkNow(UpdaterController& controller) {
        QSignalSpy ended(&controller, &UpdaterController::checkEnded);
        controller.checkForUpdates();
        // Allows up to two minutes for download, verification and unpacking; the ASSERT ends only
        // this helper, not the calling test.
        ASSERT_TRUE(waitUntil([&] { return ended.count() > 0; }, std::chrono::minutes(2)));
    }

    TempHome home;
    LogCapture log;
    WebFolder web;
    SigningKey key;
    QTemporaryDir installs;
    QString tree;
    QByteArray newArchive;
    FakeDialogs dialogs;
    QStringList relaunches;
    std::unique_ptr<UpdaterController> made;
};

}  // namespace

TEST_F(Updater, ANewerSignedVersionIsDownloadedSwappedInAndRelaunched) {
    publish(feedFor("0.2.0", newArchive, key), newArchive, key);
    UpdaterController& updater = makeUpdater(settings());
    checkNow(updater);

    ASSERT_EQ(dialogs.asked.size(), 1) << dialogs.informed.join('\n').toStdString();
    // The question starts with the versions, new then current, and ends with the feed's notes.
    EXPECT_TRUE(dialogs.asked[0].startsWith(localized("update.available", "0.2.0", "0.1.0")));
    EXPECT_TRUE(dialogs.asked[0].endsWith("Faster start-up."));
    EXPECT_EQ(dialogs.acceptLabels[0], localized("update.install_and_relaunch"));
    EXPECT_TRUE(dialogs.informed.isEmpty()) << dialogs.informed.join('\n').toStdString();
    EXPECT_EQ(relaunches, QStringList{InstallTree::programIn(tree)});
    // The new tree whole in the old one's place, and nothing else left beside it.
    EXPECT_EQ(snapshot(installs.path()), (std::map<QString, QByteArray>{
                                             {"tundra-music", "<dir>"},
                                             {"tundra-music/bin", "<dir>"},
                                             {"tundra-music/bin/tundra-music", "new program"},
                                             {"tundra-music/share", "<dir>"},
                                             {"tundra-music/share/tundra-music", "<dir>"},
                                             {"tundra-music/share/tundra-music/new-only", "new"},
                                         }));
    EXPECT_TRUE(QFileInfo(InstallTree::programIn(tree)).isExecutable());
}

TEST_F(Updater, AnInstallDuringARecordingWaitsForTheRecordingAndItsEncodes) {
    publish(feedFor("0.2.0", newArchive, key), newArchive, key);
    UpdaterController& updater = makeUpdater(settings());
    // With the app in its running phase the install must wait: nothing is replaced and the user is
    // told it was postponed.
    updater.gate().setPhase(AppState::Phase::running);
    const auto before = snapshot(tree);
    checkNow(updater);

    EXPECT_TRUE(relaunches.isEmpty());
    EXPECT_EQ(snapshot(tree), before);
    EXPECT_EQ(dialogs.informed, QStringList{localized("update.postponed", "0.2.0")});
    EXPECT_EQ(log.count(LogText::installPostponed + "0.2.0"), 1);

    // Asking again while it waits says so and downloads nothing new.
    checkNow(updater);
    EXPECT_EQ(dialogs.asked.size(), 1);

    // Going idle while an encode is still pending keeps the install waiting; only both conditions
    // cleared release it.
    updater.gate().setPendingEncodes(1);
    updater.gate().setPhase(AppState::Phase::idle);
    EXPECT_TRUE(relaunches.isEmpty());
    updater.gate().setPendingEncodes(0);
    // Checked with no waiting, so the install and relaunch request happen within the
    // setPendingEncodes(0) call itself.
    EXPECT_EQ(relaunches, QStringList{InstallTree::programIn(tree)});
    EXPECT_EQ(readFile(InstallTree::programIn(tree)), "new program");
}

TEST_F(Updater, RefusedUpdatesChangeNothingAndSayWhy) {
    SigningKey stranger;
    // Half the real archive: its size no longer matches the feed's length, which is what the
    // expected archiveLength error reports (served size, then expected).
    const QByteArray truncated = newArchive.left(newArchive.size() / 2);
    const QByteArray notATree = makeArchive({{"README", "no program here"}});

    // One refusal scenario; `offered` tells whether the failure comes after the user accepted,
    // i.e. during download or unpacking rather than while reading the feed.
    struct Case {
        const char* name;
        std::function<void()> publishIt;
        QString shown;  // the one message shown
        bool offered;   // the user was asked before the refusal
    };
    const std::vector<Case> cases = {
        {"feed signed by another key", [&] { publish(feedFor("0.2.0", newArchive, key), newArchive, stranger); },
         UpdateError::badFeedSignature().description(), false},
        {"feed changed after signing",
         [&] {
             // The signature file still matches the 0.2.0 JSON, but feed.json is then replaced
             // with a 0.3.0 feed, so the two no longer agree.
             publish(feedFor("0.2.0", newArchive, key), newArchive, key);
             QJsonObject forged = feedFor("0.3.0", newArchive, key);
             web.put("feed.json", QJsonDocument(forged).toJson());
         },
         UpdateError::badFeedSignature().description(), false},
        {"archive cut short", [&] { publish(feedFor("0.2.0", newArchive, key), truncated, key); },
         UpdateError::archiveLength(truncated.size(), newArchive.size()).description(), true},
        {"archive signed by another key", [&] { publish(feedFor("0.2.0", newArchive, stranger), newArchive, key); },
         UpdateError::badArchiveSignature().description(), true},
        {"older version", [&] { publish(feedFor("0.0.9", newArchive, key), newArchive, key); },
         localized("update.up_to_date", "0.1.0"), false},
        {"same version", [&] { publish(feedFor("0.1", newArchive, key), newArchive, key); },
         localized("update.up_to_date", "0.1.0"), false},
        {"archive without the program", [&] { publish(feedFor("0.2.0", notATree, key), notATree, key); },
         UpdateError::unpackFailed("bin/tundra-music").description(), true},
        {"archive not on the web",
         [&] {
             QJsonObject feed = feedFor("0.2.0", newArchive, key);
             QJsonObject archive = feed["archive"].toObject();
             // A file: address must be rejected while reading the feed, before any question, even
             // though the feed is correctly signed.
             archive["url"] = "file:///etc/passwd";
             feed["archive"] = archive;
             publish(feed, newArchive, key);
         },
         UpdateError::invalidFeed("\"archive.url\" is not an http(s) address").description(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh dialogs and relaunch list per case, so each case sees only its own single message.
        dialogs = FakeDialogs();
        relaunches.clear();
        c.publishIt();
        // Taken after publishing and before the check, so it compares just what the updater does;
        // earlier cases leave the old tree in place.
        const auto before = snapshot(installs.path());
        checkNow(makeUpdater(settings()));
        EXPECT_EQ(dialogs.informed, QStringList{c.shown});
        EXPECT_EQ(dialogs.asked.size(), c.offered ? 1 : 0);
        EXPECT_TRUE(relaunches.isEmpty());
        EXPECT_EQ(snapshot(installs.path()), before);
    }
    // That log line must appear once in total, so only the "older version" case writes it.
    EXPECT_EQ(log.count("更新源提供的版本 0.0.9 比当前版本 0.1.0 旧，已忽略"), 1);
}

TEST_F(Updater, AnInstallTheUserMayNotReplacePointsToTheDownloadPage) {
    publish(feedFor("0.2.0", newArchive, key), newArchive, key);
    const auto before = snapshot(installs.path());
    // false: a writable folder that is not a self-contained tree; true: a self-contained tree
    // whose parent folder is made read-only.
    for (const bool selfContained : {false, true}) {
        SCOPED_TRACE(selfContained);
        dialogs = FakeDialogs();
        // A system install, or a tree of its own in a folder the user may not write.
        QFile::setPermissions(installs.path(), selfContained ? QFile::ReadOwner | QFile::ExeOwner
                                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        checkNow(makeUpdater(settings(selfContained)));
        // Write permission is restored before any check, so a failing ASSERT still leaves a folder
        // the next round and temporary-folder cleanup can use.
        QFile::setPermissions(installs.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // With an effective user id of 0 the read-only folder stays writable, so the
        // self-contained round cannot show a refusal there.
        if (::geteuid() == 0 && selfContained) continue;  // root may write anything
        ASSERT_EQ(dialogs.asked.size(), 1);
        EXPECT_TRUE(dialogs.asked[0].endsWith(localized("update.download_page_hint")));
        EXPECT_EQ(dialogs.acceptLabels[0], localized("update.open_download_page"));
        // Because the fake answers yes, accepting opens the feed's downloadPage instead of
        // installing.
        EXPECT_EQ(dialogs.opened, QList<QUrl>{QUrl("https://example.org/tundra-music/download")});
        EXPECT_TRUE(relaunches.isEmpty());
        EXPECT_EQ(snapshot(installs.path()), before);
    }
}

TEST_F(Updater, WithoutSettingsTheCommandSaysUpdatesAreOff) {
    UpdaterController& updater = makeUpdater(std::nullopt);
    // Without settings the controller reports itself disabled, and the menu command still ends
    // with a single notice.
    EXPECT_FALSE(updater.isEnabled());
    checkNow(updater);
    EXPECT_EQ(dialogs.informed, QStringList{localized("update.disabled")});
}

TEST_F(Updater, AnUnreachableFeedIsShownToTheUserWhoAsked) {
    UpdateSettings unreachable = settings();
    // http.server serves nothing at this name, and the message shown must name the address that
    // failed.
    unreachable.feed = web.url("missing.json");
    checkNow(makeUpdater(unreachable));
    ASSERT_EQ(dialogs.informed.size(), 1);
    EXPECT_TRUE(dialogs.informed[0].contains("missing.json")) << dialogs.informed[0].toStdString();
}
