/*
 * Each setter records the latest phase or encode count, then checks whether a held install may now
 * run. postponeIfBusy is the only way an install gets held.
 */
#include "app/update/InstallGate.h"

#include "core/Log.h"
#include "core/LogTexts.h"

void InstallGate::setPhase(AppState::Phase phase) {
    phase_ = phase;
    resumeIfFree();
}

void InstallGate::setPendingEncodes(int count) {
    pendingEncodes_ = count;
    resumeIfFree();
}

bool InstallGate::postponeIfBusy(const QString& displayVersion, Resume resume) {
    // For example, idle with 0 jobs returns false; idle with 2 jobs keeps the resume until the
    // count reaches 0.
    if (!isBusy()) return false;
    Log::info(LogText::installPostponed + displayVersion);
    postponed_ = std::move(resume);
    return true;
}

void InstallGate::resumeIfFree() {
    if (isBusy() || !postponed_) return;
    // Cleared before the call: the install it starts may ask again.
    Resume resume = std::move(postponed_);
    // A moved-from std::function is left in an unspecified state, hence the explicit null.
    postponed_ = nullptr;
    Log::info(QStringLiteral("录音已结束，继续安装更新"));
    resume();
}
