#pragma once

#include <QStringList>

// The files in which QSettings keeps the user's preferences for this application.
namespace SettingsFile {

// The application's own file and the organisation's, in the user's configuration folder.
QStringList userPaths();

// QSettings opens these files with a blocking open, before anything is shown or logged: a FIFO in their
// place would hang the start for ever, a device feed it without end. Only a regular file (or a link to
// one) is read; anything else is renamed "<name>.unreadable-<date>-<time>" beside it, so the
// preferences start afresh (when it cannot be renamed, this run keeps them in the runtime folder). Returns a line for the log about each entry, set aside or not. Call it once
// the application's names are set and before the first QSettings is made.
QStringList setAsideWhatIsNotAFile();

}  // namespace SettingsFile
