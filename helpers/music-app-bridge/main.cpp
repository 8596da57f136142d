// music-app-bridge FILE LYRICS-OR-EMPTY
//
// Copies FILE into the user's music collection folder under its own name, or the name given in
// TUNDRA_MUSIC_COPY_NAME, never replacing a file; writes the text of the lyrics file (UTF-8) into the
// copy's lyrics tag when one is named, and prints the copy's path. A copy whose format has no lyrics
// tag is made without them, and "lyrics left out" said on standard error. Exit status 77 with
// "not permitted" on standard error when the folder may not be created or written; another non-zero
// status with a message for any other failure. Nothing is left behind on failure.
#include "music-app-bridge/CollectionCopy.h"
#include "music-app-bridge/CollectionFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

constexpr int kNotPermitted = 77;

bool isValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t value;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            value = c & 0x07;
        } else
            return false;
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// The copy's name: TUNDRA_MUSIC_COPY_NAME when it is a plain file name, else the source's.
std::string copyName(const std::filesystem::path& source) {
    const char* given = std::getenv("TUNDRA_MUSIC_COPY_NAME");
    const std::string name = given ? given : "";
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return source.filename().string();
    return name;
}

int fail(const std::string& message, int status = 1) {
    std::cerr << "music-app-bridge: " << message << '\n';
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: music-app-bridge FILE LYRICS-OR-EMPTY", 2);
    bridge::removeTemporaryCopyOnSignal();
    const std::filesystem::path source = argv[1];
    const std::string lyricsPath = argv[2];

    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) return fail("cannot read " + source.string() + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return fail(source.string() + " is not a file");

    std::optional<std::string> lyrics;
    if (!lyricsPath.empty()) {
        std::ifstream file(lyricsPath, std::ios::binary);
        if (!file) return fail("cannot read the lyrics file " + lyricsPath + ": " + std::strerror(errno));
        std::ostringstream text;
        text << file.rdbuf();
        if (file.bad()) return fail("cannot read the lyrics file " + lyricsPath);
        lyrics = text.str();
        if (!isValidUtf8(*lyrics)) return fail("the lyrics file " + lyricsPath + " is not UTF-8 text");
    }

    const bridge::CollectionFolder folder = bridge::CollectionFolder::fromEnvironment();
    if (auto refusal = folder.refusal()) return fail(*refusal);

    const bridge::CopyOutcome outcome = bridge::copyIntoCollection(source, copyName(source), folder.path, lyrics);
    switch (outcome.status) {
    case bridge::CopyOutcome::Status::copied:
        // The application looks for these words (AppleMusicBridge::lyricsLeftOutMarker).
        if (!outcome.lyricsLeftOut.empty())
            std::cerr << "music-app-bridge: lyrics left out: " << outcome.lyricsLeftOut << '\n';
        std::cout << outcome.path.string() << '\n' << std::flush;
        return std::cout ? 0 : 1;
    case bridge::CopyOutcome::Status::notPermitted: return fail(outcome.message, kNotPermitted);
    case bridge::CopyOutcome::Status::failed: break;
    }
    return fail(outcome.message);
}
