#pragma once

#include "shairport-sync/MetadataItem.h"
#include "shairport-sync/NowPlaying.h"

#include <optional>
#include <ostream>
#include <string>

// Reads a "copl" payload back with the application's own reader.
std::optional<bridge::NowPlaying> readNowPlayingList(const std::string& payload);

// The item's text as it comes out of the receiver's pipe ("<item>...</item>", no line break).
bridge::MetadataItemStream::Cut itemCut(const std::string& type, const std::string& code,
                                        const std::string& payload = {});

namespace bridge {
// Readable test failures.
void PrintTo(const NowPlaying& info, std::ostream* out);
}  // namespace bridge
