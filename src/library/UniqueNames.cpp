#include "library/UniqueNames.h"

#include "library/Naming.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

UniqueNames::~UniqueNames() { forget(); }

QString UniqueNames::uniquePath(const QString& base, const QString& ext, const QString& folder) {
    watch(folder);
    const QString key = base + QChar(0) + ext;
    if (!nothingRemoved()) takenBelow_.clear();
    const Naming::FreeName found = Naming::findFree(base, ext, folder, takenBelow_.value(key, 0));
    // The caller makes the file next; a later call starts there and finds it taken (or still free).
    if (notices_ >= 0 && found.number >= 2) takenBelow_.insert(key, found.number);
    return found.path;
}

void UniqueNames::watch(const QString& folder) {
    if (folder == folder_ && notices_ >= 0) return;
    forget();
    folder_ = folder;
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notices_ < 0) return;
    // Only what can free a name matters; files made in the folder only take more.
    constexpr uint32_t removals = IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (::inotify_add_watch(notices_, QFile::encodeName(folder).constData(), removals) < 0) forget();
}

bool UniqueNames::nothingRemoved() {
    if (notices_ < 0) return false;
    alignas(inotify_event) char buffer[4096];
    bool removed = false;
    bool watchGone = false;
    for (;;) {
        const ssize_t size = ::read(notices_, buffer, sizeof buffer);
        if (size <= 0) {
            if (size < 0 && errno == EINTR) continue;
            break;
        }
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) watchGone = true;
            // A hidden name is never one handed out (names are trimmed of dots): a temporary renamed
            // into place or removed frees none of them.
            if (!(event->len > 0 && event->name[0] == '.')) removed = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (watchGone) forget();  // the next call watches the folder afresh
    return !removed;
}

void UniqueNames::forget() {
    if (notices_ >= 0) ::close(notices_);
    notices_ = -1;
    folder_.clear();
    takenBelow_.clear();
}
