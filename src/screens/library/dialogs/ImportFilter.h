#pragma once

#include <QString>
#include <QStringList>

// The file dialog's filter for importing songs: the library's audio extensions, each once; the dialog
// matches them without regard to case, so "*.mp3" also shows "SONG.MP3".
namespace ImportFilter {

QStringList patterns();     // "*.aac", "*.aif", ... sorted
QStringList nameFilters();  // one entry for the dialog: "<label> (*.aac *.aif ...)"

}  // namespace ImportFilter
