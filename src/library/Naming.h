#pragma once

#include <QString>

// Safe file names made from free text, and names not yet taken in a folder.
namespace Naming {

// Lengths are user-perceived characters.
inline constexpr int maxNameCharacters = 120;

// Linux allows 255 bytes per name. A name handed out leaves room for the longest temporary name made
// from it: a dot in front and ".tag-" plus a 36-character identifier behind (42 bytes).
inline constexpr int temporaryNameBytes = 42;
inline constexpr int maxFileNameBytes = 255 - temporaryNameBytes;

// Path separators, reserved characters and control characters become "_"; blanks, then dots, are
// trimmed from both ends. May return an empty text.
QString sanitize(const QString& text);

// The path of "<name>.<ext>" in `folder`, or "<name> (n).<ext>" with the first free n from 2, where
// the name is the sanitised base cut to 120 characters and to the byte limit above ("track" when
// nothing is left). Nothing exists at the returned path at the moment of the call; nothing is created.
QString uniquePath(const QString& base, const QString& ext, const QString& folder);

// uniquePath with what a caller knows: every number from 2 below `takenBelow` is taken (0: nothing
// known). `number` is 1 for the plain name, else the n of "<name> (n)".
struct FreeName {
    QString path;
    qint64 number;
};
FreeName findFree(const QString& base, const QString& ext, const QString& folder, qint64 takenBelow);

}  // namespace Naming
