#pragma once

#include <QProcess>
#include <QString>

#include <memory>

// A sound server for a benchmark: PULSE_SERVER's when it answers, else a private one started through
// scripts/test.d/services-pulseaudio.sh under `runtimeDir` (ended with the process object). Exits the
// program when none answers.
std::unique_ptr<QProcess> ensureSoundServer(const QString& runtimeDir);
