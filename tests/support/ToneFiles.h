#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Audio files of known tones, made at test time with ffmpeg.

// `frequencies` one after another, `stepSeconds` each, at peak `amplitude`, stereo 44.1 kHz, encoded
// by ffmpeg with `codecArguments` into `path` (its extension does not choose the format: the
// arguments do). Fails the test when ffmpeg fails.
void makeToneFile(const QString& path, const std::vector<double>& frequencies, double stepSeconds = 1.0,
                  double amplitude = 0.5, const QStringList& codecArguments = {QStringLiteral("-c:a"), QStringLiteral("flac"),
                                                                                QStringLiteral("-sample_fmt"), QStringLiteral("s32")});

// The frequency among `candidates` that holds most of the energy of each tenth of a second of the left
// channel that sounds (silent stretches, where a busy machine let the output run dry, taken out);
// consecutive repeats merged. Tenths that are no clear tone (a change of step) are left out.
std::vector<double> toneSequence(const std::vector<float>& recording, const std::vector<double>& candidates);

// Seconds of the left channel where `hz` is the clear tone, silent stretches taken out.
double secondsOfTone(const std::vector<float>& recording, double hz);
