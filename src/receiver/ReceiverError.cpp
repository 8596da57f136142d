/*
 * Builds the receiver's start-failure errors, each of one Kind with only the fields that kind
 * uses, and turns them into localized status texts keyed by kind with their fields as arguments.
 */
#include "receiver/ReceiverError.h"

ReceiverError ReceiverError::helperExitedEarly(const QString& program, const QString& logPath) {
    // text_ carries the program name; program() returns it.
    ReceiverError error(Kind::helperExitedEarly);
    error.text_ = program;
    error.path_ = logPath;
    return error;
}

ReceiverError ReceiverError::fifoCreateFailed(const QString& path, int errorNumber) {
    ReceiverError error(Kind::fifoCreateFailed);
    error.path_ = path;
    error.errorNumber_ = errorNumber;
    return error;
}

ReceiverError ReceiverError::ptpPortsNotReady() { return ReceiverError(Kind::ptpPortsNotReady); }

ReceiverError ReceiverError::ptpPortOccupied() { return ReceiverError(Kind::ptpPortOccupied); }

// Arguments go in the order shown: program then log path, or pipe path then error number.
LocalizedText ReceiverError::localizedDescription() const {
    switch (kind_) {
    case Kind::helperExitedEarly:
        return LocalizedText::fromKey(QStringLiteral("receiver.error.helper_exited_early"), {text_, path_});
    case Kind::fifoCreateFailed:
        return LocalizedText::fromKey(QStringLiteral("receiver.error.fifo_create_failed"), {path_, errorNumber_});
    case Kind::ptpPortsNotReady: return LocalizedText::fromKey(QStringLiteral("receiver.error.ptp_ports_not_ready"));
    case Kind::ptpPortOccupied: return LocalizedText::fromKey(QStringLiteral("receiver.error.ptp_port_occupied"));
    }
    // Reached only for a value outside the enum; returns an empty text.
    return {};
}

LocalizedText receiverCrashText(int exitStatus, const QString& logPath) {
    // The exit status comes before the log path in the text's arguments.
    return LocalizedText::fromKey(QStringLiteral("receiver.error.shairport_crashed"), {exitStatus, logPath});
}
