#include "FixtureSupport.h"
#include "shairport-sync/MetadataItem.h"

#include <gtest/gtest.h>

using bridge::MetadataItem;
using bridge::MetadataItemStream;

namespace {

std::string codes(const std::vector<MetadataItemStream::Cut>& cuts) {
    std::string text;
    for (const auto& cut : cuts)
        text += (text.empty() ? "" : " ") + cut.item.code;
    return text;
}

}  // namespace

TEST(MetadataItemTest, CutsTheReceiversStreamIntoItsItems) {
    const auto cuts = fixtureSession();
    ASSERT_EQ(cuts.size(), 41u);
    EXPECT_EQ(codes(cuts),
              "snua clip svip abeg pbeg pfls pvol pvol pffr "
              "mdst minm asar asal astm mden prgr prsm pcst PICT pcen pvol "
              "mdst minm asar asal astm mden prgr pvol "
              "mdst minm asar asal astm mden prgr pcst PICT pcen pfls pend");
    EXPECT_EQ(cuts[10].item, (MetadataItem{"core", "minm", "First Song"}));
    EXPECT_EQ(cuts[22].item.payload, "Zweites Lied \xc3\xa4\xc3\xb6\xc3\xbc");
    EXPECT_EQ(cuts[18].item.payload.size(), 93309u);
    EXPECT_EQ(cuts[18].item.payload.substr(0, 4), "\x89PNG");
}

TEST(MetadataItemTest, WritesItemsExactlyAsTheReceiverDoes) {
    const std::string stream = readBytes(fixturePath("airplay1-session.meta"));
    std::string rewritten;
    for (const auto& cut : fixtureSession())
        rewritten += bridge::encodeItem(cut.item);
    EXPECT_EQ(rewritten, stream);
}

TEST(MetadataItemTest, ItemsSplitAnywhereComeOutOnceAndInOrder) {
    const std::string stream = readBytes(fixturePath("airplay1-session.meta"));
    for (size_t piece : {1u, 7u, 4096u}) {
        MetadataItemStream cutter;
        std::vector<MetadataItemStream::Cut> cuts;
        cutter.feed("noise before the first item\n");
        for (size_t at = 0; at < stream.size(); at += piece)
            for (auto& cut : cutter.feed(std::string_view(stream).substr(at, piece)))
                cuts.push_back(std::move(cut));
        EXPECT_EQ(codes(cuts), codes(fixtureSession())) << "pieces of " << piece;
    }
}

TEST(MetadataItemTest, KeepsTheTextOfItemsItCannotRead) {
    MetadataItemStream cutter;
    const auto cuts = cutter.feed("<item><type>zz</type></item><item><type>73736e63</type><code>70656e64</code>"
                                  "<length>0</length></item>");
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0].text, "<item><type>zz</type></item>");
    EXPECT_EQ(cuts[0].item, MetadataItem{});
    EXPECT_EQ(cuts[1].item, (MetadataItem{"ssnc", "pend", ""}));
}

TEST(MetadataItemTest, Base64RoundTripsAnyLength) {
    for (const std::string& bytes : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(bridge::base64::decode(bridge::base64::encode(bytes)), bytes);
    }
    EXPECT_EQ(bridge::base64::decode("TWFu\nTWE=\n"), "ManMa");
}
