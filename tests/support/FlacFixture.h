#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Real FLAC files made with Debian's `flac` tool, for tests and benchmarks.
struct FlacFixture {
    QMap<QString, QString> tags;  // "TITLE" -> "..."
    QByteArray cover;             // front cover; none when empty
    int frames = 4410;            // 0.1 s of 16-bit stereo at 44.1 kHz
    int seed = 1;                 // changes the samples, and so the size

    // Writes the file (creating its folder); fails the running test when `flac` fails.
    void writeTo(const QString& path) const;
};

inline const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + "tiny png body";
inline const QByteArray jpegBytes = QByteArray("\xFF\xD8\xFF\xE0", 4) + "tiny jpeg body";
