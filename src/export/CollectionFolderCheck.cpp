/*
 * Decides whether a folder can take export copies, and turns each refusal into a localized message
 * naming the folder and a cause. problem first refuses empty or relative paths and the app's own
 * library and staging folders. It then creates the folder and a probe file, mapping the errno of
 * whichever step fails through causeKey.
 */
#include "export/CollectionFolderCheck.h"

#include "core/AppPaths.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace CollectionFolderCheck {
namespace {

namespace fs = std::filesystem;

// Sorts errno values into the cause keys appended to "library.collection_folder_cause."; any code
// not listed, 0 included, gives "other".
QString causeKey(int error) {
    switch (error) {
    case ENOENT: return QStringLiteral("missing");
    case ENOTDIR:
    case EEXIST: return QStringLiteral("not_folder");
    case EACCES:
    case EPERM: return QStringLiteral("no_access");
    case EROFS: return QStringLiteral("read_only");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("full");
    default: return QStringLiteral("other");
    }
}

LocalizedText withCause(const QString& folder, const QString& cause) {
    return LocalizedText::fromKey(QStringLiteral("library.collection_folder_error"),
                                  {folder, QVariant::fromValue(LocalizedText::fromKey(
                                               QStringLiteral("library.collection_folder_cause.") + cause))});
}

// With links resolved, so another spelling of the same folder is caught too.
bool sameOrInside(const QString& folder, const QString& base) {
    // A path that cannot be resolved counts as not inside, so it goes on to the creation step.
    std::error_code ec;
    const QString a =
        QString::fromStdString(fs::weakly_canonical(QFile::encodeName(folder).toStdString(), ec).string());
    if (ec) return false;
    const QString b = QString::fromStdString(fs::weakly_canonical(QFile::encodeName(base).toStdString(), ec).string());
    if (ec) return false;
    const QString cleanA = QDir::cleanPath(a);
    const QString cleanB = QDir::cleanPath(b);
    // The added slash keeps a sibling such as "/music-old" from counting as inside "/music".
    return cleanA == cleanB || cleanA.startsWith(cleanB + QLatin1Char('/'));
}

}  // namespace

LocalizedText problemFor(const QString& folder, int error) { return withCause(folder, causeKey(error)); }

std::optional<LocalizedText> problem(const QString& folder) {
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return withCause(folder, QStringLiteral("missing"));
    for (const QString& own : {AppPaths::libraryRoot(), AppPaths::appleMusicStagingDir()})
        if (sameOrInside(folder, own)) return withCause(folder, QStringLiteral("reserved"));

    const QByteArray native = QFile::encodeName(folder);
    std::error_code ec;
    fs::create_directories(native.toStdString(), ec);
    if (ec) return problemFor(folder, ec.value());
    if (!fs::is_directory(native.toStdString(), ec)) return problemFor(folder, ENOTDIR);
    // Rights, read-only mounts and full disks all show in one real attempt.
    QByteArray probe = native + "/.tundra-music-probe-XXXXXX";
    // mkostemp fills the XXXXXX with a name no file has yet, so nothing existing is overwritten;
    // on failure its errno carries the cause.
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return problemFor(folder, errno);
    ::close(fd);
    ::unlink(probe.constData());
    return std::nullopt;
}

}  // namespace CollectionFolderCheck
