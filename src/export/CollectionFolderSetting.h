#pragma once

#include "core/LocalizedText.h"

#include <QString>

#include <optional>

// The music collection folder that exports fill, as the user chooses it.
namespace CollectionFolderSetting {

// The folder the next export fills.
QString current();

// Makes `folder` (with missing parents) and checks that this user can create a file in it; only then
// does it become the collection folder. None when it did, else why not.
std::optional<LocalizedText> choose(const QString& folder);

}  // namespace CollectionFolderSetting
