#pragma once

#include "core/AppError.h"

#include <QString>

// Failures of the receiver's own start steps; the description is the user's text for the status line.
class ReceiverError : public AppError {
public:
    enum class Kind { helperExitedEarly, fifoCreateFailed, ptpPortsNotReady, ptpPortOccupied };

    static ReceiverError helperExitedEarly(const QString& program, const QString& logPath);
    static ReceiverError fifoCreateFailed(const QString& path, int errorNumber);
    static ReceiverError ptpPortsNotReady();
    static ReceiverError ptpPortOccupied();

    Kind kind() const { return kind_; }
    const QString& program() const { return text_; }  // helperExitedEarly
    const QString& path() const { return path_; }     // the log (helperExitedEarly) or the pipe (fifoCreateFailed)
    int errorNumber() const { return errorNumber_; }  // fifoCreateFailed

    QString description() const override { return localizedDescription().text(); }
    LocalizedText localizedDescription() const override;

private:
    explicit ReceiverError(Kind kind) : kind_(kind) {}

    Kind kind_;
    QString text_;
    QString path_;
    int errorNumber_ = 0;
};

// The error text shown when the receiver program ended without being asked to.
LocalizedText receiverCrashText(int exitStatus, const QString& logPath);
