/*
 * Asks pactl whether a sound server answers; if none is set or it fails, starts a private server
 * through a shell script and polls until it answers.
 */
#include "BenchSoundServer.h"

#include <QFile>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;

std::unique_ptr<QProcess> ensureSoundServer(const QString& runtimeDir) {
    auto answers = [] {
        QProcess info;
        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return info.waitForFinished(5000) && info.exitCode() == 0;
    };
    // A null result tells the caller it owns no server and has nothing to end.
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER") && answers()) return nullptr;
    auto server = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TUNDRA_BUILD"), runtimeDir);
    env.insert(QStringLiteral("TUNDRA_PULSE_EXEC"), QStringLiteral("1"));
    server->setProcessEnvironment(env);
    server->start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("source \"$0\""),
                                           QStringLiteral(TUNDRA_SOURCE_DIR "/scripts/test.d/services-pulseaudio.sh")});
    // Set before polling so pactl, and every process started later, reaches the private server's
    // socket.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(runtimeDir) + "/pulse/run/native");
    // Up to 100 tries with a 100 ms pause between them.
    for (int i = 0; i < 100 && !answers(); ++i) std::this_thread::sleep_for(100ms);
    if (!answers()) {
        std::fprintf(stderr, "no sound server\n");
        std::exit(1);
    }
    return server;
}
