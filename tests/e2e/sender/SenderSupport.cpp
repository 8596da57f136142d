#include "SenderSupport.h"

#include "AppSide.h"
#include "support/WaitUntil.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sender {

void requireNamespace() {
    const char* inside = std::getenv("TUNDRA_IN_NAMESPACE");
    ASSERT_TRUE(inside && std::string(inside) == "1") << "run through tests/e2e/namespace-run.sh";
}

std::string run(const QString& program, const QStringList& arguments, bool* ok, int waitMs) {
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(waitMs);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput().toStdString();
}

namespace {

// The TCP sockets of the kernel's tables as (local address, remote address, state) rows.
std::vector<std::array<std::string, 3>> tcpSockets() {
    std::vector<std::array<std::string, 3>> rows;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot;
            std::array<std::string, 3> row;
            if (fields >> slot >> row[0] >> row[1] >> row[2])
                rows.push_back(row);
        }
    }
    return rows;
}

std::string portSuffix(int port) {
    char text[16];
    std::snprintf(text, sizeof text, ":%04X", port);
    return text;
}

constexpr const char* kListen = "0A";
constexpr const char* kTimeWait = "06";

}  // namespace

// Read from the kernel's tables rather than by connecting: a probe connection would be a client of
// the receiver.
bool listening(int port) {
    for (const auto& [local, remote, state] : tcpSockets())
        if (local.ends_with(portSuffix(port)) && state == kListen)
            return true;
    return false;
}

std::string writeToneSequence(const std::string& path, const std::vector<double>& tones, double seconds,
                              double silenceSeconds) {
    constexpr int kRate = 44100;
    const int perTone = static_cast<int>(seconds * kRate);
    const int silence = static_cast<int>(silenceSeconds * kRate);
    std::string samples;
    const uint32_t dataBytes = static_cast<uint32_t>((perTone * tones.size() + silence) * 4);
    std::ofstream file(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    file.write("RIFF", 4);
    u32(36 + dataBytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    file.write("data", 4);
    u32(dataBytes);
    for (double tone : tones) {
        for (int i = 0; i < perTone; ++i) {
            const auto sample = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * tone * i / kRate)));
            for (int channel = 0; channel < 2; ++channel)
                samples.append(reinterpret_cast<const char*>(&sample), 2);
        }
    }
    samples.append(static_cast<size_t>(silence) * 4, '\0');
    file.write(samples.data(), static_cast<std::streamsize>(samples.size()));
    return samples;
}

std::string decode(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "s32le", "-ac", "2", "-ar", "44100", "-"});
    ffmpeg.waitForFinished(60000);
    return ffmpeg.readAllStandardOutput().toStdString();
}

int loadRaopSink(int volumePercent) {
    bool ok = false;
    // The sink only speaks to 3.3.8 over UDP with RSA encryption and ALAC. Without "autoreconnect",
    // PulseAudio 16 aborts ("Assertion 'pollfd' failed" in raop-sink.c) when the receiver answers the
    // handshake while the sink's thread is between two passes of its loop, which a busy machine makes
    // likely; with it, the sink plays into nothing until the connection stands instead.
    const std::string index =
        run("pactl", {"load-module", "module-raop-sink", "server=127.0.0.1:5010", "sink_name=tundra_raop",
                      "protocol=UDP", "encryption=RSA", "codec=ALAC", "autoreconnect=1"},
            &ok);
    if (!ok)
        return -1;
    // The sink checks the receiver with a connection of its own when it is loaded; playing before that
    // connection has closed leaves the sink idle for good.
    const bool checked = waitUntil(
        [] {
            bool closed = false;
            for (const auto& [local, remote, state] : tcpSockets()) {
                if (!remote.ends_with(portSuffix(5010)))
                    continue;
                if (state != kTimeWait)
                    return false;
                closed = true;
            }
            return closed;
        },
        60000);
    if (!checked)
        return -1;
    // Set before playing: a volume change while the sink connects can abort PulseAudio's RAOP sink.
    return setSinkVolume(volumePercent) ? std::atoi(index.c_str()) : -1;
}

bool setSinkVolume(int volumePercent) {
    bool ok = false;
    run("pactl", {"set-sink-volume", "tundra_raop", QString::number(volumePercent) + "%"}, &ok);
    return ok;
}

void unloadModule(int index) {
    run("pactl", {"unload-module", QString::number(index)});
}

}  // namespace sender
