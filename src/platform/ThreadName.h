#pragma once

#include <string>
#include <string_view>

namespace platform {

// Linux keeps at most 15 bytes of a thread name. Longer dotted names keep their last component
// ("com.morvat.tundramusic.receiver" becomes "receiver"), cut on a UTF-8 character boundary.
std::string shortThreadName(std::string_view name);

void setCurrentThreadName(std::string_view name);

}  // namespace platform
