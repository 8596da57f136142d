/*
 * Copies a file into a collection folder under a hidden temporary name, then claims the final name
 * in one step, so the folder never shows a partial file and no existing file is replaced.
 * copyIntoCollection drives the steps: it creates the folder, clears stale temporaries, copies the
 * bytes, sets the mode, optionally writes lyrics and checks that the result still opens as audio,
 * and finally tries numbered names. TemporaryCopy owns the temporary file plus a second descriptor
 * that holds an exclusive flock; removeStaleTemporaryCopies relies on that lock to tell live
 * copies from abandoned ones. The temporary's path sits in a global buffer shared with the signal
 * handler: hasTemporary marks it valid, and SignalsHeld blocks the stop signals while either of
 * them changes.
 */
#include "music-app-bridge/CollectionCopy.h"

#include "music-app-bridge/AudioCheck.h"
#include "music-app-bridge/LyricsTag.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace bridge {
namespace fs = std::filesystem;
namespace {

// The temporary copy in progress, for the signal handler.
char temporaryPath[PATH_MAX];
// Set only after mkostemps has filled temporaryPath, and cleared before the name is given up, so
// the handler never unlinks a half-written or already renamed path.
volatile sig_atomic_t hasTemporary = 0;

constexpr char kTemporaryPrefix[] = ".tundra-music-";
constexpr size_t kMaxNameBytes = 255;  // NAME_MAX of the usual file systems

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// unlink, signal and raise are async-signal-safe. Restoring the default action before re-raising
// ends the process with the signal's usual status.
void onStopSignal(int signalNumber) {
    if (hasTemporary) ::unlink(temporaryPath);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Holds the stop signals back while the temporary file's name changes hands.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        ::sigemptyset(&set);
        for (int s : kStopSignals) ::sigaddset(&set, s);
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    // Restores the exact mask from before, so a signal that was already blocked stays blocked.
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// EROFS counts as a permission error, so a read-only folder is reported as notPermitted rather
// than failed.
bool isPermissionError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

CopyOutcome failure(int error, const std::string& what) {
    CopyOutcome outcome;
    if (isPermissionError(error)) {
        outcome.status = CopyOutcome::Status::notPermitted;
        outcome.message = "not permitted: " + what + ": " + std::strerror(error);
    } else {
        outcome.status = CopyOutcome::Status::failed;
        outcome.message = what + ": " + std::strerror(error);
    }
    return outcome;
}

class TemporaryCopy {
public:
    ~TemporaryCopy() {
        discard();
        if (lock_ >= 0) ::close(lock_);
    }

    // A new hidden file in `folder` with the extension `ext` (which TagLib reads the format from).
    int create(const fs::path& folder, const std::string& ext) {
        // For example, folder /m with ext ".flac" gives /m/.tundra-music-XXXXXX.flac. mkostemps is
        // given the suffix length so that it replaces only the six X's and keeps the extension.
        const std::string pattern = (folder / (kTemporaryPrefix + std::string("XXXXXX") + ext)).string();
        // The buffer must also hold the terminator. ENAMETOOLONG is set so the caller's
        // failure(errno, ...) reports it.
        if (pattern.size() >= sizeof temporaryPath) {
            errno = ENAMETOOLONG;
            return -1;
        }
        SignalsHeld held;
        std::memcpy(temporaryPath, pattern.c_str(), pattern.size() + 1);
        fd_ = ::mkostemps(temporaryPath, static_cast<int>(ext.size()), O_CLOEXEC);
        if (fd_ < 0) return fd_;
        hasTemporary = 1;
        // Held until the program ends, however it ends: a file nobody holds is a killed program's.
        lock_ = ::open(temporaryPath, O_RDONLY | O_CLOEXEC);
        // Needs a second open: the lock lives on lock_, so closing fd_ after writing keeps the
        // file marked as live.
        if (lock_ >= 0) ::flock(lock_, LOCK_EX);
        return fd_;
    }

    const char* path() const { return temporaryPath; }
    int fd() const { return fd_; }

    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

    // The file now lives under its final name.
    void release() {
        // Clearing the flag with signals held keeps the handler from unlinking a file that now
        // lives under its final name.
        SignalsHeld held;
        hasTemporary = 0;
    }

    // Called from the destructor on every failure path, and after a hard link, where the temporary
    // name is only a second name and removing it leaves the target intact.
    void discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        SignalsHeld held;
        if (hasTemporary) ::unlink(temporaryPath);
        hasTemporary = 0;
    }

private:
    int fd_ = -1;
    int lock_ = -1;  // its own descriptor, so closing the copy after writing keeps the lock
};

// Copies everything of `in` to `out`; the errno of the failure, or 0.
int copyContents(int in, int out) {
    for (;;) {
        // With null offsets both file positions advance, so each call continues where the last one
        // stopped; a result of 0 marks the end of the input.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return 0;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These errors mean the kernel or file system cannot do this copy. The read/write loop
        // takes over from the current file positions.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return errno;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may accept fewer bytes than asked, so this loops until the whole chunk is out.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += put;
        }
    }
}

// "name.ext" split so that a leading dot ("."), or none, gives no extension.
std::pair<std::string, std::string> splitName(const std::string& name) {
    const auto dot = name.find_last_of('.');
    // "a.mp3" splits into {"a", ".mp3"} and "a.b.c" into {"a.b", ".c"}. ".hidden" and "a." keep
    // the whole name with no extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

mode_t defaultFileMode() {
    // umask can only be read by setting it, so it is set to 0 and put back at once; a mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string fittedToBytes(const std::string& name, size_t maxBytes) {
    if (name.size() <= maxBytes) return name;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return name.substr(0, cut);
}

void removeStaleTemporaryCopies(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) != 0) continue;
        // O_NOFOLLOW keeps a symbolic link with the prefix from being followed. O_NONBLOCK keeps a
        // FIFO with that name from blocking the open.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // A non-blocking exclusive lock succeeds only when no running copy holds its lock_, so
        // only abandoned regular files are unlinked.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

void removeTemporaryCopyOnSignal() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    for (int s : kStopSignals) ::sigaction(s, &action, nullptr);
}

CopyOutcome copyIntoCollection(const fs::path& source, const std::string& name, const fs::path& folder,
                               const std::optional<std::string>& lyrics) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return failure(ec.value(), "cannot create the music collection folder " + folder.string());
    if (!fs::is_directory(folder, ec))
        return failure(ENOTDIR, "cannot use the music collection folder " + folder.string());
    // Stale temporaries are cleared on every copy, before this copy creates its own.
    removeStaleTemporaryCopies(folder);

    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failure(errno, "cannot read " + source.string());
    struct InputCloser {
        int fd;
        ~InputCloser() { ::close(fd); }
    } inputCloser{in};

    const auto [stem, ext] = splitName(name);
    // The destructor discards the temporary on every early return below, including the lyrics
    // failures.
    TemporaryCopy copy;
    if (copy.create(folder, ext) < 0)
        return failure(errno, "cannot write into the music collection folder " + folder.string());
    if (const int error = copyContents(in, copy.fd())) return failure(error, "cannot copy " + source.string());
    // mkstemp-family files are created with mode 0600, so the mode is widened to what a normal
    // create would give. The close result is checked too, because a write error can surface only
    // at close.
    if (::fchmod(copy.fd(), defaultFileMode()) < 0 || copy.close() < 0)
        return failure(errno, "cannot write the copy in " + folder.string());

    std::string lyricsLeftOut;
    if (lyrics) {
        const LyricsTagOutcome tagged = writeLyricsTag(copy.path(), name, *lyrics);
        if (tagged.status == LyricsTagOutcome::Status::unsupported) {
            lyricsLeftOut = tagged.message;
        } else if (tagged.status == LyricsTagOutcome::Status::failed) {
            // A default CopyOutcome has status failed and an empty path.
            CopyOutcome outcome;
            outcome.message = tagged.message + " (" + name + ")";
            return outcome;
        } else if (opensAsAudio(source.string()) && !opensAsAudio(copy.path())) {
            // A tag writer's mistake must not reach the collection as a file players refuse.
            CopyOutcome outcome;
            outcome.message = "the copy with lyrics cannot be read back (" + name + ")";
            return outcome;
        }
    }

    // n = 1 tries the bare name, then " (2)", " (3)" and so on up to 99999.
    for (int n = 1; n < 100000; ++n) {
        const std::string number = n == 1 ? std::string() : " (" + std::to_string(n) + ")";
        // With ext ".mp3" and number " (2)", 255 - 4 - 4 = 247 bytes remain for the stem.
        const std::string candidate = fittedToBytes(stem, kMaxNameBytes - number.size() - ext.size()) + number + ext;
        const fs::path target = folder / candidate;
        // RENAME_NOREPLACE fails with EEXIST instead of replacing, so checking the name and
        // claiming it are one step.
        if (::renameat2(AT_FDCWD, copy.path(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            copy.release();
            return {CopyOutcome::Status::copied, target, {}, lyricsLeftOut};
        }
        if (errno == EEXIST) continue;
        // EINVAL or ENOSYS mean the flag is unsupported; any other error ends the copy.
        if (errno != EINVAL && errno != ENOSYS) return failure(errno, "cannot name the copy " + target.string());
        // A file system without the no-replace rename: a hard link claims the name just as safely.
        if (::link(copy.path(), target.c_str()) == 0) {
            // link fails with EEXIST on a taken name. On success the data now has two names, and
            // discard removes the temporary one.
            copy.discard();
            return {CopyOutcome::Status::copied, target, {}, lyricsLeftOut};
        }
        if (errno == EEXIST) continue;
        return failure(errno, "cannot name the copy " + target.string());
    }
    return failure(EEXIST, "no free name for " + name + " in " + folder.string());
}

}  // namespace bridge
