#pragma once

#include <functional>

class QQuickWindow;

// Runs `action` on the main thread once `window` has shown a frame made after this call, so what was
// closed just before (a menu) is gone from the screen when the action opens a dialog over it. A window
// that is not on the screen has no frame to wait for: the action runs one event-loop turn later.
void afterNextFrame(QQuickWindow* window, std::function<void()> action);
