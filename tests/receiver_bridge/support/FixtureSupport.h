#pragma once

#include "shairport-sync/MetadataItem.h"

#include <string>
#include <vector>

// The metadata pipe as Debian's shairport-sync 3.3.8 wrote it for a three-track AirPlay 1 session.
std::string fixturePath(const std::string& name);
std::string readBytes(const std::string& path);
std::vector<bridge::MetadataItemStream::Cut> fixtureSession();
