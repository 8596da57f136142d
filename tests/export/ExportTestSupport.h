#pragma once

#include "export/AppleMusicBridge.h"
#include "library/Song.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Writes an executable shell script to `path` with `body` after the "#!/bin/sh" line.
void writeScript(const QString& path, const QByteArray& body);

// A song record for a file below a library folder.
Song makeSong(const QString& relativePath, const QString& title = {}, const QString& artist = {});

// A FLAC file made by ffmpeg: a tone of `seconds` at `rate` with `channels`, 24-bit, tagged with
// metaflac (TITLE/ARTIST/ALBUM where given) and a front cover when `cover` is not empty.
void makeFlac(const QString& path, double seconds, int rate = 44100, int channels = 2, const QString& title = {},
              const QString& artist = {}, const QString& album = {}, const QByteArray& cover = {});
// An MP3 file made by ffmpeg.
void makeMp3(const QString& path, double seconds = 0.5);

// The tags of an audio file as mutagen (not our code) reads them: {"format", "title", "artist",
// "album", "lyrics", "cover" (base64), "coverMime", "duration"}; absent keys for absent tags.
QJsonObject readTagsWithMutagen(const QString& path);

// ffprobe's view of the first audio stream and the format: codec_name, sample_rate, channels,
// format_name, duration.
QJsonObject probe(const QString& path);

// The codec of the cover picture ffprobe sees attached to the file ("mjpeg", "png", "gif"), or "".
QString probeCover(const QString& path);

// Names of the entries of a folder (hidden ones too), sorted; empty when it does not exist.
QStringList entriesOf(const QString& folder);
