#include "receiver/pipes/FifoReader.h"

#include "support/FifoTestSupport.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <future>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

class FifoReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        makeFifo(path_);
    }

    // Opens the reader while a writer attaches the way the receiver does.
    bool openWithWriter(FifoReader& reader, FifoWriter& writer) {
        std::thread attach([&] { writer.open(path_); });
        const bool opened = reader.open(500ms);
        attach.join();
        return opened && writer.fd() >= 0;
    }

    // Everything the reader gives until the end of the stream.
    static QByteArray readToEnd(FifoReader& reader, qsizetype max, std::vector<qsizetype>* sizes = nullptr) {
        QByteArray all;
        while (auto chunk = reader.readChunk(max)) {
            if (sizes) sizes->push_back(chunk->size());
            all += *chunk;
        }
        return all;
    }

    QTemporaryDir dir_;
    const QString path_ = dir_.path() + "/metadata";
};

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

}  // namespace

TEST_F(FifoReaderTest, AMissingPipeCannotBeOpened) {
    FifoReader reader(dir_.path() + "/absent");
    EXPECT_FALSE(reader.open(500ms));
    EXPECT_EQ(reader.readChunk(16), std::nullopt);
}

TEST_F(FifoReaderTest, NeverOpenedOrClosedGivesTheEndAtOnce) {
    FifoReader reader(path_);
    EXPECT_EQ(reader.readChunk(16), std::nullopt);
    reader.close();
    reader.close();
    EXPECT_EQ(reader.readChunk(16), std::nullopt);

    FifoWriter writer;
    ASSERT_TRUE(openWithWriter(reader, writer));
    reader.close();
    EXPECT_EQ(reader.readChunk(16), std::nullopt);
}

TEST_F(FifoReaderTest, AWriterThatComesLaterIsReadAfterOpenReturned) {
    // Linux reports no hang-up on a pipe that never had a writer: open() returns and the read waits.
    FifoReader reader(path_);
    std::atomic<bool> opened{false};
    auto result = std::async(std::launch::async, [&] {
        if (!reader.open(500ms)) return QByteArray("open failed");
        opened = true;
        return readToEnd(reader, 4096);
    });
    ASSERT_TRUE(waitUntil([&] { return opened.load(); }));
    FifoWriter writer;
    ASSERT_TRUE(writer.open(path_));
    ASSERT_TRUE(writer.write("hello"));
    writer.close();
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), "hello");
}

TEST_F(FifoReaderTest, DataLeftWhenTheWriterLeavesComesInChunksThenTheEnd) {
    FifoReader reader(path_);
    FifoWriter writer;
    ASSERT_TRUE(openWithWriter(reader, writer));
    const QByteArray sent = pattern(10'000);
    ASSERT_TRUE(writer.write(sent));
    writer.close();

    std::vector<qsizetype> sizes;
    EXPECT_EQ(readToEnd(reader, 4096, &sizes), sent);
    for (qsizetype size : sizes) EXPECT_TRUE(size >= 1 && size <= 4096) << size;
    EXPECT_EQ(reader.readChunk(4096), std::nullopt);
}

TEST_F(FifoReaderTest, ReopeningServesTheNextWriter) {
    FifoReader reader(path_);
    for (const QByteArray& text : {QByteArray("first writer"), QByteArray("second writer")}) {
        FifoWriter writer;
        std::thread attach([&] {
            writer.open(path_);
            writer.write(text);
            writer.close();
        });
        ASSERT_TRUE(reader.open(500ms));
        EXPECT_EQ(readToEnd(reader, 4096), text);
        EXPECT_EQ(reader.bytesRead(), text.size()) << "counted from each stream's start";
        attach.join();
        reader.close();
    }
}

// Once the writer sees its bytes gone from the pipe, the reader counts them, even while the read that
// took them has not returned yet: the application ends a session after exactly the audio read so far.
TEST_F(FifoReaderTest, BytesGoneFromThePipeAreCounted) {
    FifoReader reader(path_);
    FifoWriter writer;
    ASSERT_TRUE(openWithWriter(reader, writer));
    std::thread read([&] { readToEnd(reader, 4096); });
    qint64 sent = 0;
    for (int round = 0; round < 200; ++round) {
        const QByteArray bytes = pattern(1 + round * 37 % 3000);
        ASSERT_TRUE(writer.write(bytes));
        sent += bytes.size();
        ASSERT_TRUE(waitUntil([&] {
            int unread = 0;
            return ioctl(writer.fd(), FIONREAD, &unread) == 0 && unread == 0;
        }));
        ASSERT_EQ(reader.bytesRead(), sent);
    }
    writer.close();
    read.join();
}

TEST_F(FifoReaderTest, CloseFromAnotherThreadEndsAWaitingRead) {
    FifoReader reader(path_);
    FifoWriter writer;
    ASSERT_TRUE(openWithWriter(reader, writer));

    std::atomic<pid_t> thread{0};
    auto result = std::async(std::launch::async, [&] {
        thread = ::gettid();
        return reader.readChunk(4096);
    });
    ASSERT_TRUE(waitUntil([&] { return thread && waitsInPoll(thread); })) << "the reader sits in its poll on a silent writer";
    reader.close();
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), std::nullopt);
}

// A descriptor number that close() gives back while the reading thread is about to poll or read it
// would be handed to the next file this process opens; the reader must never read such a file.
TEST_F(FifoReaderTest, ACloseRacingTheReaderNeverLetsItReadAnotherFile) {
    FifoReader reader(path_);
    FifoWriter writer;
    ASSERT_TRUE(openWithWriter(reader, writer));
    ::fcntl(writer.fd(), F_SETFL, O_NONBLOCK);

    std::atomic<bool> done{false};
    std::atomic<int> foreignBytes{0}, streams{0};
    std::thread producer([&] {
        const QByteArray filler(512, 'A');
        while (!done) {
            if (::write(writer.fd(), filler.constData(), filler.size()) < 0) std::this_thread::sleep_for(50us);
        }
    });
    std::thread consumer([&] {
        while (!done) {
            while (auto chunk = reader.readChunk(1))
                foreignBytes += static_cast<int>(chunk->size() - chunk->count('A'));
            ++streams;
            reader.open(500ms);
        }
    });

    // The pauses are the point: closes that fall at every moment of the reader's loop. Rounds go on
    // until the reader has been through enough streams, however a busy machine schedules it.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    for (int round = 0; round < 4000 || streams <= 10; ++round) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the reader went through only " << streams << " streams";
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20 + round % 7 * 20));
        reader.close();
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], "FOREIGN", 7), 7);
        std::this_thread::sleep_for(50us);
        ::close(ends[0]);
        ::close(ends[1]);
    }
    done = true;
    reader.close();
    producer.join();
    consumer.join();
    EXPECT_EQ(foreignBytes.load(), 0);
    EXPECT_GT(streams.load(), 10);
}
