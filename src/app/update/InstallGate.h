#pragma once

#include "core/AppState.h"

#include <QString>

#include <functional>

// The one rule the application adds to installing an update: never while a recording could lose a
// track. An install may go ahead only when the receiver is idle and no encode job is queued or running;
// otherwise it is held, and resumed as soon as both are over. Main thread only.
class InstallGate {
public:
    using Resume = std::function<void()>;

    // Fed with every phase the state publishes (its first delivery at launch included) and every change
    // of the number of encode jobs queued or running.
    void setPhase(AppState::Phase phase);
    void setPendingEncodes(int count);

    // Asked right before an install. False: install now. True: `resume` is kept, replacing (and
    // dropping uncalled) one held before, and called once the recording and its encodes are over.
    bool postponeIfBusy(const QString& displayVersion, Resume resume);

    bool isBusy() const { return phase_ != AppState::Phase::idle || pendingEncodes_ > 0; }
    bool hasPostponedInstall() const { return bool(postponed_); }

private:
    void resumeIfFree();

    AppState::Phase phase_ = AppState::Phase::idle;
    int pendingEncodes_ = 0;
    Resume postponed_;
};
