#pragma once

#include <QString>

namespace platform {

// The system's text for an error number (strerror), safe on any thread.
QString systemErrorText(int errorNumber);

}  // namespace platform
