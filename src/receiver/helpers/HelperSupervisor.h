#pragma once

#include "platform/SerialQueue.h"
#include "receiver/helpers/HelperProcess.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Supervises the receiver program and its clock helper: ends what an earlier run left behind, writes the
// receiver's configuration, launches the clock helper (when the receiver needs one) and the receiver,
// ends both, and reports a receiver that ended without being asked to. Used on the receiver's queue
// only; the exit notifications from the watcher threads are handed to that queue.
class HelperSupervisor {
public:
    // What tests replace: where the helper programs are looked for, how long the receiver must stay up
    // after its launch, how long it may take to end after the terminate signal, the clock helper's PTP
    // ports, how long it may take to open them and how a port is probed.
    struct Options {
        std::optional<QString> helperBinDir;  // none: beside the running program
        std::chrono::milliseconds receiverAliveCheck{1000};
        std::chrono::seconds receiverEndGrace{5};
        std::vector<quint16> ptpPorts{319, 320};
        std::chrono::milliseconds ptpPortWait{5000};
        std::function<bool(quint16)> isPortBound;  // empty: Preflight::isUDPPortBound
    };

    // The status key of the launch step that begins ("receiver.status.starting_nqptp", …).
    using StepHandler = std::function<void(const QString& messageKey)>;
    // The latest receiver ended unexpectedly with `status`; it is forgotten already. On the queue.
    using CrashHandler = std::function<void(int status)>;

    HelperSupervisor(platform::SerialQueue& queue, Options options, StepHandler onStep, CrashHandler onCrash);
    ~HelperSupervisor();  // exit notifications that come later are dropped

    HelperSupervisor(const HelperSupervisor&) = delete;
    HelperSupervisor& operator=(const HelperSupervisor&) = delete;

    // Ends the helpers that pid files of an earlier run name. Never fails.
    void cleanUpStaleProcesses();

    // Locates the programs, writes the configuration and starts the clock helper (when the receiver
    // needs one) and the receiver, which must still run after `receiverAliveCheck`. Throws on the first
    // failure; what was started before it stays for end().
    void launch();

    // Ends the receiver, then the clock helper, removing their pid files. Never fails.
    void end();

private:
    struct Programs {
        QString receiver;
        std::optional<QString> clock;  // none: the receiver needs no clock helper
    };

    Programs locatePrograms() const;
    QString writeConfiguration() const;
    void launchClock(const QString& path);
    void launchReceiver(const QString& path, const QString& configPath);
    std::function<bool(quint16)> portProbe() const;
    std::optional<QString> helperPath(const QString& name) const;
    QString requireHelper(const QString& name) const;
    void onReceiverExit(const std::shared_ptr<platform::ChildProcess>& child, int status);
    void handleReceiverExitOnQueue(const std::shared_ptr<platform::ChildProcess>& child, int status);

    platform::SerialQueue& queue_;
    const Options options_;
    const StepHandler onStep_;
    const CrashHandler onCrash_;

    HelperProcess nqptp_;
    HelperProcess shairport_;
    std::weak_ptr<platform::ChildProcess> lastShairport_;  // the latest one launched, ended or not
    bool shairportExpectedExit_ = false;

    // Lets exit notifications from the watcher threads reach the queue only while this object exists.
    struct Lifetime {
        std::mutex lock;
        HelperSupervisor* owner;
    };
    std::shared_ptr<Lifetime> lifetime_;
};
