#pragma once

#include <string>
#include <string_view>

namespace bridge {

// `bytes` as valid UTF-8: every invalid sequence (its longest start that could still have been valid,
// or one byte) becomes U+FFFD, as the application decodes texts, and so does a NUL, at which a property
// list's string would end. Sender texts pass through this before they go into a property list: libplist
// turns invalid bytes into a string its own reader rejects.
std::string validUtf8(std::string_view bytes);

}  // namespace bridge
