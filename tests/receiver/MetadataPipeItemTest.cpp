/*
 * Tests how MetadataPipeItem turns the receiver's item mark-up into type, code and payload, and
 * also tests its hex and base64 helpers and its log lines. Every decode goes through the local
 * decode helper. It decodes the same item both from its raw bytes and from its text as UTF-8, and
 * requires the two results to agree, so each case also checks that the byte path matches the text
 * path. Inputs are hand-written items, every item in the captured session, and items built up to
 * the size that MetadataItemCutter keeps.
 */
#include "receiver/metadata/MetadataItemCutter.h"
#include "receiver/metadata/MetadataPipeItem.h"

#include "MetadataStream.h"

#include <gtest/gtest.h>

using metastream::item;

namespace {

// The reader decodes an item from its bytes; that must come to what its text says.
std::optional<MetadataPipeItem> decode(const QByteArray& bytes) {
    // QString::fromUtf8 turns invalid UTF-8 into U+FFFD, so the text path can see different
    // characters from the byte path. Agreement therefore has to hold even for the cases below that
    // contain stray 0xc3 or 0xff bytes.
    const auto fromText = MetadataPipeItem::fromText(QString::fromUtf8(bytes));
    const auto fromBytes = MetadataPipeItem::fromBytes(bytes);
    EXPECT_EQ(fromText.has_value(), fromBytes.has_value()) << bytes.left(120).toStdString();
    if (fromText && fromBytes) {
        EXPECT_EQ(fromBytes->type, fromText->type);
        EXPECT_EQ(fromBytes->code, fromText->code);
        EXPECT_EQ(fromBytes->payload, fromText->payload) << bytes.left(120).toStdString();
    }
    // The byte result is returned, so the expectations in the cases check the same path the reader
    // takes.
    return fromBytes;
}

}  // namespace

TEST(MetadataPipeItem, DecodesTheReceiversMarkUp) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString type, code;
        QByteArray payload;
    };
    // Type and code are hex digit pairs read as characters. For example, "73736e6" gives "ssn"
    // from the three whole pairs, and the lone last digit 6 becomes U+0006. A payload that fails
    // strict base64, has no data end tag, or has other text before the data tag decodes to an
    // empty payload, not to a failure. Only the first "</data>" counts, so the trailing "RA==" is
    // ignored.
    const std::vector<Case> cases{
        {"captured volume item",
         "<item><type>73736e63</type><code>70766f6c</code><length>21</length>\n<data encoding=\"base64\">\n"
         "LTE1LjAwLDAuMDAsMC4wMCwwLjAw</data></item>",
         "ssnc", "pvol", "-15.00,0.00,0.00,0.00"},
        {"no data part", "<item><type>73736e63</type><code>70666672</code><length>0</length></item>", "ssnc", "pffr", ""},
        {"upper-case digits and base64 over lines",
         "<item><type>636F7265</type><code>6D696E6D</code><length>10</length><data encoding=\"base64\">Rmly\r\nc3Qg\nU29uZw==\n</data></item>",
         "core", "minm", "First Song"},
        {"odd number of digits", "<item><type>73736e6</type><code>6d696e6d</code><length>0</length></item>",
         QStringLiteral("ssn\u0006"), "minm", ""},
        {"invalid base64 gives an empty payload",
         "<item><type>636f7265</type><code>6d696e6d</code><length>3</length><data encoding=\"base64\">Rmlyc3Q</data></item>",
         "core", "minm", ""},
        {"data without its end tag gives an empty payload",
         "<item><type>636f7265</type><code>6d696e6d</code><length>3</length><data encoding=\"base64\">QUJD</item>",
         "core", "minm", ""},
        {"other text before the data gives an empty payload",
         "<item><type>636f7265</type><code>6d696e6d</code><length>3</length>x<data encoding=\"base64\">QUJD</data></item>",
         "core", "minm", ""},
        {"the payload ends at the first data end tag",
         "<item><type>636f7265</type><code>6d696e6d</code><length>3</length> \t\r\n<data encoding=\"base64\">QUJD</data>"
         "RA==</data></item>",
         "core", "minm", "ABC"},
        {"bytes outside base64 are skipped, whether UTF-8 or not",
         "<item><type>636f7265</type><code>6d696e6d</code><length>3</length><data encoding=\"base64\">QU\xc3J\xc3\xa9"
         "D\xff</data></item>",
         "core", "minm", "ABC"},
        {"text before the mark-up", "<item>\n<item><type>73736e63</type><code>61626567</code><length>0</length></item>",
         "ssnc", "abeg", ""},
    };
    for (const auto& c : cases) {
        const auto decoded = decode(c.bytes);
        ASSERT_TRUE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded->type, c.type) << c.name;
        EXPECT_EQ(decoded->code, c.code) << c.name;
        EXPECT_EQ(decoded->payload, c.payload) << c.name;
    }
    // An empty item, one whose type holds no hex digit pair, and one without a length tag must all
    // decode to nothing, by both paths.
    for (const QByteArray& bad : {QByteArray("<item></item>"), QByteArray("<item><type>xyz</type><code>00</code><length>0</length></item>"),
                                  QByteArray("<item><type>73</type><code>6d</code></item>")})
        EXPECT_EQ(decode(bad), std::nullopt) << bad.toStdString();
}

// Digits are read two at a time, and a pair that does not parse is dropped. In "636g6f706c" the
// pair "6g" goes, leaving "copl". A lone last digit becomes a character of its own ("6d69f" ends
// in U+000F). A byte such as ff that forms no text comes out as U+FFFD. hexString writes two
// lower-case digits per byte, including 00.
TEST(MetadataPipeItem, HexToCodeKeepsThePairsThatParse) {
    EXPECT_EQ(MetadataPipeItem::hexToCode(u"636f706c"), QStringLiteral("copl"));
    EXPECT_EQ(MetadataPipeItem::hexToCode(u"636g6f706c"), QStringLiteral("copl"));
    EXPECT_EQ(MetadataPipeItem::hexToCode(u"50494354"), QStringLiteral("PICT"));
    EXPECT_EQ(MetadataPipeItem::hexToCode(u"6d69f"), QStringLiteral("mi\u000f"));
    EXPECT_EQ(MetadataPipeItem::hexToCode(u"ff41"), QStringLiteral("\uFFFDA"));
    EXPECT_EQ(MetadataPipeItem::hexToCode(u""), QString());
    EXPECT_EQ(MetadataPipeItem::hexString(QByteArray("\x00\x7f\xff" "a", 4)), QStringLiteral("007fff61"));
}

// Characters outside the base64 alphabet are skipped. What is left must be whole groups of four,
// with padding only at the very end. "Rmlyc3Q" lacks its "=", "Q===" pads too much, "Rm=yc3Q="
// pads in the middle, and "QQ==QQ==" pads before more data. Each of these gives an empty result,
// as does "====".
TEST(MetadataPipeItem, Base64IsDecodedStrictly) {
    struct Case {
        const char16_t* text;
        QByteArray bytes;
    };
    const std::vector<Case> cases{
        {u"Rmlyc3Q=", "First"},          {u"Rmly\nc3Q=\n", "First"},  {u" !Rm-lyc3Q=*", "First"},
        {u"QQ==", "A"},                  {u"QUI=", "AB"},             {u"Rmlyc3Q", ""},
        {u"Q===", ""},                   {u"Rm=yc3Q=", ""},           {u"QQ==QQ==", ""},
        {u"", ""},                       {u"====", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MetadataPipeItem::decodeBase64(c.text), c.bytes) << QString::fromUtf16(c.text).toStdString();
}

// Known codes get a label. Progress and end items show both text and hex. A cover shows only its
// byte count (93309 here). A non-empty acre value is masked as ***. An unknown code is labelled by
// itself. copl gives no line at all, so its payload never reaches the log.
TEST(MetadataPipeItem, LogLines) {
    struct Case {
        const char* code;
        QByteArray payload;
        std::optional<QString> line;
    };
    const std::vector<Case> cases{
        {"minm", "First Song", QStringLiteral("[core/minm] 曲名: First Song")},
        {"minm", "", QStringLiteral("[core/minm] 曲名: ")},
        {"pvol", "-20.00,0.00,0.00,0.00", QStringLiteral("[core/pvol] 音量: -20.00,0.00,0.00,0.00")},
        {"prgr", "1/2/3", QStringLiteral("[core/prgr] 播放进度: text=1/2/3 hex=312f322f33")},
        {"pend", "", QStringLiteral("[core/pend] 播放结束: text= hex=")},
        {"abcd", "x", QStringLiteral("[core/abcd] abcd: x")},
        {"PICT", QByteArray(93309, 'j'), QStringLiteral("[core/PICT] 封面: 93309 字节")},
        {"acre", "1927340582", QStringLiteral("[core/acre] Active-Remote: ***")},
        {"acre", "", QStringLiteral("[core/acre] Active-Remote: ")},
        {"copl", "bplist00", std::nullopt},
    };
    for (const auto& c : cases) {
        // The type is always "core" here, which is why every expected line begins "[core/".
        const MetadataPipeItem item{QStringLiteral("core"), QString::fromLatin1(c.code), c.payload};
        EXPECT_EQ(item.logLine(), c.line) << c.code;
    }
}

// Items are cut out by searching directly for the start and end tags, without MetadataItemCutter,
// so only decoding is under test. The +7 is the length of "</item>".
TEST(MetadataPipeItem, EveryCapturedItemDecodes) {
    const QByteArray stream = metastream::session();
    qsizetype at = 0;
    int count = 0;
    while ((at = stream.indexOf("<item>", at)) >= 0) {
        const qsizetype end = stream.indexOf("</item>", at) + 7;
        const auto decoded = decode(stream.mid(at, end - at));
        ASSERT_TRUE(decoded.has_value()) << stream.mid(at, 80).toStdString();
        EXPECT_TRUE(decoded->type == QLatin1String("ssnc") || decoded->type == QLatin1String("core"));
        EXPECT_EQ(decoded->code.size(), 4);
        at = end;
        ++count;
    }
    // 41 matches the item count the cutter tests expect from the same capture.
    EXPECT_EQ(count, 41);
}

// The item cutting keeps items of up to kMaxItemBytes; every one of them must decode.
TEST(MetadataPipeItem, TheLargestKeptItemDecodes) {
    // Base64 turns 3 bytes into 4 characters, so (kMaxItemBytes − 200) / 4 * 3 payload bytes
    // encode to at most kMaxItemBytes − 200 characters. That leaves 200 bytes for the tags, which
    // the assertion below checks.
    const qsizetype payloadBytes = (qsizetype(MetadataItemCutter::kMaxItemBytes) - 200) / 4 * 3;
    for (qsizetype size : {qsizetype(2'000'000), payloadBytes}) {
        // The payload bytes are not valid UTF-8, but the item holds them as base64 text, so the
        // text path and the byte path still see the same characters.
        const QByteArray bytes = item("ssnc", "PICT", QByteArray(size, '\xd8'));
        ASSERT_LE(bytes.size(), qsizetype(MetadataItemCutter::kMaxItemBytes));
        const auto decoded = decode(bytes);
        ASSERT_TRUE(decoded.has_value()) << size;
        EXPECT_EQ(decoded->payload.size(), size);
    }
}
