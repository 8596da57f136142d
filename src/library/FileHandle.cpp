/*
 * Owns a POSIX descriptor as a move-only handle. Each failing call stores the system's text for
 * errno through fail(), and callers read it after a false or -1 result. Reads loop over short
 * reads and EINTR. readWholeFile uses the stat size only as a first guess and keeps reading until
 * a read returns nothing.
 */
#include "library/FileHandle.h"

#include "platform/SystemError.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), error_(std::move(other.error_)) {
    // Only the handle moved into holds the descriptor, so it is closed once.
    other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        error_ = std::move(other.error_);
        other.fd_ = -1;
    }
    return *this;
}

FileHandle FileHandle::openForReading(const QString& path) {
    // O_NONBLOCK keeps the open itself from waiting, and O_NOCTTY keeps a terminal from becoming
    // the controlling one.
    FileHandle file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) {
        file.fail();
        return file;
    }
    struct stat info {};
    // fstat examines the file actually opened, not whatever the path names by now.
    if (::fstat(file.fd_, &info) != 0) {
        file.fail();
        file.close();
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.close();
        file.notRegular_ = true;
        file.error_ = QStringLiteral("不是普通文件");
        return file;
    }
    ::fcntl(file.fd_, F_SETFL, ::fcntl(file.fd_, F_GETFL) & ~O_NONBLOCK);
    return file;
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error) {
    FileHandle file = FileHandle::openForReading(path);
    QByteArray bytes;
    if (file.isOpen()) {
        const qint64 size = file.size();
        if (size >= 0) {
            // The size is a hint: the file may grow or shrink while it is read.
            bytes.resize(qsizetype(size));
            // When a read fills the buffer exactly, the file may have grown, so the buffer grows
            // by 64 KiB at a time until a short read. For example, a 100-byte file reads 100
            // bytes, grows to 65636, reads 0, breaks and is cut back to 100. An empty file takes
            // the same path.
            qint64 done = size > 0 ? file.read(bytes.data(), size) : 0;
            while (done == bytes.size() && done >= 0) {
                bytes.resize(bytes.size() + 64 * 1024);
                const qint64 n = file.read(bytes.data() + done, bytes.size() - done);
                done = n < 0 ? -1 : done + n;
                if (n == 0) break;
            }
            if (done >= 0) {
                bytes.resize(qsizetype(done));
                return bytes;
            }
        }
    }
    // Gets the text of whichever step failed: open, fstat, size or read.
    if (error) *error = file.errorText();
    return std::nullopt;
}

FileHandle FileHandle::create(const QString& path, bool exclusive, mode_t mode) {
    // O_EXCL refuses an existing file; otherwise O_TRUNC empties it.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    FileHandle file(::open(QFile::encodeName(path).constData(), flags, mode));
    if (!file.isOpen()) file.fail();
    return file;
}

// Always false, so callers can write `ok || fail()`.
bool FileHandle::fail() {
    error_ = platform::systemErrorText(errno);
    return false;
}

qint64 FileHandle::read(void* data, qint64 size) { return readFully(data, size, -1); }

qint64 FileHandle::readAt(qint64 offset, void* data, qint64 size) { return readFully(data, size, offset); }

qint64 FileHandle::readFully(void* data, qint64 size, qint64 offset) {
    auto* bytes = static_cast<char*>(data);
    qint64 done = 0;
    while (done < size) {
        // A negative offset uses read, which moves the position. Otherwise pread at offset+done
        // leaves the position as it was.
        const ssize_t n = offset < 0 ? ::read(fd_, bytes + done, size_t(size - done))
                                     : ::pread(fd_, bytes + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
            return -1;
        }
        // End of file returns fewer bytes than asked for, and callers compare the count with size.
        if (n == 0) break;
        done += n;
    }
    return done;
}

bool FileHandle::writeAll(const void* data, qint64 size) {
    const auto* bytes = static_cast<const char*>(data);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, bytes + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        done += n;
    }
    return true;
}

bool FileHandle::seek(qint64 offset) { return ::lseek(fd_, off_t(offset), SEEK_SET) >= 0 || fail(); }

qint64 FileHandle::position() {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    // On failure -1 is returned and error_ is set.
    if (at < 0) fail();
    return at;
}

qint64 FileHandle::size() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        fail();
        return -1;
    }
    return info.st_size;
}

int FileHandle::permissions() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        fail();
        return -1;
    }
    // 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the file type.
    return int(info.st_mode & 07777);
}

bool FileHandle::setPermissions(int mode) { return ::fchmod(fd_, mode_t(mode)) == 0 || fail(); }

bool FileHandle::sync() { return ::fsync(fd_) == 0 || fail(); }

bool FileHandle::close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    // The descriptor is gone even when close reports an error; EINTR must not be retried on Linux.
    return result == 0 || fail();
}

void removeFileQuietly(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

bool replaceFile(const QString& from, const QString& to, QString& error) {
    // POSIX rename replaces `to` in one step but fails across file systems.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
    error = platform::systemErrorText(errno);
    return false;
}
