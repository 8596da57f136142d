/*
 * Tests the file decoder against a five-second stereo FLAC of five tones that the fixture writes
 * to a temporary folder before each test. The decoder opens with a failure record, reports rate,
 * channels and duration, and returns interleaved float samples in batches until a status other
 * than audio ends the stream. The tests check that a seek gives exactly the tail of a full decode.
 * They check that bad or missing files fail with the right cause, and that cut, overstated or
 * damaged files still play what they hold and end.
 */
#include "playback/engine/AudioFileDecoder.h"

#include "support/ToneFiles.h"
#include "support/TempHome.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every sample of the file, interleaved.
std::vector<float> decodeAll(AudioFileDecoder& decoder, AudioFileDecoder::Status* last = nullptr) {
    // The same vector goes to every call, so the result is everything decoded up to the first
    // status that is not audio.
    std::vector<float> samples;
    AudioFileDecoder::Status status;
    PlaybackFailure error;
    // The failure record is discarded here; callers that care only about how decoding stopped pass
    // `last`.
    while ((status = decoder.decode(samples, &error)) == AudioFileDecoder::Status::audio) {}
    if (last) *last = status;
    return samples;
}

// Each test gets its own temporary folder and a fresh tone file, so tests that rewrite or damage
// files never affect each other.
class AudioFileDecoderTest : public ::testing::Test {
protected:
    // `dir` is a member and is built before this body runs, so `steps()` already points into an
    // existing folder when the tone file is written.
    AudioFileDecoderTest() { makeToneFile(steps(), {440, 550, 660, 770, 880}); }
    QString steps() const { return dir.filePath("steps.flac"); }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(AudioFileDecoderTest, DecodesEverySampleAndSeeksToTheSample) {
    PlaybackFailure error;
    // The failure detail is streamed into the assertion, so a failed open shows why.
    const auto decoder = AudioFileDecoder::open(steps(), &error);
    ASSERT_TRUE(decoder) << error.detail.toStdString();
    EXPECT_EQ(decoder->sampleRate(), 44100);
    EXPECT_EQ(decoder->channels(), 2);
    EXPECT_DOUBLE_EQ(decoder->duration(), 5.0);
    const std::vector<float> all = decodeAll(*decoder);
    // Two channels times 5 s times 44100 Hz gives 441000 interleaved floats.
    ASSERT_EQ(all.size(), 2u * 5 * 44100);

    // The seek targets come in no particular order and end at 0, so every seek after the first
    // moves backwards over ground already decoded.
    for (double seconds : {3.0, 0.5, 4.99, 0.0}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(decoder->seek(seconds));
        const std::vector<float> rest = decodeAll(*decoder);
        // The expected skip is rounded to whole frames and then doubled for stereo: 0.5 s is 22050
        // frames, or 44100 floats; 4.99 s is 220059 frames, or 440118 floats.
        const std::size_t first = 2 * static_cast<std::size_t>(std::llround(seconds * 44100));
        ASSERT_EQ(rest.size(), all.size() - first);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + static_cast<std::ptrdiff_t>(first)));
    }
    ASSERT_TRUE(decoder->seek(7));  // beyond the end: nothing more
    EXPECT_TRUE(decodeAll(*decoder).empty());
}

TEST_F(AudioFileDecoderTest, FilesWithoutPlayableAudioDoNotOpen) {
    // The fixture's valid FLAC bytes are read once and reused below as a truncated header case.
    const QByteArray flac = [&] {
        QFile file(steps());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    // 64 KiB of noise from a fixed seed, filled as 16384 32-bit words, so the same bytes are
    // produced on every run.
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The extensions differ while the contents are unusable, so a failure cannot depend on the
    // container the name suggests.
    const Case cases[] = {
        {"empty.flac", {}},
        {"noise.mp3", noise},
        {"noise.m4a", noise},
        {"header-only.flac", flac.left(60)},  // cut inside its first metadata block
        {"text.wav", "RIFF but not really a wave file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.filePath(c.name), c.bytes);
        PlaybackFailure error;
        // A file that exists but cannot be decoded must report `damaged`; only the missing file
        // below reports `unreadable`.
        EXPECT_FALSE(AudioFileDecoder::open(dir.filePath(c.name), &error));
        EXPECT_FALSE(error.detail.isEmpty());
        EXPECT_EQ(error.cause, PlaybackFailure::Cause::damaged) << error.detail.toStdString();
    }
    PlaybackFailure error;
    EXPECT_FALSE(AudioFileDecoder::open(dir.filePath("missing.flac"), &error));
    EXPECT_FALSE(error.detail.isEmpty());
    EXPECT_EQ(error.cause, PlaybackFailure::Cause::unreadable);
}

// A file cut short, and one whose header claims twice its length, play what they hold and end.
TEST_F(AudioFileDecoderTest, AFileThatHoldsLessThanItClaimsEndsWhereItsAudioEnds) {
    QFile file(steps());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray flac = file.readAll();

    // Half the file's bytes: roughly half the audio survives, which the frame bounds below allow
    // for.
    writeFile(dir.filePath("cut.flac"), flac.left(flac.size() / 2));
    // The FLAC total sample count is 36 bits: the low 4 bits of body byte 13 hold its top bits,
    // and bytes 14 to 17 hold the rest, big-endian. The high nibble of byte 13 belongs to the
    // preceding field and is kept.
    QByteArray doubled = flac;
    // STREAMINFO follows "fLaC" and its 4-byte header; its total sample count ends at body byte 17.
    const qint64 claimed = 2 * 5 * 44100;
    doubled[8 + 13] = char((uchar(doubled[8 + 13]) & 0xF0) | ((claimed >> 32) & 0x0F));
    // Writes 441000 frames, twice the real 220500, so the header claims 10 seconds.
    for (int i = 0; i < 4; ++i) doubled[8 + 14 + i] = char((claimed >> (24 - 8 * i)) & 0xFF);
    writeFile(dir.filePath("doubled.flac"), doubled);

    for (const char* name : {"cut.flac", "doubled.flac"}) {
        SCOPED_TRACE(name);
        PlaybackFailure error;
        const auto decoder = AudioFileDecoder::open(dir.filePath(name), &error);
        ASSERT_TRUE(decoder) << error.detail.toStdString();
        AudioFileDecoder::Status last;
        // Halved to frames because the output is stereo.
        const std::size_t frames = decodeAll(*decoder, &last).size() / 2;
        EXPECT_NE(last, AudioFileDecoder::Status::audio);
        // Both files must stop at or before the 220500 real frames, yet must yield more than one
        // second of audio.
        EXPECT_LE(frames, 5u * 44100);
        EXPECT_GT(frames, 44100u);
    }
    const auto doubledDecoder = AudioFileDecoder::open(dir.filePath("doubled.flac"), nullptr);
    ASSERT_TRUE(doubledDecoder);
    EXPECT_DOUBLE_EQ(doubledDecoder->duration(), 10.0);  // what the file says
}

// A few damaged bytes in the middle cost the frames they hit, not the rest of the file.
TEST_F(AudioFileDecoderTest, ADamagedStretchIsSkipped) {
    QFile file(steps());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray flac = file.readAll();
    // 64 bytes in the middle of the file are overwritten with a constant, which hits one stretch
    // of encoded frames.
    for (qsizetype i = flac.size() / 2; i < flac.size() / 2 + 64; ++i) flac[i] = char(0x5A);
    writeFile(dir.filePath("damaged.flac"), flac);
    const auto decoder = AudioFileDecoder::open(dir.filePath("damaged.flac"), nullptr);
    ASSERT_TRUE(decoder);
    AudioFileDecoder::Status last;
    const std::size_t frames = decodeAll(*decoder, &last).size() / 2;
    EXPECT_EQ(last, AudioFileDecoder::Status::end);
    // More than 4.5 s, or 198450 frames, must survive, and decoding must still finish with `end`
    // rather than an error.
    EXPECT_GT(frames, std::size_t(4.5 * 44100));
}

TEST_F(AudioFileDecoderTest, MoreThanTwoChannelsAreMixedDownAndMonoStaysMono) {
    // A 5.1 source is expected to come out as 2 channels and a mono source as 1.
    for (const auto& [layout, channels] : {std::pair{"5.1", 2}, std::pair{"mono", 1}}) {
        SCOPED_TRACE(layout);
        // The file is named after the expected channel count, so each layout gets its own file.
        const QString path = dir.filePath(QStringLiteral("layout-%1.wav").arg(channels));
        makeToneFile(path, {440}, 0.5, 0.5,
                     {QStringLiteral("-af"), QStringLiteral("aformat=channel_layouts=") + QLatin1String(layout),
                      QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
        const auto decoder = AudioFileDecoder::open(path, nullptr);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->channels(), channels);
        // Half a second in either layout is 22050 frames, times the channel count of the output.
        EXPECT_EQ(decodeAll(*decoder).size(), std::size_t(channels) * 22050);
    }
}
