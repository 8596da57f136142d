#pragma once

#include <QString>
#include <QStringView>

// The parts of a path name, with the file-manager notion of an extension: the text after the last
// "." of the last component, where a leading dot (".hidden") or a trailing one ("name.") makes none.
namespace FileName {

QString lastComponent(QStringView path);
QString extension(QStringView path);         // case kept, without the dot; empty when there is none
QString withoutExtension(QStringView path);  // the whole path less the extension and its dot

}  // namespace FileName
