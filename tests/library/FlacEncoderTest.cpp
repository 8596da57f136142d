/*
 * Tests that FlacEncoder turns a PCM file of 32-bit little-endian samples into a 24-bit FLAC file,
 * and checks the result with the flac, metaflac and ffmpeg command-line tools. Each test writes
 * its input into a QTemporaryDir, calls the static encode with a sample rate and channel count,
 * and then checks the returned frame count, the destination and the unchanged PCM. Failure tests
 * use encodeExpectingError to turn the thrown EncodeError into a value, so its kind and
 * description can be compared. Some run with a FileSizeLimit in scope, under which writes are
 * expected to fail with EFBIG.
 */
#include "library/FlacEncoder.h"

#include "support/AudioFileFixtures.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Kind = FlacEncoder::EncodeError::Kind;

QByteArray metaflacShow(const QString& path) {
    return runToolOrFail("metaflac", {"--show-total-samples", "--show-sample-rate", "--show-channels", "--show-bps",
                                      "--show-md5sum", path});
}

// Returns the thrown error. If encode returns normally, it records a non-fatal failure and returns
// a placeholder, so the caller's own checks still run.
FlacEncoder::EncodeError encodeExpectingError(const QString& pcm, const QString& destination, double rate = 44100,
                                              quint32 channels = 2) {
    try {
        FlacEncoder::encode(pcm, destination, rate, channels);
    } catch (const FlacEncoder::EncodeError& error) {
        return error;
    }
    ADD_FAILURE() << "encode of " << pcm.toStdString() << " succeeded";
    return FlacEncoder::EncodeError::writeFailed({});
}

}  // namespace

TEST(FlacEncoder, DecodesToExactlyTheInputShiftedToTwentyFourBits) {
    struct Case {
        const char* name;
        qint64 frames;
        int trailingBytes;  // a partial frame at the end is dropped
        int channels;
    };
    // Frame counts straddle the 8192-frame block the case names refer to. Trailing bytes are
    // always fewer than one frame (8 bytes in stereo, 4 in mono), so only whole frames may be
    // counted.
    const std::vector<Case> cases{
        {"empty", 0, 0, 2},
        {"only a partial frame", 0, 5, 2},
        {"one frame", 1, 0, 2},
        {"one block less one frame", 8191, 0, 2},
        {"one block", 8192, 0, 2},
        {"one block and a partial frame", 8193, 3, 2},
        {"three seconds", 3 * 44100, 7, 2},
        {"mono", 10000, 2, 1},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pcmPath = dir.path() + "/segment-0001.pcm";
        const QString flacPath = dir.path() + "/track.flac";
        const QByteArray pcm = makePcm(c.frames, c.channels) + QByteArray(c.trailingBytes, '\x7f');
        writeFile(pcmPath, pcm);

        // encode returns the number of whole frames written; for example, 8193 frames plus 3 stray
        // bytes returns 8193.
        EXPECT_EQ(FlacEncoder::encode(pcmPath, flacPath, 44100, quint32(c.channels)), c.frames);

        EXPECT_EQ(readFile(pcmPath), pcm);
        expectFlacTestPasses(flacPath);
        const QByteArray info = metaflacShow(flacPath);
        const QList<QByteArray> lines = info.split('\n');
        ASSERT_GE(lines.size(), 5);
        EXPECT_EQ(lines[0].toLongLong(), c.frames);
        EXPECT_EQ(lines[1], "44100");
        EXPECT_EQ(lines[2].toInt(), c.channels);
        EXPECT_EQ(lines[3], "24");
        // An all-zero signature means none was computed, so one is only required once there is
        // audio.
        if (c.frames > 0) {
            EXPECT_NE(lines[4], QByteArray(32, '0')) << "no MD5 signature";
        }

        const QString decoded = dir.path() + "/decoded.raw";
        // Decodes to headerless signed little-endian samples, which are compared with what
        // expected24BitRaw derives from the same PCM.
        runToolOrFail("flac", {"-d", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "-o",
                               decoded, flacPath});
        EXPECT_TRUE(readFile(decoded) == expected24BitRaw(pcm, c.channels));
    }
}

TEST(FlacEncoder, FfmpegDecodesTheTwentyFourBitSamples) {
    QTemporaryDir dir;
    const QByteArray pcm = makePcm(20000);
    writeFile(dir.path() + "/in.pcm", pcm);
    FlacEncoder::encode(dir.path() + "/in.pcm", dir.path() + "/out.flac", 44100, 2);
    // ffmpeg widens each 24-bit sample back to 32 bits, so the output equals the input with the
    // lowest byte of every 4-byte sample zeroed.
    const QByteArray decoded = runToolOrFail(
        "ffmpeg", {"-v", "error", "-i", dir.path() + "/out.flac", "-f", "s32le", "-c:a", "pcm_s32le", "-"});
    QByteArray expected = pcm;
    for (qsizetype i = 0; i < expected.size(); i += 4) expected[i] = 0;  // the 8 bits below the 24
    EXPECT_TRUE(decoded == expected);
}

TEST(FlacEncoder, ReplacesAnExistingDestination) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/in.pcm", makePcm(100));
    // 100 000 bytes of 'x' already stand at the destination, and encode must replace them
    // completely.
    writeFile(dir.path() + "/out.flac", QByteArray(100'000, 'x'));
    EXPECT_EQ(FlacEncoder::encode(dir.path() + "/in.pcm", dir.path() + "/out.flac", 44100, 2), 100);
    expectFlacTestPasses(dir.path() + "/out.flac");
}

TEST(FlacEncoder, FailuresLeaveNoDestinationAndThePcmAsItWas) {
    QTemporaryDir dir;
    const QString pcmPath = dir.path() + "/segment-0001.pcm";
    const QByteArray pcm = makePcm(1000);
    writeFile(pcmPath, pcm);
    // A folder with a .pcm name, so opening it as input fails even though the path exists.
    QDir(dir.path()).mkdir("folder.pcm");
    const QString destination = dir.path() + "/track.flac";
    const QString missingFolder = dir.path() + "/missing/track.flac";
    struct Case {
        const char* name;
        QString pcm;
        QString destination;
        double sampleRate;
        quint32 channels;
        Kind kind;
        QString description;
    };
    // Each case fails at a different stage: opening the input, reading it, creating the output, or
    // configuring the encoder. Zero channels, a zero rate and a NaN rate are each reported with
    // the libFLAC init status name.
    const std::vector<Case> cases{
        {"missing PCM", dir.path() + "/none.pcm", destination, 44100, 2, Kind::inputOpenFailed,
         "无法读取临时 PCM：" + dir.path() + "/none.pcm"},
        {"PCM that is a folder", dir.path() + "/folder.pcm", destination, 44100, 2, Kind::inputOpenFailed,
         "无法读取临时 PCM：" + dir.path() + "/folder.pcm"},
        // A regular file whose first read fails: this process's memory at address 0.
        {"PCM that cannot be read", "/proc/self/mem", destination, 44100, 2, Kind::inputReadFailed,
         "无法读取临时 PCM：/proc/self/mem（" + qt_error_string(EIO) + "）"},
        {"destination folder missing", pcmPath, missingFolder, 44100, 2, Kind::createFailed,
         "创建 FLAC 文件失败（" + qt_error_string(ENOENT) + "，路径 " + missingFolder + "）"},
        {"no channels", pcmPath, destination, 44100, 0, Kind::setClientFormatFailed,
         "设置输入格式失败（FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS）"},
        {"no sample rate", pcmPath, destination, 0, 2, Kind::setClientFormatFailed,
         "设置输入格式失败（FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE）"},
        {"sample rate not a number", pcmPath, destination, std::nan(""), 2, Kind::setClientFormatFailed,
         "设置输入格式失败（FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An older file is put back at track.flac before each case, so the existence check also
        // proves that a failed encode removes a file it would have replaced.
        writeFile(destination, "an older file");
        const FlacEncoder::EncodeError error = encodeExpectingError(c.pcm, c.destination, c.sampleRate, c.channels);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.description(), c.description);
        EXPECT_FALSE(QFileInfo::exists(c.destination));
        EXPECT_EQ(readFile(pcmPath), pcm);
    }
}

TEST(FlacEncoder, AFullDiskIsAFailureWhereverTheWriteStops) {
    QTemporaryDir dir;
    const QString pcmPath = dir.path() + "/in.pcm";
    const QString destination = dir.path() + "/out.flac";
    const QByteArray pcm = makePcm(10000);  // not a whole number of encoder blocks: the last frame is written at the finish
    writeFile(pcmPath, pcm);
    FlacEncoder::encode(pcmPath, destination, 44100, 2);
    // The size of an unrestricted encode of the same input sets the last cut point.
    const qint64 fullSize = QFileInfo(destination).size();

    // 60 and 100 bytes stop the write near the start of the file, and 30000 stops it further in.
    // One byte short of the full size fails only when the final frame is written at the finish.
    for (const qint64 limit : {qint64(60), qint64(100), qint64(30000), fullSize - 1}) {
        SCOPED_TRACE(limit);
        FlacEncoder::EncodeError error = FlacEncoder::EncodeError::writeFailed({});
        {
            // The limit lasts only for this block, so the checks and the next round run without
            // it.
            const FileSizeLimit full{rlim_t(limit)};
            error = encodeExpectingError(pcmPath, destination);
        }
        EXPECT_EQ(error.kind(), Kind::writeFailed);
        EXPECT_EQ(error.description(), "写入 FLAC 失败（" + qt_error_string(EFBIG) + "）");
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_EQ(readFile(pcmPath), pcm);
    }
}
