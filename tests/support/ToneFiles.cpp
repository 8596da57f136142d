#include "support/ToneFiles.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::size_t kWindow = 4410;  // a tenth of a second at 44.1 kHz

// Share of the window's energy at `hz` (1 for a pure tone of it), by Goertzel.
double share(const std::vector<float>& samples, std::size_t first, double hz) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / 44100.0);
    double s1 = 0, s2 = 0, energy = 0;
    for (std::size_t i = first; i < first + kWindow; ++i) {
        const double x = samples[2 * i];
        energy += x * x;
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    if (energy / kWindow < 1e-4) return 0;  // silence
    return 2 * (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (kWindow * energy);
}

// The recording without its silent stretches of 10 ms or more. Where a busy machine let the output run
// dry, the server played silence and then went on with the rest of the stream: taken out, the sound is
// whole again, and a moment without sound no longer spoils the windows around it.
std::vector<float> withoutGaps(const std::vector<float>& recording) {
    constexpr std::size_t kGapFrames = 441;
    const std::size_t frames = recording.size() / 2;
    const auto silent = [&](std::size_t i) { return std::fabs(recording[2 * i]) < 0.01f && std::fabs(recording[2 * i + 1]) < 0.01f; };
    std::vector<float> sound;
    sound.reserve(recording.size());
    for (std::size_t i = 0; i < frames;) {
        std::size_t end = i;
        while (end < frames && silent(end)) ++end;
        if (end - i < kGapFrames)
            for (std::size_t j = i; j < end; ++j) sound.insert(sound.end(), {recording[2 * j], recording[2 * j + 1]});
        if (end < frames) sound.insert(sound.end(), {recording[2 * end], recording[2 * end + 1]});
        i = end + 1;
    }
    return sound;
}

// The clear tone of each window of what sounds: its candidate, or 0.
std::vector<double> windows(const std::vector<float>& heard, const std::vector<double>& candidates) {
    const std::vector<float> recording = withoutGaps(heard);
    std::vector<double> tones;
    for (std::size_t first = 0; first + kWindow <= recording.size() / 2; first += kWindow) {
        double tone = 0;
        for (double hz : candidates)
            if (share(recording, first, hz) > 0.8) tone = hz;
        tones.push_back(tone);
    }
    return tones;
}

}  // namespace

void makeToneFile(const QString& path, const std::vector<double>& frequencies, double stepSeconds, double amplitude,
                  const QStringList& codecArguments) {
    QString frequency = QString::number(frequencies.back());
    for (std::size_t i = frequencies.size() - 1; i-- > 0;)
        frequency = QStringLiteral("if(lt(t,%1),%2,%3)").arg(stepSeconds * double(i + 1)).arg(frequencies[i]).arg(frequency);
    // Phase kept continuous by integrating each step's frequency would be finer; a click at a step
    // change does not matter to what the tests measure.
    const QString wave = QStringLiteral("%1*sin(2*PI*(%2)*t)").arg(amplitude).arg(frequency);
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("aevalsrc='%1|%1':s=44100:d=%2").arg(wave).arg(stepSeconds * double(frequencies.size()))};
    arguments << codecArguments << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

std::vector<double> toneSequence(const std::vector<float>& recording, const std::vector<double>& candidates) {
    std::vector<double> sequence;
    for (double tone : windows(recording, candidates))
        if (tone != 0 && (sequence.empty() || sequence.back() != tone)) sequence.push_back(tone);
    return sequence;
}

double secondsOfTone(const std::vector<float>& recording, double hz) {
    const std::vector<double> tones = windows(recording, {hz});
    return static_cast<double>(std::count(tones.begin(), tones.end(), hz)) / 10;
}
