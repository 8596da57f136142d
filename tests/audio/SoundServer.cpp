/*
 * Runs the audio tests against a PulseAudio server and gives them their tools. SoundServer either
 * reuses the server that PULSE_SERVER already names or starts a private one from a script and
 * points PULSE_SERVER at its socket, then restores the variable on destruction. NullSink loads a
 * 44100 Hz stereo null sink through pactl, and Recorder captures a source with parec into a
 * temporary file. toneFrames builds the 32-bit PCM a sender writes, and measureTone and expectTone
 * check a recording for a 440 Hz tone on the left and a 660 Hz tone on the right. The server must
 * exist before a sink or recorder is made, because pactl and parec reach it through PULSE_SERVER.
 */
#include "SoundServer.h"

#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Success means pactl info exited normally with status 0 within 5 s, that is, a server answered at
// the current PULSE_SERVER address.
bool serverAnswers() {
    QProcess info;
    info.setProcessChannelMode(QProcess::MergedChannels);
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

}  // namespace

// qgetenv gives a null array when the variable is unset, and the destructor tells that apart from
// a set but empty value. A shared server is reused only when the variable is set and the server
// answers; otherwise a private one is started.
SoundServer::SoundServer(Kind kind) : savedAddress_(qgetenv("PULSE_SERVER")) {
    if (kind == Kind::Shared && !savedAddress_.isEmpty() && serverAnswers()) return;
    start();
}

// Restores PULSE_SERVER exactly as it was: unset if it was unset before, otherwise the saved
// bytes.
SoundServer::~SoundServer() {
    stop();
    if (savedAddress_.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", savedAddress_);
}

void SoundServer::start() {
    // A fatal assertion in a void function returns from start, so a failure here leaves process_
    // unset and PULSE_SERVER untouched.
    ASSERT_TRUE(dir_.isValid());
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TUNDRA_BUILD"), dir_.path());
    env.insert(QStringLiteral("TUNDRA_PULSE_EXEC"), QStringLiteral("1"));
    process_->setProcessEnvironment(env);
    // bash -c takes the word after the command string as $0, so "source \"$0\"" sources the script
    // path given as the last argument.
    process_->start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("source \"$0\""),
                                             QStringLiteral(TUNDRA_SOURCE_DIR "/scripts/test.d/services-pulseaudio.sh")});
    ASSERT_TRUE(process_->waitForStarted());
    // QProcess children inherit this process's environment by default, so setting PULSE_SERVER
    // here also points the serverAnswers probes at the new socket under the temporary folder.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir_.path()) + "/pulse/run/native");
    // Allows up to 100 probes 100 ms apart, about 10 s plus probe time, for the server to come up.
    for (int attempt = 0; attempt < 100 && !serverAnswers(); ++attempt) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(serverAnswers()) << "private sound server did not start: "
                                 << readFile(dir_.path() + "/pulse/server.log").toStdString();
}

// Sends SIGTERM, then SIGKILL if the server has not exited within 5 s. A reused shared server has
// no process_, so it is left running.
void SoundServer::stop() {
    if (!process_) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    process_.reset();
}

// Runs pactl synchronously with up to 10 s to finish. A failure is recorded as a non-fatal test
// failure together with pactl's stderr, and the trimmed stdout is returned anyway, whether empty
// or not.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    const bool finished = process.waitForFinished(10000);
    EXPECT_TRUE(finished && process.exitCode() == 0)
        << "pactl " << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

NullSink::NullSink(const QString& name, bool makeDefault) : name_(name) {
    // load-module prints the new module's index, which is kept in module_ for unloading. The rate
    // and channel count match what Recorder asks parec for.
    module_ = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                     QStringLiteral("rate=44100"), QStringLiteral("channels=2")});
    if (makeDefault) pactl({QStringLiteral("set-default-sink"), name});
}

NullSink::~NullSink() {
    // An empty module_ means loading printed nothing, so there is nothing to unload.
    if (!module_.isEmpty()) pactl({QStringLiteral("unload-module"), module_});
}

Recorder::Recorder(const QString& source) {
    // parec's raw output goes straight into a file in the recorder's temporary folder rather than
    // through a pipe read by this process.
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("recording.raw")));
    process_.start(QStringLiteral("parec"), {QStringLiteral("--device=") + source, QStringLiteral("--format=float32le"),
                                             QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                                             QStringLiteral("--latency-msec=20"), QStringLiteral("--raw")});
    EXPECT_TRUE(process_.waitForStarted());
    // A sink that had nothing to do wakes up only after its long idle period: wait for the first data,
    // so the sound to come is recorded from its start.
    const QString file = dir_.filePath(QStringLiteral("recording.raw"));
    // Polls up to 100 times, 100 ms apart, until the file has its first bytes.
    for (int attempt = 0; attempt < 100 && QFileInfo(file).size() == 0; ++attempt) std::this_thread::sleep_for(100ms);
    EXPECT_GT(QFileInfo(file).size(), 0) << "parec records nothing from " << source.toStdString();
}

Recorder::~Recorder() {
    // A recording that was never collected is stopped here and its samples are dropped.
    if (process_.state() != QProcess::NotRunning) stop();
}

std::vector<float> Recorder::stop() {
    std::this_thread::sleep_for(200ms);  // what is still on its way
    process_.terminate();
    process_.waitForFinished(5000);
    const QByteArray bytes = readFile(dir_.filePath(QStringLiteral("recording.raw")));
    // The byte count is divided down, so a trailing partial float is dropped. The samples stay
    // interleaved left, right, as parec wrote them.
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

QByteArray toneFrames(qint64 first, int frames, double leftHz, double rightHz, double amplitude) {
    // Each frame takes eight bytes: a left sample and then a right sample, each a little-endian
    // 32-bit integer.
    QByteArray bytes(static_cast<qsizetype>(frames) * 8, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    for (int i = 0; i < frames; ++i) {
        // Time comes from the absolute frame index first + i, so consecutive packets continue the
        // sine without a phase jump. The pipeline test passes i × 352 as first.
        const double t = static_cast<double>(first + i) / 44100.0;
        const double left = amplitude * std::sin(2 * std::numbers::pi * leftHz * t);
        const double right = amplitude * std::sin(2 * std::numbers::pi * rightHz * t);
        // Scales to the full 32-bit range 2147483647, so an amplitude of 0.5 gives peaks of about
        // 1073741824.
        qToLittleEndian<qint32>(static_cast<qint32>(std::lround(left * 2147483647.0)), out + 8 * i);
        qToLittleEndian<qint32>(static_cast<qint32>(std::lround(right * 2147483647.0)), out + 8 * i + 4);
    }
    return bytes;
}

ToneMeasurement measureTone(const std::vector<float>& samples, int channel, double hz, double floor) {
    const std::size_t frames = samples.size() / 2;
    // first starts past the end and last starts at 0, so first >= frames after the scan means no
    // sample exceeded floor.
    std::size_t first = frames, last = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (std::fabs(samples[2 * i + channel]) > floor) {
            first = std::min(first, i);
            last = i;
        }
    }
    // 4410 frames is 0.1 s at 44100 Hz. That much is cut from each end so that the edges of the
    // sounding span are not measured.
    const std::size_t margin = 4410;
    // The span must satisfy last - first ≥ 2 × 4410 + 4410 = 13230 frames, which leaves at least
    // 0.1 s to measure after trimming. Shorter or silent input returns a default ToneMeasurement.
    if (first >= frames || last < first + 2 * margin + 4410) return {};
    first += margin;
    last -= margin;

    // Goertzel at `hz` over the measured part; for a pure tone of that frequency |X|^2 = (N a / 2)^2
    // while the energy is N a^2 / 2, so the share below is 1.
    const double w = 2 * std::numbers::pi * hz / 44100.0;
    const double coefficient = 2 * std::cos(w);
    // s1 and s2 are the last two Goertzel states, and energy sums x² over the same frames for the
    // share.
    double s1 = 0, s2 = 0, energy = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double x = samples[2 * i + channel];
        energy += x * x;
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = static_cast<double>(last - first);
    // This is the squared magnitude of the Goertzel output at the end of the block.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    ToneMeasurement result;
    result.seconds = n / 44100.0;
    result.rms = std::sqrt(energy / n);
    // Silence, with zero energy, gives a share of 0 instead of a division by zero.
    result.toneShare = energy > 0 ? 2 * power / (n * energy) : 0;
    return result;
}

void expectTone(const std::vector<float>& recording, double amplitude, double minimumSeconds) {
    // The frequencies match the 440 Hz left and 660 Hz right tone that toneFrames is given in the
    // pipeline test.
    const ToneMeasurement left = measureTone(recording, 0, 440);
    const ToneMeasurement right = measureTone(recording, 1, 660);
    EXPECT_GE(left.seconds, minimumSeconds);
    EXPECT_GT(left.toneShare, 0.95);
    EXPECT_GT(right.toneShare, 0.95);
    EXPECT_LT(measureTone(recording, 0, 660).toneShare, 0.05);  // left and right not swapped or mixed
    // A sine of peak a has an RMS of a/√2. For the pipeline test's 0.25 that is about 0.1768, and
    // the checks allow 5% either way.
    const double expectedRms = amplitude / std::sqrt(2.0);
    EXPECT_NEAR(left.rms, expectedRms, expectedRms * 0.05);
    EXPECT_NEAR(right.rms, expectedRms, expectedRms * 0.05);
}
