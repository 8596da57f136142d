/*
 * Tests that NowPlayingInfo pulls now-playing fields out of binary and XML property lists. It
 * refuses hostile or over-deep input on a thread with the reader's stack size, and reports
 * unreadable bytes through a flag or a logged warning. Lists are built with the plistbuild
 * helpers, or written byte by byte when the library cannot encode them. Each result is compared
 * with a record built field by field. The last tests cover extractName, which cleans artist and
 * title texts, and merge, which copies present fields onto a TrackInfo.
 */
#include "receiver/metadata/NowPlayingInfo.h"

#include "PlistBuilder.h"
#include "platform/NamedThread.h"
#include "receiver/metadata/PlistLimits.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace plistbuild;
using namespace std::chrono_literals;

namespace {

// Keys the parser looks for anywhere in the tree. Each fills the NowPlayingInfo field of the same
// name, as FieldsAreFoundAtAnyDepth shows.
constexpr const char* kId = "kMRMediaRemoteNowPlayingInfoContentItemIdentifier";
constexpr const char* kTitle = "kMRMediaRemoteNowPlayingInfoTitle";
constexpr const char* kArtist = "kMRMediaRemoteNowPlayingInfoArtist";
constexpr const char* kAlbum = "kMRMediaRemoteNowPlayingInfoAlbum";
constexpr const char* kDuration = "kMRMediaRemoteNowPlayingInfoDuration";
constexpr const char* kElapsed = "kMRMediaRemoteNowPlayingInfoElapsedTime";
constexpr const char* kArtworkId = "kMRMediaRemoteNowPlayingInfoArtworkIdentifier";
constexpr const char* kArtwork = "kMRMediaRemoteNowPlayingInfoArtworkData";

// Only id and title are set, so every other field keeps its default and must also be absent or
// empty in the parsed result for the comparison to pass.
NowPlayingInfo record(std::optional<QString> id, QString title) {
    NowPlayingInfo info;
    info.id = std::move(id);
    info.title = std::move(title);
    return info;
}

}  // namespace

// Declared ahead because PrintTo below calls it before its definition.
std::string describe(const std::optional<NowPlayingInfo>& info);

// So that a failed comparison shows the fields, not the bytes.
static void PrintTo(const NowPlayingInfo& info, std::ostream* out) { *out << describe(info); }

// An absent result prints as none and absent optional fields as a dash. Artwork prints as its byte
// count rather than its bytes, so the 12-byte cover shows as artwork=12.
std::string describe(const std::optional<NowPlayingInfo>& info) {
    if (!info) return "none";
    return QStringLiteral("id=%1 title=%2 artist=%3 album=%4 duration=%5 elapsed=%6 artworkID=%7 artwork=%8")
        .arg(info->id.value_or(QStringLiteral("-")), info->title, info->artist, info->album,
             info->duration ? QString::number(*info->duration) : QStringLiteral("-"),
             info->elapsed ? QString::number(*info->elapsed) : QStringLiteral("-"),
             info->artworkID.value_or(QStringLiteral("-")),
             info->artwork ? QString::number(info->artwork->size()) : QStringLiteral("-"))
        .toStdString();
}

namespace {

// A chain of `levels` arrays, each holding `fanOut` references to the next, ending in an empty
// array; or, with `cycle`, one array that holds itself. Written by hand: the library cannot encode these.
QByteArray handMadeBinary(int levels, int fanOut, bool cycle = false) {
    // A cycle needs a single array; otherwise there is one array per level.
    const int objects = cycle ? 1 : levels;
    // References are as wide as the object count needs. For example, 40 levels take 1 byte, while
    // 200,000 levels take 4, since 200,000 is at least 0x10000.
    const int refWidth = objects < 0x100 ? 1 : objects < 0x10000 ? 2 : 4;
    auto appendUnsigned = [](QByteArray& out, quint64 value, int width) {
        for (int i = width - 1; i >= 0; --i) out.append(static_cast<char>(value >> (8 * i) & 0xFF));
    };
    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    for (int i = 0; i < objects; ++i) {
        offsets.push_back(static_cast<quint64>(out.size()));
        // The final array of a chain holds nothing, which ends it, while the cyclic array holds
        // fanOut references.
        const bool last = !cycle && i == objects - 1;
        const int count = last ? 0 : fanOut;
        // Counts below 15 go in the marker's low four bits. Larger counts set those bits to 15 and
        // follow with a four-byte integer object, so fanOut 20 gives 0xAF, 0x12, then 00 00 00 14.
        if (count < 15) {
            out.append(static_cast<char>(0xA0 | count));
        } else {
            out.append(static_cast<char>(0xAF));
            out.append(static_cast<char>(0x12));
            appendUnsigned(out, static_cast<quint64>(count), 4);
        }
        // Every reference of array i points to array i+1, or in the cycle to array 0, which is the
        // array itself.
        for (int r = 0; r < count; ++r) appendUnsigned(out, cycle ? 0 : static_cast<quint64>(i + 1), refWidth);
    }
    // The offset table starts right after the last object, and its entry width uses the same
    // thresholds as refWidth.
    const quint64 tableAt = static_cast<quint64>(out.size());
    const int offsetWidth = tableAt < 0x100 ? 1 : tableAt < 0x10000 ? 2 : 4;
    for (quint64 offset : offsets) appendUnsigned(out, offset, offsetWidth);
    // The trailer is six unused bytes and the two widths, then the object count, top object index
    // 0 and table position, each as 8 bytes, making 32 bytes in all.
    out.append(QByteArray(6, '\0'));
    out.append(static_cast<char>(offsetWidth));
    out.append(static_cast<char>(refWidth));
    appendUnsigned(out, static_cast<quint64>(objects), 8);
    appendUnsigned(out, 0, 8);
    appendUnsigned(out, tableAt, 8);
    return out;
}

// Opening array tags repeated levels times, then as many closing ones, so the innermost array is
// empty.
QByteArray deepXml(int levels) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + QByteArray("<array>").repeated(levels) +
           QByteArray("</array>").repeated(levels) + "</plist>\n";
}

// `levels` dictionaries nested under the key "next", the innermost holding a title.
plist_t nestedTitle(int levels) {
    // levels counts every dictionary: nestedTitle(1) is just the title dictionary, and each loop
    // pass wraps one more around it.
    plist_t node = dict({{kTitle, text("Deep")}});
    for (int i = 1; i < levels; ++i) node = dict({{"next", node}});
    return node;
}

// Runs `work` on a thread with the metadata thread's 1 MiB stack.
void onReaderSizedStack(const std::function<void()>& work) {
    platform::NamedThread thread;
    ASSERT_TRUE(thread.start("test.small-stack", 1 << 20, work));
    thread.join();
}

class NowPlayingInfoEncodings : public ::testing::TestWithParam<Encoding> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Both, NowPlayingInfoEncodings, ::testing::Values(Encoding::binary, Encoding::xml),
                         [](const auto& tested) { return tested.param == Encoding::binary ? "Binary" : "Xml"; });

TEST_P(NowPlayingInfoEncodings, FieldsAreFoundAtAnyDepth) {
    const QByteArray cover("\x89PNG\r\n\x1a\n....", 12);
    // The wanted fields sit under params, inside a contentItems array and then metadata, with
    // artwork in a separate array. The test passes only if the parser finds keys well below the
    // root.
    const QByteArray bytes = encode(
        dict({{"type", text("updateMRNowPlayingInfo")},
              {"params", dict({{"playbackState", integer(1)},
                               {"contentItems", array({dict({{kId, text("C0FFEE")},
                                                             {"metadata", dict({{kTitle, text("夜曲")},
                                                                                {kArtist, text("周杰伦")},
                                                                                {kAlbum, text("十一月的萧邦")},
                                                                                {kDuration, real(226.5)},
                                                                                {kElapsed, real(12.25)}})}})})},
                               {"artwork", array({dict({{kArtworkId, text("art-7")}, {kArtwork, data(cover)}})})}})}}),
        GetParam());

    NowPlayingInfo expected = record(QStringLiteral("C0FFEE"), QStringLiteral("夜曲"));
    expected.artist = QStringLiteral("周杰伦");
    expected.album = QStringLiteral("十一月的萧邦");
    expected.duration = 226.5;
    expected.elapsed = 12.25;
    expected.artworkID = QStringLiteral("art-7");
    expected.artwork = cover;
    const auto parsed = NowPlayingInfo::parse(bytes);
    EXPECT_EQ(parsed, expected) << describe(parsed);
}

TEST_P(NowPlayingInfoEncodings, ShapesAndValueTypes) {
    struct Case {
        const char* name;
        std::function<plist_t()> make;
        std::optional<NowPlayingInfo> expected;
    };
    auto withDuration = [](std::optional<double> duration) {
        NowPlayingInfo info = record(QStringLiteral("id"), QString());
        info.duration = duration;
        return info;
    };
    // The 0xFF byte is not valid UTF-8 and comes back as U+FFFD between A and B, without failing
    // the parse.
    NowPlayingInfo invalidTitle = record(std::nullopt, QStringLiteral("A\uFFFDB"));
    NowPlayingInfo noArtwork = record(std::nullopt, QStringLiteral("T"));
    const std::vector<Case> cases{
        {"no type is accepted", [] { return dict({{kTitle, text("T")}}); }, record(std::nullopt, QStringLiteral("T"))},
        {"another command is refused",
         [] { return dict({{"type", text("updateMRPlaybackQueue")}, {kTitle, text("T")}}); }, std::nullopt},
        {"identifier only", [] { return dict({{kId, text("id")}}); }, record(QStringLiteral("id"), QString())},
        {"neither identifier nor title", [] { return dict({{kArtist, text("A")}, {kAlbum, text("B")}}); }, std::nullopt},
        {"integer duration", [] { return dict({{kId, text("id")}, {kDuration, integer(215)}}); }, withDuration(215.0)},
        {"negative integer duration", [] { return dict({{kId, text("id")}, {kDuration, integer(-3)}}); },
         withDuration(-3.0)},
        {"text duration is absent", [] { return dict({{kId, text("id")}, {kDuration, text("215")}}); },
         withDuration(std::nullopt)},
        {"title as UTF-8 bytes", [] { return dict({{kTitle, data("\xE5\xA4\x9C\xE6\x9B\xB2")}}); },
         record(std::nullopt, QStringLiteral("夜曲"))},
        {"title bytes that are not UTF-8", [] { return dict({{kTitle, data("A\xFF" "B")}}); }, invalidTitle},
        {"title as a number", [] { return dict({{kTitle, integer(42)}}); }, record(std::nullopt, QStringLiteral("42"))},
        {"artwork that is not bytes", [] { return dict({{kTitle, text("T")}, {kArtwork, text("cover")}}); }, noArtwork},
        {"a root that is an array", [] { return array({integer(1), dict({{kTitle, text("T")}})}); },
         record(std::nullopt, QStringLiteral("T"))},
    };
    for (const auto& c : cases) {
        // Starts true so each case proves read clears it for a well-formed list. This includes the
        // refused command and the list with neither identifier nor title, which yield no record
        // yet are not unreadable.
        bool unreadable = true;
        const auto parsed = NowPlayingInfo::read(encode(c.make(), GetParam()), unreadable);
        EXPECT_EQ(parsed, c.expected) << c.name << ": " << describe(parsed);
        EXPECT_FALSE(unreadable) << c.name;
    }
}

TEST_P(NowPlayingInfoEncodings, NestingIsReadUpToTheLimitAndRefusedBeyond) {
    bool unreadable = false;
    // kMaxDepth dictionaries deep is still read. One level more makes the whole list unreadable,
    // not just missing its title.
    const auto atLimit = NowPlayingInfo::read(encode(nestedTitle(PlistLimits::kMaxDepth), GetParam()), unreadable);
    ASSERT_TRUE(atLimit.has_value());
    EXPECT_EQ(atLimit->title, QStringLiteral("Deep"));

    EXPECT_EQ(NowPlayingInfo::read(encode(nestedTitle(PlistLimits::kMaxDepth + 1), GetParam()), unreadable),
              std::nullopt);
    EXPECT_TRUE(unreadable);
}

TEST(NowPlayingInfo, BytesThatAreNoPropertyListAreLoggedWithTheirSize) {
    LogCapture log;
    // Each failed parse logs one warning holding the input size: 5 bytes for hello and 0 for the
    // empty input.
    EXPECT_EQ(NowPlayingInfo::parse("hello"), std::nullopt);
    EXPECT_EQ(NowPlayingInfo::parse(""), std::nullopt);
    // Dropping the last 40 bytes removes the 32-byte trailer and some data. The size in this
    // warning depends on the encoder's output, so only the prefix is checked.
    EXPECT_EQ(NowPlayingInfo::parse(encode(dict({{kTitle, text("T")}}), Encoding::binary).chopped(40)), std::nullopt);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("WARN [copl] plist 解析失败（5 字节）"));
    EXPECT_EQ(lines[1], QStringLiteral("WARN [copl] plist 解析失败（0 字节）"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("WARN [copl] plist 解析失败（")));
}

// What a hostile sender can send: each must be refused without exhausting the reader thread's stack or
// the memory (a reference chain that the library would copy out into 2^40 values).
TEST(NowPlayingInfo, HostileListsAreRefusedOnTheReaderStack) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A two-array chain whose first array marker sits at offset 8, right after the eight-byte
    // header.
    QByteArray hugeCount = handMadeBinary(2, 1);
    hugeCount[8] = static_cast<char>(0xAF);  // the first array declares a count that does not fit
    hugeCount.insert(9, QByteArray("\x13\x7f\xff\xff\xff\xff\xff\xff\xff", 9));
    const std::vector<Case> cases{
        {"binary nested 200,000 deep", handMadeBinary(200'000, 1)},
        {"XML nested 200,000 deep", deepXml(200'000)},
        {"array that holds itself", handMadeBinary(1, 1, true)},
        {"references doubling over 40 levels", handMadeBinary(40, 2)},
        {"wide references over 30 levels", handMadeBinary(30, 20)},
        {"declared count beyond the data", hugeCount},
        {"truncated trailer", handMadeBinary(3, 1).chopped(1)},
    };
    // Every case runs on the reader-sized thread, so any input read by deep recursion would
    // overflow that stack rather than pass.
    onReaderSizedStack([&] {
        for (const auto& c : cases) {
            bool unreadable = false;
            EXPECT_EQ(NowPlayingInfo::read(c.bytes, unreadable), std::nullopt) << c.name;
            EXPECT_TRUE(unreadable) << c.name;
        }
    });
}

TEST(NowPlayingInfo, ExtractNameCleansCombinedAndCreditTexts) {
    struct Case {
        std::optional<QString> artist, title;
        NowPlayingInfo::Names expected;
    };
    const auto s = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    // The cases show the rules. Both texts are trimmed. An artist holding a spaced em dash is
    // split at its first one, the part before becoming the title and the given title being
    // ignored. With a non-empty artist, a credit title or one with a spaced hyphen or an em dash
    // becomes empty, while an unspaced hyphen as in Self-titled stays. Without an artist, the
    // title is kept as given.
    const std::vector<Case> cases{
        {s("Jay Chou"), s("Nocturne"), {"Jay Chou", "Nocturne"}},
        {s("  Jay Chou \n"), s("\tNocturne  "), {"Jay Chou", "Nocturne"}},
        {s("夜曲 — 周杰伦"), s("ignored"), {"周杰伦", "夜曲"}},
        {s("Song — Singer — Band"), std::nullopt, {"Singer — Band", "Song"}},
        {s("Singer"), s("作词：方文山"), {"Singer", ""}},
        {s("Singer"), s("Singer - Song"), {"Singer", ""}},
        {s("Singer"), s("Song—Live"), {"Singer", ""}},
        {s("Singer"), s("Self-titled"), {"Singer", "Self-titled"}},
        {std::nullopt, s("Singer - Song"), {"", "Singer - Song"}},
        {s(""), s("作词：方文山"), {"", "作词：方文山"}},
        {std::nullopt, std::nullopt, {"", ""}},
    };
    for (const auto& c : cases) {
        const auto names = NowPlayingInfo::extractName(c.artist, c.title);
        EXPECT_EQ(names, c.expected) << c.artist.value_or("-").toStdString() << " / "
                                     << c.title.value_or("-").toStdString() << " -> " << names.artist.toStdString()
                                     << " / " << names.title.toStdString();
    }
}

TEST(NowPlayingInfo, MergeCopiesOnlyWhatIsThere) {
    TrackInfo track{"Old Artist", "Old Title", "Old Album", 100.0, QStringLiteral("old-art"), QByteArray("old")};
    const TrackInfo before = track;
    // A record with no id and an empty title carries nothing, so track must stay exactly as
    // before.
    record(std::nullopt, QString()).merge(track);
    EXPECT_EQ(track, before);

    NowPlayingInfo info = record(QStringLiteral("id"), QStringLiteral("作词：方文山"));
    info.artist = QStringLiteral("夜曲 — 周杰伦");
    info.duration = 226.0;
    info.artwork = QByteArray("new");
    // Artist and title come through extractName, so the combined artist fills both and the credit
    // title is dropped. Duration and artwork replace the old values, while album and artworkID,
    // absent here, stay.
    info.merge(track);
    EXPECT_EQ(track, (TrackInfo{"周杰伦", "夜曲", "Old Album", 226.0, QStringLiteral("old-art"), QByteArray("new")}));
}
