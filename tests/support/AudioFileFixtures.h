#pragma once

// Audio files for the tests, made at test time with Debian's flac, metaflac and ffmpeg, and an
// independent reading of FLAC metadata blocks to check what the code under test wrote.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

#include <sys/resource.h>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

struct ToolResult {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs a tool to its end; a tool that cannot be started fails the test.
ToolResult runTool(const QString& program, const QStringList& arguments);
// Runs a tool that must succeed and returns its standard output.
QByteArray runToolOrFail(const QString& program, const QStringList& arguments);

// Interleaved signed 32-bit little-endian samples that use every bit, with both extremes in the first frame.
QByteArray makePcm(qint64 frames, int channels = 2, quint32 seed = 1);
// What a 24-bit decoder gives back for `pcm` (little-endian, 3 bytes a sample, whole frames only).
QByteArray expected24BitRaw(const QByteArray& pcm, int channels = 2);

// A FLAC file made by the flac tool (it adds SEEKTABLE and PADDING) from `seconds` of stereo 24-bit audio.
QString makeToolFlac(const QString& dir, const QString& name, double seconds = 1.0);
// Small cover images.
QByteArray makeJpeg(const QString& dir);
QByteArray makePng(const QString& dir);
QByteArray gifBytes();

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

struct FlacBlock {
    int type = 0;
    QByteArray body;
};

struct FlacLayout {
    std::vector<FlacBlock> blocks;
    QByteArray audio;  // everything after the last metadata block
    std::vector<int> types() const;
    const FlacBlock* first(int type) const;
};

// Reads a whole FLAC file that is expected to be well-formed; fails the test otherwise.
FlacLayout readFlacLayout(const QString& path);

struct PictureFields {
    quint32 type = 0;
    QByteArray mime;
    QByteArray data;
};
PictureFields pictureFields(const QByteArray& body);

// "KEY=value" entries of a VORBIS_COMMENT body, and its vendor.
QStringList commentEntries(const QByteArray& body);
QByteArray commentVendor(const QByteArray& body);

// `flac -t` on the file passes.
void expectFlacTestPasses(const QString& path);

// Makes every file write of this process stop at `bytes`, as a full disk does (the write fails with EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};
