/*
 * Writes a short FLAC file by piping generated raw PCM into the `flac` encoder, with each entry of
 * `tags` passed with -T and `cover`, when set, attached as a picture.
 */
#include "support/FlacFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

void FlacFixture::writeTo(const QString& path) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Four bytes per frame, for two 16-bit channels: the default 4410 frames make 17640 bytes.
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    // A 32-bit xorshift generator started from `seed`, so the same seed gives the same samples.
    quint32 state = 2463534242u + seed;
    for (char& byte : pcm) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state & 0x3F);  // quiet noise
    }
    QStringList arguments{"-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "--channels=2",
                          "--bps=16", "--sample-rate=44100", "-o", path};
    for (auto tag = tags.begin(); tag != tags.end(); ++tag) arguments << "-T" << tag.key() + "=" + tag.value();
    // The picture file has to outlive the `flac` process, so the scratch folder lives until the
    // function returns.
    QTemporaryDir scratch;
    if (!cover.isEmpty()) {
        const QString picture = scratch.filePath("cover");
        QFile file(picture);
        file.open(QIODevice::WriteOnly);
        file.write(cover);
        file.close();
        const QString mime = cover.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
        arguments << "--picture=3|" + mime + "||1x1x24|" + picture;
    }
    arguments << "-";
    QProcess flac;
    flac.start("flac", arguments);
    flac.write(pcm);
    flac.closeWriteChannel();
    ASSERT_TRUE(flac.waitForFinished(30000)) << "flac did not finish";
    ASSERT_EQ(flac.exitCode(), 0) << flac.readAllStandardError().toStdString();
}
