#pragma once

#include <QString>

#include <optional>

namespace Trash {

// Moves a file or folder into the user's freedesktop Trash (with its ".trashinfo"). Returns the reason
// of a failure.
std::optional<QString> moveToTrash(const QString& path);

}  // namespace Trash
