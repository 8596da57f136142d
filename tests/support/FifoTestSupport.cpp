/*
 * Named-pipe helpers for tests: creating one, telling whether a thread here is blocked in poll,
 * and a writer that retries a non-blocking open until a reader appears, then writes blocking.
 */
#include "support/FifoTestSupport.h"

#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

void makeFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0) << path.toStdString();
}

bool waitsInPoll(pid_t tid) {
    // The first field of /proc/self/task/TID/syscall is the number of the call the thread blocks in.
    const QByteArray call = readFile(QStringLiteral("/proc/self/task/%1/syscall").arg(tid)).split(' ').value(0);
    bool number = false;
    const long n = call.toLong(&number);
#ifdef SYS_poll
    // SYS_poll exists only on some architectures, so it is checked only where defined, while ppoll
    // is checked everywhere.
    if (number && n == SYS_poll) return true;
#endif
    return number && n == SYS_ppoll;
}

bool FifoWriter::open(const QString& path, std::chrono::milliseconds limit) {
    close();
    const QByteArray encoded = QFile::encodeName(path);
    bool failed = false;
    waitUntil([&] {
        fd_ = ::open(encoded.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // A non-blocking write open of a pipe fails with ENXIO while no reader has it, so only
        // that error is retried.
        failed = fd_ < 0 && errno != ENXIO;  // ENXIO: no reader yet
        return fd_ >= 0 || failed;
    }, limit);
    if (fd_ < 0) return false;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool FifoWriter::write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        // Partial writes are continued and interrupted ones retried; a zero or failed write
        // returns false.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

void FifoWriter::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
