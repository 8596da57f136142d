/*
 * Runs MetadataReader against a named pipe in a temporary directory, fed by writers that attach,
 * write and leave. A Received collector registers the reader's copl and text callbacks. It stores
 * what arrives under a mutex, because the callbacks run on the reader's own thread, and each test
 * polls it before stopping the reader. The tests cover the order of delivered texts, which items
 * are only logged or withheld, serving one writer after another, stopping in every state, and
 * huge, endless or cut-off items. Captured log lines are matched exactly, including the LogText
 * texts.
 */
#include "receiver/metadata/MetadataReader.h"

#include "core/LogTexts.h"
#include "support/FifoTestSupport.h"
#include "support/WaitUntil.h"
#include "support/LogCapture.h"
#include "MetadataStream.h"
#include "PlistBuilder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <pthread.h>
#include <thread>

using namespace std::chrono_literals;
using metastream::item;

namespace {

// What the reader hands on, collected from its thread.
class Received {
public:
    // copl payloads go to their own list and never to the texts. The text callback also records
    // the calling thread's name, so a test can check where callbacks run.
    void attach(MetadataReader& reader) {
        reader.setOnCopl([this](const QByteArray& payload) {
            std::lock_guard guard(lock_);
            copls_.push_back(payload);
        });
        reader.setOnText([this](const QString& code, const QString& text) {
            // Linux thread names are at most 16 bytes including the terminator, and
            // pthread_getname_np needs a buffer at least that large.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard guard(lock_);
            texts_.emplace_back(code, text);
            threadName_ = name;
        });
    }

    // Waits until `count` texts have arrived (a generous limit only keeps a broken reader from hanging).
    bool waitForTexts(size_t count) {
        return waitUntil([&] {
            std::lock_guard guard(lock_);
            return texts_.size() >= count;
        });
    }

    // Each accessor returns a copy taken under the lock, so a test can compare freely while the
    // reader thread may still call back.
    std::vector<std::pair<QString, QString>> texts() {
        std::lock_guard guard(lock_);
        return texts_;
    }
    std::vector<QByteArray> copls() {
        std::lock_guard guard(lock_);
        return copls_;
    }
    std::string threadName() {
        std::lock_guard guard(lock_);
        return threadName_;
    }

private:
    std::mutex lock_;
    std::vector<std::pair<QString, QString>> texts_;
    std::vector<QByteArray> copls_;
    std::string threadName_;
};

class MetadataReaderTest : public ::testing::Test {
protected:
    // Each test gets a fresh pipe at path_ before any reader or writer touches it.
    void SetUp() override { makeFifo(path_); }

    // Writes like the receiver does: attaches once a reader is there, writes, leaves.
    void send(const QByteArray& bytes) {
        // The writer is a local, so it goes out of scope when send returns; that is how it leaves
        // the pipe.
        FifoWriter writer;
        ASSERT_TRUE(writer.open(path_));
        ASSERT_TRUE(writer.write(bytes));
    }

    void stopAndWait(MetadataReader& reader) {
        reader.stop();
        // Sixty seconds only bounds a hung thread. After the wait, isRunning must already be
        // false.
        EXPECT_TRUE(reader.waitUntilStopped(60s));
        EXPECT_FALSE(reader.isRunning());
    }

    QTemporaryDir dir_;
    // Members are initialised in declaration order, so dir_ must stay declared before path_, which
    // reads its path.
    const QString path_ = dir_.path() + "/metadata";
    LogCapture log_;
};

QStringList linesStartingWith(const QStringList& lines, const QString& prefix) {
    QStringList matching;
    for (const QString& line : lines)
        if (line.startsWith(prefix)) matching.append(line);
    return matching;
}

}  // namespace

TEST_F(MetadataReaderTest, TheCapturedSessionArrivesInOrderAndIsLogged) {
    MetadataReader reader(path_);
    Received received;
    received.attach(reader);
    ASSERT_TRUE(reader.start());
    send(metastream::session());
    // Waiting for the count first keeps the stop from cutting the session short.
    ASSERT_TRUE(received.waitForTexts(39));  // 41 items, two of them covers
    stopAndWait(reader);

    const auto texts = received.texts();
    ASSERT_EQ(texts.size(), 39u);
    // Items arrive in stream order, so fixed indexes name fixed items of the capture.
    EXPECT_EQ(texts[0], std::make_pair(QStringLiteral("snua"), QStringLiteral("iTunes/11.0.4 (Windows; N)")));
    EXPECT_EQ(texts[6], std::make_pair(QStringLiteral("pvol"), QStringLiteral("-15.00,0.00,0.00,0.00")));
    QStringList titles;
    for (const auto& [code, text] : texts) {
        EXPECT_NE(code, QStringLiteral("PICT"));
        if (code == QStringLiteral("minm")) titles.append(text);
    }
    EXPECT_EQ(titles, (QStringList{"First Song", QStringLiteral("Zweites Lied äöü"), QStringLiteral("Third – Song")}));
    EXPECT_EQ(texts.back().first, QStringLiteral("pend"));
    EXPECT_TRUE(received.copls().empty());
    // This checks the name recorded in the text callback, i.e. that callbacks run on the reader's
    // thread.
    EXPECT_EQ(received.threadName(), "metadata");

    const QStringList lines = log_.lines();
    EXPECT_TRUE(lines.contains("INFO " + LogText::metadataFifoWaiting + path_));
    EXPECT_TRUE(lines.contains("INFO " + LogText::metadataFifoConnected));
    // Every item logs exactly one INFO line starting with "[", including the two covers that give
    // no text.
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("INFO [")).size(), 41);
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO [ssnc/PICT] 封面: 93309 字节")));
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO [core/minm] 曲名: First Song")));
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO [ssnc/prgr] 播放进度: text=1588109311/1588109311/1596951361 hex=")
                               + QString::fromLatin1(QByteArray("1588109311/1588109311/1596951361").toHex())));
}

TEST_F(MetadataReaderTest, NowPlayingListsTokensAndBrokenItems) {
    MetadataReader reader(path_);
    Received received;
    received.attach(reader);
    ASSERT_TRUE(reader.start());

    const QByteArray nowPlaying = plistbuild::encode(
        plistbuild::dict({{"kMRMediaRemoteNowPlayingInfoTitle", plistbuild::text("夜曲")}}), plistbuild::Encoding::binary);
    // The stream holds a copl, an acre, an item whose type and code do not decode, a minm whose
    // base64 lacks padding, a minm with invalid UTF-8, and a cover. Only four texts come out of
    // it.
    QByteArray stream = item("ssnc", "conn", "192.168.1.20") + item("ssnc", "copl", nowPlaying) +
                        item("ssnc", "acre", "1927340582") + "<item><type>zz</type><code>00</code></item>\n" +
                        "<item><type>636f7265</type><code>6d696e6d</code><length>4</length>\n"
                        "<data encoding=\"base64\">\nRmlyc3Q</data></item>\n" +
                        item("core", "minm", "\xff\xfe" "ok") + item("ssnc", "PICT", "\xff\xd8\xff");
    send(stream);
    ASSERT_TRUE(received.waitForTexts(4));
    stopAndWait(reader);

    EXPECT_EQ(received.copls(), std::vector<QByteArray>{nowPlaying});
    const std::vector<std::pair<QString, QString>> expected{
        {"conn", "192.168.1.20"}, {"acre", "1927340582"}, {"minm", ""}, {"minm", QStringLiteral("\uFFFD\uFFFDok")}};
    EXPECT_EQ(received.texts(), expected);

    const QStringList lines = log_.lines();
    // An item that fails to decode is logged with its bytes under "[?]".
    EXPECT_TRUE(lines.contains(QStringLiteral("WARN [?] 无法解析的元数据条目: <item><type>zz</type><code>00</code></item>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO [ssnc/acre] Active-Remote: ***")));
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO [core/minm] 曲名: ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO [ssnc/PICT] 封面: 3 字节")));
    // Neither the Active-Remote value nor the copl item may appear in any log line.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("1927340582"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("copl"))) << line.toStdString();
    }
}

TEST_F(MetadataReaderTest, ServesOneWriterAfterAnother) {
    MetadataReader reader(path_);
    Received received;
    received.attach(reader);
    ASSERT_TRUE(reader.start());
    send(item("core", "minm", "first"));
    ASSERT_TRUE(received.waitForTexts(1));
    // The first writer's end is seen before the second one attaches; else both share one stream.
    const QString waiting = "INFO " + LogText::metadataFifoWaiting + path_;
    // A second waiting line shows the reader went back to waiting after the first writer left, so
    // the next send opens a new stream.
    ASSERT_TRUE(waitUntil([&] { return log_.lines().count(waiting) == 2; })) << log_.lines().join('\n').toStdString();
    send(item("core", "minm", "second"));
    ASSERT_TRUE(received.waitForTexts(2));
    stopAndWait(reader);
    EXPECT_EQ(received.texts()[1].second, QStringLiteral("second"));
    // At least two connections: one per writer.
    EXPECT_GE(log_.lines().count("INFO " + LogText::metadataFifoConnected), 2);
}

TEST_F(MetadataReaderTest, StopEndsTheThreadInEveryStateAndStartRunsItAgain) {
    const QString absent = dir_.path() + "/absent";
    const QString connected = "INFO " + LogText::metadataFifoConnected;
    struct Case {
        const char* name;
        bool pipeExists;
        bool silentWriter;
        QString reached;  // the log line of the state the stop meets; none: at once
    };
    const std::vector<Case> cases{
        {"stop right after start", true, false, {}},
        {"no pipe yet", false, false, "INFO " + LogText::metadataFifoWaiting + absent},
        {"pipe without a writer", true, false, connected},
        {"writer attached and silent", true, true, connected},
    };
    for (const auto& c : cases) {
        // The "no pipe yet" case points the reader at a path that never exists, so it stays
        // waiting until stopped.
        MetadataReader reader(c.pipeExists ? path_ : absent);
        FifoWriter writer;
        std::thread attach;
        // Opening a FIFO for writing blocks until a reader opens it, so the open runs on its own
        // thread and is joined only after start.
        if (c.silentWriter) attach = std::thread([&] { writer.open(path_); });
        // log_ collects across all cases, so only lines added after this count show that the
        // reader reached the state.
        const qsizetype before = log_.lines().count(c.reached);
        ASSERT_TRUE(reader.start()) << c.name;
        if (attach.joinable()) attach.join();
        if (!c.reached.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] { return log_.lines().count(c.reached) > before; })) << c.name;
        }
        reader.stop();
        EXPECT_TRUE(reader.waitUntilStopped(60s)) << c.name;
    }

    MetadataReader reader(path_);
    Received received;
    received.attach(reader);
    // The same reader, with the same callbacks, is started again after each stop. Texts
    // accumulate, so "after" waits for a second one.
    for (const char* title : {"before", "after"}) {
        ASSERT_TRUE(reader.start());
        send(item("core", "minm", title));
        ASSERT_TRUE(received.waitForTexts(title[0] == 'b' ? 1 : 2));
        stopAndWait(reader);
    }
    EXPECT_EQ(received.texts().back().second, QStringLiteral("after"));
}

// A sender's items are untrusted: a very large item is read on the thread's 1 MiB of stack, and an item
// that never ends is dropped instead of filling memory; reading goes on with the next item.
TEST_F(MetadataReaderTest, HugeAndEndlessItemsOnTheReaderThread) {
    MetadataReader reader(path_);
    Received received;
    received.attach(reader);
    ASSERT_TRUE(reader.start());
    // 6,000,000 bytes encode to 8,000,000 base64 characters. The item is kept, and the log gives
    // the cover's size.
    QByteArray stream = item("ssnc", "PICT", QByteArray(6'000'000, '\xd8'));
    stream += "<item><type>73736e63</type><code>50494354</code><length>99999999999</length>\n<data encoding=\"base64\">\n";
    // 18 MiB is 18,874,368 bytes, more than the 16777216 bytes named in the expected warning, so
    // this unended item is dropped. Reading then resumes with the minm after it.
    stream += QByteArray(18 * 1024 * 1024, 'Q');
    stream += item("core", "minm", "after the flood");
    send(stream);
    ASSERT_TRUE(received.waitForTexts(1));
    stopAndWait(reader);

    EXPECT_EQ(received.texts(), (std::vector<std::pair<QString, QString>>{{"minm", "after the flood"}}));
    const QStringList lines = log_.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO [ssnc/PICT] 封面: 6000000 字节")));
    EXPECT_TRUE(lines.contains(QStringLiteral("WARN [?] 元数据条目超过 16777216 字节，已丢弃")));
}

// An item broken off where the next one starts is logged as one that cannot be read, and the whole one
// after it still arrives.
TEST_F(MetadataReaderTest, AnItemCutOffByTheNextOneIsDroppedAndTheNextOneKept) {
    MetadataReader reader(path_);
    Received received;
    received.attach(reader);
    ASSERT_TRUE(reader.start());
    // The cut-off item has no end tag, and the next start tag follows it directly, with no line
    // break between them.
    const QByteArray cutOff = "<item><type>636f7265</type><code>6d696e6d</code><length>9</length>\n"
                              "<data encoding=\"base64\">\nRmly";
    send(cutOff + item("core", "minm", "whole"));
    ASSERT_TRUE(received.waitForTexts(1));
    stopAndWait(reader);

    EXPECT_EQ(received.texts(), (std::vector<std::pair<QString, QString>>{{"minm", "whole"}}));
    const QStringList lines = log_.lines();
    // Only the warning's text up to the cut-off item's first line break is matched.
    const qsizetype warning = lines.indexOf(QStringLiteral("WARN [?] 无法解析的元数据条目: ") + QString::fromLatin1(cutOff.split('\n')[0]));
    EXPECT_GE(warning, 0);
    // The drop is logged before the next item's line, in the order the items came.
    EXPECT_LT(warning, lines.indexOf(QStringLiteral("INFO [core/minm] 曲名: whole")));  // in stream order
}
