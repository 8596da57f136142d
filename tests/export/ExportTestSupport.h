#pragma once

#include "export/AppleMusicBridge.h"
#include "library/Song.h"

#include <QByteArray>
#include <QString>

// Writes an executable shell script to `path` with `body` after the "#!/bin/sh" line.
void writeScript(const QString& path, const QByteArray& body);

// A song record for a file below a library folder.
Song makeSong(const QString& relativePath, const QString& title = {}, const QString& artist = {});
