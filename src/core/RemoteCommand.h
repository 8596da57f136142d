#pragma once

#include <QString>

#include <optional>

// The sender's transport commands; the raw value is the line the remote-control pipe carries.
enum class RemoteCommand { previous, playPause, next };

QString rawValue(RemoteCommand command);  // "previtem", "playpause", "nextitem"
QString title(RemoteCommand command);     // looked up on every call

// Exactly one of the three raw values, case-sensitive; nothing for any other text.
std::optional<RemoteCommand> remoteCommandFromRawValue(const QString& raw);
