/*
 * Checks how MetadataItemStream cuts the receiver's metadata text into items, and how encodeItem
 * and base64 write them back. The recorded session comes from fixtureSession(). Tests compare item
 * order and payloads, rewrite the stream byte for byte, and feed it in pieces of several sizes.
 * The rest covers malformed text and the size and memory limits of the cutter. The tests don't
 * depend on each other: each one builds its own cutter.
 */
#include "FixtureSupport.h"
#include "shairport-sync/MetadataItem.h"

#include <gtest/gtest.h>

#include <algorithm>

using bridge::MetadataItem;
using bridge::MetadataItemStream;

namespace {

// Joins the item codes with single spaces so the whole order can be checked in one comparison; no
// cuts give an empty string.
std::string codes(const std::vector<MetadataItemStream::Cut>& cuts) {
    std::string text;
    for (const auto& cut : cuts)
        text += (text.empty() ? "" : " ") + cut.item.code;
    return text;
}

}  // namespace

TEST(MetadataItemTest, CutsTheReceiversStreamIntoItsItems) {
    const auto cuts = fixtureSession();
    // The count agrees with the codes below: 9 + 12 + 8 + 12 = 41.
    ASSERT_EQ(cuts.size(), 41u);
    EXPECT_EQ(codes(cuts),
              "snua clip svip abeg pbeg pfls pvol pvol pffr "
              "mdst minm asar asal astm mden prgr prsm pcst PICT pcen pvol "
              "mdst minm asar asal astm mden prgr pvol "
              "mdst minm asar asal astm mden prgr pcst PICT pcen pfls pend");
    // Index 10 is the first track's minm, right after pffr at 8 and mdst at 9.
    EXPECT_EQ(cuts[10].item, (MetadataItem{"core", "minm", "First Song"}));
    EXPECT_EQ(cuts[22].item.payload, "Zweites Lied \xc3\xa4\xc3\xb6\xc3\xbc");
    // Index 18 is the first PICT; its payload is the decoded picture, so its size and leading
    // signature are those of the image bytes.
    EXPECT_EQ(cuts[18].item.payload.size(), 93309u);
    EXPECT_EQ(cuts[18].item.payload.substr(0, 4), "\x89PNG");
}

TEST(MetadataItemTest, WritesItemsExactlyAsTheReceiverDoes) {
    const std::string stream = readBytes(fixturePath("airplay1-session.meta"));
    std::string rewritten;
    for (const auto& cut : fixtureSession())
        rewritten += bridge::encodeItem(cut.item);
    // Equality means encodeItem must also reproduce every byte the receiver writes between items,
    // not just the items themselves.
    EXPECT_EQ(rewritten, stream);
}

TEST(MetadataItemTest, ItemsSplitAnywhereComeOutOnceAndInOrder) {
    const std::string stream = readBytes(fixturePath("airplay1-session.meta"));
    // A piece of 1 splits every tag. A piece of 7 falls at no fixed place in a tag, and 4096
    // leaves most items whole.
    for (size_t piece : {1u, 7u, 4096u}) {
        MetadataItemStream cutter;
        std::vector<MetadataItemStream::Cut> cuts;
        // Text before the first start tag must yield no cut and must not shift the items after it.
        cutter.feed("noise before the first item\n");
        for (size_t at = 0; at < stream.size(); at += piece)
            for (auto& cut : cutter.feed(std::string_view(stream).substr(at, piece)))
                cuts.push_back(std::move(cut));
        EXPECT_EQ(codes(cuts), codes(fixtureSession())) << "pieces of " << piece;
    }
}

TEST(MetadataItemTest, KeepsTheTextOfItemsItCannotRead) {
    MetadataItemStream cutter;
    // The first item's type is not hex. It must still come out as a cut with its raw text and an
    // empty item, without hiding the valid item that follows.
    const auto cuts = cutter.feed("<item><type>zz</type></item><item><type>73736e63</type><code>70656e64</code>"
                                  "<length>0</length></item>");
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].text, "<item><type>zz</type></item>");
    EXPECT_EQ(cuts[0].item, MetadataItem{});
    EXPECT_EQ(cuts[1].item, (MetadataItem{"ssnc", "pend", ""}));
}

TEST(MetadataItemTest, Base64RoundTripsAnyLength) {
    // Lengths 0 to 4 cover every padding case: none, two '=' and one '='.
    for (const std::string& bytes : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(bridge::base64::decode(bridge::base64::encode(bytes)), bytes);
    }
    EXPECT_EQ(bridge::base64::decode("TWFu\nTWE=\n"), "ManMa");
    // Line breaks and spaces anywhere, also inside a group of four, are skipped.
    EXPECT_EQ(bridge::base64::decode("TW\nFuT WE="), "ManMa");
    // 1000 bytes leave one byte over, so the text is 1336 characters ending in "==".
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 + i / 7);
    const std::string text = bridge::base64::encode(bytes);
    std::string broken;
    for (size_t at = 0; at < text.size(); at += 61)
        broken += text.substr(at, 61) + "\r\n";
    EXPECT_EQ(bridge::base64::decode(broken), bytes);
}

// What the receiver writes comes from the sender, so the cutting must stay bounded in memory and linear
// in the bytes fed whatever arrives: start tags that pile up would be searched again at every chunk.
TEST(MetadataItemTest, AFloodOfStartTagsCostsNeitherTimeNorMemory) {
    MetadataItemStream cutter;
    std::string chunk;
    while (chunk.size() < 4096)
        chunk += "<item>";
    // 4096 is not a multiple of the 6-byte tag, so each chunk ends inside a tag.
    chunk.resize(4096);  // tags split across chunks
    size_t largest = 0;
    // 20 MiB arrive in 5120 chunks with no item ever finishing.
    for (size_t fed = 0; fed < (20u << 20); fed += chunk.size()) {
        EXPECT_TRUE(cutter.feed(chunk).empty());
        largest = std::max(largest, cutter.bufferedBytes());
    }
    EXPECT_LT(largest, chunk.size()) << "an unfinished item ends where the next one starts";
    const auto cuts = cutter.feed("<type>73736e63</type><code>70656e64</code><length>0</length></item>");
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].item, (MetadataItem{"ssnc", "pend", ""}));
}

TEST(MetadataItemTest, AnItemThatNeverEndsIsGivenUpAtTheLimit) {
    MetadataItemStream cutter;
    const std::string data(65536, 'A');
    // The item's data section opens and never closes, so only the size limit can end it.
    cutter.feed("<item><type>73736e63</type><code>50494354</code><length>1</length><data encoding=\"base64\">");
    size_t largest = 0;
    for (size_t fed = 0; fed < MetadataItemStream::kMaxItemBytes + (4u << 20); fed += data.size()) {
        EXPECT_TRUE(cutter.feed(data).empty());
        largest = std::max(largest, cutter.bufferedBytes());
    }
    // Buffering may exceed the limit by at most the piece that crossed it.
    EXPECT_LE(largest, MetadataItemStream::kMaxItemBytes + data.size());
    EXPECT_EQ(cutter.droppedItems(), 1);
    const auto cuts = cutter.feed("</data></item>\n<item><type>73736e63</type><code>70656e64</code>"
                                  "<length>0</length></item>");
    ASSERT_EQ(cuts.size(), 1u) << "the end of the given-up item is no item";
    EXPECT_EQ(cuts[0].item.code, "pend");
}

TEST(MetadataItemTest, TheLargestItemIsCutWhole) {
    // Base64 makes the payload 4/3 longer; the 200 bytes held back leave room for the tags, so the
    // encoded item stays within kMaxItemBytes.
    const MetadataItem picture{"ssnc", "PICT", std::string((MetadataItemStream::kMaxItemBytes - 200) / 4 * 3, '\xd8')};
    const std::string text = bridge::encodeItem(picture);
    ASSERT_LE(text.size(), MetadataItemStream::kMaxItemBytes);
    MetadataItemStream cutter;
    std::vector<MetadataItemStream::Cut> cuts;
    for (size_t at = 0; at < text.size(); at += 4096)
        for (auto& cut : cutter.feed(std::string_view(text).substr(at, 4096)))
            cuts.push_back(std::move(cut));
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].item, picture);
    EXPECT_EQ(cutter.droppedItems(), 0);
}

TEST(MetadataItemTest, AStartTagInsideAnItemMeansTheItemWasCutOff) {
    MetadataItemStream cutter;
    const std::string whole = "<item><type>73736e63</type><code>70656e64</code><length>0</length></item>";
    // The unfinished minm item is followed directly by a new start tag. That start tag drops the
    // unfinished item and counts it in droppedItems, and the cut holds only the whole item's text.
    const auto cuts = cutter.feed("<item><type>73736e63</type><code>6d696e6d</code><length>9</length>\n"
                                  "<data encoding=\"base64\">\nRmly" + whole);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].text, whole);
    EXPECT_EQ(cutter.droppedItems(), 1);
}
