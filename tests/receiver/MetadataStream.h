#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Metadata pipe content for tests: the capture of a real receiver session, and items written the way that
// receiver writes them.
namespace metastream {

inline QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(TUNDRA_FIXTURES_DIR "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray session() { return fixture("airplay1-session.meta"); }

// "<item><type>hex</type><code>hex</code><length>n</length>", then for a payload a line break, the data
// tag, a line break and the base64 text, then "</item>" and a line break.
inline QByteArray item(const char* type, const char* code, const QByteArray& payload) {
    QByteArray out = "<item><type>" + QByteArray(type).toHex() + "</type><code>" + QByteArray(code).toHex() +
                     "</code><length>" + QByteArray::number(payload.size()) + "</length>";
    if (!payload.isEmpty()) out += "\n<data encoding=\"base64\">\n" + payload.toBase64() + "</data>";
    return out + "</item>\n";
}

}  // namespace metastream
