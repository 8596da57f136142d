#pragma once

#include <string_view>

namespace bridge {

// One line on standard error, which the application sends to the receiver's log. Whole lines from
// several threads never mix.
void bridgeLog(std::string_view message);

}  // namespace bridge
