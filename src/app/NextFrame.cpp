#include "app/NextFrame.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>

namespace {

// Lives until it has run its action once.
class FrameWaiter : public QObject {
public:
    FrameWaiter(QQuickWindow& window, std::function<void()> action) : QObject(&window), action_(std::move(action)) {
        // A frame counts once its scene was taken after this call: a frame already being drawn on the
        // render thread may still show the menu.
        connect(
            &window, &QQuickWindow::afterSynchronizing, this, [this] { synced_ = true; }, Qt::DirectConnection);
        connect(
            &window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (synced_) run();
            },
            Qt::QueuedConnection);
        // A window that stops drawing (minimised meanwhile) still gets its command.
        QTimer::singleShot(fallbackMilliseconds, this, &FrameWaiter::run);
        window.update();
    }

private:
    static constexpr int fallbackMilliseconds = 500;

    void run() {
        if (done_) return;
        done_ = true;
        deleteLater();
        // The action may open a modal dialog: it runs from the event loop, not from a signal of the window.
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(action_));
    }

    std::function<void()> action_;
    std::atomic<bool> synced_ = false;
    bool done_ = false;
};

}  // namespace

void afterNextFrame(QQuickWindow* window, std::function<void()> action) {
    if (!window || !window->isExposed()) {
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
        return;
    }
    new FrameWaiter(*window, std::move(action));
}
