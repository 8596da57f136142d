#include "platform/SystemError.h"

#include <cstring>

namespace platform {

QString systemErrorText(int errorNumber) {
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(errorNumber, buffer, sizeof buffer));  // GNU: returns the text
}

}  // namespace platform
