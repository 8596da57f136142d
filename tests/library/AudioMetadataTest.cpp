/*
 * Tests AudioMetadata::read, AudioMetadata::readFlac, readableAudioEnd and FlacTagger::write. The
 * inputs are real files from ffmpeg, metaflac, mutagen and the project's own FlacEncoder and
 * FlacTagger, plus hand-built bytes: truncated, noisy, oversized, sparse and non-regular files.
 * Each test writes into a QTemporaryDir and reads the file back. expectInfo then compares title,
 * artist, album, duration in seconds and optional artwork bytes, with a tolerance set by how
 * exactly the format states its length. Broken input must give an empty or partial Info with a
 * finite, non-negative duration, and the tagger must throw a TagError naming the fault.
 */
#include "library/AudioMetadata.h"
#include "library/ReadableAudioEnd.h"

#include "library/FlacBlockReader.h"
#include "library/FlacEncoder.h"
#include "library/FlacTagger.h"

#include "support/AudioFileFixtures.h"
#include "support/TempHome.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using AudioMetadata::Info;

// Two seconds of a tone in the given container, tagged by ffmpeg, with the cover image when given.
QString makeFfmpegFile(const QString& dir, const QString& name, const QStringList& codec,
                       const QString& cover = {}) {
    // The lavfi sine source gives exactly two seconds of audio, which is the duration every
    // ffmpeg-made case expects.
    QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    // A cover becomes a second input, mapped as a stream-copied attached picture, so the stored
    // image bytes are the cover file's own and compare equal to the expected artwork.
    if (!cover.isEmpty()) arguments << "-i" << cover << "-map" << "0" << "-map" << "1" << "-c:v" << "copy"
                                    << "-disposition:v" << "attached_pic";
    arguments << codec << "-metadata" << "title=Song Title" << "-metadata" << "artist=Song Artist"
              << "-metadata" << "album=Song Album";
    const QString path = dir + "/" + name;
    runToolOrFail("ffmpeg", arguments << path);
    return path;
}

QString tagWithMetaflac(const QString& path, const QStringList& arguments) {
    // Removing all tags first leaves only what the arguments add, in their order; + binds before
    // <<, so the path is appended last.
    runToolOrFail("metaflac", QStringList{"--remove-all-tags"} + arguments << path);
    return path;
}

QByteArray FlacBlockHeaderBytes(int type, bool last, quint32 length) {
    // Four bytes: the last-block flag and type in the first byte, then a 24-bit length; e.g. type
    // 1, not last, length 0xFFFFFF gives 01 FF FF FF.
    return FlacBlockHeader{quint8(type), last, length}.encode();
}

// Artwork is compared for presence first and byte for byte only when both sides have it; the
// default tolerance treats durations as exact.
void expectInfo(const Info& info, const Info& expected, double durationTolerance = 1e-9) {
    EXPECT_EQ(info.title, expected.title);
    EXPECT_EQ(info.artist, expected.artist);
    EXPECT_EQ(info.album, expected.album);
    EXPECT_NEAR(info.duration, expected.duration, durationTolerance);
    EXPECT_EQ(info.artwork.has_value(), expected.artwork.has_value());
    if (info.artwork && expected.artwork) {
        EXPECT_TRUE(*info.artwork == *expected.artwork);
    }
}

}  // namespace

TEST(AudioMetadata, ReadsFlacFromItsBlocks) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QByteArray jpeg = makeJpeg(d);
    const QByteArray png = makePng(d);
    const auto toolFlac = [&](const QString& name, const QStringList& metaflacArguments) {
        return tagWithMetaflac(makeToolFlac(d, name, 1.5), metaflacArguments);
    };
    const auto recorded = [&](const QString& name, const TrackInfo& track) {
        // 66150 frames at 44100 Hz are 1.5 s, the duration expected for each recorded file.
        writeFile(d + "/in.pcm", makePcm(66150));
        FlacEncoder::encode(d + "/in.pcm", d + "/" + name, 44100, 2);
        FlacTagger::write(track, d + "/" + name);
        return d + "/" + name;
    };
    // TrackInfo takes the artist before the title, so TrackInfo{"A", "T", ...} reads back as title
    // T and artist A.
    QString sampleRateZero = recorded("rate0.flac", TrackInfo{"A", "T", "", {}, {}, {}});
    QByteArray bytes = readFile(sampleRateZero);
    // Offset 8 skips the marker and the block header. Clearing bytes 10 and 11 and the high half
    // of byte 12 zeroes the rate, while the low four bits, where the channel count starts, stay.
    // The read must then report duration 0.
    bytes[8 + 10] = 0;  // STREAMINFO bytes 10 to 12 hold the 20-bit sample rate
    bytes[8 + 11] = 0;
    bytes[8 + 12] = char(bytes[8 + 12] & 0x0F);
    writeFile(sampleRateZero, bytes);
    // The copy keeps the bytes but gives an upper-case extension; the expected tags and PNG show
    // that it is read like the lower-case file.
    QFile::copy(recorded("upper.flac", TrackInfo{"A", "T", "B", {}, {}, png}), d + "/UPPER.FLAC");

    struct Case {
        const char* name;
        QString path;
        Info expected;
    };
    // Picture type 4 comes before type 3, the front cover, and the first one's PNG is expected.
    // TITLE= is empty, so Title=Second wins over TITLE=Third, and the case of the key is ignored.
    const std::vector<Case> cases{
        {"written by the tagger", recorded("tagged.flac", TrackInfo{"Artist", "Title", "Album", {}, {}, jpeg}),
         {"Title", "Artist", "Album", 1.5, jpeg}},
        {"lower-case keys, the first picture whatever its type",
         toolFlac("lower.flac", {"--set-tag=title=t", "--set-tag=artist=a", "--set-tag=album=b",
                                 "--import-picture-from=4||||" + d + "/cover.png",
                                 "--import-picture-from=3||||" + d + "/cover.jpg"}),
         {"t", "a", "b", 1.5, png}},
        {"the first non-empty value wins",
         toolFlac("two.flac", {"--set-tag=TITLE=", "--set-tag=Title=Second", "--set-tag=TITLE=Third",
                               "--set-tag=ARTIST=a"}),
         {"Second", "a", "", 1.5, std::nullopt}},
        {"artist without title", toolFlac("artist.flac", {"--set-tag=ARTIST=Someone"}),
         {"", "Someone", "", 1.5, std::nullopt}},
        {"neither title nor artist", toolFlac("album.flac", {"--set-tag=ALBUM=Only Album"}),
         {"", "", "Only Album", 1.5, std::nullopt}},
        {"sample rate 0", sampleRateZero, {"T", "A", "", 0, std::nullopt}},
        {"upper-case extension", d + "/UPPER.FLAC", {"T", "A", "B", 1.5, png}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectInfo(AudioMetadata::read(c.path), c.expected);
    }
}

TEST(AudioMetadata, ReadsOtherFormatsThroughFfmpeg) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const QByteArray jpeg = makeJpeg(d);
    const QByteArray png = makePng(d);
    const QString jpegPath = d + "/cover.jpg";
    const QString pngPath = d + "/cover.png";
    struct Case {
        QString name;
        QStringList codec;
        QString cover;
        std::optional<QByteArray> artwork;
    };
    // mp3 named .flac forces the MP3 muxer onto a .flac name, and its expected tags show the read
    // goes by content rather than extension; song.alac likewise needs -f mp4.
    const std::vector<Case> cases{
        {"song.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "3"}, jpegPath, jpeg},
        {"aac.m4a", {"-c:a", "aac"}, jpegPath, jpeg},
        {"alac.m4a", {"-c:a", "alac", "-f", "ipod"}, pngPath, png},
        {"song.alac", {"-c:a", "alac", "-f", "mp4"}, pngPath, png},
        {"song.wav", {"-c:a", "pcm_s16le"}, {}, std::nullopt},
        {"song.aiff", {"-c:a", "pcm_s16be", "-write_id3v2", "1"}, jpegPath, jpeg},
        {"song.aif", {"-c:a", "pcm_s24be", "-write_id3v2", "1", "-f", "aiff"}, {}, std::nullopt},
        {"song.caf", {"-c:a", "pcm_s16le"}, {}, std::nullopt},
        {"song.aac", {"-c:a", "aac", "-write_id3v2", "1"}, {}, std::nullopt},
        {"ffmpeg.flac", {"-c:a", "flac"}, pngPath, png},
        {"mp3 named .flac", {"-c:a", "libmp3lame", "-f", "mp3"}, jpegPath, jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = makeFfmpegFile(d, c.name, c.codec, c.cover);
        // Lengths from headers are exact; estimates (MP3 frames, ADTS bit rate) are close.
        expectInfo(AudioMetadata::read(path), {"Song Title", "Song Artist", "Song Album", 2.0, c.artwork}, 0.05);
    }
}

TEST(AudioMetadata, BadFilesGiveEmptyOrPartialResultsWithoutCrashing) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // The fixed seed 7 keeps the 64 KiB of noise the same on every run.
    std::mt19937 random(7);
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    for (char& byte : noise) byte = char(random());
    // A 0.5 s FLAC tagged by FlacTagger with a PNG cover, used below whole and cut.
    const QByteArray tagged = readFile([&] {
        const QString path = makeToolFlac(d, "t.flac", 0.5);
        FlacTagger::write(TrackInfo{"A", "T", "B", {}, {}, makePng(d)}, path);
        return path;
    }());
    const QByteArray mp3 = readFile(makeFfmpegFile(d, "t.mp3", {"-c:a", "libmp3lame"}, d + "/cover.png"));

    struct Case {
        const char* name;
        QString file;
        QByteArray content;
        std::optional<Info> expected;  // none: whatever could be read, as long as nothing crashes
    };
    // 06 FFFFFF is a picture block, not last, claiming 16777215 bytes with only 100 after it.
    // Cutting 20 bytes past image/png leaves the blocks before the picture whole, so tags and 0.5
    // s remain without artwork. In j, 8 frames at 8000 Hz give the expected 0.001 s. k ends where
    // its NAME chunk starts, before its sound, so the Info stays empty.
    const std::vector<Case> cases{
        {"empty FLAC", "a.flac", {}, Info{}},
        {"empty MP3", "a.mp3", {}, Info{}},
        {"empty M4A", "a.m4a", {}, Info{}},
        {"text named .mp3", "b.mp3", "just some text, not audio\n", Info{}},
        {"noise named .flac", "c.flac", noise, Info{}},
        {"noise named .m4a", "c.m4a", noise, Info{}},
        {"marker and noise", "d.flac", "fLaC" + noise, Info{}},
        {"blocks claiming 16 MiB", "e.flac", "fLaC" + QByteArray::fromHex("06ffffff") + noise.left(100), Info{}},
        {"cut inside the picture", "f.flac", tagged.left(tagged.indexOf("image/png") + 20),
         Info{"T", "A", "B", 0.5, std::nullopt}},
        {"cut in the audio", "g.flac", tagged.left(tagged.size() / 2), Info{"T", "A", "B", 0.5, readFile(d + "/cover.png")}},
        {"cut MP3", "h.mp3", mp3.left(mp3.size() / 2), std::nullopt},
        {"MP3 cut in its tag", "i.mp3", mp3.left(200), std::nullopt},
        // Chunks claiming 1.9 GB of a file of a few bytes: the file ends where such a chunk starts, and
        // what came before it is kept (eight frames at 8 kHz).
        {"AIFF title chunk beyond the file", "j.aiff",
         QByteArray::fromHex("464f524d0000005341494646" "434f4d4d000000120001000000080010400bfa00000000000000"
                             "53534e4400000018" "0000000000000000" "00000000000000000000000000000000"
                             "4e414d4576767676") + "Claims 1.9 GB",
         Info{"", "", "", 0.001, std::nullopt}},
        // A list claiming 800 MB in a file of 80 bytes, found by fuzzing.
        {"WAV list of tags beyond the file", "l.wav",
         QByteArray::fromHex("524946469203000057415645666d74201000000001000180401f0000803e4000"
                             "020010004c49535446000030494e464f49415254070000004172746973740000"
                             "494e414d06000000ffffff01546974cd"),
         std::nullopt},
        {"AIFF title chunk beyond the file before its sound", "k.aiff",
         QByteArray("FORM\x00\x00\x03\x5c" "AIFF" "NAME\x76\x76\x76\x76", 20) + QByteArray(91, 'v') +
             QByteArray::fromHex("0000000654697441" "4c4c6c6500434f4d" "4500000012000100" "0001900400000000" "10401c660bfa"),
         Info{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(d + "/" + c.file, c.content);
        const Info info = AudioMetadata::read(d + "/" + c.file);
        // Cases without an expected Info accept whatever partial tags are recovered; every case,
        // checked or not, must still give a finite, non-negative duration.
        if (c.expected) expectInfo(info, *c.expected);
        EXPECT_TRUE(std::isfinite(info.duration) && info.duration >= 0);
    }
    // A missing file gives an empty Info; readFlac gives no result for a missing file, nor for
    // b.mp3, the text file written in the loop.
    expectInfo(AudioMetadata::read(d + "/missing.mp3"), Info{});
    EXPECT_FALSE(AudioMetadata::readFlac(d + "/missing.flac"));
    EXPECT_FALSE(AudioMetadata::readFlac(d + "/b.mp3"));
}

TEST(AudioMetadata, FilesEndWhereATagOrChunkClaimsMoreThanIsLeft) {
    QTemporaryDir dir;
    // le and be write 32-bit values low byte first and high byte first, e.g. le(16) is 10 00 00
    // 00.
    const auto le = [](quint32 n) { return QByteArray(1, char(n)) + char(n >> 8) + char(n >> 16) + char(n >> 24); };
    const auto be = [](quint32 n) { return QByteArray(1, char(n >> 24)) + char(n >> 16) + char(n >> 8) + char(n); };
    // Sizes are synchsafe, seven bits per byte, e.g. 1000 = 7 * 128 + 104 gives 00 00 07 68.
    const auto id3 = [](quint32 size) {  // an ID3v2.4 header stating `size` bytes after it
        return "ID3" + QByteArray::fromHex("040000") + char(size >> 21 & 0x7f) + char(size >> 14 & 0x7f) +
               char(size >> 7 & 0x7f) + char(size & 0x7f);
    };
    const QByteArray format = "fmt " + le(16) + QByteArray::fromHex("01000100401f0000803e000002001000");
    // RIFF and its size take 8 bytes, WAVE 4, the fmt header 8 and its body 16: 8 + 4 + 8 + 16 =
    // 36.
    const QByteArray wave = "WAVE" + format;  // a list or the sound starts at 36
    struct Case {
        const char* name;
        QByteArray content;
        qint64 end;  // -1: the whole file
    };
    // A RIFF size claiming too much does not by itself cut the file. A chunk or tag running past
    // the end cuts it at its start: 36 + 8 + 1 + 1 pad = 46 after the odd junk chunk, and 36 + 8 +
    // 4 = 48 after the sound. The footer flag 0x10 makes a 5-byte tag need 10 + 5 + 10 bytes, more
    // than the 18 present, so the end is 0. The synchsafe 78 01 00 57 is 251674711 bytes.
    const std::vector<Case> cases{
        {"whole WAV", "RIFF" + le(40) + wave + "data" + le(4) + QByteArray(4, '\0'), -1},
        {"WAV cut in its sound", "RIFF" + le(1000) + wave + "data" + le(1000) + QByteArray(4, '\0'), -1},
        {"WAV list beyond the file", "RIFF" + le(0x30000000) + wave + "LIST" + le(0x30000000) + "INFOINAM" + le(6) + "Title",
         36},
        {"WAV list beyond the file after its sound",
         "RIFF" + le(60) + wave + "data" + le(4) + QByteArray(4, '\0') + "LIST" + le(0x7fffffff) + "INFO", 48},
        {"RF64 list beyond the file", "RF64" + le(0xffffffff) + wave + "LIST" + le(0x30000000) + "INFO", 36},
        {"odd chunk padded", "RIFF" + le(100) + wave + "junk" + le(1) + "x" + QByteArray(1, '\0') + "LIST" + le(99), 46},
        {"AIFF name beyond the file", "FORM" + be(100) + "AIFF" + "NAME" + be(0x76767676) + "Title", 12},
        {"not a chunked file", "fLaC" + be(0x7fffffff) + "WAVE" + "LIST" + le(0x30000000), -1},
        {"ID3v2 tag then audio", id3(10) + QByteArray(10, '\0') + QByteArray::fromHex("fffb9000") + QByteArray(40, 'a'), -1},
        {"ID3v2 tag claiming 240 MB", QByteArray::fromHex("49443304000078010057") + "TIT2" + QByteArray(60, 't'), 0},
        {"second ID3v2 tag beyond the file", id3(10) + QByteArray(10, '\0') + id3(1000) + QByteArray(20, 't'), 20},
        {"ID3v2 tag with a footer beyond the file", QByteArray::fromHex("49443304001000000005") + "abcde" + "3DI", 0},
        {"WAV tag in a chunk claiming more than the chunk", "RIFF" + le(100) + wave + "id3 " + le(20) + id3(1000) + QByteArray(10, 't'),
         36},
        {"WAV tag within its chunk", "RIFF" + le(100) + wave + "ID3 " + le(20) + id3(10) + QByteArray(10, 't'), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + "/file";
        writeFile(path, c.content);
        FileHandle file = FileHandle::openForReading(path);
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(readableAudioEnd(file), c.end < 0 ? c.content.size() : c.end);
    }
}

TEST(AudioMetadata, RandomBlocksAfterTheMarkerAreNeverTrusted) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/random.flac";
    std::mt19937 random(11);
    // 300 rounds from seed 11, each with one to six blocks. A third of the lengths reach up to 16
    // MiB while at most 300 body bytes are written, so a long block's claimed body runs over the
    // following headers or past the end of the file.
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes("fLaC");
        const int blocks = int(random() % 6) + 1;
        for (int b = 0; b < blocks; ++b) {
            const quint32 length = random() % 3 == 0 ? random() & 0xFFFFFF : random() % 200;
            // In FLAC, types 0, 4, 6, 1 and 3 are STREAMINFO, VORBIS_COMMENT, PICTURE, PADDING and
            // SEEKTABLE; 0x80 marks only the final block as last.
            const char type = char((b + 1 == blocks ? 0x80 : 0) | std::array{0, 4, 6, 1, 3}[random() % 5]);
            bytes.append(type).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
            for (quint32 i = 0; i < std::min<quint32>(length, 300); ++i) bytes.append(char(random()));
        }
        writeFile(path, bytes);
        const std::optional<Info> info = AudioMetadata::readFlac(path);
        // The marker alone is enough for readFlac to return a value, whatever the blocks say.
        ASSERT_TRUE(info.has_value());
        EXPECT_TRUE(std::isfinite(info->duration) && info->duration >= 0);
    }
}

// A marker followed by gigabytes of sparse zeros reads as endless empty blocks; a walk that trusted it
// would make hundreds of millions of reads. Both the reader and the tagger give up at once.
TEST(AudioMetadata, HostileBlockWalksEndAtTheirBound) {
    QTemporaryDir dir;
    constexpr qint64 twoGiB = qint64(2) << 30;
    // Header 00 000022 is type 0, not last, 34 bytes, all zero, so the sample rate and length are
    // 0 and every expected duration is 0; twoGiB is 2147483648 bytes.
    const QByteArray streamInfo = QByteArray::fromHex("00000022") + QByteArray(34, '\0');
    // Header 84 000015 is the last flag with type 4 and 21 bytes: a vendor length of 0, a count of
    // 1, a length of 9, and the 9 bytes of TITLE=Far.
    const QByteArray comment = QByteArray::fromHex("84000015") + QByteArray::fromHex("00000000" "01000000" "09000000") +
                               "TITLE=Far";
    // Blocks placed at their offsets in a file of the given size; the gaps stay holes on the disk.
    const auto sparse = [&](const QString& name, const std::vector<std::pair<qint64, QByteArray>>& parts, qint64 size) {
        const QString path = dir.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (const auto& [at, bytes] : parts) {
            file.seek(at);
            file.write(bytes);
        }
        if (size > 0) file.resize(size);
        return path;
    };
    const auto paddingHeaders = [](int count, quint32 length) {
        QByteArray headers;
        for (int i = 0; i < count; ++i) headers += FlacBlockHeaderBytes(1, false, length);
        return headers;
    };
    std::vector<std::pair<qint64, QByteArray>> bigBlocks{{0, "fLaC" + streamInfo}};
    // The marker and STREAMINFO end at 4 + 38 = 42; five padding blocks of 4 + 16777215 bytes put
    // the comment at 42 + 83886095 = 83886137, past the 67108864-byte bound the tagger reports.
    for (int i = 0; i < 5; ++i) bigBlocks.push_back({42 + i * (4 + 0xFFFFFFLL), FlacBlockHeaderBytes(1, false, 0xFFFFFF)});
    bigBlocks.push_back({42 + 5 * (4 + 0xFFFFFFLL), comment});

    // Our walk gives up at the bound; a file naming neither title nor artist then goes to FFmpeg, which
    // reads the title of the last two, and rejects a STREAMINFO of zeros for the first two.
    const Info fromFfmpeg{"Far", "", "", 0, std::nullopt};
    struct Case {
        const char* name;
        QString path;
        QString tagFault;
        Info read;
    };
    // zeros.flac reads its first header as a STREAMINFO of length 0. many.flac has 1 + 1100 + 1
    // blocks, over 1024. fine.flac has 1 + 1000 + 1 = 1002, so its title is found and no tag fault
    // is expected.
    const std::vector<Case> cases{
        {"marker, then 2 GiB of zeros", sparse("zeros.flac", {{0, "fLaC"}}, twoGiB), "STREAMINFO 块长度不是 34", Info{}},
        {"STREAMINFO, then 2 GiB of zeros", sparse("info-zeros.flac", {{0, "fLaC" + streamInfo}}, twoGiB),
         "元数据块多于 1024 个", Info{}},
        {"a title after more blocks than the bound",
         sparse("many.flac", {{0, "fLaC" + streamInfo + paddingHeaders(1100, 0) + comment}}, 0),
         "元数据块多于 1024 个", fromFfmpeg},
        {"a title after 80 MiB of blocks", sparse("big.flac", bigBlocks, 0), "元数据总长超过 67108864 字节", fromFfmpeg},
        {"a title within the bound", sparse("fine.flac", {{0, "fLaC" + streamInfo + paddingHeaders(1000, 0) + comment}}, 0),
         {}, Info{"Far", "", "", 0, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Info> info = AudioMetadata::readFlac(c.path);
        ASSERT_TRUE(info.has_value());
        expectInfo(*info, c.read);
        // Only cases with a fault text try the tagger, which must throw a malformed TagError with
        // exactly that detail; a normal return counts as a failure.
        if (c.tagFault.isEmpty()) continue;
        try {
            FlacTagger::write(TrackInfo{"A", "T", "B", {}, {}, {}}, c.path);
            ADD_FAILURE() << "tagged";
        } catch (const FlacTagger::TagError& error) {
            EXPECT_EQ(error.kind(), FlacTagger::TagError::Kind::malformed);
            EXPECT_EQ(error.detail(), c.tagFault);
        }
    }
}

// Opening a FIFO without a writer blocks, and a device reads without end: the readers and the tagger
// refuse both on the opened descriptor.
TEST(AudioMetadata, NonRegularFilesAreRefusedWithoutBlocking) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // Two FIFOs and two symlinks to /dev/zero, one of each under a FLAC and an MP3 name, so both
    // reading paths meet each kind.
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/pipe.flac").constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/pipe.mp3").constData(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(d + "/zero.flac").constData()), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(d + "/zero.mp3").constData()), 0);
    for (const char* name : {"pipe.flac", "pipe.mp3", "zero.flac", "zero.mp3"}) {
        SCOPED_TRACE(name);
        const QString path = d + "/" + name;
        EXPECT_FALSE(AudioMetadata::readFlac(path));
        expectInfo(AudioMetadata::read(path), Info{});
        try {
            FlacTagger::write(TrackInfo{"A", "T", "B", {}, {}, {}}, path);
            ADD_FAILURE() << "tagged";
        } catch (const FlacTagger::TagError& error) {
            EXPECT_EQ(error.kind(), FlacTagger::TagError::Kind::ioFailed);
            // The detail says the path cannot be opened because it is not a regular file.
            EXPECT_EQ(error.detail(), "无法打开 " + path + ": 不是普通文件");
        }
    }
}

namespace {

// Cuts the text to width and fills the rest with NULs, e.g. "abc" at 5 gives abc\0\0; the min
// keeps the fill at zero for longer text.
QByteArray padded(const QByteArray& text, int width) { return text.left(width) + QByteArray(width - std::min<int>(width, text.size()), '\0'); }

QByteArray littleEndian32(quint32 value) {
    QByteArray bytes;
    // Low byte first, e.g. 16000 gives 80 3E 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.append(char(value >> shift));
    return bytes;
}

// One second of 8 kHz mono silence in a WAV file whose LIST/INFO chunk holds the given raw bytes.
QByteArray wavWithInfo(const QByteArray& title, const QByteArray& artist, const QByteArray& album) {
    const auto chunk = [](const QByteArray& id, QByteArray body) {
        // The header states the unpadded size while an odd body gets one pad byte, e.g. a 7-byte
        // body is stored as 8.
        const QByteArray header = id + littleEndian32(quint32(body.size()));
        if (body.size() % 2) body.append('\0');
        return header + body;
    };
    const QByteArray format = QByteArray::fromHex("0100" "0100" "401f0000" "803e0000" "0200" "1000");
    // Each value gets a trailing NUL, so even an empty value makes a one-byte body, which is then
    // padded.
    const QByteArray info = "INFO" + chunk("INAM", title + '\0') + chunk("IART", artist + '\0') + chunk("IPRD", album + '\0');
    // The 16000 zero bytes are the second of silence, matching the expected 1.0.
    const QByteArray body = "WAVE" + chunk("fmt ", format) + chunk("LIST", info) + chunk("data", QByteArray(16000, '\0'));
    return "RIFF" + littleEndian32(quint32(body.size())) + body;
}

QByteArray id3v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album) {
    // 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes: the marker, title, artist, album, year, comment
    // and genre byte 0xFF.
    return "TAG" + padded(title, 30) + padded(artist, 30) + padded(album, 30) + "2001" + padded({}, 30) + '\xff';
}

}  // namespace

// Where FFmpeg reads tags wrongly: a WAV file's ID3 chunk beside its LIST/INFO chunk, single-byte text
// of ID3v1 and RIFF INFO, and the length of a variable-bit-rate MP3 without a header that states it.
TEST(AudioMetadata, ReadsWhatFfmpegGetsWrong) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // In Windows-1252, E9 is é, 93 and 94 are curly double quotes, F3 is ó and 80 is €, which
    // gives the expected strings below.
    const QByteArray windows1252Title = "Caf\xE9 \x93Live\x94";
    const QString shownTitle = QString::fromUtf8("Café “Live”");

    // ffmpeg writes a LIST/INFO chunk with the shared tags; mutagen then adds an ID3 chunk with
    // other values, and the ID3 values must win.
    const QString both = makeFfmpegFile(d, "both.wav", {"-c:a", "pcm_s16le"});  // LIST/INFO from ffmpeg
    // Debian's own Python, where python3-mutagen is installed, whatever else the PATH offers.
    runToolOrFail("/usr/bin/python3", {"-c",
                              "import sys\n"
                              "from mutagen.wave import WAVE\n"
                              "from mutagen.id3 import TIT2, TPE1, TALB\n"
                              "f = WAVE(sys.argv[1]); f.add_tags()\n"
                              "f.tags.add(TIT2(encoding=3, text='ID3 Title'))\n"
                              "f.tags.add(TPE1(encoding=3, text='ID3 Artist'))\n"
                              "f.tags.add(TALB(encoding=3, text='ID3 Album'))\n"
                              "f.save()\n",
                              both});
    writeFile(d + "/info.wav", wavWithInfo(windows1252Title, "Sigur R\xF3s", "\x80 5"));
    // Same builder with UTF-8 bytes: the expected values show that valid UTF-8 stays UTF-8, while
    // other bytes are read as Windows-1252.
    writeFile(d + "/utf8.wav", wavWithInfo("晴天", "周杰伦", "叶惠美"));
    // ffmpeg writes neither ID3v2 nor ID3v1 here, so the ID3v1 appended next is the file's only
    // tag.
    const QString plain = makeFfmpegFile(d, "v1.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "0", "-write_id3v1", "0"});
    writeFile(plain, readFile(plain) + id3v1(windows1252Title, "Sigur R\xF3s", "\x80 5"));
    // Silence then noise at a variable bit rate, and no Xing header: the first frames' bit rate makes a
    // guess from the file size far too long.
    const QString vbr = d + "/vbr.mp3";
    // Commas in the expression are escaped for the filter parser; -q:a 0 gives LAME's variable bit
    // rate, and -write_xing 0 leaves out the header that would state the length.
    runToolOrFail("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "aevalsrc=if(lt(t\\,1)\\,0\\,random(0)*2-1):d=2:s=44100",
                             "-c:a", "libmp3lame", "-q:a", "0", "-write_xing", "0", vbr});

    struct Case {
        const char* name;
        QString path;
        Info expected;
        double tolerance;
    };
    // The WAV lengths come from headers and are held to 1e-6; the MP3 cases allow 0.06 s.
    const std::vector<Case> cases{
        {"ID3 chunk beside LIST/INFO", both, {"ID3 Title", "ID3 Artist", "ID3 Album", 2.0, std::nullopt}, 1e-6},
        {"Windows-1252 in LIST/INFO", d + "/info.wav", {shownTitle, "Sigur Rós", "€ 5", 1.0, std::nullopt}, 1e-6},
        {"UTF-8 in LIST/INFO", d + "/utf8.wav", {"晴天", "周杰伦", "叶惠美", 1.0, std::nullopt}, 1e-6},
        {"Windows-1252 in ID3v1", plain, {shownTitle, "Sigur Rós", "€ 5", 2.0, std::nullopt}, 0.06},
        {"VBR MP3 without a header", vbr, {"", "", "", 2.0, std::nullopt}, 0.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectInfo(AudioMetadata::read(c.path), c.expected, c.tolerance);
    }
}
