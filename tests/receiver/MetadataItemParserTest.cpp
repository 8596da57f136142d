#include "receiver/MetadataItemParser.h"

#include "MetadataStream.h"

#include <gtest/gtest.h>

namespace {

std::vector<QByteArray> feedInChunks(MetadataItemParser& parser, const QByteArray& stream, qsizetype chunk) {
    std::vector<QByteArray> items;
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        for (QByteArray& item : parser.feed(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at))).items)
            items.push_back(std::move(item));
    return items;
}

}  // namespace

TEST(MetadataItemParser, CutsTheCapturedSessionTheSameWhateverTheChunks) {
    const QByteArray stream = metastream::session();
    ASSERT_FALSE(stream.isEmpty());
    MetadataItemParser whole;
    const std::vector<QByteArray> reference = feedInChunks(whole, stream, stream.size());
    ASSERT_EQ(reference.size(), 41u);
    for (const QByteArray& item : reference) {
        EXPECT_TRUE(item.startsWith("<item>") && item.endsWith("</item>")) << item.left(80).toStdString();
        EXPECT_EQ(item.count("</item>"), 1);
    }
    for (qsizetype chunk : {1, 7, 100, 4096}) {
        MetadataItemParser parser;
        EXPECT_EQ(feedInChunks(parser, stream, chunk), reference) << "chunks of " << chunk;
    }
}

TEST(MetadataItemParser, DropsWhatLiesBetweenItems) {
    MetadataItemParser parser;
    std::vector<QByteArray> items;
    for (const char* chunk : {"\n\nnoise<it", "em>one</item>\r\njunk<item>tw", "o</item><item>three"})
        for (QByteArray& item : parser.feed(chunk).items) items.push_back(item);
    EXPECT_EQ(items, (std::vector<QByteArray>{"<item>one</item>", "<item>two</item>"}));
    EXPECT_EQ(parser.bufferedBytes(), QByteArray("<item>three").size());
}

// An endless stream is untrusted input: what the parser keeps must stay bounded.
TEST(MetadataItemParser, EndlessDataCostsBoundedMemory) {
    MetadataItemParser parser;
    const QByteArray chunk(4096, 'A');
    qsizetype largest = 0;
    int dropped = parser.feed("<item>").droppedItems;
    for (int i = 0; i < 5000; ++i) {  // 20 MB of an item that never ends
        dropped += parser.feed(chunk).droppedItems;
        largest = std::max(largest, parser.bufferedBytes());
    }
    EXPECT_EQ(dropped, 1);
    EXPECT_LE(largest, MetadataItemParser::kMaxItemBytes + chunk.size());

    for (int i = 0; i < 1000; ++i) parser.feed(chunk);  // and then data that holds no item at all
    EXPECT_LT(parser.bufferedBytes(), 6);

    const auto cut = parser.feed("</item><item>next</item>");
    EXPECT_EQ(cut.items, std::vector<QByteArray>{"<item>next</item>"});
}

// Start tags without an end, over and over: each is an item that grows too long. Giving them up must
// cost work in proportion to the bytes fed, not to the bytes held, or the reader thread stalls for
// hours and no stop request gets through.
TEST(MetadataItemParser, AFloodOfStartTagsIsGivenUpInOnePass) {
    MetadataItemParser parser;
    const QByteArray chunk = QByteArray("<item>").repeated(682);
    int dropped = 0;
    qsizetype largest = 0;
    for (qsizetype fed = 0; fed < 20 * 1024 * 1024; fed += chunk.size()) {
        const auto cut = parser.feed(chunk);
        EXPECT_TRUE(cut.items.empty());
        dropped += cut.droppedItems;
        largest = std::max(largest, parser.bufferedBytes());
    }
    EXPECT_GT(dropped, 500'000);
    EXPECT_LE(largest, MetadataItemParser::kMaxItemBytes + chunk.size());

    const auto cut = parser.feed("</item><item>next</item>");
    ASSERT_EQ(cut.items.size(), 2u);
    EXPECT_LE(cut.items[0].size(), MetadataItemParser::kMaxItemBytes + 7);
    EXPECT_EQ(cut.items[1], "<item>next</item>");
}
