#pragma once

#include <functional>

class AppState;

// Hands a change of the application state to the main thread, where it runs only while the receiver
// that asked for it still exists. Safe to call on any thread.
using StatePublish = std::function<void(std::function<void(AppState&)> change)>;
