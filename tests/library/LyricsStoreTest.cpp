/*
 * Tests LyricsStore, which maps an audio file to a .lrc sidecar beside it, loads that sidecar for
 * a Song under a library root, and writes lyrics text to a path. load returns an empty optional
 * for a missing, oversized, non-UTF-8 or lineless sidecar; an oversized one also logs a warning,
 * captured here by LogCapture. write throws LyricsStore::Error, with a kind and a description,
 * when the folder or the file cannot be made.
 */
#include "library/LyricsStore.h"

#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LyricsStore, SidecarSitsBesideTheAudioFile) {
    const struct {
        const char* audio;
        const char* sidecar;
    } cases[] = {
        {"Recordings/A - B.flac", "Recordings/A - B.lrc"},
        {"x.MP3", "x.lrc"},
        {"noext", "noext.lrc"},
        {"dir.d/noext", "dir.d/noext.lrc"},
        {"/abs/a.b.flac", "/abs/a.b.lrc"},
    };
    // Only the file name's own extension is replaced, whatever its case, by lower-case .lrc. A dot
    // in a folder name is ignored, and a name without an extension simply gets .lrc appended.
    for (const auto& c : cases) EXPECT_EQ(LyricsStore::sidecarPath(c.audio), c.sidecar) << c.audio;
}

TEST(LyricsStore, LoadsOnlyStrictUtf8WithLines) {
    QTemporaryDir root;
    Song song;
    song.relativePath = "Recordings/A - B.flac";
    const QString sidecar = root.filePath("Recordings/A - B.lrc");

    // Bytes must be strict UTF-8, so Latin-1, an overlong form, an encoded surrogate and a cut-off
    // character all give nothing. A leading byte-order mark is skipped. Text left with no lyric
    // line after metadata and blank lines also gives nothing, and synced means the lines carry
    // times.
    const struct {
        const char* name;
        QByteArray bytes;
        int lines;  // -1: no lyrics
        bool synced;
    } cases[] = {
        {"timed", "[00:01.00]a\n[00:02.00]b", 2, true},
        {"plain", "first\nsecond\n", 2, false},
        {"byte-order mark dropped", "\xEF\xBB\xBF[00:01.00]a\n[00:02.00]b", 2, true},
        {"metadata only", "[ar:Someone]\n[ti:x]", -1, false},
        {"blank lines only", "\n \r\n\t\n", -1, false},
        {"empty", "", -1, false},
        {"Latin-1", "caf\xE9 au lait", -1, false},
        {"overlong slash", "[00:01.00]\xC0\xAF", -1, false},
        {"encoded surrogate", "[00:01.00]\xED\xA0\x80", -1, false},
        {"cut in a character", "[00:01.00]\xE6\x99", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same sidecar is overwritten for each case.
        writeFile(sidecar, c.bytes);
        const auto lyrics = LyricsStore::load(song, root.path());
        ASSERT_EQ(lyrics.has_value(), c.lines >= 0);
        if (!lyrics) continue;
        EXPECT_EQ(lyrics->lines.size(), c.lines);
        EXPECT_EQ(lyrics->isSynced, c.synced);
    }
    QFile::remove(sidecar);
    EXPECT_FALSE(LyricsStore::load(song, root.path()));

    song.relativePath = "x.MP3";
    // The upper-case .MP3 song still finds x.lrc, and the multi-byte UTF-8 text comes through
    // intact.
    writeFile(root.filePath("x.lrc"), "[00:01.00]晴天");
    ASSERT_TRUE(LyricsStore::load(song, root.path()));
    EXPECT_EQ(LyricsStore::load(song, root.path())->lines[0].text, "晴天");
}

TEST(LyricsStore, ASidecarBeyondTheLimitIsNotReadAndTheLogSaysWhy) {
    QTemporaryDir root;
    Song song;
    song.relativePath = "Big.flac";
    const QString sidecar = root.filePath("Big.lrc");
    // Lines of 16 bytes: "[mm:ss.xx]line\n" padded to whole lines at and just beyond the limit.
    const auto lrcOf = [](qint64 bytes) {
        QByteArray text;
        text.reserve(bytes);
        for (int i = 0; text.size() + 16 <= bytes; ++i)
            text += QStringLiteral("[%1:%2.00]line\n").arg(i / 60 % 100, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).toUtf8();
        // Filler makes the file exactly the requested size.
        text += QByteArray(bytes - text.size(), 'x');
        return text;
    };
    const struct {
        qint64 bytes;
        bool loads;
    } cases[] = {{LyricsStore::maxSidecarBytes, true}, {LyricsStore::maxSidecarBytes + 1, false}, {20 * 1024 * 1024, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        writeFile(sidecar, lrcOf(c.bytes));
        const LogCapture log;
        const auto lyrics = LyricsStore::load(song, root.path());
        EXPECT_EQ(lyrics.has_value(), c.loads);
        const QStringList lines = log.lines();
        if (c.loads) {
            // More than 60000 lines shows the whole file was parsed.
            EXPECT_GT(lyrics->lines.size(), 60000);
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        } else {
            // A refused file gives exactly one warning, carrying the byte count and ending with
            // the sidecar path.
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("WARN 歌词文件过大，未载入"))) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].contains(QString::number(c.bytes))) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].endsWith(sidecar)) << lines[0].toStdString();
        }
    }
}

TEST(LyricsStore, WriteCreatesTheFolderAndReplacesTheFile) {
    QTemporaryDir root;
    const QString path = root.filePath("new/deeper/Song.lrc");
    // The missing folders new and deeper are created first.
    LyricsStore::write("[00:01.00]晴天", path);
    EXPECT_EQ(readFile(path), QByteArray("[00:01.00]晴天"));  // UTF-8, no byte-order mark
    LyricsStore::write("[00:02.00]b", path);
    EXPECT_EQ(readFile(path), QByteArray("[00:02.00]b"));
    // Hidden files are listed too, so this shows that replacing the file left no temporary file
    // behind.
    EXPECT_EQ(QDir(root.filePath("new/deeper")).entryList(QDir::Files | QDir::Hidden), QStringList{"Song.lrc"});
}

TEST(LyricsStore, WriteFailuresThrowAndKeepTheOldFile) {
    QTemporaryDir root;
    writeFile(root.filePath("file"), "x");
    try {
        // The parent path is a regular file, so the folder cannot be made; the description starts
        // with the target path and ': '.
        LyricsStore::write("a", root.filePath("file/Song.lrc"));
        FAIL() << "no error";
    } catch (const LyricsStore::Error& error) {
        EXPECT_EQ(error.kind(), LyricsStore::Error::Kind::folderNotCreated);
        EXPECT_TRUE(error.description().startsWith(root.filePath("file/Song.lrc") + ": "));
    }

    // taken.lrc is a non-empty folder, so the file cannot be written and the folder must survive.
    QDir(root.path()).mkpath("taken.lrc/inside");  // a folder where the file should go
    try {
        LyricsStore::write("a", root.filePath("taken.lrc"));
        FAIL() << "no error";
    } catch (const LyricsStore::Error& error) {
        EXPECT_EQ(error.kind(), LyricsStore::Error::Kind::notWritten);
    }
    EXPECT_TRUE(QFileInfo(root.filePath("taken.lrc/inside")).isDir());
}
