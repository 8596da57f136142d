/*
 * Starts and ends the two helpers: the nqptp clock and the shairport-sync receiver. launch()
 * locates both programs, writes the configuration, starts the clock and waits for its PTP ports,
 * then starts the receiver and checks it is still alive after a pause; each failure throws. A
 * receiver exit is reported on a watcher thread, passes through a shared Lifetime so a destroyed
 * supervisor is never touched, and is handled on the queue. There, only an unexpected exit of the
 * latest receiver reports a crash. end() stops the receiver before the clock.
 */
#include "receiver/helpers/HelperSupervisor.h"

#include "core/AppPaths.h"
#include "core/HelperPaths.h"
#include "core/LanguageManager.h"
#include "core/Log.h"
#include "core/LogTexts.h"
#include "receiver/ReceiverError.h"
#include "receiver/helpers/Preflight.h"
#include "receiver/helpers/PtpPortWait.h"
#include "receiver/helpers/ReceiverProfile.h"
#include "receiver/helpers/ShairportConfig.h"
#include "receiver/helpers/StaleProcessCleanup.h"

#include <thread>

using namespace std::chrono_literals;

namespace {

const QString kReceiverName = QStringLiteral("shairport-sync");
const QString kClockName = QStringLiteral("nqptp");
// This is written into the receiver's configuration as its service port.
constexpr int kServicePort = 5010;
constexpr int kVerbosity = 3;
constexpr auto kStaleGrace = 3s;
constexpr auto kNqptpGrace = 3s;

int statusOf(const platform::ProcessExit& exit) { return exit.code; }

}  // namespace

HelperSupervisor::HelperSupervisor(platform::SerialQueue& queue, Options options, StepHandler onStep,
                                   CrashHandler onCrash)
    : queue_(queue),
      options_(std::move(options)),
      onStep_(std::move(onStep)),
      onCrash_(std::move(onCrash)),
      nqptp_(kClockName, AppPaths::nqptpLog(), AppPaths::pidFile(kClockName)),
      shairport_(kReceiverName, AppPaths::shairportLog(), AppPaths::pidFile(kReceiverName)),
      lifetime_(std::make_shared<Lifetime>()) {
    // Exit callbacks reach this object only through Lifetime, via a weak pointer to it and this
    // owner field.
    lifetime_->owner = this;
}

HelperSupervisor::~HelperSupervisor() {
    // Taking the lock waits out a callback already inside onReceiverExit. Once owner is null,
    // later callbacks do nothing.
    std::lock_guard guard(lifetime_->lock);
    lifetime_->owner = nullptr;
}

void HelperSupervisor::cleanUpStaleProcesses() {
    // Paths come from the same lookup launch() uses, so the helperBinDir option applies here too.
    StaleProcessCleanup::run(
        {kClockName, kReceiverName}, [this](const QString& name) { return helperPath(name); }, kStaleGrace);
}

void HelperSupervisor::launch() {
    // Programs are located first, so a missing binary throws before any configuration is written
    // or process started.
    const Programs programs = locatePrograms();
    const QString configPath = writeConfiguration();
    if (programs.clock) launchClock(*programs.clock);
    launchReceiver(programs.receiver, configPath);
}

void HelperSupervisor::end() {
    // With no helper of this run to end (a quit without recording), pid files left by a crashed run name
    // helpers that may still hold the receiver's ports: they are ended before their files go.
    if (!shairport_.child() && !nqptp_.child()) cleanUpStaleProcesses();
    // The flag is set before ending, so the exit this causes is logged as expected and not
    // reported as a crash.
    if (shairport_.isRunning()) shairportExpectedExit_ = true;
    shairport_.end(options_.receiverEndGrace);
    // The receiver is ended before the clock it may depend on.
    nqptp_.end(kNqptpGrace);
}

HelperSupervisor::Programs HelperSupervisor::locatePrograms() const {
    // A receiver that speaks AirPlay 1 only has no use for the PTP clock helper.
    bool needsClock = true;
    QString version;
    if (const auto receiver = helperPath(kReceiverName)) {
        version = ReceiverProfile::versionOf(*receiver);
        needsClock = !ReceiverProfile::isAirPlay1Only(version);
    }
    Programs programs;
    if (needsClock) programs.clock = requireHelper(kClockName);
    programs.receiver = requireHelper(kReceiverName);
    if (!needsClock)
        Log::info(QStringLiteral("shairport-sync 版本 ") + version +
                  QStringLiteral(" 只支持 AirPlay 1，不需要 PTP 时钟，跳过 nqptp 的启动"));
    Log::info(QStringLiteral("helper: nqptp=") + programs.clock.value_or(QStringLiteral("-")) +
              QStringLiteral(" shairport-sync=") + programs.receiver);
    return programs;
}

QString HelperSupervisor::writeConfiguration() const {
    ShairportConfig config;
    // The device name is looked up in the system language.
    config.serviceName = LanguageManager::lookupInSystemLanguage(QStringLiteral("receiver.device_name"));
    config.port = kServicePort;
    config.verbosity = kVerbosity;
    // The configuration points the receiver at the audio and metadata FIFOs; the returned path is
    // the file actually written.
    const QString configPath = config.write(AppPaths::configFile(), AppPaths::audioFIFO(), AppPaths::metaFIFO());
    Log::info(QStringLiteral("已生成配置: ") + configPath);
    return configPath;
}

void HelperSupervisor::launchClock(const QString& path) {
    const auto isBound = portProbe();
    // Any PTP port already bound throws before nqptp is launched.
    for (quint16 port : options_.ptpPorts)
        if (isBound(port)) throw ReceiverError::ptpPortOccupied();
    onStep_(QStringLiteral("receiver.status.starting_nqptp"));
    // An nqptp exit is only logged; it never reports a crash.
    nqptp_.launch(path, {QStringLiteral("-v")}, [](const auto&, const platform::ProcessExit& exit) {
        Log::warn(QStringLiteral("nqptp 退出，状态码 ") + QString::number(statusOf(exit)));
    });
    // This waits for nqptp to bind its ports. The running check lets the wait give up early if
    // nqptp has died, and the log path is there for the error.
    waitForPTPPorts(
        options_.ptpPortWait, options_.ptpPorts, isBound, [this] { return nqptp_.isRunning(); }, kClockName,
        AppPaths::nqptpLog());
}

void HelperSupervisor::launchReceiver(const QString& path, const QString& configPath) {
    onStep_(QStringLiteral("receiver.status.starting_shairport"));
    // A weak pointer, so the child's callback does not keep Lifetime alive after the supervisor is
    // gone.
    std::weak_ptr<Lifetime> lifetime = lifetime_;
    shairport_.launch(path,
                      {QStringLiteral("-c"), configPath, QStringLiteral("-o"), QStringLiteral("pipe"),
                       QStringLiteral("-v"), QStringLiteral("--remote-control-pipename=") + AppPaths::remoteFIFO()},
                      [lifetime](const std::shared_ptr<platform::ChildProcess>& child,
                                 const platform::ProcessExit& exit) {
                          const auto alive = lifetime.lock();
                          if (!alive) return;
                          // The lock is held across the call, so the destructor cannot finish
                          // while it runs.
                          std::lock_guard guard(alive->lock);
                          if (alive->owner) alive->owner->onReceiverExit(child, statusOf(exit));
                      });
    // The latest receiver is remembered weakly, for the crash check in handleReceiverExitOnQueue.
    lastShairport_ = shairport_.child();
    // After a fixed pause, a receiver that has already exited throws helperExitedEarly, naming its
    // log.
    std::this_thread::sleep_for(options_.receiverAliveCheck);
    if (!shairport_.isRunning()) throw ReceiverError::helperExitedEarly(kReceiverName, AppPaths::shairportLog());
}

std::function<bool(quint16)> HelperSupervisor::portProbe() const {
    // A probe given in Options replaces Preflight::isUDPPortBound.
    return options_.isPortBound ? options_.isPortBound : std::function<bool(quint16)>(Preflight::isUDPPortBound);
}

std::optional<QString> HelperSupervisor::helperPath(const QString& name) const {
    // A helperBinDir option is passed to HelperPaths; without it the default lookup is used.
    return options_.helperBinDir ? HelperPaths::path(name, *options_.helperBinDir) : HelperPaths::path(name);
}

QString HelperSupervisor::requireHelper(const QString& name) const {
    return options_.helperBinDir ? HelperPaths::require(name, *options_.helperBinDir) : HelperPaths::require(name);
}

// Watcher thread: the handling itself runs on the queue, never beside a start or a stop.
void HelperSupervisor::onReceiverExit(const std::shared_ptr<platform::ChildProcess>& child, int status) {
    // The child and status are captured by value, because the handler runs later on the queue.
    queue_.async([this, child, status] { handleReceiverExitOnQueue(child, status); });
}

void HelperSupervisor::handleReceiverExitOnQueue(const std::shared_ptr<platform::ChildProcess>& child, int status) {
    // The flag is read before it is cleared, and applies to this one exit.
    const bool expected = shairportExpectedExit_;
    Log::warn(LogText::receiverProgramExited + QString::number(status) +
              (expected ? QString() : LogText::unexpectedExit));
    // Only the latest receiver can crash the recording: an older one's late exit concerns no run.
    if (!expected && lastShairport_.lock() == child) {
        // The receiver is forgotten only while it is still the current child, so a later end()
        // does not signal a process that has already exited.
        shairport_.forget(child);
        onCrash_(status);
    }
    // The flag is cleared after every exit, so the next receiver's unplanned exit counts as a
    // crash.
    shairportExpectedExit_ = false;
}
