/*
 * Checks how a title becomes a file name and a free path in a folder. Naming::sanitize cleans the
 * text, and Naming::uniquePath trims, cuts, falls back and numbers the result against what the
 * folder already holds. UniqueNames must give exactly the path a fresh uniquePath call would, and
 * must not list the folder again when only dot-named temporaries come and go. Each test works in
 * its own QTemporaryDir, so the folder starts empty.
 */
#include "library/Naming.h"
#include "library/UniqueNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>

namespace {

// Keeps only the last path component, so expectations compare bare names like "Song (2).flac"
// whatever the temporary folder is called.
QString nameIn(const QString& path) { return QFileInfo(path).fileName(); }

// Creates the file and the longest temporary name made from it; false when the file system refuses either.
bool creatableWithTemporaryName(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QFileInfo info(path);
    // The temporary is a dot, the name, ".tag-" and a 36-character UUID, like the temporaries
    // renamed over songs in the inotify test. So this fails when a cut name leaves too little room
    // for the extra characters. Both files are created in the test's folder.
    QFile temporary(info.dir().filePath("." + info.fileName() + ".tag-" + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    return temporary.open(QIODevice::WriteOnly);
}

}  // namespace

// Reserved characters (slash, backslash, colon, question mark, asterisk, quote, angle brackets,
// bar) and C0 controls including NUL become "_", while DEL and non-Latin text stay. Leading and
// trailing spaces and dots go, including ideographic and no-break spaces, and text made only of
// them becomes empty. ". Name ." keeps its inner spaces, so spaces are not trimmed again after the
// dots.
TEST(Naming, Sanitize) {
    const struct {
        QString text;
        QString sanitized;
    } cases[] = {
        {"AC/DC: Live?", "AC_DC_ Live_"},
        {R"(a\b*c"d<e>f|g)", "a_b_c_d_e_f_g"},
        {"  ..My Song..  ", "My Song"},
        {"...", ""},
        {"   ", ""},
        {"Song\n", "Song_"},
        {"\tSong", "_Song"},
        {". Name .", " Name "},
        {QString("a") + QChar(0) + "b" + QChar(0x1f) + QChar(0x7f), QString("a_b_") + QChar(0x7f)},
        {"晴天", "晴天"},
        {QString::fromUtf16(u"\u3000x\u00a0"), "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(Naming::sanitize(c.text), c.sanitized) << c.text.toStdString();
}

// Bases that sanitize to nothing fall back to "track". ". Name ." ends up as "Name" here, although
// sanitize alone keeps its spaces.
TEST(Naming, UniquePathCutsAndFallsBack) {
    QTemporaryDir dir;
    // The 130-'a' case shows the cut at 120 characters, so character 120 decides what is left.
    // After a space the cut leaves a119 plus a trailing space, which goes, giving a119 + ".flac".
    // After a dot the dot stays, giving the doubled "..flac".
    const QString a119 = QString(119, 'a');
    const struct {
        QString base;
        QString fileName;
    } cases[] = {
        {"...", "track.flac"},
        {"   ", "track.flac"},
        {". Name .", "Name.flac"},
        {QString(130, 'a'), QString(120, 'a') + ".flac"},
        {a119 + " bbbbbbbbbb", a119 + ".flac"},
        {a119 + ".bbbbbbbbbb", a119 + "..flac"},
        {"AC/DC: Live?", "AC_DC_ Live_.flac"},
    };
    for (const auto& c : cases) {
        const QString path = Naming::uniquePath(c.base, "flac", dir.path());
        EXPECT_EQ(path, dir.filePath(c.fileName)) << c.base.toStdString();
    }
}

// Numbering starts at (2) and moves past any entry with the name: a file, a folder, or a symbolic
// link whose target does not exist.
TEST(Naming, UniquePathNumbersTakenNames) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    EXPECT_EQ(nameIn(Naming::uniquePath("Song", "flac", folder)), "Song.flac");
    QFile(folder + "/Song.flac").open(QIODevice::WriteOnly);
    EXPECT_EQ(nameIn(Naming::uniquePath("Song", "flac", folder)), "Song (2).flac");
    QDir(folder).mkdir("Song (2).flac");  // a folder takes the name too
    EXPECT_EQ(nameIn(Naming::uniquePath("Song", "flac", folder)), "Song (3).flac");
    QFile::link(folder + "/nowhere", folder + "/Song (3).flac");  // and so does a dangling link
    EXPECT_EQ(nameIn(Naming::uniquePath("Song", "flac", folder)), "Song (4).flac");
    // On this case-sensitive file system "Song.FLAC" is a different name from "Song.flac", so the
    // extension keeps its case and gets no number.
    EXPECT_EQ(nameIn(Naming::uniquePath("Song", "FLAC", folder)), "Song.FLAC");
}

// A namer that remembers which numbers were taken gives exactly the names of a fresh look at the folder,
// whatever else happens there between its calls.
TEST(Naming, UniqueNamesGiveTheNamesOfAFreshLook) {
    QTemporaryDir dir;
    QString folder = dir.path() + "/songs";
    QDir().mkpath(folder);
    UniqueNames names;
    // Asks the stateless Naming::uniquePath and the remembering UniqueNames for the same base and
    // expects the same answer. By default it then creates the file so the next call sees the name
    // taken; make = false hands out a name without creating it.
    const auto next = [&](const QString& base, bool make = true) {
        const QString fresh = Naming::uniquePath(base, "flac", folder);
        const QString remembered = names.uniquePath(base, "flac", folder);
        EXPECT_EQ(remembered, fresh);
        if (make) QFile(remembered).open(QIODevice::WriteOnly);
        return nameIn(remembered);
    };
    // Creates a file behind the namer's back, as another program would.
    const auto take = [&](const QString& name) { QFile(folder + "/" + name).open(QIODevice::WriteOnly); };
    const struct {
        const char* step;
        std::function<void()> change;
        const char* named;
    } steps[] = {
        {"first", [] {}, "Song.flac"},
        {"second", [] {}, "Song (2).flac"},
        {"third", [] {}, "Song (3).flac"},
        {"another title", [&] { next("Other"); }, "Song (4).flac"},
        {"named by someone else", [&] { take("Song (5).flac"); take("Song (6).flac"); }, "Song (7).flac"},
        {"a gap", [&] { QFile::remove(folder + "/Song (3).flac"); }, "Song (3).flac"},
        {"renamed away", [&] { QFile::rename(folder + "/Song (2).flac", dir.path() + "/away.flac"); }, "Song (2).flac"},
        {"plain name freed", [&] { QFile::remove(folder + "/Song.flac"); }, "Song.flac"},
        {"not made", [&] { next("Song", false); }, "Song (8).flac"},
        {"folder made anew", [&] { QDir(folder).removeRecursively(); QDir().mkpath(folder); take("Song.flac"); }, "Song (2).flac"},
        {"another folder", [&] { folder = dir.path(); take("Song.flac"); }, "Song (2).flac"},
    };
    // Traced: Song, (2) and (3) are made, and Other.flac leaves the count alone, so (4) comes
    // next. (5) and (6) made outside give (7). Removing (3) or moving (2) away reopens that gap,
    // and removing Song.flac frees the plain name. With Song and (2) to (7) present, "not made" is
    // handed (8) uncreated, and the step gets (8) again, so an unused name is not held. A
    // recreated or different folder starts over from its files.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.change();
        EXPECT_EQ(next("Song"), step.named);
    }
}

// A temporary renamed over a song (as the tagger and the lyrics writer do) or removed frees no name
// that is handed out: the names go on without the folder being listed again, which the folder's own
// open notices show. A song that leaves it is listed for.
TEST(Naming, UniqueNamesKeepWhatTheyKnowWhenOnlyTemporariesLeave) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    UniqueNames names;
    // Watches only opens in the folder. The nonblocking descriptor lets the drain below stop when
    // no events are left instead of waiting.
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(::inotify_add_watch(opens, QFile::encodeName(folder).constData(), IN_OPEN | IN_ONLYDIR), 0);
    const auto listings = [&] {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        // The buffer is aligned for inotify_event so each record can be read through the cast.
        // Reading stops when read returns 0 or fails with EAGAIN, and each record is the fixed
        // header plus len bytes of name.
        for (ssize_t size; (size = ::read(opens, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len == 0) ++count;  // the folder itself was opened
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return count;
    };
    const auto next = [&] {
        const QString path = names.uniquePath("Song", "flac", folder);
        QFile(path).open(QIODevice::WriteOnly);
        return path;
    };
    // Song, (2) and (3) let the namer learn the folder. Draining the events afterwards means later
    // counts cover only what follows.
    for (int i = 0; i < 3; ++i) next();
    listings();
    for (int i = 0; i < 5; ++i) {
        const QString song = next();
        // Each round writes the next song, renames a dot-named temporary over it, then makes and
        // removes another dot file. The folder sees creations, a rename and a removal, but its set
        // of song names never changes.
        const QString temporary = folder + "/." + nameIn(song) + ".tag-" + QString::number(i);
        QFile(temporary).open(QIODevice::WriteOnly);
        ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(song).constData()), 0);
        QFile(folder + "/.scratch").open(QIODevice::WriteOnly);
        QFile::remove(folder + "/.scratch");
    }
    // Three names before the loop and five in it took Song up to (8). The zero count shows none of
    // these, nor (9), was found by listing the folder.
    EXPECT_EQ(nameIn(next()), "Song (9).flac");
    EXPECT_EQ(listings(), 0);
    // Removing a real song reopens (4), and finding that gap takes a fresh listing, which the
    // positive count records.
    QFile::remove(folder + "/Song (4).flac");
    EXPECT_EQ(nameIn(next()), "Song (4).flac");
    EXPECT_GT(listings(), 0);
    ::close(opens);
}

// For every base and three copies, the name must fit maxFileNameBytes in UTF-8, end in ".flac" or
// " (n).flac", start with an unchanged prefix of the base, and leave room for a temporary name.
// The bases are long in different ways: 120 three-byte CJK characters, joined emoji, 300 ASCII
// letters, and letters followed by combining accents.
TEST(Naming, LongNamesFitLinuxLimitsWithRoomForATemporaryName) {
    QTemporaryDir dir;
    const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");  // one character, 25 bytes
    for (const QString& base : {QString(120, QChar(0x6674)), family.repeated(30), QString(300, 'x'),
                                QString(100, 'e') + QString(100, QChar(0x301))}) {
        SCOPED_TRACE(base.left(3).toStdString());
        for (int copy = 1; copy <= 3; ++copy) {
            const QString path = Naming::uniquePath(base, "flac", dir.path());
            const QString name = nameIn(path);
            EXPECT_LE(name.toUtf8().size(), Naming::maxFileNameBytes);
            const QString suffix = copy == 1 ? QString(".flac") : QString(" (%1).flac").arg(copy);
            ASSERT_TRUE(name.endsWith(suffix)) << name.toStdString();
            EXPECT_TRUE(base.startsWith(name.chopped(suffix.size())));
            EXPECT_TRUE(creatableWithTemporaryName(path)) << name.toStdString();
        }
    }
    // Whole characters only: the family is never split.
    const QString name = nameIn(Naming::uniquePath(family.repeated(30), "lrc", dir.path()));
    // family.size() counts UTF-16 units. Once ".lrc" is chopped, a name of whole families has a
    // length that is a multiple of it and equals that many repetitions.
    EXPECT_EQ(name.chopped(4).size() % family.size(), 0);
    EXPECT_EQ(name.chopped(4), family.repeated(name.chopped(4).size() / family.size()));
}
