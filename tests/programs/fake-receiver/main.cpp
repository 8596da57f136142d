// fake-receiver: obeys the receiver program's contract without any network.
//
// Called "shairport-sync":
//   -V                          prints $FAKE_RECEIVER_VERSION (default "3.3.8-fake-AirPlay1")
//   -c CONF -o pipe -v --remote-control-pipename=PIPE
//                               reads the audio and metadata pipe paths from CONF, plays the script named
//                               by $FAKE_RECEIVER_SCRIPT, echoes each remote-control line as "remote: LINE",
//                               then waits for SIGTERM (exit 0).
// Called "nqptp" (with -v):     binds the UDP ports listed in $FAKE_NQPTP_PORTS ("40319,40320"), then
//                               waits for SIGTERM.
//
// Script: one command per line, "#" starts a comment, texts may be "quoted".
//   tone HZ SECONDS            a sine into the audio pipe (S32LE stereo, 44.1 kHz), paced in real time
//                              divided by $FAKE_RECEIVER_SPEED (default 1)
//   silence SECONDS            zeros, paced the same way
//   now-playing KEY=VALUE...   a "copl" item: a binary now-playing property list; keys title, artist,
//                              album, duration, elapsed, id, artwork (a file whose bytes are the cover)
//   item CODE [TEXT]           any other item (minm, conn, disc, pvol...), TEXT as its payload
//   wait SECONDS               pause
//   close                      closes both pipes (the sender's session ended)
//   ignore-term                SIGTERM no longer ends the program
//   exit CODE                  ends the program at once

#include <plist/plist.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set only by onTerm. The blocking loops in waitForTerm, Output::open and Output::write,
// Player::pause, Player::sound and the script loop all poll it, so a SIGTERM stops work soon after
// it arrives.
std::atomic<bool> terminated{false};
// Once the "ignore-term" script command sets this, onTerm leaves terminated false, so the script
// and waitForTerm carry on after a SIGTERM.
std::atomic<bool> ignoreTerm{false};  // read by the signal handler

// Runs in signal context, so it only stores an atomic; the "terminated" message is printed later
// by waitForTerm.
void onTerm(int) {
    if (!ignoreTerm) terminated = true;
}

// Sends the line and its newline to fd 1 in a single raw write, bypassing stdio buffering so each
// line appears at once; a failed write is ignored.
void say(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(STDOUT_FILENO, text.data(), text.size());
}

// The default exit code 2 covers usage, configuration and script errors; clockHelper passes 1 when
// a bind fails.
[[noreturn]] void fail(const std::string& message, int code = 2) {
    const std::string text = "fake-receiver: " + message + "\n";
    (void)!::write(STDERR_FILENO, text.data(), text.size());
    std::exit(code);
}

// For example "/usr/sbin/nqptp" gives "nqptp"; a path without a slash is returned unchanged.
std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// pause returns after every handled signal, so the loop re-checks the flag; a SIGTERM swallowed by
// ignoreTerm just leads to another pause.
[[noreturn]] void waitForTerm() {
    while (!terminated) ::pause();
    say("fake-receiver: terminated");
    std::exit(0);
}

// --- the receiver's configuration: libconfig groups, only what is needed to find the two pipes ---

struct Pipes {
    std::string audio;
    std::string metadata;
};

// A small scanner, not a full libconfig parser. It keeps a stack of the names of the enclosing
// groups and the last name seen before "=" or ":". It keeps a quoted string only when the
// innermost group is pipe and the setting is name, or the innermost group is metadata and the
// setting is pipe_name. For example, metadata = { pipe_name = "/tmp/m"; }; sets pipes.metadata to
// /tmp/m.
Pipes pipesFromConfig(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read configuration " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    Pipes pipes;
    std::vector<std::string> groups;
    std::string lastName;
    std::string pendingSetting;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        if (c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            // An unterminated block comment swallows the rest of the file.
            i = end == std::string::npos ? text.size() : end + 2;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' || text[j] == '-')) ++j;
            lastName = text.substr(i, j - i);
            i = j;
            continue;
        }
        // The name just before "=" or ":" becomes the pending setting. A following "{" pushes it
        // as the group name, so pipe = { ... } opens group "pipe".
        if (c == '=' || c == ':') { pendingSetting = lastName; ++i; continue; }
        if (c == '{') { groups.push_back(pendingSetting); pendingSetting.clear(); ++i; continue; }
        // An unbalanced "}" is ignored rather than treated as an error.
        if (c == '}') { if (!groups.empty()) groups.pop_back(); ++i; continue; }
        if (c == '"') {
            std::string value;
            size_t j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j) {
                // A backslash makes the next character literal, so \" adds a quote. Sequences such
                // as \n are not translated.
                if (text[j] == '\\' && j + 1 < text.size()) ++j;
                value += text[j];
            }
            i = j + 1;
            const std::string group = groups.empty() ? "" : groups.back();
            // If a setting matches more than once, the later value wins.
            if (group == "pipe" && pendingSetting == "name") pipes.audio = value;
            if (group == "metadata" && pendingSetting == "pipe_name") pipes.metadata = value;
            continue;
        }
        // Any other character, such as digits, ";", "," or brackets, is skipped.
        ++i;
    }
    // Both pipe paths must be found, or the program exits with code 2.
    if (pipes.audio.empty() || pipes.metadata.empty()) fail("configuration names no audio or metadata pipe");
    return pipes;
}

// --- pipes ---

class Output {
public:
    // Nothing is opened here, because opening a FIFO for writing blocks until a reader appears;
    // the first write opens it.
    explicit Output(std::string path) : path_(std::move(path)) {}
    ~Output() { close(); }

    // Returns true only when every byte was written. After a failure the descriptor may be closed,
    // and the next write reopens the path, so a reader that reconnects receives the later data.
    bool write(const void* data, size_t size) {
        if (!open()) return false;
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            // A signal interrupted the write. After SIGTERM the write gives up; after any other
            // signal it retries.
            if (n < 0 && errno == EINTR) {
                if (terminated) return false;
                continue;
            }
            if (n < 0) {
                // Dropping the descriptor makes the next write reopen the pipe and wait for a new
                // reader.
                close();  // the reader went away
                return false;
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // Calling it again is harmless, because fd_ is reset to -1.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    // An interrupted open is retried unless SIGTERM arrived. Any other error, such as a missing
    // path, returns false at once, and the data for that write is dropped.
    bool open() {
        while (fd_ < 0) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);  // blocks until the application reads
            if (fd_ < 0 && (errno != EINTR || terminated)) return false;
        }
        return true;
    }

    std::string path_;
    int fd_ = -1;
};

// Standard base64 with "=" padding. For example, "Ma" skips the loop and takes the two-byte
// branch: 0x4D6100 gives indices 19, 22 and 4, which is "TWE=".
std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Each full group of three bytes becomes four characters; one or two leftover bytes are
    // handled below.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint8_t(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Two lower-case hex digits per byte, so "ssnc" becomes "73736e63".
std::string hex(const std::string& text) {
    std::string out;
    char pair[3];
    for (unsigned char c : text) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
    return out;
}

// One item in the receiver's metadata mark-up.
std::string item(const std::string& type, const std::string& code, const std::string& payload) {
    // Type and code are hex-encoded. The length is the raw payload size before base64, and the
    // data element appears only when the payload is not empty.
    std::string out = "<item><type>" + hex(type) + "</type><code>" + hex(code) + "</code><length>"
                      + std::to_string(payload.size()) + "</length>";
    if (!payload.empty()) out += "\n<data encoding=\"base64\">\n" + base64(payload) + "</data>";
    return out + "</item>\n";
}

// Builds a dictionary holding type and params, where params maps
// kMRMediaRemoteUpdateNowPlayingInfo to the info dictionary, and returns it as a binary property
// list. Text fields become strings and number fields become reals through strtod, so an unparsable
// number becomes 0. The dictionaries take ownership of the nodes added to them, so freeing root
// releases the whole tree.
std::string nowPlaying(const std::map<std::string, std::string>& fields, const std::string& scriptDir) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "type", plist_new_string("updateMRNowPlayingInfo"));
    plist_t params = plist_new_dict();
    plist_t info = plist_new_dict();
    static const std::map<std::string, std::string> textKeys = {
        {"title", "kMRMediaRemoteNowPlayingInfoTitle"},
        {"artist", "kMRMediaRemoteNowPlayingInfoArtist"},
        {"album", "kMRMediaRemoteNowPlayingInfoAlbum"},
        {"id", "kMRMediaRemoteNowPlayingInfoContentItemIdentifier"},
        {"artwork-id", "kMRMediaRemoteNowPlayingInfoArtworkIdentifier"},
    };
    static const std::map<std::string, std::string> numberKeys = {
        {"duration", "kMRMediaRemoteNowPlayingInfoDuration"},
        {"elapsed", "kMRMediaRemoteNowPlayingInfoElapsedTime"},
    };
    for (const auto& [key, value] : fields) {
        if (auto k = textKeys.find(key); k != textKeys.end()) {
            plist_dict_set_item(info, k->second.c_str(), plist_new_string(value.c_str()));
        } else if (auto n = numberKeys.find(key); n != numberKeys.end()) {
            plist_dict_set_item(info, n->second.c_str(), plist_new_real(std::strtod(value.c_str(), nullptr)));
        } else if (key == "artwork") {
            // A relative artwork path is resolved against the script's directory. For example,
            // artwork=cover.jpg with script /t/s.txt reads /t/cover.jpg.
            const std::string path = value.empty() || value[0] == '/' ? value : scriptDir + "/" + value;
            std::ifstream in(path, std::ios::binary);
            if (!in) fail("cannot read artwork " + path);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            plist_dict_set_item(info, "kMRMediaRemoteNowPlayingInfoArtworkData",
                                plist_new_data(bytes.data(), bytes.size()));
        } else {
            fail("unknown now-playing key " + key);
        }
    }
    plist_dict_set_item(params, "kMRMediaRemoteUpdateNowPlayingInfo", info);
    plist_dict_set_item(root, "params", params);
    char* bin = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the buffer; its bytes are copied into the string and then freed with
    // the matching free call.
    plist_to_bin(root, &bin, &length);
    std::string bytes(bin, length);
    plist_to_bin_free(bin);
    plist_free(root);
    return bytes;
}

// --- the script ---

std::vector<std::string> words(const std::string& line) {
    // Splits a line on whitespace. A double quote toggles a quoted run, in which spaces are kept
    // and a backslash makes the next character literal. Quotes are dropped and may appear in the
    // middle of a word, so title="Two Words" yields the single word title=Two Words. A "#" ends
    // the line only at the start of a word.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || !std::isspace(static_cast<unsigned char>(line[i])))) {
            if (line[i] == '"') {
                quoted = !quoted;
            } else if (line[i] == '\\' && quoted && i + 1 < line.size()) {
                word += line[++i];
            } else {
                word += line[i];
            }
            ++i;
        }
        out.push_back(word);
    }
    return out;
}

// Accepts whatever leading number strtod reads, so "1.5s" gives 1.5; a negative value or no number
// at all exits with code 2.
double seconds(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || value < 0) fail("not a number of seconds: " + text);
    return value;
}

// Holds both pipes across script lines, so a pipe opened by one command stays open for the next
// until "close" is run or a write fails.
class Player {
public:
    Player(const Pipes& pipes, std::string scriptDir)
        : audio_(pipes.audio), metadata_(pipes.metadata), scriptDir_(std::move(scriptDir)) {
        // The speed has a floor of 0.01, so 0 or a non-number read by atof makes playback 100
        // times slower than real time.
        if (const char* s = std::getenv("FAKE_RECEIVER_SPEED")) speed_ = std::max(0.01, std::atof(s));
    }

    // w must not be empty, which the caller ensures. A known command with the wrong number of
    // words falls through to the error branch.
    void run(const std::vector<std::string>& w) {
        const std::string& command = w[0];
        if (command == "tone" && w.size() == 3) {
            // The frequency goes through atof, so a non-number becomes 0 Hz, which is silence.
            sound(std::atof(w[1].c_str()), seconds(w[2]));
        } else if (command == "silence" && w.size() == 2) {
            sound(0, seconds(w[1]));
        } else if (command == "now-playing") {
            std::map<std::string, std::string> fields;
            for (size_t i = 1; i < w.size(); ++i) {
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos) fail("now-playing wants KEY=VALUE, not " + w[i]);
                // Only the first "=" splits, so a value may contain "="; a repeated key keeps its
                // last value.
                fields[w[i].substr(0, eq)] = w[i].substr(eq + 1);
            }
            send(item("ssnc", "copl", nowPlaying(fields, scriptDir_)));
        } else if (command == "item" && (w.size() == 2 || w.size() == 3)) {
            const std::string& code = w[1];
            if (code.size() != 4) fail("an item code has four characters: " + code);
            // These three codes are sent with type "core"; every other code is sent as "ssnc".
            const bool daap = code == "minm" || code == "asar" || code == "asal";
            send(item(daap ? "core" : "ssnc", code, w.size() == 3 ? w[2] : ""));
        } else if (command == "wait" && w.size() == 2) {
            pause(seconds(w[1]));
        } else if (command == "close" && w.size() == 1) {
            audio_.close();
            metadata_.close();
        } else if (command == "ignore-term" && w.size() == 1) {
            ignoreTerm = true;
        } else if (command == "exit" && w.size() == 2) {
            // Ends at once with the given code, without waiting for SIGTERM.
            std::exit(std::atoi(w[1].c_str()));
        } else {
            fail("unknown script line: " + command);
        }
    }

private:
    // The write result is ignored, so an item is lost when the metadata reader is gone.
    void send(const std::string& bytes) { metadata_.write(bytes.data(), bytes.size()); }

    // Sleeps in 10 ms steps so SIGTERM cuts the wait short. For example, wait 2 at speed 4 lasts
    // 0.5 s.
    void pause(double s) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(s / speed_);
        while (!terminated && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // A sine (or silence at 0 Hz) at half scale, in chunks of a tenth of a second.
    void sound(double hz, double duration) {
        constexpr int rate = 44100;
        // For example, 0.25 s is 11025 frames, sent as chunks of 4410, 4410 and 2205.
        const long frames = std::lround(duration * rate);
        const auto start = std::chrono::steady_clock::now();
        std::vector<int32_t> chunk;
        for (long done = 0; done < frames && !terminated;) {
            const long count = std::min<long>(rate / 10, frames - done);
            chunk.resize(static_cast<size_t>(count) * 2);
            for (long i = 0; i < count; ++i) {
                // phase_ carries over between calls, so a later tone continues from the running
                // sample count; silence advances it too.
                const double phase = 2 * M_PI * hz * static_cast<double>(phase_ + i) / rate;
                // A scale of 2^30 is half of int32 full scale; the same sample is written to the
                // left and right slots of each frame.
                const auto sample = static_cast<int32_t>(std::lround(std::sin(phase) * 1073741824.0));
                chunk[2 * i] = chunk[2 * i + 1] = sample;
            }
            // Playback stops early when the pipe write fails or SIGTERM arrives.
            if (!audio_.write(chunk.data(), chunk.size() * sizeof(int32_t))) return;
            done += count;
            phase_ += count;
            // Each deadline is measured from start, not from the previous chunk, so time spent
            // computing and writing does not add up to drift; after a long blocked write,
            // sleep_until returns at once.
            const auto due = start + std::chrono::duration<double>(static_cast<double>(done) / rate / speed_);
            std::this_thread::sleep_until(due);
        }
    }

    Output audio_;
    Output metadata_;
    std::string scriptDir_;
    double speed_ = 1;
    long phase_ = 0;
};

// Runs on its own detached thread and echoes each complete line. A trailing partial line waits in
// pending for more input. The thread returns on end of file or on an error other than EINTR.
void echoRemoteControl(int fd) {
    std::string pending;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            say("remote: " + pending.substr(0, end));
    }
}

int receiver(int argc, char** argv) {
    // -V is recognised only as the sole argument.
    if (argc == 2 && std::strcmp(argv[1], "-V") == 0) {
        const char* version = std::getenv("FAKE_RECEIVER_VERSION");
        say(version ? version : "3.3.8-fake-AirPlay1");
        return 0;
    }
    const std::string remoteOption = "--remote-control-pipename=";
    // Every option must sit at exactly this position, with CONF as the second argument.
    if (argc != 7 || std::strcmp(argv[1], "-c") != 0 || std::strcmp(argv[3], "-o") != 0
        || std::strcmp(argv[4], "pipe") != 0 || std::strcmp(argv[5], "-v") != 0
        || std::strncmp(argv[6], remoteOption.c_str(), remoteOption.size()) != 0)
        fail("usage: shairport-sync -c CONF -o pipe -v --remote-control-pipename=PIPE");
    const Pipes pipes = pipesFromConfig(argv[2]);
    // Skips past the option prefix inside argv[6], leaving just the pipe path.
    const std::string remotePath = argv[6] + remoteOption.size();
    // Opening a FIFO read-write does not wait for a writer, and this process then holds a write
    // end itself.
    const int remote = ::open(remotePath.c_str(), O_RDWR | O_CLOEXEC);  // never sees an end of file
    if (remote < 0) fail("cannot open the remote-control pipe " + remotePath);

    // Only the main thread takes SIGTERM, so a blocked pipe write or open is interrupted by it.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    std::thread(echoRemoteControl, remote).detach();
    // The echo thread was created while SIGTERM was blocked and keeps that mask; the main thread
    // unblocks it again.
    pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
    // Announced once the remote-control pipe is open and the terminate signal is handled.
    say("fake-receiver: pid " + std::to_string(::getpid()) + " audio " + pipes.audio + " metadata " + pipes.metadata);

    if (const char* scriptPath = std::getenv("FAKE_RECEIVER_SCRIPT")) {
        std::ifstream script(scriptPath);
        if (!script) fail(std::string("cannot read script ") + scriptPath);
        std::string dir = scriptPath;
        // For example, "/t/a/s.txt" gives "/t/a", and "s.txt" gives ".".
        dir = dir.find('/') == std::string::npos ? "." : dir.substr(0, dir.rfind('/'));
        Player player(pipes, dir);
        // SIGTERM stops the loop after the current command, which also checks the flag itself.
        // Blank lines and comment-only lines give no words and are skipped.
        for (std::string line; !terminated && std::getline(script, line);) {
            const auto w = words(line);
            if (!w.empty()) player.run(w);
        }
        say("fake-receiver: script done");
    }
    waitForTerm();
}

// Each comma-separated port gets a UDP socket bound on all addresses. The sockets stay open until
// the process exits, and an unset or empty variable binds nothing.
int clockHelper() {
    const char* list = std::getenv("FAKE_NQPTP_PORTS");
    std::stringstream ports(list ? list : "");
    for (std::string port; std::getline(ports, port, ',');) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(std::atoi(port.c_str())));
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            fail("cannot bind UDP port " + port, 1);
        say("fake-nqptp: bound " + port);
    }
    waitForTerm();
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    // sa_flags stays zero.
    action.sa_handler = onTerm;  // no SA_RESTART: a blocked write returns so the flag is seen
    sigaction(SIGTERM, &action, nullptr);
    // The role is chosen by the name the program was started under, so one binary can be installed
    // as both programs.
    if (baseName(argv[0]) == "nqptp") return clockHelper();
    return receiver(argc, argv);
}
