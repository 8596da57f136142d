#include "receiver/metadata/MetadataItemCutter.h"

#include "MetadataStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The cutter with what one feed gives: the whole items, and how many were given up (either way).
class Parser {
public:
    struct Cut {
        std::vector<QByteArray> items;
        int droppedItems = 0;
        std::vector<std::pair<MetadataItemCutter::Outcome, std::string>> givenUp;
    };

    Cut feed(QByteArrayView chunk) {
        Cut cut;
        cutter_.feed(std::string_view(chunk.data(), std::size_t(chunk.size())),
                     [&](MetadataItemCutter::Outcome outcome, std::string_view text) {
                         if (outcome == MetadataItemCutter::Outcome::item) {
                             cut.items.emplace_back(text.data(), qsizetype(text.size()));
                             return;
                         }
                         ++cut.droppedItems;
                         // An overlong item's many megabytes are not kept, only its start.
                         cut.givenUp.emplace_back(outcome, std::string(text.substr(0, 64)));
                     });
        return cut;
    }

    qsizetype bufferedBytes() const { return qsizetype(cutter_.bufferedBytes()); }

private:
    MetadataItemCutter cutter_;
};

constexpr qsizetype kMaxItemBytes = qsizetype(MetadataItemCutter::kMaxItemBytes);

std::vector<QByteArray> feedInChunks(Parser& parser, const QByteArray& stream, qsizetype chunk) {
    std::vector<QByteArray> items;
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        for (QByteArray& item : parser.feed(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at))).items)
            items.push_back(std::move(item));
    return items;
}

}  // namespace

TEST(MetadataItemCutter, CutsTheCapturedSessionTheSameWhateverTheChunks) {
    const QByteArray stream = metastream::session();
    ASSERT_FALSE(stream.isEmpty());
    Parser whole;
    const std::vector<QByteArray> reference = feedInChunks(whole, stream, stream.size());
    ASSERT_EQ(reference.size(), 41u);
    for (const QByteArray& item : reference) {
        EXPECT_TRUE(item.startsWith("<item>") && item.endsWith("</item>")) << item.left(80).toStdString();
        EXPECT_EQ(item.count("</item>"), 1);
    }
    for (qsizetype chunk : {1, 7, 100, 4096}) {
        Parser parser;
        EXPECT_EQ(feedInChunks(parser, stream, chunk), reference) << "chunks of " << chunk;
    }
}

TEST(MetadataItemCutter, DropsWhatLiesBetweenItems) {
    Parser parser;
    std::vector<QByteArray> items;
    for (const char* chunk : {"\n\nnoise<it", "em>one</item>\r\njunk<item>tw", "o</item><item>three"})
        for (QByteArray& item : parser.feed(chunk).items) items.push_back(item);
    EXPECT_EQ(items, (std::vector<QByteArray>{"<item>one</item>", "<item>two</item>"}));
    EXPECT_EQ(parser.bufferedBytes(), QByteArray("<item>three").size());
}

// An endless stream is untrusted input: what the parser keeps must stay bounded.
TEST(MetadataItemCutter, EndlessDataCostsBoundedMemory) {
    Parser parser;
    const QByteArray chunk(4096, 'A');
    qsizetype largest = 0;
    int dropped = parser.feed("<item>").droppedItems;
    for (int i = 0; i < 5000; ++i) {  // 20 MB of an item that never ends
        dropped += parser.feed(chunk).droppedItems;
        largest = std::max(largest, parser.bufferedBytes());
    }
    EXPECT_EQ(dropped, 1);
    EXPECT_LE(largest, kMaxItemBytes + chunk.size());

    for (int i = 0; i < 1000; ++i) parser.feed(chunk);  // and then data that holds no item at all
    EXPECT_LT(parser.bufferedBytes(), 6);

    const auto cut = parser.feed("</item><item>next</item>");
    EXPECT_EQ(cut.items, std::vector<QByteArray>{"<item>next</item>"});
}

// Start tags without an end, over and over: each is an item that grows too long. Giving them up must
// cost work in proportion to the bytes fed, not to the bytes held, or the reader thread stalls for
// hours and no stop request gets through.
TEST(MetadataItemCutter, AFloodOfStartTagsIsGivenUpInOnePass) {
    Parser parser;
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
    EXPECT_LE(largest, kMaxItemBytes + chunk.size());

    const auto cut = parser.feed("</item><item>next</item>");
    ASSERT_EQ(cut.items.size(), 2u);
    EXPECT_LE(cut.items[0].size(), kMaxItemBytes + 7);
    EXPECT_EQ(cut.items[1], "<item>next</item>");
}

// A start tag inside an item means the item was cut off (no hexadecimal or base64 text holds one): it
// is given up and the item that starts there is kept, whatever the chunks.
TEST(MetadataItemCutter, WhatIsGivenUpAndWhatIsKept) {
    using Outcome = MetadataItemCutter::Outcome;
    const QByteArray whole = metastream::item("ssnc", "pend", {}).trimmed();
    const QByteArray cutOff = "<item><type>636f7265</type><code>6d696e6d</code><length>9</length>\n"
                              "<data encoding=\"base64\">\nRmly";
    struct Case {
        const char* name;
        QByteArray stream;
        std::vector<QByteArray> items;
        std::vector<std::pair<Outcome, std::string>> givenUp;
    };
    const std::vector<Case> cases{
        {"cut off before a whole one", cutOff + whole, {whole}, {{Outcome::cutOff, cutOff.left(64).toStdString()}}},
        {"start tags in a row", "<item><item><item>" + whole, {whole},
         {{Outcome::cutOff, "<item>"}, {Outcome::cutOff, "<item>"}, {Outcome::cutOff, "<item>"}}},
        {"an end tag alone is no item", "</item>" + whole + "</item>", {whole}, {}},
        {"two whole ones", whole + "\n" + whole, {whole, whole}, {}},
    };
    for (const Case& c : cases) {
        for (qsizetype chunk : {qsizetype(1), qsizetype(5), c.stream.size()}) {
            Parser parser;
            std::vector<QByteArray> items;
            std::vector<std::pair<Outcome, std::string>> givenUp;
            for (qsizetype at = 0; at < c.stream.size(); at += chunk) {
                auto cut = parser.feed(QByteArrayView(c.stream).sliced(at, std::min(chunk, c.stream.size() - at)));
                items.insert(items.end(), cut.items.begin(), cut.items.end());
                givenUp.insert(givenUp.end(), cut.givenUp.begin(), cut.givenUp.end());
            }
            EXPECT_EQ(items, c.items) << c.name << ", chunks of " << chunk;
            EXPECT_EQ(givenUp, c.givenUp) << c.name << ", chunks of " << chunk;
        }
    }
}

// Whether an item is on its way: from its start tag to its end tag, whatever lies between items.
TEST(MetadataItemCutter, TellsWhileAnItemIsOnItsWay) {
    MetadataItemCutter cutter;
    const auto ignore = [](MetadataItemCutter::Outcome, std::string_view) {};
    const std::vector<std::pair<std::string, bool>> feeds{
        {"\n<it", false}, {"em><type>73736e63</type>", true}, {"<code>50494354</code>", true},
        {"<length>0</length></item>\n<i", false}, {"tem>", true}, {"</item>\n", false}};
    for (const auto& [bytes, begun] : feeds) {
        cutter.feed(bytes, ignore);
        EXPECT_EQ(cutter.itemBegun(), begun) << "after " << bytes;
    }
}
