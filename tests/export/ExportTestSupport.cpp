#include "ExportTestSupport.h"

#include "library/AudioFileFixtures.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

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

void makeFlac(const QString& path, double seconds, int rate, int channels, const QString& title,
              const QString& artist, const QString& album, const QByteArray& cover) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    runToolOrFail("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                             QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds),
                             "-ac", QString::number(channels), "-c:a", "flac", "-sample_fmt", "s32",
                             "-bits_per_raw_sample", "24", "-map_metadata", "-1", path});
    QStringList tags{"--remove-all-tags"};
    if (!title.isEmpty()) tags << "--set-tag=TITLE=" + title;
    if (!artist.isEmpty()) tags << "--set-tag=ARTIST=" + artist;
    if (!album.isEmpty()) tags << "--set-tag=ALBUM=" + album;
    runToolOrFail("metaflac", tags << path);
    if (!cover.isEmpty()) {
        const QString picture = path + ".cover";
        writeFile(picture, cover);
        runToolOrFail("metaflac", {"--import-picture-from=3||||" + picture, path});
        QFile::remove(picture);
    }
}

void makeMp3(const QString& path, double seconds) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    runToolOrFail("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                             QStringLiteral("sine=frequency=330:duration=%1").arg(seconds), "-c:a", "libmp3lame",
                             "-b:a", "128k", "-map_metadata", "-1", path});
}

QJsonObject readTagsWithMutagen(const QString& path) {
    static const char* const script = R"(
import base64, json, sys, mutagen
from mutagen.mp4 import MP4
from mutagen.mp3 import MP3
f = mutagen.File(sys.argv[1])
out = {"format": type(f).__name__, "duration": f.info.length}
if isinstance(f, MP4):
    t = f.tags or {}
    for key, name in (("\xa9nam", "title"), ("\xa9ART", "artist"), ("\xa9alb", "album"), ("\xa9lyr", "lyrics")):
        if key in t: out[name] = t[key][0]
    if "covr" in t:
        out["cover"] = base64.b64encode(bytes(t["covr"][0])).decode()
        out["coverMime"] = {13: "image/jpeg", 14: "image/png"}.get(t["covr"][0].imageformat, "other")
elif isinstance(f, MP3):
    t = f.tags or {}
    uslt = t.getall("USLT") if t else []
    if uslt: out["lyrics"] = uslt[0].text; out["lyricsLanguage"] = uslt[0].lang
else:
    t = f.tags or {}
    if hasattr(t, "getall"):
        uslt = t.getall("USLT")
        if uslt: out["lyrics"] = uslt[0].text
    elif "lyrics" in t: out["lyrics"] = t["lyrics"][0]
    if getattr(f, "pictures", None): out["coverMime"] = f.pictures[0].mime
print(json.dumps(out))
)";
    const QByteArray output = runToolOrFail("/usr/bin/python3", {"-c", script, path});  // Debian's, with python3-mutagen
    return QJsonDocument::fromJson(output).object();
}

QJsonObject probe(const QString& path) {
    const QByteArray output = runToolOrFail(
        "ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=codec_name,sample_rate,channels:format=format_name,duration", "-of", "json", path});
    const QJsonObject all = QJsonDocument::fromJson(output).object();
    QJsonObject result = all.value("streams").toArray().at(0).toObject();
    const QJsonObject format = all.value("format").toObject();
    result.insert("format_name", format.value("format_name"));
    result.insert("duration", format.value("duration").toString().toDouble());
    result.insert("sample_rate", result.value("sample_rate").toString().toInt());
    return result;
}

QString probeCover(const QString& path) {
    const QByteArray output = runToolOrFail(
        "ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "stream=codec_name:stream_disposition=attached_pic",
                    "-of", "json", path});
    for (const QJsonValue stream : QJsonDocument::fromJson(output).object().value("streams").toArray())
        if (stream["disposition"]["attached_pic"].toInt() == 1) return stream["codec_name"].toString();
    return {};
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
