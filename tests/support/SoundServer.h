#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// The sound server of one test: the one PULSE_SERVER names when it answers, else (or when asked for a
// server of its own) a private one started through scripts/test.d/services-pulseaudio.sh.
// PULSE_SERVER points at it while the object lives.
class SoundServer {
public:
    enum class Kind { Shared, Own };
    explicit SoundServer(Kind kind = Kind::Shared);
    ~SoundServer();

    // Only for a server of its own: ends it, and starts it again on the same socket.
    void stop();
    void start();

private:
    QByteArray savedAddress_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
};

// Runs pactl against the current server; fails the test when it fails. Returns its output.
QString pactl(const QStringList& arguments);

// A null sink of its own, made the default output when asked.
class NullSink {
public:
    explicit NullSink(const QString& name, bool makeDefault = true);
    ~NullSink();
    QString monitorSource() const { return name_ + QStringLiteral(".monitor"); }
    // Seconds of sound the server holds for the streams playing into this sink, not played yet.
    double queuedSeconds() const;

private:
    QString name_;
    QString module_;
};

// Records a source (float32 stereo at 44.1 kHz) into a file until stop(), which first waits for what is
// still on its way: sound has to have come and gone.
class Recorder {
public:
    explicit Recorder(const QString& source);
    ~Recorder();
    std::vector<float> samples() const;  // interleaved, what is recorded so far
    std::vector<float> stop();

private:
    QString file() const { return dir_.filePath(QStringLiteral("recording.raw")); }

    QTemporaryDir dir_;
    QProcess process_;
};

// `frames` frames of a stereo tone (left `leftHz`, right `rightHz`, peak `amplitude` of full scale) in the
// audio pipe's format (signed 32-bit little-endian), starting at frame `first`.
QByteArray toneFrames(qint64 first, int frames, double leftHz, double rightHz, double amplitude);

// Level and purity are medians over tenths of a second, so a moment where a busy machine let the output
// run dry does not decide them.
struct ToneMeasurement {
    double seconds = 0;    // from the first sound to the last
    double rms = 0;
    double toneShare = 0;  // share of the energy at the asked frequency (1: a pure tone of it)
};

// Measures one channel of interleaved stereo, over the part that sounds (louder than `floor`), less a
// tenth of a second at each end for level and purity.
ToneMeasurement measureTone(const std::vector<float>& samples, int channel, double hz, double floor = 0.01);

// How long the left channel of what `recorder` holds so far sounds: for playing until enough was heard,
// however long a busy machine takes to get it there.
double secondsHeard(const Recorder& recorder);

// Expects the 440 Hz left / 660 Hz right tone of toneFrames() at peak `amplitude`, for at least
// `minimumSeconds`, in a recording.
void expectTone(const std::vector<float>& recording, double amplitude, double minimumSeconds);
