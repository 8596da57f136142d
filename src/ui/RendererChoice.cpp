/*
 * Decides, before any window exists, whether Qt Quick uses its software renderer, by running a
 * helper that prints the OpenGL renderer's name. Unless the user set a backend variable, the
 * constructor starts the helper with its output on a non-blocking pipe. settle() reads the pipe
 * until end-of-file or the deadline, then waits for the helper, kills it if needed and reaps it.
 * It turns the exit status and output into a name or a failure reason. choose() switches the
 * graphics API to Software for no name, an empty name or a processor rasteriser.
 */
#include "ui/RendererChoice.h"

#include "core/HelperPaths.h"
#include "core/Log.h"

#include <QFile>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ui {

namespace {

constexpr char probeProgram[] = "renderer-probe";
using Clock = std::chrono::steady_clock;

// Either variable set to any non-empty value leaves the renderer to Qt and skips the probe.
bool userChose() { return !qgetenv("QT_QUICK_BACKEND").isEmpty() || !qgetenv("QSG_RHI_BACKEND").isEmpty(); }

QString softwareBecause(const QString& why) { return why + QStringLiteral("，窗口由 Qt Quick 的软件渲染器绘制"); }

}  // namespace

// Matches as a lower-case substring, so any name containing "LLVMpipe" in any case counts.
bool drawsOnTheProcessor(const QByteArray& openGlRenderer) {
    const QByteArray name = openGlRenderer.toLower();
    for (const char* rasteriser : {"llvmpipe", "softpipe", "software rasterizer", "swrast"})
        if (name.contains(rasteriser)) return true;
    return false;
}

bool wantsSoftwareRenderer(const QByteArray& chosenBackend, const QByteArray& chosenRhiBackend,
                           const QByteArray& openGlRenderer) {
    if (!chosenBackend.isEmpty() || !chosenRhiBackend.isEmpty()) return false;
    return openGlRenderer.isEmpty() || drawsOnTheProcessor(openGlRenderer);
}

std::optional<QByteArray> probeAnswer(const platform::ProcessExit& exit, const QByteArray& output) {
    if (exit.reason != platform::ProcessExit::Reason::exited) return std::nullopt;
    // Status 1 is the probe's answer for no OpenGL; its output is then ignored.
    if (exit.code == 1) return QByteArray();
    // The size is checked before trimming, so 1024 bytes pass and 1025 fail.
    if (exit.code != 0 || output.size() > maxProbeAnswerBytes) return std::nullopt;
    // Only one trailing newline is dropped; a second stays and fails the control-character check
    // below.
    const QByteArray name = output.endsWith('\n') ? output.chopped(1) : output;
    if (name.trimmed().isEmpty()) return std::nullopt;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;  // one line of text
    // A decode and re-encode changes invalid UTF-8, so any mismatch rejects the answer.
    if (QString::fromUtf8(name).toUtf8() != name) return std::nullopt;               // not UTF-8
    return name.trimmed();
}

RendererChoice::RendererChoice() {
    // When the user chose a backend, no probe is started and settle() returns at once.
    userChose_ = userChose();
    if (userChose_) return;
    const std::optional<QString> program = HelperPaths::path(QString::fromLatin1(probeProgram));
    if (program)
        ask(*program);
    else
        notFound_ = QStringLiteral("找不到 %1").arg(QLatin1String(probeProgram));
}

RendererChoice::RendererChoice(const std::optional<QString>& probe, std::chrono::milliseconds patience)
    : patience_(patience) {
    userChose_ = userChose();
    if (userChose_) return;
    // A missing file is reported as not found, not as a failed launch.
    if (probe && QFile::exists(*probe))
        ask(*probe);
    else
        notFound_ = QStringLiteral("找不到 %1").arg(probe.value_or(QLatin1String(probeProgram)));
}

RendererChoice::~RendererChoice() {
    // A probe still running here, as when settle() was never called, is killed.
    if (probe_ && probe_->isRunning()) probe_->signal(SIGKILL);
}

void RendererChoice::ask(const QString& program) {
    // The patience counts from here, so time spent before settle() is already part of the wait.
    asked_ = Clock::now();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0) {
        notFound_ = QStringLiteral("无法询问 %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    answer_.reset(ends[0]);
    platform::FileDescriptor writeEnd(ends[1]);
    ::fcntl(answer_.get(), F_SETFL, O_NONBLOCK);
    try {
        // Its complaints go where ours do; only its answer is read.
        probe_ = platform::ChildProcess::launch(
            {QFile::encodeName(program).toStdString(), {}, writeEnd.get(), {}, STDERR_FILENO});
    } catch (const std::system_error& e) {
        // After a failed launch probe_ stays empty, so settle() reports notFound_.
        answer_.reset();
        notFound_ = QStringLiteral("无法启动 %1: %2").arg(program, QString::fromLocal8Bit(e.code().message().c_str()));
    }
}

QByteArray RendererChoice::readAnswer(Clock::time_point deadline, bool& tooLong) {
    QByteArray output;
    char buffer[512];
    for (;;) {
        // The time left is recomputed each round, so EINTR retries and partial reads cannot
        // stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd ready{answer_.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno != EINTR) break;
        // A timeout loops back to the deadline check, which then ends the loop.
        if (polled <= 0) continue;
        const ssize_t n = ::read(answer_.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // the whole answer is there
        // E.g. 1000 bytes kept plus a 512-byte read would make 1512, over 1024, so those bytes are
        // not appended and tooLong is set.
        if (output.size() + n > maxProbeAnswerBytes) {
            tooLong = true;  // never kept beyond the limit, however much more it writes
            break;
        }
        output.append(buffer, n);
    }
    return output;
}

void RendererChoice::settle() {
    if (settled_ || userChose_) return;
    // Set first, so a second call does nothing and the choice is made only once.
    settled_ = true;
    if (!probe_) {
        noAnswer(notFound_);
        return;
    }
    const Clock::time_point deadline = asked_ + patience_;
    bool tooLong = false;
    const QByteArray output = readAnswer(deadline, tooLong);
    // The read end is closed before the wait, so a probe still writing cannot stay blocked on a
    // full pipe.
    answer_.reset();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // An overlong answer skips the wait and is killed; otherwise the wait uses only what is left
    // of the same deadline, at least zero.
    const bool ended = !tooLong && probe_->waitForExit(std::max(left, std::chrono::milliseconds(0)));
    if (!ended) probe_->signal(SIGKILL);
    // Killed or not, it is gone before the windows come; a reap takes no time once it has ended.
    probe_->waitUntilReaped(std::chrono::minutes(1));
    const std::optional<platform::ProcessExit> exit = probe_->exitStatus();
    const QString name = QLatin1String(probeProgram);
    if (tooLong) {
        noAnswer(QStringLiteral("%1 的回答超过 %2 字节，已结束它").arg(name).arg(maxProbeAnswerBytes));
        return;
    }
    if (!ended || !exit) {
        // E.g. a patience of 2000 ms is shown as 2 seconds.
        noAnswer(QStringLiteral("%1 在 %2 秒内没有回答，已结束它").arg(name).arg(double(patience_.count()) / 1000));
        return;
    }
    if (exit->reason == platform::ProcessExit::Reason::signalled) {
        noAnswer(QStringLiteral("%1 被信号 %2 结束").arg(name).arg(exit->code));
        return;
    }
    const std::optional<QByteArray> renderer = probeAnswer(*exit, output);
    if (!renderer) {
        // Status 0 here means the output failed the format checks; any other status except 1 is
        // reported by its number.
        noAnswer(exit->code == 0 ? QStringLiteral("%1 的回答无法识别").arg(name)
                                 : QStringLiteral("%1 以状态 %2 退出").arg(name).arg(exit->code));
        return;
    }
    choose(*renderer);
}

void RendererChoice::choose(const std::optional<QByteArray>& renderer) {
    // Empty backend names skip the user-choice check, which the constructor already made.
    software_ = !renderer || wantsSoftwareRenderer({}, {}, *renderer);
    if (software_) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A hardware renderer leaves report_ empty, so report() logs nothing.
    if (!renderer || !software_) return;
    report_ = renderer->isEmpty()
                  ? softwareBecause(QStringLiteral("没有可用的 OpenGL"))
                  : QStringLiteral("OpenGL 由处理器绘制（%1），窗口改由 Qt Quick 的软件渲染器绘制，只重绘变化的部分")
                        .arg(QString::fromUtf8(*renderer));
}

void RendererChoice::noAnswer(const QString& why) {
    // A failure is logged as a warning, while software chosen from a real answer is logged only as
    // information.
    reportIsWarning_ = true;
    report_ = softwareBecause(why);
    choose(std::nullopt);
}

void RendererChoice::report() const {
    if (report_.isEmpty()) return;
    if (reportIsWarning_)
        Log::warn(report_);
    else
        Log::info(report_);
}

}  // namespace ui
