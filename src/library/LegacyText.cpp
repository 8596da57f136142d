/*
 * Turns tag bytes into text: the whole buffer is decoded as UTF-8 first, and only when that
 * reports an error is each byte mapped on its own, through the table for 0x80 to 0x9F.
 */
#include "library/LegacyText.h"

#include <QStringDecoder>

namespace LegacyText {
namespace {

// Windows-1252 at 0x80 to 0x9F; its five unassigned bytes keep their Latin-1 (control) meaning.
constexpr char16_t windows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                          0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString decode(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    // The decoder is stateless, so a sequence cut off at the end of the buffer also counts as an
    // error.
    if (!utf8.hasError()) return text;
    // One character per byte: byte 0x93 becomes windows1252High[0x13], and every byte outside 0x80
    // to 0x9F keeps its own value.
    text.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar byte = uchar(bytes[i]);
        text[i] = QChar(byte >= 0x80 && byte < 0xA0 ? windows1252High[byte - 0x80] : char16_t(byte));
    }
    return text;
}

}  // namespace LegacyText
