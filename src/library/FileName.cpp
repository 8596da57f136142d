/*
 * Takes path strings apart at '/' only. extension and withoutExtension share extensionDot, so the
 * two always agree.
 */
#include "library/FileName.h"

namespace FileName {
namespace {
// Index of the dot that starts the extension, or -1.
qsizetype extensionDot(QStringView path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // For example, "d/.hidden" (slash 1, dot 2) and "song." give none, and "a.b/c" has its dot
    // before the slash; "x/s.flac" gives 3.
    if (dot <= slash + 1 || dot == path.size() - 1) return -1;
    return dot;
}
}  // namespace

// With no slash, lastIndexOf gives -1, so the whole path is returned.
QString lastComponent(QStringView path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toString(); }

QString extension(QStringView path) {
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.mid(dot + 1).toString();
}

QString withoutExtension(QStringView path) {
    const qsizetype dot = extensionDot(path);
    return (dot < 0 ? path : path.left(dot)).toString();
}

}  // namespace FileName
