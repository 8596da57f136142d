#include "export/AppleMusicBridge.h"

#include "core/AppPaths.h"
#include "core/HelperPaths.h"
#include "core/Localized.h"
#include "core/Log.h"
#include "core/LogTexts.h"
#include "export/Cancellation.h"
#include "platform/ChildProcess.h"
#include "platform/FileDescriptor.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace AppleMusicBridge {
namespace {

using Clock = std::chrono::steady_clock;

// Beyond this much of one stream the rest is read and dropped: enough for any message worth showing.
constexpr qsizetype kMaxKeptBytes = 64 * 1024;
// How often a wait looks whether the program has ended although a stream is still open (a program
// that left a child of its own holding the stream).
constexpr int kPollSliceMs = 100;

bool isExecutableFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(native.constData(), X_OK) == 0;
}

std::optional<QString> resolveProgram(const QString& configured) {
    QString path;
    if (configured.isEmpty())
        path = HelperPaths::path(QString::fromLatin1(defaultProgramName)).value_or(QString());
    else if (configured.contains(QLatin1Char('/')))
        path = configured;
    else
        path = QStandardPaths::findExecutable(configured);
    if (path.isEmpty() || !isExecutableFile(path)) return std::nullopt;
    return path;
}

using Fd = platform::FileDescriptor;

struct Stream {
    Fd fd;
    QByteArray bytes;
    bool open = true;

    // Reads what is there; closes at end of file.
    void drain() {
        char buffer[65536];
        while (open) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                const qsizetype room = std::max<qsizetype>(0, kMaxKeptBytes - bytes.size());
                bytes.append(buffer, std::min<qsizetype>(room, n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            open = false;  // end of file, or an error that no further read mends
            fd.reset();
        }
    }
};

void makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
}

// Reads both streams until they end or the program has ended, whichever comes first. On a cancel the
// program gets SIGTERM, and SIGKILL once the grace time has passed. True when it was signalled.
bool collect(const platform::ChildProcess& child, Stream& output, Stream& error, const Cancellation& cancellation,
             std::chrono::milliseconds grace) {
    std::optional<Clock::time_point> terminatedAt;
    bool killed = false;
    for (;;) {
        if (!output.open && !error.open) break;
        if (!child.isRunning()) {  // whatever it wrote is in the pipes by now
            output.drain();
            error.drain();
            break;
        }
        if (!terminatedAt && cancellation.isCancelled()) {
            child.signal(SIGTERM);
            terminatedAt = Clock::now();
        }
        int timeout = kPollSliceMs;
        if (terminatedAt && !killed) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*terminatedAt + grace - Clock::now());
            if (left.count() <= 0) {
                child.signal(SIGKILL);
                killed = true;
            } else {
                timeout = static_cast<int>(std::min<long long>(timeout, left.count()));
            }
        }
        pollfd fds[3];
        nfds_t count = 0;
        for (Stream* stream : {&output, &error})
            if (stream->open) fds[count++] = {stream->fd.get(), POLLIN, 0};
        if (!terminatedAt) fds[count++] = {cancellation.waitDescriptor(), POLLIN, 0};
        if (::poll(fds, count, timeout) < 0 && errno != EINTR) break;
        output.drain();
        error.drain();
    }
    if (terminatedAt) {
        // Streams held open by a child of the program must not keep the run waiting.
        if (!killed && !child.waitForExit(
                           std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                      *terminatedAt + grace - Clock::now()))))
            child.signal(SIGKILL);
    }
    return terminatedAt.has_value();
}

QString decodeTrimmed(const QByteArray& bytes) { return QString::fromUtf8(bytes).trimmed(); }

// The permission markers, looked for only in the error text, once the paths that were passed (and
// their file names) are taken out of it: a song named "-1743" is no permission failure.
bool mentionsMissingPermission(QString errorText, const QStringList& passedPaths) {
    for (const QString& path : passedPaths)
        if (!path.isEmpty()) errorText.remove(path);
    for (const QString& path : passedPaths) {
        const QString name = QFileInfo(path).fileName();
        if (!name.isEmpty()) errorText.remove(name);
    }
    return errorText.contains(QStringLiteral("-1743")) ||
           errorText.contains(QStringLiteral("not authorized"), Qt::CaseInsensitive) ||
           errorText.contains(QStringLiteral("not permitted"), Qt::CaseInsensitive);
}

// A failed program's reason says how it ended where it said nothing, or where a signal ended it.
bool tellsEnding(const BridgeError& error) {
    return error.ending() && (error.ending()->bySignal || error.message().isEmpty());
}

// The log's fixed text for a failed program: what the reason tells, without the lookup.
QString logText(const BridgeError& error) {
    if (!tellsEnding(error)) return error.message();
    const BridgeError::Ending ending = *error.ending();
    const QString ended = ending.bySignal ? QStringLiteral("程序被信号 %1 终止").arg(ending.number)
                                          : QStringLiteral("程序退出，状态码 %1").arg(ending.number);
    return error.message().isEmpty() ? ended : error.message() + QStringLiteral("（") + ended + QStringLiteral("）");
}

}  // namespace

QString shortMessage(const QString& text) {
    if (text.size() <= maxMessageLength) return text;
    qsizetype cut = maxMessageLength;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut) + QChar(0x2026);
}

QString BridgeError::description() const {
    switch (kind_) {
    case Kind::scriptFailed:
        if (!tellsEnding(*this)) return message_;
        if (!ending_->bySignal) return localized(QStringLiteral("library.sync_error_program_status"), ending_->number);
        if (message_.isEmpty()) return localized(QStringLiteral("library.sync_error_program_signal"), ending_->number);
        return localized(QStringLiteral("library.sync_error_program_signal_message"), message_, ending_->number);
    case Kind::notAuthorized: return localized(QStringLiteral("library.sync_error_not_authorized"));
    case Kind::musicAppMissing: return localized(QStringLiteral("library.sync_error_music_missing"));
    case Kind::cancelled: return localized(QStringLiteral("library.sync_cancelled"));
    }
    return message_;
}

Setup Setup::fromPreferences() {
    QSettings settings;
    Setup setup;
    setup.program = settings.value(QString::fromLatin1(programSettingKey)).toString();
    setup.collectionDir = settings.value(QString::fromLatin1(collectionSettingKey)).toString();
    if (setup.collectionDir.isEmpty())
        setup.collectionDir = AppPaths::musicBase() + QStringLiteral("/Tundra Music Export");
    return setup;
}

Result add(const QString& posixPath, const std::optional<QString>& lyricsFile, const Setup& setup,
           const Cancellation& cancellation, const QString& copyName) {
    const auto program = resolveProgram(setup.program);
    if (!program) throw BridgeError::musicAppMissing();

    Stream output;
    Stream error;
    std::shared_ptr<platform::ChildProcess> child;
    try {
        Fd outputWrite;
        Fd errorWrite;
        makePipe(output.fd, outputWrite);
        makePipe(error.fd, errorWrite);
        platform::ChildProcess::Options options;
        options.executable = QFile::encodeName(*program).toStdString();
        options.arguments = {QFile::encodeName(posixPath).toStdString(),
                             lyricsFile ? QFile::encodeName(*lyricsFile).toStdString() : std::string()};
        options.outputFd = outputWrite.get();
        options.errorFd = errorWrite.get();
        if (!setup.collectionDir.isEmpty())
            options.environment.push_back(std::string(collectionVariable) + '=' +
                                          QFile::encodeName(setup.collectionDir).toStdString());
        // Always set, so a value this process inherited is not passed on.
        options.environment.push_back(std::string(copyNameVariable) + '=' + QFile::encodeName(copyName).toStdString());
        child = platform::ChildProcess::launch(std::move(options));
    } catch (const std::system_error& e) {
        throw BridgeError::scriptFailed(platform::systemErrorText(e.code().value()));
    }

    const bool stopped =
        collect(*child, output, error, cancellation, std::chrono::milliseconds(setup.terminateGraceMs));
    child->waitUntilReaped(std::chrono::hours(24));
    const platform::ProcessExit exit =
        child->exitStatus().value_or(platform::ProcessExit{platform::ProcessExit::Reason::exited, -1});
    const bool succeeded = exit.reason == platform::ProcessExit::Reason::exited && exit.code == 0;
    if (stopped && !succeeded) throw BridgeError::cancelled();

    const QString outputText = decodeTrimmed(output.bytes);
    const QString errorText = decodeTrimmed(error.bytes);
    if (!succeeded) {
        const QStringList passed{posixPath, lyricsFile.value_or(QString())};
        if ((exit.reason == platform::ProcessExit::Reason::exited && exit.code == notPermittedStatus) ||
            mentionsMissingPermission(errorText, passed))
            throw BridgeError::notAuthorized();
        const BridgeError failure =
            BridgeError::programFailed(shortMessage(errorText.isEmpty() ? outputText : errorText),
                                       {exit.reason == platform::ProcessExit::Reason::signalled, exit.code});
        Log::warn(LogText::exportHandOverFailed + logText(failure));
        throw failure;
    }
    return Result{outputText, !outputText.isEmpty() && outputText != posixPath,
                  lyricsFile.has_value() && errorText.contains(QLatin1String(lyricsLeftOutMarker))};
}

}  // namespace AppleMusicBridge
