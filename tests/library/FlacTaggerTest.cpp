/*
 * Tests FlacTagger::write, which rewrites a FLAC file's metadata from a TrackInfo, and the static
 * parseVorbisComment. Input files come from the flac and metaflac tools or from FlacEncoder.
 * readFlacLayout splits a file into typed metadata blocks and audio bytes, so a test can compare
 * the layout before and after a write. A successful write must leave STREAMINFO, VORBIS_COMMENT
 * and at most one PICTURE, put new comments ahead of the old ones, and keep the audio bytes.
 * Failure tests check for a thrown TagError, unchanged original bytes and, in most cases, no
 * leftover temporary file.
 */
#include "library/FlacTagger.h"

#include "library/FlacEncoder.h"

#include "support/AudioFileFixtures.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Kind = FlacTagger::TagError::Kind;
// FLAC metadata block type numbers, as stored in each block header.
constexpr int streamInfo = 0;
constexpr int vorbisComment = 4;
constexpr int picture = 6;

// Lower-case keys, as metaflac keeps them, so they never match the upper-case keys the tagger
// writes.
const QStringList oldComments{"artist=Old Artist", "title=Old Title", "album=Old Album", "comment=keep me"};

// A file as the flac tool leaves it (SEEKTABLE, PADDING) with two pictures and lower-case keys.
QString makeTaggedToolFlac(const QString& dir, const QString& name) {
    const QString path = makeToolFlac(dir, name);
    makeJpeg(dir);
    makePng(dir);
    // Picture types 3 and 4, followed by the four old comments, give the block order asserted in
    // RewritesBlocksAndMergesComments.
    QStringList arguments{"--import-picture-from=3||||" + dir + "/cover.jpg",
                          "--import-picture-from=4||||" + dir + "/cover.png"};
    for (const QString& comment : oldComments) arguments.append("--set-tag=" + comment);
    runToolOrFail("metaflac", arguments << path);
    return path;
}

TrackInfo track(const QString& artist, const QString& title, const QString& album,
                std::optional<QByteArray> artwork = std::nullopt) {
    TrackInfo info;
    info.artist = artist;
    info.title = title;
    info.album = album;
    info.artwork = std::move(artwork);
    return info;
}

// Same pattern as the encoder test: returns the thrown TagError, or records a failure and returns
// an ioFailed placeholder.
FlacTagger::TagError writeExpectingError(const TrackInfo& info, const QString& path) {
    try {
        FlacTagger::write(info, path);
    } catch (const FlacTagger::TagError& error) {
        return error;
    }
    ADD_FAILURE() << "tagging " << path.toStdString() << " succeeded";
    return {Kind::ioFailed, {}};
}

// What every rewrite guarantees: the blocks we write, the first STREAMINFO and the audio as they were,
// and a file the flac tool accepts.
void expectRewritten(const QString& path, const FlacLayout& before, bool withPicture) {
    const FlacLayout after = readFlacLayout(path);
    // STREAMINFO keeps its old body in first place, followed by the comment block and, only when
    // artwork was written, a single picture. SEEKTABLE, PADDING and any extra pictures are gone.
    const std::vector<int> types = withPicture ? std::vector<int>{streamInfo, vorbisComment, picture}
                                               : std::vector<int>{streamInfo, vorbisComment};
    EXPECT_EQ(after.types(), types);
    EXPECT_EQ(after.blocks[0].body, before.first(streamInfo)->body);
    // The comment block carries the tagger's fixed vendor string, whatever vendor the input had.
    EXPECT_EQ(commentVendor(after.first(vorbisComment)->body), "Tundra Music");
    EXPECT_TRUE(after.audio == before.audio) << "audio frames changed";
    expectFlacTestPasses(path);
}

// Hidden files are listed too, so a leftover temporary file would show up.
QStringList leftoverFiles(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(FlacTagger, RewritesBlocksAndMergesComments) {
    QTemporaryDir dir;
    const QByteArray jpeg = makeJpeg(dir.path());
    const QByteArray png = makePng(dir.path());
    // Formats are detected from the bytes: these are stored as image/webp, while bytes matching no
    // known format become application/octet-stream.
    const QByteArray webp = QByteArray("RIFF\x10\0\0\0WEBPVP8L", 16) + "tiny webp body";
    struct Case {
        const char* name;
        TrackInfo track;
        QStringList comments;
        QByteArray mime;  // empty: no picture
        QByteArray artwork;
    };
    // Expected comments are the non-empty new fields first, with upper-case keys, then the four
    // old entries unchanged. Both nullopt and empty artwork remove the old pictures. ARTIST=Old
    // Artist stays beside artist=Old Artist because keys compare with their case.
    const std::vector<Case> cases{
        {"only a title", track("", "New Title", ""), QStringList{"TITLE=New Title"} + oldComments, {}, {}},
        {"all fields and a JPEG", track("Artist", "Title", "Album", jpeg),
         QStringList{"ARTIST=Artist", "TITLE=Title", "ALBUM=Album"} + oldComments, "image/jpeg", jpeg},
        {"only a PNG", track("", "", "", png), oldComments, "image/png", png},
        {"a GIF", track("", "T", "", gifBytes()), QStringList{"TITLE=T"} + oldComments, "image/gif", gifBytes()},
        {"a WEBP", track("", "T", "", webp), QStringList{"TITLE=T"} + oldComments, "image/webp", webp},
        {"no picture format", track("", "T", "", "plain"), QStringList{"TITLE=T"} + oldComments,
         "application/octet-stream", "plain"},
        {"empty artwork drops the old pictures", track("", "", "", QByteArray()), oldComments, {}, {}},
        {"an old value is not repeated", track("", "Old Title", "", {}),
         QStringList{"TITLE=Old Title"} + oldComments, {}, {}},
        {"keys compare with their case", track("Old Artist", "", ""), QStringList{"ARTIST=Old Artist"} + oldComments,
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly tagged file at the same path.
        const QString path = makeTaggedToolFlac(dir.path(), "song.flac");
        const FlacLayout before = readFlacLayout(path);
        // STREAMINFO, SEEKTABLE, VORBIS_COMMENT, two PICTUREs and PADDING, as the tools left them.
        ASSERT_EQ(before.types(), (std::vector<int>{0, 3, 4, 6, 6, 1}));

        FlacTagger::write(c.track, path);

        expectRewritten(path, before, !c.mime.isEmpty());
        const FlacLayout after = readFlacLayout(path);
        EXPECT_EQ(commentEntries(after.first(vorbisComment)->body), c.comments);
        // metaflac must read back the same entries in the same order.
        const QByteArray exported = runToolOrFail("metaflac", {"--export-tags-to=-", path});
        EXPECT_EQ(QString::fromUtf8(exported).split(u'\n', Qt::SkipEmptyParts), c.comments);
        if (!c.mime.isEmpty()) {
            const PictureFields fields = pictureFields(after.first(picture)->body);
            // Whatever types the old pictures had, the written picture is always type 3.
            EXPECT_EQ(fields.type, 3u);
            EXPECT_EQ(fields.mime, c.mime);
            EXPECT_EQ(fields.data, c.artwork);
        }
    }
}

TEST(FlacTagger, RetaggingKeepsNewValuesFirstAndRepeatsNothing) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Artist - Title.flac";
    writeFile(dir.path() + "/in.pcm", makePcm(30000));
    FlacEncoder::encode(dir.path() + "/in.pcm", path, 44100, 2);
    const FlacLayout encoded = readFlacLayout(path);

    const TrackInfo first = track("Artist", "Title", "Album", makePng(dir.path()));
    FlacTagger::write(first, path);
    const QByteArray once = readFile(path);
    // A second identical write must give identical bytes, so a new entry equal to an old one is
    // not added twice.
    FlacTagger::write(first, path);
    EXPECT_TRUE(readFile(path) == once) << "a second run changed the file";
    expectRewritten(path, encoded, true);

    // Only the title is set, so TITLE=Other Title goes first and all three earlier entries stay,
    // including the older TITLE=Title.
    FlacTagger::write(track("", "Other Title", ""), path);
    expectRewritten(path, encoded, false);  // no new artwork: the old picture goes too
    EXPECT_EQ(commentEntries(readFlacLayout(path).first(vorbisComment)->body),
              (QStringList{"TITLE=Other Title", "ARTIST=Artist", "TITLE=Title", "ALBUM=Album"}));
    // The tagged file ends with the same permissions as in.pcm, a plain file written into the same
    // folder.
    EXPECT_EQ(QFileInfo(path).permissions(), QFileInfo(dir.path() + "/in.pcm").permissions());
    EXPECT_EQ(leftoverFiles(dir.path()), (QStringList{"Artist - Title.flac", "cover.png", "in.pcm"}));
}

TEST(FlacTagger, NothingToWriteLeavesTheFileUnopened) {
    QTemporaryDir dir;
    const QString missing = dir.path() + "/missing.flac";
    // With nothing to write, the path is never touched: a missing file raises no error and nothing
    // is created.
    EXPECT_NO_THROW(FlacTagger::write(std::nullopt, missing));
    EXPECT_NO_THROW(FlacTagger::write(TrackInfo{}, missing));
    EXPECT_TRUE(leftoverFiles(dir.path()).isEmpty());
}

TEST(FlacTagger, ArtworkTooLargeForAPictureBlockIsDropped) {
    QTemporaryDir dir;
    // The picture body holds 32 bytes of fixed fields, the MIME type and an empty description, and
    // its length field can state at most 0xFFFFFF. That leaves 16777215 - 32 - 24 = 16777159 bytes
    // for data, and these 'a' bytes get the octet-stream MIME type.
    const qsizetype largest = 0xFFFFFF - 32 - qsizetype(strlen("application/octet-stream"));
    for (const qsizetype size : {largest, largest + 1}) {
        SCOPED_TRACE(size);
        const QString path = makeToolFlac(dir.path(), "big.flac");
        const FlacLayout before = readFlacLayout(path);
        FlacTagger::write(track("", "T", "", QByteArray(size, 'a')), path);
        // At the largest size the picture is kept. One byte more and only the artwork is dropped,
        // while the tagging still succeeds.
        expectRewritten(path, before, size == largest);
    }
}

TEST(FlacTagger, RefusesACommentBlockBeyondTheLengthField) {
    QTemporaryDir dir;
    const QString path = makeTaggedToolFlac(dir.path(), "song.flac");
    const QByteArray before = readFile(path);
    // A title of 0xFFFFFF characters makes the comment block longer than its 24-bit length can
    // state, so write refuses it before replacing the file or leaving a temporary one.
    const FlacTagger::TagError error = writeExpectingError(track("", QString(0xFFFFFF, u'x'), ""), path);
    EXPECT_EQ(error.kind(), Kind::tooLarge);
    EXPECT_TRUE(error.description().startsWith("写入 FLAC 标签失败: 块 4 长度 ")) << error.description().left(80).toStdString();
    EXPECT_TRUE(readFile(path) == before);
    EXPECT_FALSE(leftoverFiles(dir.path()).join(u' ').contains(".tag-"));
}

TEST(FlacTagger, BrokenOrForeignFilesAreLeftAsTheyWere) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/song.flac";
    // A block header with the last-block flag clear, type 0 and length 34, matching the 34 zero
    // bytes that follow it.
    const QByteArray streamInfoHeader = QByteArray::fromHex("00000022");
    const QByteArray streamInfo = streamInfoHeader + QByteArray(34, '\0');
    const QByteArray valid = readFile(makeTaggedToolFlac(dir.path(), "valid.flac"));
    // In a PICTURE body, a 4-byte picture type and a 4-byte MIME length come before the MIME text,
    // and the block header adds 4 more bytes.
    const qsizetype pictureStart = valid.indexOf("image/png") - 8 - 4;  // the second picture's header
    // The declared length is read from the header so the expected message can name it.
    const int pictureLength = (uchar(valid[pictureStart + 2]) << 8) | uchar(valid[pictureStart + 3]);
    struct Case {
        const char* name;
        QByteArray content;
        Kind kind;
        QString detail;
    };
    // Empty or foreign content gives notFlac with the path as detail. Damage after the marker
    // gives malformed: a header cut short (including after a STREAMINFO not flagged as last), a
    // body shorter than declared, a STREAMINFO of the wrong length, or a first block that is not
    // STREAMINFO.
    const std::vector<Case> cases{
        {"empty", {}, Kind::notFlac, path},
        {"not FLAC", QByteArray("ID3\x03\x00 some other audio"), Kind::notFlac, path},
        {"only the marker", "fLaC", Kind::malformed, "元数据块头不完整"},
        {"half a header", QByteArray("fLaC\x00\x00", 6), Kind::malformed, "元数据块头不完整"},
        {"no last block", "fLaC" + streamInfoHeader + QByteArray(34, '\0'), Kind::malformed, "元数据块头不完整"},
        {"short body", "fLaC" + streamInfo + QByteArray::fromHex("030003e8") + QByteArray(10, '\0'), Kind::malformed,
         "块 3 声明长度 1000，实际不足"},
        {"largest length", "fLaC" + streamInfo + QByteArray::fromHex("84ffffff") + QByteArray(34, '\0'),
         Kind::malformed, "块 4 声明长度 16777215，实际不足"},
        {"STREAMINFO of another length", "fLaC" + QByteArray::fromHex("80000010") + QByteArray(16, '\0'),
         Kind::malformed, "STREAMINFO 块长度不是 34"},
        {"STREAMINFO not first", "fLaC" + QByteArray::fromHex("01000004") + QByteArray(4, '\0') + streamInfo,
         Kind::malformed, "缺少 STREAMINFO 块"},
        {"truncated picture", valid.left(pictureStart + 30), Kind::malformed, QString("块 6 声明长度 %1，实际不足").arg(pictureLength)},
        {"no STREAMINFO", "fLaC" + QByteArray::fromHex("81000004") + QByteArray(4, '\0'), Kind::malformed,
         "缺少 STREAMINFO 块"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.content);
        // Every case supplies fields and artwork, so only the file's state can stop the write.
        const FlacTagger::TagError error = writeExpectingError(track("A", "T", "B", gifBytes()), path);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.detail(), c.detail);
        EXPECT_TRUE(readFile(path) == c.content);
        EXPECT_EQ(leftoverFiles(dir.path()).size(), 4);  // song, valid, and the two covers
    }
}

TEST(FlacTagger, FailuresToOpenOrCreateNameThePath) {
    QTemporaryDir dir;
    const QString missing = dir.path() + "/missing.flac";
    // The message names the path, followed by the system's ENOENT text.
    const FlacTagger::TagError notOpened = writeExpectingError(track("", "T", ""), missing);
    EXPECT_EQ(notOpened.kind(), Kind::ioFailed);
    EXPECT_EQ(notOpened.description(), "写入 FLAC 标签失败: 无法打开 " + missing + ": " + qt_error_string(ENOENT));

    // The temporary name adds 42 bytes; past 255 bytes the system refuses it.
    const QString path = makeToolFlac(dir.path(), QString(220, u'n') + ".flac");
    const QByteArray before = readFile(path);
    const FlacTagger::TagError tooLong = writeExpectingError(track("", "T", ""), path);
    EXPECT_EQ(tooLong.kind(), Kind::ioFailed);
    // The temporary file sits beside the song and is named with a dot, the song's file name and
    // '.tag-'.
    EXPECT_TRUE(tooLong.detail().startsWith("无法创建临时文件 " + dir.path() + "/." + QFileInfo(path).fileName() + ".tag-"));
    EXPECT_TRUE(readFile(path) == before);
}

TEST(FlacTagger, AWriteThatStopsHalfwayLeavesTheSongAsItWas) {
    QTemporaryDir dir;
    const QString path = makeTaggedToolFlac(dir.path(), "song.flac");
    const QByteArray before = readFile(path);
    const QStringList files = leftoverFiles(dir.path());
    FlacTagger::TagError error(Kind::notFlac, {});
    {
        // Half the song's size is allowed, so writing the rewritten copy stops with EFBIG part
        // way.
        const FileSizeLimit full{rlim_t(before.size() / 2)};
        error = writeExpectingError(track("A", "T", "B"), path);
    }
    EXPECT_EQ(error.kind(), Kind::ioFailed);
    EXPECT_EQ(error.detail(), qt_error_string(EFBIG));
    EXPECT_TRUE(readFile(path) == before);
    // The partial temporary file is removed, leaving the folder listing as it was.
    EXPECT_EQ(leftoverFiles(dir.path()), files);
}

TEST(FlacTagger, ParsesVorbisCommentsUpToTheFirstDamage) {
    // Vorbis comment lengths and counts are 32-bit little-endian.
    const auto le32 = [](quint32 n) {
        QByteArray out;
        for (int shift = 0; shift < 32; shift += 8) out.append(char((n >> shift) & 0xFF));
        return out;
    };
    // A length-prefixed string, the layout of both the vendor and each entry.
    const auto entry = [&](const QByteArray& text) { return le32(quint32(text.size())) + text; };
    const QByteArray vendor = entry("vendor");
    using C = FlacTagger::Comment;
    struct Case {
        const char* name;
        QByteArray body;
        QList<C> comments;
    };
    // Parsing stops at the first length or count that runs past the end, keeping the entries read
    // before it; without a whole vendor and count there are none. Each entry splits at its first
    // '=', keys keep their case, an entry without '=' is skipped and parsing goes on, and invalid
    // UTF-8 becomes U+FFFD.
    const std::vector<Case> cases{
        {"too short", "abc", {}},
        {"vendor past the end", le32(100) + "abc", {}},
        {"no room for the count", vendor + "ab", {}},
        {"entries in order, keys as written", vendor + le32(3) + entry("TITLE=a=b") + entry("artist=") + entry("=v"),
         {{"TITLE", "a=b"}, {"artist", ""}, {"", "v"}}},
        {"entry without =", vendor + le32(2) + entry("NOEQUALS") + entry("K=V"), {{"K", "V"}}},
        {"invalid UTF-8", vendor + le32(1) + entry("K=\xff"), {{"K", QString(QChar(0xFFFD))}}},
        {"count larger than the entries", vendor + le32(0xFFFFFFFF) + entry("A=1"), {{"A", "1"}}},
        {"entry past the end", vendor + le32(2) + entry("A=1") + le32(50) + "B=2", {{"A", "1"}}},
        {"length cut short", vendor + le32(2) + entry("A=1") + "\x01\x00", {{"A", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlacTagger::parseVorbisComment(c.body), c.comments);
    }
}
