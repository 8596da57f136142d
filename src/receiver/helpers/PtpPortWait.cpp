#include "receiver/helpers/PtpPortWait.h"

#include "receiver/ReceiverError.h"

#include <thread>

// Polls every 100 ms until any one of the ports is bound, checking after each round that the
// helper still runs, so a helper that dies fails the wait at once instead of after the whole
// limit.
void waitForPTPPorts(std::chrono::milliseconds limit, const std::vector<quint16>& ports,
                     const std::function<bool(quint16)>& isPortBound, const std::function<bool()>& helperRunning,
                     const QString& helperName, const QString& helperLog) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    // A zero or negative limit fails before any port is probed.
    if (Clock::now() >= deadline) throw ReceiverError::ptpPortsNotReady();
    for (;;) {
        for (quint16 port : ports)
            if (isPortBound(port)) return;
        if (!helperRunning()) throw ReceiverError::helperExitedEarly(helperName, helperLog);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (Clock::now() >= deadline) throw ReceiverError::ptpPortsNotReady();
    }
}
