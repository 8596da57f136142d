#pragma once

#include <QString>

#include <optional>

namespace Trash {

// Why a file did not go to the Trash.
struct Failure {
    enum class Cause { readOnlyFolder, notPermitted, missing, other };
    Cause cause = Cause::other;
    QString description;  // the system's text
};

// Moves a file or folder into the user's freedesktop Trash (with its ".trashinfo"). A folder that
// refuses the move is named as the cause, not the last way tried (the home Trash on another device).
std::optional<Failure> moveToTrash(const QString& path);

}  // namespace Trash
