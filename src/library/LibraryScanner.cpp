#include "library/LibraryScanner.h"

#include "core/Log.h"
#include "library/FileName.h"
#include "library/ReferenceDate.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// A name is taken exactly as it is: a leading U+FEFF is part of it, not a byte-order mark.
std::optional<QString> strictUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

struct FoundFile {
    QString relativePath;
    QString extension;  // lower case
    qint64 size;
};

// Depth-first, each folder entered where it is met. Folders that cannot be listed (or stop listing
// half-way) are remembered by their relative path, "" for the library folder itself.
class FolderWalk {
public:
    std::vector<FoundFile> files;
    QStringList unlistable;

    void run(const fs::path& dir, const QString& relative) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) {
            unlistable.append(relative);
            return;
        }
        for (const fs::directory_iterator end; it != end;) {
            visit(*it, relative);
            it.increment(ec);
            if (ec) {
                unlistable.append(relative);
                return;
            }
        }
    }

private:
    void visit(const fs::directory_entry& entry, const QString& folder) {
        const std::string name = entry.path().filename().native();
        if (name.empty() || name.front() == '.') return;
        const auto decoded = strictUtf8(name);
        if (!decoded) return;  // cannot be named in the index
        const QString relative = folder.isEmpty() ? *decoded : folder + QLatin1Char('/') + *decoded;

        std::error_code ec;
        if (entry.is_symlink(ec)) {
            // A link is listed as the file it points to; linked folders are not entered.
        } else if (entry.is_directory(ec)) {
            run(entry.path(), relative);
            return;
        }
        const QString extension = FileName::extension(*decoded).toLower();
        if (!Song::audioExtensions().contains(extension)) return;
        struct stat info {};
        qint64 size = 0;
        if (::stat(entry.path().c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) return;
            // A FIFO would block the scan, a device read without end: neither is a song.
            if (!S_ISREG(info.st_mode)) {
                Log::warn(QStringLiteral("跳过非普通文件: ") + relative);
                return;
            }
            size = info.st_size;
        }
        files.push_back({relative, extension, size});
    }
};

bool isBelowAny(const QString& relativePath, const QStringList& folders) {
    for (const QString& folder : folders)
        if (folder.isEmpty() || relativePath.startsWith(folder + QLatin1Char('/'))) return true;
    return false;
}

}  // namespace

LibraryScanner::LibraryScanner(QString libraryRoot, QString artworkFolder, TagReader readTags)
    : root_(std::move(libraryRoot)), artwork_(std::move(artworkFolder)), readTags_(std::move(readTags)) {}

QList<Song> LibraryScanner::scan(const QList<Song>& known) {
    QHash<QString, qsizetype> byPath;  // the later of two songs with one path wins
    byPath.reserve(known.size());
    for (qsizetype i = 0; i < known.size(); ++i) byPath.insert(known[i].relativePath, i);

    const fs::path root(QFile::encodeName(root_).toStdString());
    FolderWalk walk;
    std::error_code ec;
    if (!known.isEmpty() && !fs::exists(root, ec)) {
        // The whole folder is gone, as on a drive that is not mounted: nothing is known to be deleted.
        walk.unlistable.append(QString());
    } else {
        QDir().mkpath(root_);
        walk.run(root, QString());
    }

    const QSet<QString> cachedCovers = known.isEmpty() ? QSet<QString>() : artwork_.fileNames();
    QList<Song> result;
    result.reserve(qsizetype(walk.files.size()));
    QSet<QString> listed;
    bool knownListed = false;
    for (const FoundFile& file : walk.files) {
        listed.insert(file.relativePath);
        const auto found = byPath.constFind(file.relativePath);
        const Song* prior = found == byPath.cend() ? nullptr : &known[*found];
        knownListed = knownListed || prior;
        if (prior && prior->fileSize == file.size &&
            (!prior->artworkFile || cachedCovers.contains(*prior->artworkFile))) {
            result.append(*prior);
            continue;
        }
        result.append(readSong(prior, file.relativePath, file.extension, file.size));
    }

    if (!known.isEmpty() && !knownListed && walk.unlistable.isEmpty()) {
        // A folder without any known song is far more often the empty mount point of a drive that is not
        // mounted than a library whose every file was removed: the songs wait for their files.
        Log::warn(QStringLiteral("音乐库文件夹中没有一首已知的歌曲，保留索引中的歌曲: ") + root_);
        walk.unlistable.append(QString());
    }
    if (!walk.unlistable.isEmpty()) {
        for (qsizetype i = 0; i < known.size(); ++i) {
            const QString& path = known[i].relativePath;
            if (byPath.value(path) == i && !listed.contains(path) && isBelowAny(path, walk.unlistable))
                result.append(known[i]);
        }
    }

    std::stable_sort(result.begin(), result.end(),
                     [](const Song& a, const Song& b) { return a.dateAdded < b.dateAdded; });
    return result;
}

Song LibraryScanner::readSong(const Song* known, const QString& relativePath, const QString& extension, qint64 size) {
    const AudioMetadata::Info tags = readTags_(QDir(root_).filePath(relativePath));
    Song song;
    if (known) {
        song = *known;
    } else {
        song.id = QUuid::createUuid();
        song.dateAdded = ReferenceDate::now();
    }
    song.relativePath = relativePath;
    if (!tags.title.isEmpty()) {
        song.title = tags.title;
    } else {
        song.title = FileName::lastComponent(relativePath);
        song.title.remove(QLatin1Char('.') + extension, Qt::CaseSensitive);
    }
    song.artist = tags.artist;
    song.album = tags.album;
    song.duration = std::isfinite(tags.duration) ? tags.duration : 0.0;
    song.fileSize = size;
    song.recorded = song.recorded || relativePath.startsWith(QStringLiteral("Recordings/"));
    const QByteArray cover = tags.artwork.value_or(QByteArray());
    song.artworkFile = known ? artwork_.store(cover, song.id) : artwork_.storeNew(cover, song.id);
    return song;
}
