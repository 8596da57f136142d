#pragma once

#include <QStringList>

#include <string>
#include <vector>

// A real AirPlay sender for the end-to-end tests: PulseAudio's RAOP sink, inside the test's private
// namespace, streaming to the receiver on 127.0.0.1:5010.
namespace sender {

// Fails the test unless it runs inside namespace-run.sh.
void requireNamespace();

// Runs a command and returns its standard output; `ok` tells whether it exited with status 0.
std::string run(const QString& program, const QStringList& arguments, bool* ok = nullptr, int waitMs = 60000);

// True once something listens on the TCP port.
bool listening(int port);

// A WAV file of 16-bit stereo at 44.1 kHz: `seconds` of each tone in turn, then `silence` seconds of
// silence. PulseAudio's sink flushes the receiver when its stream ends, so the silence lets the receiver
// play out its latency. Returns the samples written (little-endian, as in the file).
std::string writeToneSequence(const std::string& path, const std::vector<double>& tones, double seconds,
                              double silence = 2.5);

// The decoded samples of an audio file as 32-bit stereo PCM at 44.1 kHz.
std::string decode(const QString& path);

// Loads the RAOP sink "tundra_raop" towards 127.0.0.1:5010 with the volume in percent; returns the
// module index or -1. PulseAudio sends 50 % as -10.90 dB.
int loadRaopSink(int volumePercent = 100);
// The sink's volume in percent, as its user sets it; whether pactl took it. PulseAudio sends 75 % as
// -4.88 dB.
bool setSinkVolume(int volumePercent);
void unloadModule(int index);

}  // namespace sender
