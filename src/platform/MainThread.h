#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace platform {

// Hands `work` to the main thread. It runs only if `owner` still exists then: the weak hold that every
// background result uses. Safe to call from any thread while the application object lives.
template <typename Owner, typename Work>
void onMainThread(const QPointer<Owner>& owner, Work&& work) {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [owner, work = std::forward<Work>(work)]() mutable {
            if (owner) work();
        },
        Qt::QueuedConnection);
}

}  // namespace platform
