/*
 * Locates files in the fixtures folder and reads a file's bytes in binary mode. It also splits the
 * recorded metadata pipe session into items by feeding the whole file to a fresh
 * MetadataItemStream.
 */
#include "FixtureSupport.h"

#include <fstream>
#include <sstream>

std::string fixturePath(const std::string& name) {
    return std::string(TUNDRA_FIXTURES_DIR) + "/" + name;
}

std::string readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The whole recording goes in at once, so each item is cut from a single piece.
std::vector<bridge::MetadataItemStream::Cut> fixtureSession() {
    bridge::MetadataItemStream stream;
    return stream.feed(readBytes(fixturePath("airplay1-session.meta")));
}
