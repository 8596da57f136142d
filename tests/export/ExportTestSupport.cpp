/*
 * Test helpers: writeScript writes a /bin/sh script readable, writable and executable by its owner
 * only, and makeSong builds a Song with a fresh random id.
 */
#include "ExportTestSupport.h"

#include "support/TempHome.h"

#include <QFile>

void writeScript(const QString& path, const QByteArray& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

Song makeSong(const QString& relativePath, const QString& title, const QString& artist) {
    Song song;
    song.id = QUuid::createUuid();
    song.relativePath = relativePath;
    song.title = title;
    song.artist = artist;
    return song;
}
