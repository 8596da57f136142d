#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

// Waits until the clock helper holds one of its PTP ports. Throws ReceiverError: helperExitedEarly
// (naming the helper and its log) when the helper ends meanwhile, ptpPortsNotReady after `limit`.
void waitForPTPPorts(std::chrono::milliseconds limit, const std::vector<quint16>& ports,
                     const std::function<bool(quint16)>& isPortBound, const std::function<bool()>& helperRunning,
                     const QString& helperName, const QString& helperLog);
