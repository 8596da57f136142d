/*
 * Checks Log's line format and output paths, from the format of a single line to many threads
 * writing at once and a log file that cannot be opened. CapturedStderr points descriptor 2 at a
 * file for as long as it lives, and take() hands the text back. The tests then compare that
 * captured standard error byte for byte with the log file, or with the text expected when only
 * standard error is left.
 */
#include "core/Log.h"

#include "support/TempHome.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// Sends standard error into a file while it lives.
class CapturedStderr {
public:
    // Flushing first keeps text already buffered for the real standard error out of the capture.
    // The dup keeps the original descriptor so restore() can put it back. After dup2, descriptor 2
    // holds the file open, so fd can be closed.
    explicit CapturedStderr(const QString& path) : path_(path) {
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStderr() { restore(); }
    QByteArray take() {
        restore();
        return readFile(path_);
    }

private:
    // Setting saved_ to -1 makes a second call do nothing, so take() followed by the destructor
    // restores only once.
    void restore() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    QString path_;
    int saved_ = -1;
};

}  // namespace

TEST(Log, LineFormatAndLevels) {
    struct Case { int msecs; const char* level; QByteArray message; QByteArray line; };
    const std::vector<Case> cases{
        {((14 * 60 + 3) * 60 + 27) * 1000 + 512, "WARN", "nqptp 退出，状态码 15", "[14:03:27.512] WARN nqptp 退出，状态码 15\n"},
        {0, "INFO", "start", "[00:00:00.000] INFO start\n"},
        {86'399'999, "ERR ", "failed", "[23:59:59.999] ERR  failed\n"},
        {5, "INFO", "two\nlines 100%", "[00:00:00.005] INFO two\nlines 100%\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Log::formatLine(c.msecs, c.level, c.message), c.line);
}

TEST(Log, FileAndStandardErrorGetTheSameWholeLinesInTheSameOrder) {
    TempHome home;
    const QString logPath = home.path() + "/app.log";
    // Text left by an earlier run must be gone once logging starts, as the check on "old content"
    // shows.
    writeFile(logPath, "old content of an earlier run\n");
    CapturedStderr captured(home.path() + "/stderr");
    Log::startFileLogging(logPath);

    // 8 writers of 250 lines give 2000 lines. Splitting on '\n' yields 2001 parts, because the
    // final newline leaves an empty last part.
    constexpr int kThreads = 8, kLines = 250;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                const QString message = QString("writer %1 line %2 ").arg(t).arg(i) + QString(40, QChar('x'));
                (i % 3 == 0 ? Log::info : i % 3 == 1 ? Log::warn : Log::error)(message);
            }
        });
    for (auto& w : writers) w.join();

    const QByteArray err = captured.take();
    const QByteArray file = readFile(logPath);
    Log::startFileLogging(home.path() + "/missing-folder/app.log");  // detach from the temporary file
    // Identical bytes in both places mean each line reaches the file and standard error in the
    // same order, even with threads racing.
    EXPECT_EQ(file, err);
    EXPECT_FALSE(file.contains("old content"));
    const QList<QByteArray> lines = file.split('\n');
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    // Anchoring at both ends rejects any line that is cut or mixed with another writer's line. A
    // single \d suffices because the writer numbers run from 0 to 7.
    const QRegularExpression shape(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] (INFO|WARN|ERR ) writer \d line \d+ x{40}$)");
    for (int i = 0; i < kThreads * kLines; ++i)
        ASSERT_TRUE(shape.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].toStdString();
}

TEST(Log, WithoutAUsableFileEveryLevelGoesOnToStandardError) {
    TempHome home;
    CapturedStderr captured(home.path() + "/stderr");
    Log::startFileLogging(home.path() + "/no/such/folder/app.log");
    Log::info("first");
    Log::warn("second");
    Log::error("third");
    Log::info(QString("lost ") + QChar(0xD800));  // a lone surrogate has no UTF-8 form: no line at all
    // Removing every bracketed timestamp keeps the comparison independent of the clock. The
    // lone-surrogate message adds no line at all.
    const QString err = QString::fromUtf8(captured.take()).remove(QRegularExpression(R"(\[[^\]]*\] )"));
    EXPECT_EQ(err, "INFO first\nWARN second\nERR  third\n");
}
