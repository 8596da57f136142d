#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// One item of the metadata pipe, decoded from its mark-up:
//   <item><type>HEX</type><code>HEX</code><length>DEC</length>
//   [<data encoding="base64">BASE64</data>]</item>
// The type and code are four-character texts written as hexadecimal byte pairs ("636f706c" is "copl").
struct MetadataPipeItem {
    QString type;
    QString code;
    QByteArray payload;  // empty without a data part or when the data is not valid base64

    // Decodes one item's text (its bytes read as UTF-8); none when the text does not match the mark-up.
    static std::optional<MetadataPipeItem> fromText(const QString& text);

    // The same for the item's bytes, read as UTF-8 only as far as the mark-up goes: the payload's
    // base64 skips every byte outside its alphabet, as it skips every character a UTF-8 reading makes
    // of them, so a cover of megabytes is never turned into text first.
    static std::optional<MetadataPipeItem> fromBytes(QByteArrayView bytes);

    // The payload read as UTF-8, invalid sequences replaced.
    QString text() const { return QString::fromUtf8(payload); }

    // What the log shows of this item; none for a now-playing list ("copl"), which is not logged.
    // The sender's remote-control token ("acre") is masked.
    std::optional<QString> logLine() const;

    // Hexadecimal byte pairs to text; pairs that are not hexadecimal are skipped, a final single digit
    // is a byte of its own, and the bytes are read as UTF-8 with invalid sequences replaced.
    static QString hexToCode(QStringView hex);

    // Every byte as two lower-case hexadecimal digits.
    static QString hexString(QByteArrayView bytes);

    // Base64 with every character outside its alphabet skipped (line breaks, spaces). What remains must
    // be whole four-character groups with at most two '=' and those only at the end; else empty bytes.
    static QByteArray decodeBase64(QStringView text);
    static QByteArray decodeBase64(QByteArrayView text);
};
