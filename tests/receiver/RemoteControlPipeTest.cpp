/*
 * Tests the remote-command vocabulary and the pipe that carries commands to a reader as
 * newline-ended lines. The fixture makes a FIFO in a temporary folder and can open its read end
 * without blocking. Each test queues writes, waits with drainFor, then reads what arrived and
 * checks the captured log. A missing reader, a missing pipe and a full pipe each end in one
 * warning rather than a wait.
 */
#include "receiver/pipes/RemoteControlPipe.h"

#include "core/RemoteCommand.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A remote-control pipe in a fresh folder, with the log captured.
class RemotePipe : public ::testing::Test {
protected:
    void SetUp() override { fifo = dir.path() + "/remote-control"; }
    void makeFifo() { ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0); }
    // O_NONBLOCK lets the read end open before any writer exists. The pipe under test needs this
    // open reader; without one, its commands are lost.
    int openReader() {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        return fd;
    }
    // Reads until read returns 0 or fails, which on this non-blocking end happens as soon as the
    // pipe is empty.
    static QByteArray readAvailable(int fd) {
        QByteArray out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        return out;
    }
    QString logText() const { return log.lines().join(u'\n'); }

    QTemporaryDir dir;
    QString fifo;
    LogCapture log;
};

}  // namespace

TEST(RemoteCommand, RawValuesTitlesAndParsing) {
    struct Case { RemoteCommand command; const char* raw; const char* key; };
    const std::vector<Case> cases{{RemoteCommand::previous, "previtem", "remote.previous"},
                                  {RemoteCommand::playPause, "playpause", "remote.play_pause"},
                                  {RemoteCommand::next, "nextitem", "remote.next"}};
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.command), c.raw);
        EXPECT_EQ(remoteCommandFromRawValue(c.raw), c.command);
        // The title must give some text other than the bare key string.
        EXPECT_NE(title(c.command), c.key);
    }
    // Parsing matches exactly: another case, a trailing newline, empty text, a volume line and
    // unknown words all give no command.
    for (const char* other : {"PlayPause", "playpause\n", "", "setvolume 0.5000", "stop"})
        EXPECT_EQ(remoteCommandFromRawValue(other), std::nullopt) << other;
}

TEST(RemoteCommand, VolumeLinesAndDescriptions) {
    struct Case { double volume; const char* command; const char* description; };
    // Volume is clamped to 0..1 and written with four decimals, while the description rounds the
    // percent. So 0.125 shows 13%, and 0.00005 writes 0.0001 yet shows 0%.
    const std::vector<Case> cases{
        {0.5, "setvolume 0.5000", "音量 50%"},   {1.5, "setvolume 1.0000", "音量 100%"},
        {-1, "setvolume 0.0000", "音量 0%"},     {0.125, "setvolume 0.1250", "音量 13%"},
        {0.00005, "setvolume 0.0001", "音量 0%"}, {0.33333, "setvolume 0.3333", "音量 33%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteControlPipe::volumeCommand(c.volume), c.command) << c.volume;
        EXPECT_EQ(RemoteControlPipe::volumeDescription(c.volume), c.description) << c.volume;
    }
    EXPECT_TRUE(RemoteControlPipe::volumeCommand(std::nan("")).isEmpty());
}

TEST_F(RemotePipe, ACommandReachesTheReaderAsOneLine) {
    makeFifo();
    const int reader = openReader();
    RemoteControlPipe pipe(fifo);
    const QString description = "「" + title(RemoteCommand::playPause) + "」";
    pipe.write(rawValue(RemoteCommand::playPause), description);
    ASSERT_TRUE(pipe.drainFor(60s));
    EXPECT_EQ(readAvailable(reader), "playpause\n");
    EXPECT_EQ(log.lines(), QStringList{"INFO 遥控" + description + "已发送"});
    ::close(reader);
}

TEST_F(RemotePipe, CommandsArriveInOrderEachOnItsOwnLine) {
    makeFifo();
    const int reader = openReader();
    RemoteControlPipe pipe(fifo);
    pipe.write("previtem", "a");
    pipe.setVolume(0.5);
    pipe.write("nextitem", "b");
    pipe.setVolume(1.5);
    pipe.setVolume(-1);
    ASSERT_TRUE(pipe.drainFor(60s));
    EXPECT_EQ(readAvailable(reader), "previtem\nsetvolume 0.5000\nnextitem\nsetvolume 1.0000\nsetvolume 0.0000\n");
    EXPECT_TRUE(log.lines().contains("INFO 遥控音量 50%已发送")) << logText().toStdString();
    ::close(reader);
}

TEST_F(RemotePipe, WithoutAReaderOrWithoutAPipeTheCommandIsLostWithAWarning) {
    const QString warning = "WARN 遥控「x」失败：命令管道尚未就绪（" + fifo + "）";
    // First a FIFO with no reader, then no FIFO at all; both give the same not-ready warning.
    for (bool pipeExists : {true, false}) {
        if (pipeExists) makeFifo();
        RemoteControlPipe pipe(fifo);
        pipe.write("playpause", "「x」");
        ASSERT_TRUE(pipe.drainFor(60s));
        ::unlink(QFile::encodeName(fifo).constData());
    }
    EXPECT_EQ(log.lines(), (QStringList{warning, warning}));
}

TEST_F(RemotePipe, AFullPipeIsAWriteFailureNotAWait) {
    makeFifo();
    const int reader = openReader();
    // A second non-blocking writer fills the pipe's buffer until write fails with EAGAIN, so the
    // pipe under test meets a full pipe.
    const int filler = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const QByteArray block(4096, 'x');
    while (::write(filler, block.constData(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);

    RemoteControlPipe pipe(fifo);
    pipe.write("nextitem", "「n」");
    // drainFor still finishes because the full pipe yields one write-failure warning with the
    // EAGAIN text instead of blocking.
    ASSERT_TRUE(pipe.drainFor(60s));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0], "WARN 遥控「n」写入失败：" + QString::fromLocal8Bit(std::strerror(EAGAIN)));
    ::close(filler);
    ::close(reader);
}
