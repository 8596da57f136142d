/*
 * Converts the three transport commands to the words the pipe carries and back, and gives each
 * command a title looked up in the current language.
 */
#include "core/RemoteCommand.h"

#include "core/Localized.h"

QString rawValue(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::previous: return QStringLiteral("previtem");
    case RemoteCommand::playPause: return QStringLiteral("playpause");
    case RemoteCommand::next: return QStringLiteral("nextitem");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer, and it
    // gives an empty text.
    return {};
}

QString title(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::previous: return localized(QStringLiteral("remote.previous"));
    case RemoteCommand::playPause: return localized(QStringLiteral("remote.play_pause"));
    case RemoteCommand::next: return localized(QStringLiteral("remote.next"));
    }
    return {};
}

// Reverses rawValue by trying each command in turn, so the two directions share one table; an
// empty text matches none.
std::optional<RemoteCommand> remoteCommandFromRawValue(const QString& raw) {
    for (RemoteCommand command : {RemoteCommand::previous, RemoteCommand::playPause, RemoteCommand::next})
        if (rawValue(command) == raw) return command;
    return std::nullopt;
}
