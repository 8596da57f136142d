#pragma once

#include <QByteArrayView>
#include <QString>

// Text of the single-byte tag formats (ID3v1, RIFF INFO), which name no encoding. Taggers write the
// system's code page there, Windows-1252 in the West (a superset of Latin-1 for text), and newer ones
// UTF-8: bytes that are valid UTF-8 are read as UTF-8, all others as Windows-1252.
namespace LegacyText {

QString decode(QByteArrayView bytes);

}  // namespace LegacyText
