#pragma once

#include "core/LocalizedText.h"

#include <QString>

#include <optional>

// Whether a folder can take the copies of an export, and if not why, in the words the user is told.
namespace CollectionFolderCheck {

// Makes `folder` with its missing parents and creates (and removes) a file in it. None when that
// worked; else the reason, naming the folder. The library's and the staging folder's insides are
// refused: the collection program never writes there.
std::optional<LocalizedText> problem(const QString& folder);

// The reason for a failure with this errno, for `folder`.
LocalizedText problemFor(const QString& folder, int error);

}  // namespace CollectionFolderCheck
