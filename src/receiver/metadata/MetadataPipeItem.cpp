/*
 * Parses one metadata item cut from the pipe. A regular expression over the head yields the
 * hex-encoded type and code, and an optional base64 data part is decoded leniently into the
 * payload. fromBytes converts only the head to text, so a large payload is decoded straight from
 * bytes; fromText handles the whole item as text. logLine turns an item into a readable line: it
 * names known codes, masks the remote token, gives the picture's size and skips now-playing items.
 */
#include "receiver/metadata/MetadataPipeItem.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kNowPlayingCode = QStringLiteral("copl");
const QString kPictureCode = QStringLiteral("PICT");
const QString kRemoteTokenCode = QStringLiteral("acre");
// In log lines this replaces the remote token's value, which is never printed.
const QString kMaskedToken = QStringLiteral("***");

// Codes whose payload is logged both as text and as hex.
const QSet<QString>& progressCodes() {
    static const QSet<QString> codes{QStringLiteral("prgr"), QStringLiteral("pffr"), QStringLiteral("pfls"),
                                     QStringLiteral("pbeg"), QStringLiteral("pend"), QStringLiteral("pdis")};
    return codes;
}

// Readable names for log lines; a code not listed is shown as it is.
const QHash<QString, QString>& codeNames() {
    static const QHash<QString, QString> names{
        {QStringLiteral("minm"), QStringLiteral("曲名")},     {QStringLiteral("asar"), QStringLiteral("歌手")},
        {QStringLiteral("asal"), QStringLiteral("专辑")},     {QStringLiteral("asgn"), QStringLiteral("流派")},
        {QStringLiteral("ascm"), QStringLiteral("备注")},     {QStringLiteral("asfm"), QStringLiteral("格式")},
        {QStringLiteral("astm"), QStringLiteral("总时长")},   {QStringLiteral("astn"), QStringLiteral("曲目序号")},
        {QStringLiteral("mper"), QStringLiteral("持久ID")},   {QStringLiteral("mdst"), QStringLiteral("媒体开始")},
        {QStringLiteral("mden"), QStringLiteral("媒体结束")}, {QStringLiteral("prgr"), QStringLiteral("播放进度")},
        {QStringLiteral("pfls"), QStringLiteral("播放刷新")}, {QStringLiteral("pffr"), QStringLiteral("首帧")},
        {QStringLiteral("pbeg"), QStringLiteral("播放开始")}, {QStringLiteral("pend"), QStringLiteral("播放结束")},
        {QStringLiteral("prsm"), QStringLiteral("播放恢复")}, {QStringLiteral("paus"), QStringLiteral("暂停")},
        {QStringLiteral("pres"), QStringLiteral("恢复")},     {QStringLiteral("snua"), QStringLiteral("UserAgent")},
        {QStringLiteral("snam"), QStringLiteral("设备名")},   {QStringLiteral("pvol"), QStringLiteral("音量")},
        {QStringLiteral("abeg"), QStringLiteral("活动开始")}, {QStringLiteral("aend"), QStringLiteral("活动结束")},
        {QStringLiteral("sdsc"), QStringLiteral("会话描述")}, {QStringLiteral("conn"), QStringLiteral("投送端IP")},
        {QStringLiteral("clip"), QStringLiteral("投送端IP")}, {QStringLiteral("svip"), QStringLiteral("本机IP")},
        {QStringLiteral("styp"), QStringLiteral("流类型")},   {QStringLiteral("odsc"), QStringLiteral("输出描述")},
        {QStringLiteral("daid"), QStringLiteral("DACP-ID")},  {QStringLiteral("acre"), QStringLiteral("Active-Remote")},
    };
    return names;
}

// The item's head. One compiled pattern per thread: a QRegularExpression is reentrant, not documented
// as thread-safe.
const QRegularExpression& headPattern() {
    // The groups capture the type's hex digits, the code's hex digits and the decimal length; the
    // data part is looked for separately, after the match.
    thread_local const QRegularExpression pattern(
        QStringLiteral("<item><type>([0-9a-fA-F]+)</type><code>([0-9a-fA-F]+)</code><length>(\\d+)</length>"));
    return pattern;
}

bool isAsciiSpace(QChar c) {
    const char16_t u = c.unicode();
    // Space and the five controls from tab to carriage return, the same set C's isspace uses in
    // the C locale.
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// What may follow the head: white space, the data start tag and everything up to the first data end
// tag; none when that is not all there. Searched by hand rather than by a lazy pattern group, whose
// matching runs out of stack on payloads of several megabytes.
std::optional<QStringView> dataPart(QStringView text, qsizetype from) {
    static constexpr QStringView openTag = u"<data encoding=\"base64\">";
    static constexpr QStringView closeTag = u"</data>";
    while (from < text.size() && isAsciiSpace(text[from])) ++from;
    // After the white space, the data start tag must come exactly; otherwise the item has no data
    // part.
    if (!text.sliced(from).startsWith(openTag)) return std::nullopt;
    from += openTag.size();
    // The first "</data>" ends the data part.
    const qsizetype end = text.indexOf(closeTag, from);
    if (end < 0) return std::nullopt;
    return text.sliced(from, end - from);
}

// Gives 0 to 15 for a hex digit ('B' gives 11) and -1 for any other character.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

bool isBase64Character(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' || u == u'/' ||
           u == u'=';
}

QByteArray decodeKeptBase64(const QByteArray& kept) {
    // Base64 comes in groups of four characters, so any other length after filtering is refused as
    // a whole and decodes to empty.
    if (kept.size() % 4 != 0) return {};
    const qsizetype firstPad = kept.indexOf('=');
    if (firstPad >= 0) {
        // Padding must be at most two "=" and must come only at the end: "QQ==" passes, while
        // "Q===" and "Q=Q=" are refused.
        if (kept.size() - firstPad > 2) return {};
        for (qsizetype i = firstPad; i < kept.size(); ++i)
            if (kept[i] != '=') return {};
    }
    return QByteArray::fromBase64(kept);
}

}  // namespace

std::optional<MetadataPipeItem> MetadataPipeItem::fromBytes(QByteArrayView bytes) {
    static constexpr QByteArrayView lengthEnd = "</length>";
    const qsizetype headEnd = bytes.indexOf(lengthEnd);
    if (headEnd < 0) return fromText(QString::fromUtf8(bytes));
    // split lies just past the first "</length>", which ends the head.
    const qsizetype split = headEnd + lengthEnd.size();
    // The head as text, with the data part's start tag when there is one: a match there is a match in
    // the whole item.
    auto item = fromText(QString::fromUtf8(bytes.first(split)));
    // If no head ends at that first "</length>" (for example because the tag appears before a
    // complete head), the whole item is parsed as text instead.
    if (!item) return fromText(QString::fromUtf8(bytes));
    static constexpr QByteArrayView openTag = "<data encoding=\"base64\">";
    static constexpr QByteArrayView closeTag = "</data>";
    qsizetype from = split;
    while (from < bytes.size() && isAsciiSpace(QLatin1Char(bytes[from]))) ++from;
    if (!bytes.sliced(from).startsWith(openTag)) return item;
    from += openTag.size();
    const qsizetype end = bytes.indexOf(closeTag, from);
    // An empty data part, or one with no end tag, leaves the payload empty, as fromText does.
    if (end > from) item->payload = decodeBase64(bytes.sliced(from, end - from));
    return item;
}

std::optional<MetadataPipeItem> MetadataPipeItem::fromText(const QString& text) {
    const QRegularExpressionMatch match = headPattern().match(text);
    if (!match.hasMatch()) return std::nullopt;
    MetadataPipeItem item;
    // Hex pairs become characters: "73736e63" gives "ssnc".
    item.type = hexToCode(match.capturedView(1));
    item.code = hexToCode(match.capturedView(2));
    const auto data = dataPart(text, match.capturedEnd(0));
    if (data && !data->isEmpty()) item.payload = decodeBase64(*data);
    return item;
}

std::optional<QString> MetadataPipeItem::logLine() const {
    // Now-playing items produce no log line.
    if (code == kNowPlayingCode) return std::nullopt;
    const QString prefix = u'[' + type + u'/' + code + QStringLiteral("] ");
    // For a picture only the payload's byte count is logged, never its bytes.
    if (code == kPictureCode) return prefix + QStringLiteral("封面: %1 字节").arg(payload.size());

    const QString name = codeNames().value(code, code);
    if (code == kRemoteTokenCode)
        return prefix + name + QStringLiteral(": ") + (payload.isEmpty() ? QString() : kMaskedToken);
    if (progressCodes().contains(code))
        return prefix + name + QStringLiteral(": text=") + text() + QStringLiteral(" hex=") + hexString(payload);
    return prefix + name + QStringLiteral(": ") + text();
}

QString MetadataPipeItem::hexToCode(QStringView hex) {
    QByteArray bytes;
    bytes.reserve(hex.size() / 2 + 1);
    // Each pair of hex digits becomes one byte; a pair that holds a non-hex character is skipped.
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        if (i + 1 == hex.size()) {
            // A trailing odd digit becomes a byte of its own value: "7" gives 0x07.
            if (high >= 0) bytes.append(static_cast<char>(high));
            break;
        }
        const int low = hexDigit(hex[i + 1]);
        if (high >= 0 && low >= 0) bytes.append(static_cast<char>(high << 4 | low));
    }
    return QString::fromUtf8(bytes);
}

QString MetadataPipeItem::hexString(QByteArrayView bytes) {
    // fromRawData wraps the bytes without copying them before toHex: {0x01, 0xAB} gives "01ab".
    return QString::fromLatin1(QByteArray::fromRawData(bytes.data(), bytes.size()).toHex());
}

QByteArray MetadataPipeItem::decodeBase64(QStringView text) {
    QByteArray kept;
    kept.reserve(text.size());
    // Characters outside the base64 alphabet, such as line breaks inside the data, are dropped
    // before decoding.
    for (QChar c : text)
        if (isBase64Character(c)) kept.append(static_cast<char>(c.unicode()));
    return decodeKeptBase64(kept);
}

QByteArray MetadataPipeItem::decodeBase64(QByteArrayView text) {
    // The buffer is sized for the case where every byte is kept, then truncated to what filtering
    // kept, so each kept byte is written once.
    QByteArray kept(text.size(), Qt::Uninitialized);
    char* out = kept.data();
    for (char c : text)
        if (isBase64Character(QLatin1Char(c))) *out++ = c;
    kept.truncate(out - kept.constData());
    return decodeKeptBase64(kept);
}
