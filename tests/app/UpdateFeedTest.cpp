/*
 * Tests the update pieces that read input: UpdateSettings loading an install's update.conf,
 * UpdateItem parsing a JSON feed and comparing versions, and Ed25519 refusing keys and signatures
 * that cannot match. Every malformed settings file gives no settings at all, and every malformed
 * feed throws UpdateError of kind invalidFeed instead of returning a partly filled item.
 */
#include "app/update/Ed25519.h"
#include "app/update/UpdateError.h"
#include "app/update/UpdateItem.h"
#include "app/update/UpdateSettings.h"
#include "core/LogTexts.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 32 bytes, the key size load accepts; the 31-byte case below is refused. kKeyText and
// kSignatureText are the base64 forms written into files and feeds.
const QByteArray kKey(32, '\x11');
const QString kKeyText = QString::fromLatin1(kKey.toBase64());
const QString kSignatureText = QString::fromLatin1(QByteArray(64, '\x22').toBase64());

}  // namespace

TEST(UpdateSettings, ReadsTheInstallsFileStrictly) {
    struct Case {
        const char* name;
        // Enabled is expected only with an http or https feed that has a host and a valid key;
        // hours and selfContained are checked only then.
        QByteArray file;  // empty: no file
        bool enabled;
        int hours;
        bool selfContained;
    };
    const QByteArray key = kKeyText.toLatin1();
    const std::vector<Case> cases = {
        {"no file: updates off", "", false, 0, false},
        {"a file without feed and key: off, nothing to warn about", "[update]\n", false, 0, false},
        {"feed and key", "[update]\nfeed=https://example.org/feed.json\npublicKey=" + key + "\n", true, 24, false},
        {"every setting",
         "[update]\nfeed=http://example.org/f.json\npublicKey=" + key + "\ncheckIntervalHours=6\nselfContainedTree=true\n",
         true, 6, true},
        {"feed of another scheme", "[update]\nfeed=ftp://example.org/feed.json\npublicKey=" + key + "\n", false, 0, false},
        {"feed without a host", "[update]\nfeed=https:///feed.json\npublicKey=" + key + "\n", false, 0, false},
        {"key missing", "[update]\nfeed=https://example.org/feed.json\n", false, 0, false},
        {"key of the wrong size",
         "[update]\nfeed=https://example.org/feed.json\npublicKey=" + QByteArray(31, 'a').toBase64() + "\n", false, 0, false},
        {"key not base64", "[update]\nfeed=https://example.org/feed.json\npublicKey=***\n", false, 0, false},
        {"interval of zero", "[update]\nfeed=https://example.org/f\npublicKey=" + key + "\ncheckIntervalHours=0\n", false, 0, false},
        {"tree flag misspelt", "[update]\nfeed=https://example.org/f\npublicKey=" + key + "\nselfContainedTree=yes\n", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/update.conf";
        // An empty file field means the file is never written, so load sees a missing path.
        if (!c.file.isEmpty()) writeFile(path, c.file);
        const auto settings = UpdateSettings::load(path);
        ASSERT_EQ(settings.has_value(), c.enabled);
        if (!settings) continue;
        // publicKey holds the decoded 32 bytes, not the base64 text.
        EXPECT_EQ(settings->publicKey, kKey);
        // With no checkIntervalHours line the interval comes out as 24, counted in hours; zero is
        // refused rather than replaced by that default.
        EXPECT_EQ(settings->checkInterval.count(), c.hours);
        EXPECT_EQ(settings->selfContainedTree, c.selfContained);
    }
}

TEST(UpdateSettings, AWrongFileIsLoggedWithWhatIsWrong) {
    LogCapture log;
    QTemporaryDir dir;
    writeFile(dir.path() + "/update.conf", "[update]\nfeed=ftp://example.org/feed.json\npublicKey=" + kKeyText.toLatin1() + "\n");
    EXPECT_FALSE(UpdateSettings::load(dir.path() + "/update.conf"));
    // The line ends with the path, a colon and the name of the failing key, here feed for its ftp
    // scheme.
    ASSERT_EQ(log.count(LogText::updateSettingsInvalid + dir.path() + "/update.conf: feed"), 1)
        << log.lines().join('\n').toStdString();
}

TEST(UpdateSettings, TheFileLiesInTheInstallsShareFolder) {
    // The path is derived from the binary folder: one level up, then
    // share/tundra-music/update.conf.
    EXPECT_EQ(UpdateSettings::pathFor("/opt/tundra-music/bin"), "/opt/tundra-music/share/tundra-music/update.conf");
}

TEST(UpdateItem, ReadsAFeedAgainstItsAddress) {
    const QByteArray feed = R"({"version": "1.10.2", "notes": "Notes.", "downloadPage": "/download",
        "archive": {"url": "files/tundra-music-1.10.2.tar.gz", "length": 1234, "signature": ")" + kSignatureText.toLatin1() + R"("}})";
    const UpdateItem item = UpdateItem::fromFeed(feed, QUrl("https://example.org/updates/feed.json"));
    EXPECT_EQ(item.displayVersion, "1.10.2");
    EXPECT_EQ(item.version, QVersionNumber(1, 10, 2));
    EXPECT_EQ(item.notes, "Notes.");
    // Relative addresses resolve against the feed's address: "files/…" lands under /updates/,
    // while "/download" replaces the whole path.
    EXPECT_EQ(item.archive, QUrl("https://example.org/updates/files/tundra-music-1.10.2.tar.gz"));
    EXPECT_EQ(item.archiveLength, 1234);
    // The base64 signature text is decoded to its 64 raw bytes.
    EXPECT_EQ(item.archiveSignature, QByteArray(64, '\x22'));
    EXPECT_EQ(item.downloadPage, QUrl("https://example.org/download"));
}

TEST(UpdateItem, RefusesFeedsItCannotTrustWhole) {
    const QString sig = kSignatureText;
    const std::vector<std::pair<const char*, QString>> cases = {
        {"not JSON", "<rss/>"},
        {"no version", R"({"archive": {"url": "a.tgz", "length": 1, "signature": "%1"}})"},
        {"version with a suffix", R"({"version": "1.2-beta", "archive": {"url": "a.tgz", "length": 1, "signature": "%1"}})"},
        {"version not a number", R"({"version": "soon", "archive": {"url": "a.tgz", "length": 1, "signature": "%1"}})"},
        {"no archive", R"({"version": "1.2"})"},
        {"archive of another scheme", R"({"version": "1.2", "archive": {"url": "file:///etc/passwd", "length": 1, "signature": "%1"}})"},
        {"length as text", R"({"version": "1.2", "archive": {"url": "a.tgz", "length": "1", "signature": "%1"}})"},
        {"length of zero", R"({"version": "1.2", "archive": {"url": "a.tgz", "length": 0, "signature": "%1"}})"},
        {"length not whole", R"({"version": "1.2", "archive": {"url": "a.tgz", "length": 1.5, "signature": "%1"}})"},
        {"length beyond a gigabyte", R"({"version": "1.2", "archive": {"url": "a.tgz", "length": 1e12, "signature": "%1"}})"},
        {"signature too short", R"({"version": "1.2", "archive": {"url": "a.tgz", "length": 1, "signature": "AAAA"}})"},
        {"download page of another scheme",
         R"({"version": "1.2", "downloadPage": "mailto:someone@example.org", "archive": {"url": "a.tgz", "length": 1, "signature": "%1"}})"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        try {
            // Where a case has %1, the valid signature is put in, so each case fails only for the
            // one reason its name gives.
            UpdateItem::fromFeed((text.contains("%1") ? text.arg(sig) : text).toUtf8(), QUrl("https://example.org/feed.json"));
            ADD_FAILURE() << "accepted";
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), UpdateError::Kind::invalidFeed);
        }
    }
}

TEST(UpdateItem, NewerComparesVersionsByTheirNumbers) {
    const std::vector<std::tuple<const char*, const char*, bool>> table = {
        {"0.2.0", "0.1.0", true}, {"0.10.0", "0.9.2", true}, {"1.0", "0.99.99", true}, {"0.1.1", "0.1", true},
        {"0.1.0", "0.1.0", false}, {"0.1", "0.1.0", false}, {"0.0.9", "0.1.0", false}, {"0.9.2", "0.10.0", false},
    };
    // Versions compare segment by segment as numbers: 0.10.0 is newer than 0.9.2, 0.1.1 is newer
    // than 0.1, and 0.1 is not newer than 0.1.0.
    for (const auto& [candidate, current, newer] : table)
        EXPECT_EQ(UpdateItem::isNewer(QVersionNumber::fromString(candidate), QVersionNumber::fromString(current)), newer)
            << candidate << " vs " << current;
}

TEST(Ed25519, WrongSizesAreNoMatch) {
    EXPECT_FALSE(Ed25519::verify("message", QByteArray(63, 'x'), kKey));
    EXPECT_FALSE(Ed25519::verify("message", QByteArray(64, 'x'), QByteArray(31, 'k')));
    // Here both sizes are right, yet the signature must still check out against the message and
    // key, and it does not.
    EXPECT_FALSE(Ed25519::verify("message", QByteArray(64, 'x'), kKey));
}
