/*
 * write() turns a command into a UTF-8 line and queues writeNow() on a serial queue, so commands
 * run in order, one at a time. setVolume() builds that command and its description from a number.
 * writeNow() opens the pipe without blocking, writes once, closes, and logs the outcome.
 */
#include "receiver/pipes/RemoteControlPipe.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "platform/PipeWrite.h"
#include "platform/SystemError.h"

#include <QFile>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString logPrefix = QStringLiteral("遥控");

}  // namespace

RemoteControlPipe::RemoteControlPipe(QString path) : path_(std::move(path)), queue_(queueLabel) {}

void RemoteControlPipe::write(const QString& command, const QString& description) {
    // The line is encoded on the caller's thread and captured by value, so the queued job keeps no
    // reference to the caller's strings.
    queue_.async([this, line = command.toUtf8() + '\n', description] { writeNow(line, description); });
}

void RemoteControlPipe::setVolume(double volume) {
    const QString command = volumeCommand(volume);
    // An empty command comes only from NaN; nothing is queued and nothing is logged.
    if (command.isEmpty()) return;
    write(command, volumeDescription(volume));
}

QString RemoteControlPipe::volumeCommand(double volume) {
    if (std::isnan(volume)) return {};
    char digits[16];
    // to_chars ignores the process locale, so the separator is always a point.
    const auto end =
        std::to_chars(digits, digits + sizeof digits, AppState::clampVolume(volume), std::chars_format::fixed, 4).ptr;
    return QStringLiteral("setvolume ") + QString::fromLatin1(digits, end - digits);
}

QString RemoteControlPipe::volumeDescription(double volume) {
    // For example, 0.125 gives 12.5, which rounds to 13%.
    const long percent = std::lround(AppState::clampVolume(volume) * 100);  // halves away from zero
    return QStringLiteral("音量 %1%").arg(percent);
}

void RemoteControlPipe::writeNow(const QByteArray& line, const QString& description) const {
    // Without a reader (or without the pipe) a non-blocking open fails at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Log::warn(logPrefix + description + QStringLiteral("失败：命令管道尚未就绪（") + path_ + QStringLiteral("）"));
        return;
    }
    const ssize_t written = platform::writeWithoutSigpipe(fd, line.constData(), static_cast<std::size_t>(line.size()));
    // errno is saved before close(), which may overwrite it.
    const int writeError = errno;
    ::close(fd);
    if (written < 0)
        Log::warn(logPrefix + description + QStringLiteral("写入失败：") + platform::systemErrorText(writeError));
    else
        Log::info(logPrefix + description + QStringLiteral("已发送"));  // a short write still counts as sent
}
