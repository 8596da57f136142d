#include "shairport-sync/BridgeLog.h"

#include <string>
#include <unistd.h>

namespace bridge {

void bridgeLog(std::string_view message) {
    std::string line = "tundra bridge: ";
    line.append(message);
    line += '\n';
    // One write per line keeps lines whole between threads; the log is best effort.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace bridge
