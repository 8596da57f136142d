#include "core/Log.h"

#include <QStringEncoder>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace Log {
namespace {

constexpr const char* kSubsystem = "com.morvat.tundramusic";
constexpr const char* kCategory = "tundra-music";

// Serialises the file and standard-error writes and the change of the file. Taken last: no other lock
// is ever taken while it is held.
std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}
int logFd = -1;  // guarded by sinkLock()

void writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        left -= n;
    }
}

// The journal's priorities (syslog's levels): a warning is no error.
int journalPriority(const char* level) {
    switch (level[0]) {
    case 'E': return LOG_ERR;
    case 'W': return LOG_WARNING;
    default: return LOG_INFO;
    }
}

void toJournal(const char* level, const QByteArray& message) {
    // The message is a field value, never a format: it may hold '%'.
    sd_journal_send("MESSAGE=%s", message.constData(), "PRIORITY=%d", journalPriority(level),
                    "SYSLOG_IDENTIFIER=tundra-music", "TUNDRA_SUBSYSTEM=%s", kSubsystem, "TUNDRA_CATEGORY=%s",
                    kCategory, nullptr);
}

std::optional<QByteArray> strictUtf8(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) return std::nullopt;
    return bytes;
}

int currentMsecsOfDay() {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + static_cast<int>(now.tv_usec / 1000);
}

void appendPadded(QByteArray& out, int value, int width) {
    char digits[8];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) out.append('0');
    out.append(digits, end - digits);
}

void write(const char* level, const QString& message) {
    auto utf8 = strictUtf8(message);
    toJournal(level, utf8 ? *utf8 : message.toUtf8());
    if (!utf8) return;  // not representable without loss: the file and standard error get nothing
    const QByteArray bytes = formatLine(currentMsecsOfDay(), level, *utf8);

    std::lock_guard lock(sinkLock());
    if (logFd >= 0) writeAll(logFd, bytes);
    writeAll(STDERR_FILENO, bytes);
}

}  // namespace

QByteArray formatLine(int msecsOfDay, const char* level, const QByteArray& utf8Message) {
    QByteArray out;
    out.reserve(24 + utf8Message.size());
    out.append('[');
    appendPadded(out, msecsOfDay / 3'600'000, 2);
    out.append(':');
    appendPadded(out, msecsOfDay / 60'000 % 60, 2);
    out.append(':');
    appendPadded(out, msecsOfDay / 1000 % 60, 2);
    out.append('.');
    appendPadded(out, msecsOfDay % 1000, 3);
    out.append("] ").append(level).append(' ').append(utf8Message).append('\n');
    return out;
}

void info(const QString& message) { write("INFO", message); }
void warn(const QString& message) { write("WARN", message); }
void error(const QString& message) { write("ERR ", message); }

void startFileLogging(const QString& path) {
    std::lock_guard lock(sinkLock());
    int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (logFd >= 0) ::close(logFd);
    logFd = fd;  // -1 when the file cannot be opened: standard error and the journal go on
}

}  // namespace Log
