#pragma once

#include <QString>

#include <sys/types.h>

#include <optional>

// The pid files of the helper programs: the decimal process id and a newline.
namespace PidFile {

// The id in a pid file's text, or none. Ids 0, 1 and negative ones are refused: signalled, they would
// reach a whole process group, init, or every process of the user.
std::optional<pid_t> parse(const QString& text);

std::optional<pid_t> read(const QString& path);

// Written atomically; a failure is ignored.
void write(pid_t pid, const QString& path);

void remove(const QString& path);

}  // namespace PidFile
