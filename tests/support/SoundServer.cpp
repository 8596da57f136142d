/*
 * Test helpers for real audio through PulseAudio: a server picked or started per test, null sinks
 * to play into, `parec` recorders on their monitors, and generation and measurement of a stereo
 * test tone. The server is chosen through the PULSE_SERVER variable, which the pactl and parec
 * processes started here inherit, so sinks and recorders talk to whichever server the live
 * SoundServer set.
 */
#include "support/SoundServer.h"

#include "support/WaitUntil.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Whether `pactl info` reaches a server under the current PULSE_SERVER within a minute.
bool serverAnswers() {
    QProcess info;
    info.setProcessChannelMode(QProcess::MergedChannels);
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return info.waitForFinished(60000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

constexpr std::size_t kWindowFrames = 4410;  // 0.1 s: a whole number of periods of 440 Hz and of 660 Hz

// True when `recording` has sound in it, followed by `seconds` of silence.
bool soundHasEnded(const std::vector<float>& recording, double seconds) {
    // Scans from the end for the last sample louder than 0.01 of full scale; a recording with none
    // has not had its sound yet.
    const auto loud = std::find_if(recording.rbegin(), recording.rend(), [](float x) { return std::fabs(x) > 0.01f; });
    if (loud == recording.rend()) return false;
    // The distance counts interleaved samples, so halving gives frames: 0.3 s needs 13230 quiet
    // frames, 26460 samples.
    return static_cast<double>(loud - recording.rbegin()) / 2 >= seconds * 44100;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Example: {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

SoundServer::SoundServer(Kind kind) : savedAddress_(qgetenv("PULSE_SERVER")) {
    // A shared request reuses an answering server named by PULSE_SERVER; an unset, empty or silent
    // one gets a private server instead.
    if (kind == Kind::Shared && !savedAddress_.isEmpty() && serverAnswers()) return;
    start();
}

SoundServer::~SoundServer() {
    // Stopping comes first, then PULSE_SERVER gets back its earlier value, or is unset when it had
    // none.
    stop();
    if (savedAddress_.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", savedAddress_);
}

void SoundServer::start() {
    ASSERT_TRUE(dir_.isValid());
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script is pointed at the temporary folder, where the code below expects its socket and
    // server.log.
    env.insert(QStringLiteral("TUNDRA_BUILD"), dir_.path());
    env.insert(QStringLiteral("TUNDRA_PULSE_EXEC"), QStringLiteral("1"));
    process_->setProcessEnvironment(env);
    // The script path is passed as $0 and sourced, so it runs inside this bash process, which
    // stop() later terminates.
    process_->start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("source \"$0\""),
                                             QStringLiteral(TUNDRA_SOURCE_DIR "/scripts/test.d/services-pulseaudio.sh")});
    ASSERT_TRUE(process_->waitForStarted());
    // Set before waiting so the serverAnswers() polls reach the new socket; the same folder gives
    // the same address after a restart.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir_.path()) + "/pulse/run/native");
    ASSERT_TRUE(waitUntil(serverAnswers)) << "private sound server did not start: "
                                 << readFile(dir_.path() + "/pulse/server.log").toStdString();
}

void SoundServer::stop() {
    // Does nothing for a shared server or after an earlier stop(); terminates first, and kills
    // when it has not ended within a minute.
    if (!process_) return;
    process_->terminate();
    if (!process_->waitForFinished(60000)) {
        process_->kill();
        process_->waitForFinished(60000);
    }
    process_.reset();
}

// Returns trimmed stdout even when the command failed, after recording that failure.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    const bool finished = process.waitForFinished(60000);
    EXPECT_TRUE(finished && process.exitCode() == 0)
        << "pactl " << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

NullSink::NullSink(const QString& name, bool makeDefault) : name_(name) {
    // load-module prints the new module's index, kept for unloading.
    module_ = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                     QStringLiteral("rate=44100"), QStringLiteral("channels=2")});
    if (makeDefault) pactl({QStringLiteral("set-default-sink"), name});
}

double NullSink::queuedSeconds() const {
    // "Sink: 3" and "Buffer Latency: 12345 usec" lines of each stream's block.
    static const QRegularExpression field(QStringLiteral("^\\s*(Sink|Buffer Latency): (\\d+)"), QRegularExpression::MultilineOption);
    QString index;
    // Rows are tab-separated, index then name; an unknown name leaves the index empty, which no
    // Sink line matches, so the result is 0.
    for (const QString& line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).split(QLatin1Char('\n')))
        if (line.section(QLatin1Char('\t'), 1, 1) == name_) index = line.section(QLatin1Char('\t'), 0, 0);
    double seconds = 0;
    bool ours = false;
    for (auto match = field.globalMatch(pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        // A Sink line decides whether the Buffer Latency lines after it belong to this sink; each
        // adds its microseconds, so 12345 usec adds 0.012345 s.
        if (m.captured(1) == QStringLiteral("Sink"))
            ours = m.captured(2) == index;
        else if (ours)
            seconds += m.captured(2).toDouble() / 1e6;
    }
    return seconds;
}

NullSink::~NullSink() {
    if (!module_.isEmpty()) pactl({QStringLiteral("unload-module"), module_});
}

Recorder::Recorder(const QString& source) {
    // parec's raw output goes straight into the file, so samples() can read it at any time while
    // recording goes on.
    process_.setStandardOutputFile(file());
    process_.start(QStringLiteral("parec"), {QStringLiteral("--device=") + source, QStringLiteral("--format=float32le"),
                                             QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                                             QStringLiteral("--latency-msec=20"), QStringLiteral("--raw")});
    EXPECT_TRUE(process_.waitForStarted());
    // A sink that had nothing to do wakes up only after its long idle period: wait for the first data,
    // so the sound to come is recorded from its start.
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(file()).size() > 0; }))
        << "parec records nothing from " << source.toStdString();
}

Recorder::~Recorder() {
    process_.terminate();
    process_.waitForFinished(60000);
}

std::vector<float> Recorder::samples() const {
    const QByteArray bytes = readFile(file());
    // Rounds down to whole stereo frames of 8 bytes: 20 bytes give 2 frames, 4 floats, and the
    // partial last frame is left out.
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / (2 * sizeof(float)) * 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

std::vector<float> Recorder::stop() {
    // What is still on its way plays out first: the recording ends once the sound has come and gone.
    EXPECT_TRUE(waitUntil([&] { return soundHasEnded(samples(), 0.3); })) << "no sound that ended was recorded";
    process_.terminate();
    process_.waitForFinished(60000);
    return samples();
}

QByteArray toneFrames(qint64 first, int frames, double leftHz, double rightHz, double amplitude) {
    // Eight bytes per frame: left then right, each a signed 32-bit sample.
    QByteArray bytes(static_cast<qsizetype>(frames) * 8, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    for (int i = 0; i < frames; ++i) {
        // Time comes from the absolute frame index, so consecutive calls with advancing `first`
        // continue the waves without a phase jump.
        const double t = static_cast<double>(first + i) / 44100.0;
        const double left = amplitude * std::sin(2 * std::numbers::pi * leftHz * t);
        const double right = amplitude * std::sin(2 * std::numbers::pi * rightHz * t);
        qToLittleEndian<qint32>(static_cast<qint32>(std::lround(left * 2147483647.0)), out + 8 * i);
        qToLittleEndian<qint32>(static_cast<qint32>(std::lround(right * 2147483647.0)), out + 8 * i + 4);
    }
    return bytes;
}

ToneMeasurement measureTone(const std::vector<float>& samples, int channel, double hz, double floor) {
    const std::size_t frames = samples.size() / 2;
    std::size_t first = frames, last = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        // Finds the first and last frame of this channel louder than `floor`; none gives an
        // all-zero result.
        if (std::fabs(samples[2 * i + channel]) > floor) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first >= frames) return {};
    ToneMeasurement result;
    // Inclusive span: first 100 and last 44199 give 44100 frames, 1.0 s.
    result.seconds = static_cast<double>(last + 1 - first) / 44100.0;
    const std::size_t margin = 4410;
    // Too short to leave one whole window after dropping 0.1 s at each end: only the duration is
    // reported.
    if (last < first + 2 * margin + kWindowFrames) return result;
    first += margin;
    last -= margin;

    // Goertzel at `hz` over each window; for a pure tone of that frequency |X|^2 = (N a / 2)^2 while the
    // energy is N a^2 / 2, so its share is 1. Windows that are (nearly) silent are moments where a busy
    // machine let the output run dry; the medians leave them and the windows around them out.
    const double w = 2 * std::numbers::pi * hz / 44100.0;
    const double coefficient = 2 * std::cos(w);
    const double n = static_cast<double>(kWindowFrames);
    std::vector<double> levels, shares;
    for (std::size_t start = first; start + kWindowFrames <= last; start += kWindowFrames) {
        double s1 = 0, s2 = 0, energy = 0;
        for (std::size_t i = start; i < start + kWindowFrames; ++i) {
            const double x = samples[2 * i + channel];
            energy += x * x;
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double rms = std::sqrt(energy / n);
        if (rms <= floor) continue;
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        levels.push_back(rms);
        shares.push_back(2 * power / (n * energy));
    }
    if (levels.empty()) return result;
    result.rms = median(levels);
    result.toneShare = median(shares);
    return result;
}

double secondsHeard(const Recorder& recorder) { return measureTone(recorder.samples(), 0, 440).seconds; }

void expectTone(const std::vector<float>& recording, double amplitude, double minimumSeconds) {
    const ToneMeasurement left = measureTone(recording, 0, 440);
    const ToneMeasurement right = measureTone(recording, 1, 660);
    EXPECT_GE(left.seconds, minimumSeconds);
    EXPECT_GT(left.toneShare, 0.95);
    EXPECT_GT(right.toneShare, 0.95);
    EXPECT_LT(measureTone(recording, 0, 660).toneShare, 0.05);  // left and right not swapped or mixed
    // A sine's RMS is its peak over √2: amplitude 0.5 expects about 0.354, within 5%.
    const double expectedRms = amplitude / std::sqrt(2.0);
    EXPECT_NEAR(left.rms, expectedRms, expectedRms * 0.05);
    EXPECT_NEAR(right.rms, expectedRms, expectedRms * 0.05);
}
