#pragma once

#include <QString>
#include <QStringList>

// The file dialog's filter for importing songs: the library's audio extensions in both letter cases
// (file names on Linux are case-sensitive, so "*.mp3" alone hides "SONG.MP3").
namespace ImportFilter {

QStringList patterns();     // "*.aac", "*.AAC", ... sorted
QStringList nameFilters();  // one entry for the dialog: "<label> (*.aac *.AAC ...)"

}  // namespace ImportFilter
