/*
 * Builds test fixtures by running external tools through runTool (flac, metaflac, ffmpeg, ffprobe,
 * and python3 with mutagen), and reads FLAC files back without the code under test: readFlacLayout
 * splits a file into metadata blocks and audio, and the body readers take apart PICTURE and
 * VORBIS_COMMENT blocks. makePcm and expected24BitRaw pair up, one giving full 32-bit samples and
 * the other what a 24-bit encoding keeps of them, so decoded audio can be compared byte for byte.
 */
#include "support/AudioFileFixtures.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

ToolResult runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Standard input is the null device, so a tool that reads it sees end of file at once instead
    // of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    ToolResult result;
    if (!process.waitForStarted(10'000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return result;
    }
    process.waitForFinished(120'000);
    // A crash reports -1; standard output and errors are read only after the end, from their
    // separate buffers.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

QByteArray runToolOrFail(const QString& program, const QStringList& arguments) {
    const ToolResult result = runTool(program, arguments);
    EXPECT_EQ(result.exitCode, 0) << program.toStdString() << " " << arguments.join(u' ').toStdString() << "\n"
                                  << result.errors.toStdString();
    return result.output;
}

QByteArray makePcm(qint64 frames, int channels, quint32 seed) {
    std::mt19937 random(seed);
    QByteArray pcm(frames * channels * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(pcm.data());
    for (qint64 i = 0; i < frames * channels; ++i) {
        // Each mt19937 draw has 32 random bits, so every bit of a sample varies, and a fixed seed
        // gives the same bytes on every run.
        qint32 sample = qint32(random());
        // The first two samples are the extremes, so with two or more channels both fall in the
        // first frame.
        if (i == 0) sample = std::numeric_limits<qint32>::min();
        if (i == 1) sample = std::numeric_limits<qint32>::max();
        qToLittleEndian<qint32>(sample, out + 4 * i);
    }
    return pcm;
}

QByteArray expected24BitRaw(const QByteArray& pcm, int channels) {
    // Rounds down to whole frames: 26 bytes in stereo is 3 frames, 6 samples, and the last 2 bytes
    // are dropped.
    const qint64 samples = pcm.size() / (4 * channels) * channels;
    QByteArray raw(samples * 3, Qt::Uninitialized);
    for (qint64 i = 0; i < samples; ++i) {
        // The arithmetic shift keeps the top 24 bits with their sign: the minimum, 0x80000000,
        // becomes 0xFF800000 and is stored as 00 00 80.
        const qint32 value = qFromLittleEndian<qint32>(pcm.constData() + 4 * i) >> 8;
        raw[3 * i] = char(value & 0xFF);
        raw[3 * i + 1] = char((value >> 8) & 0xFF);
        raw[3 * i + 2] = char((value >> 16) & 0xFF);
    }
    return raw;
}

QString makeToolFlac(const QString& dir, const QString& name, double seconds) {
    const QString raw = dir + "/" + name + ".raw";
    // The seed is the name's length; 1.0 second gives 44100 frames and 264600 raw bytes.
    writeFile(raw, expected24BitRaw(makePcm(qint64(seconds * 44100), 2, quint32(name.size()))));
    const QString path = dir + "/" + name;
    runToolOrFail("flac", {"-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "--channels=2",
                           "--bps=24", "--sample-rate=44100", "-o", path, raw});
    QFile::remove(raw);
    return path;
}

QByteArray makeJpeg(const QString& dir) {
    const QString path = dir + "/cover.jpg";
    runToolOrFail("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1", path});
    return readFile(path);
}

QByteArray makePng(const QString& dir) {
    const QString path = dir + "/cover.png";
    runToolOrFail("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=blue:s=16x16", "-frames:v", "1", path});
    return readFile(path);
}

QByteArray gifBytes() {
    return QByteArray::fromHex("47494638396101000100800000000000ffffff2c00000000010001000002024401003b");
}

std::vector<int> FlacLayout::types() const {
    std::vector<int> result;
    for (const FlacBlock& block : blocks) result.push_back(block.type);
    return result;
}

const FlacBlock* FlacLayout::first(int type) const {
    for (const FlacBlock& block : blocks) {
        if (block.type == type) return &block;
    }
    return nullptr;
}

FlacLayout readFlacLayout(const QString& path) {
    const QByteArray bytes = readFile(path);
    FlacLayout layout;
    if (!bytes.startsWith("fLaC")) {
        ADD_FAILURE() << path.toStdString() << " does not start with fLaC";
        return layout;
    }
    qsizetype at = 4;
    // Each block header is one byte with the last-block flag in its top bit and the type in the
    // low seven, then a 24-bit big-endian length; reading stops after the block flagged last.
    for (bool last = false; !last;) {
        if (bytes.size() - at < 4) {
            ADD_FAILURE() << "truncated block header in " << path.toStdString();
            return layout;
        }
        const auto* header = reinterpret_cast<const uchar*>(bytes.constData() + at);
        last = header[0] & 0x80;
        const qsizetype length = (header[1] << 16) | (header[2] << 8) | header[3];
        at += 4;
        // A length that runs past the end of the file fails the test and returns the blocks read
        // so far.
        if (bytes.size() - at < length) {
            ADD_FAILURE() << "truncated block body in " << path.toStdString();
            return layout;
        }
        layout.blocks.push_back({header[0] & 0x7F, bytes.mid(at, length)});
        at += length;
    }
    layout.audio = bytes.mid(at);
    return layout;
}

PictureFields pictureFields(const QByteArray& body) {
    const auto number = [&body](qsizetype at) { return qFromBigEndian<quint32>(body.constData() + at); };
    PictureFields fields;
    fields.type = number(0);
    const quint32 mimeLength = number(4);
    fields.mime = body.mid(8, mimeLength);
    qsizetype at = 8 + mimeLength;
    // Skips the description length and text plus width, height, depth and colour count: with a
    // 9-byte mime and an empty description the mime ends at 17, the data length sits at 37 and the
    // data starts at 41.
    at += 4 + number(at) + 16;  // description and the four picture numbers
    fields.data = body.mid(at + 4, number(at));
    return fields;
}

QByteArray commentVendor(const QByteArray& body) {
    // Vorbis comment lengths are little-endian, unlike the big-endian numbers of the FLAC block
    // headers; the vendor string follows its 4-byte length.
    return body.mid(4, qFromLittleEndian<quint32>(body.constData()));
}

QStringList commentEntries(const QByteArray& body) {
    const auto number = [&body](qsizetype at) { return qsizetype(qFromLittleEndian<quint32>(body.constData() + at)); };
    // Skips the vendor: with a 10-byte vendor the entry count is at 14 and the first entry's
    // length at 18.
    qsizetype at = 4 + number(0);
    const qsizetype count = number(at);
    at += 4;
    QStringList entries;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype length = number(at);
        entries.append(QString::fromUtf8(body.mid(at + 4, length)));
        at += 4 + length;
    }
    return entries;
}

void expectFlacTestPasses(const QString& path) {
    const ToolResult result = runTool("flac", {"-t", "-s", path});
    EXPECT_EQ(result.exitCode, 0) << path.toStdString() << ": " << result.errors.toStdString();
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Only the soft limit changes and the hard limit stays, so the destructor can raise it back.
    limited.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
}

FileSizeLimit::~FileSizeLimit() {
    // The limit is restored before the signal handler, so no write can meet the low limit while
    // SIGXFSZ has its old action again.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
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
    // All tags are removed first, so the file holds only the tags given here; the path goes last
    // on the metaflac command line.
    runToolOrFail("metaflac", tags << path);
    if (!cover.isEmpty()) {
        const QString picture = path + ".cover";
        writeFile(picture, cover);
        // Picture type 3, with the mime, description and dimension fields left empty; the
        // temporary image beside the file is removed afterwards.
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
    // The script gets the path as sys.argv[1] and prints one JSON object, and output that is not
    // JSON gives an empty object; only its MP4 branch reports title, artist, album and cover
    // bytes.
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
    // ffprobe gives duration and sample_rate as JSON strings, so they are turned into numbers, for
    // example "44100" into 44100.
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
