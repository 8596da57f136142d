#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// An open file of the audio-file code: closes itself, reads and writes whole buffers, and keeps the
// system's description of the last failure for the caller's error text.
class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Regular files only: a FIFO, a device or a socket (also behind a symbolic link) is refused on the
    // opened descriptor, which is opened without blocking, so nothing waits for a writer or reads
    // without end. A handle that is not open carries the reason in errorText().
    static FileHandle openForReading(const QString& path);
    // A new file with `mode`; an existing one is emptied, unless `exclusive`, which refuses it.
    static FileHandle create(const QString& path, bool exclusive, mode_t mode = 0644);

    bool isOpen() const { return fd_ >= 0; }
    // The file exists but is not a regular file (set by openForReading).
    bool notRegular() const { return notRegular_; }
    int descriptor() const { return fd_; }
    const QString& errorText() const { return error_; }

    // Reads until `size` bytes or the end of the file; -1 on a read error.
    qint64 read(void* data, qint64 size);
    // Reads at `offset` without moving the position; like read() otherwise.
    qint64 readAt(qint64 offset, void* data, qint64 size);
    bool writeAll(const void* data, qint64 size);
    bool seek(qint64 offset);
    qint64 position();
    qint64 size();
    // Permission bits of the open file, -1 on failure.
    int permissions();
    bool setPermissions(int mode);
    bool sync();
    // False when the system reports a failure on closing (a late write error).
    bool close();

private:
    explicit FileHandle(int fd) : fd_(fd) {}
    bool fail();
    qint64 readFully(void* data, qint64 size, qint64 offset);  // offset -1: at the current position

    int fd_ = -1;
    bool notRegular_ = false;
    QString error_;
};

// The whole content of a regular file (see openForReading); none with `error` set when it cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);

// Removes a file, ignoring every failure (usually: there was none).
void removeFileQuietly(const QString& path);
// Puts `from` in the place of `to` in one step; on failure `error` gets the system's description.
bool replaceFile(const QString& from, const QString& to, QString& error);
