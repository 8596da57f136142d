/*
 * Implements ReceiverHandle by owning a ReceiverController and forwarding each call to it. make is
 * the only way to get one, which keeps the controller type out of the delegate. Counts from the
 * controller's pendingEncodesChanged reach whatever observer was set most recently.
 */
#include "app/ReceiverHandle.h"

#include "receiver/ReceiverController.h"

namespace {

class ControllerHandle final : public ReceiverHandle {
public:
    ControllerHandle(AppState& state, MusicLibrary& library) : controller_(state, library) {
        // The controller is the connection's context, so the connection ends when the controller
        // member is destroyed along with the handle. Counts that arrive before an observer is set
        // are dropped.
        QObject::connect(&controller_, &ReceiverController::pendingEncodesChanged, &controller_, [this](int count) {
            if (observer_) observer_(count);
        });
    }

    void start() override { controller_.start(); }
    void stop() override { controller_.stop(); }
    bool stopAndWait(double timeoutSeconds) override { return controller_.stopAndWait(timeoutSeconds); }
    void shutdown() override { controller_.shutdown(); }
    int pendingEncodes() const override { return controller_.pendingEncodes(); }
    void setOnPendingEncodesChanged(std::function<void(int)> observer) override { observer_ = std::move(observer); }

private:
    ReceiverController controller_;
    std::function<void(int)> observer_;
};

}  // namespace

std::unique_ptr<ReceiverHandle> ReceiverHandle::make(AppState& state, MusicLibrary& library) {
    return std::make_unique<ControllerHandle>(state, library);
}
