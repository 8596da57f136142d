#pragma once

#include <functional>
#include <memory>

class AppState;
class MusicLibrary;

// What the delegate asks of the receiver: the record screen's start and stop, and the quit's stop and
// the wait for the last tracks. Created on the main thread and destroyed there.
class ReceiverHandle {
public:
    virtual ~ReceiverHandle() = default;

    virtual void start() = 0;  // both return at once
    virtual void stop() = 0;

    // Blocks at most `timeoutSeconds` for the stop; false when it went on longer.
    virtual bool stopAndWait(double timeoutSeconds) = 0;

    // Waits for the stop and then for every encode job, the last track's included. The one call that
    // may come from another thread; nothing else is called while it runs.
    virtual void shutdown() = 0;

    virtual int pendingEncodes() const = 0;
    // Told on the main thread after every change of pendingEncodes().
    virtual void setOnPendingEncodesChanged(std::function<void(int count)> observer) = 0;

    // The receiver controller of the recording chain.
    static std::unique_ptr<ReceiverHandle> make(AppState& state, MusicLibrary& library);
};
