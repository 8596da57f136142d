#pragma once

#include <QString>

// The music collection folder that exports fill, as the user chooses it.
namespace CollectionFolderSetting {

// The folder the next export fills.
QString current();

// Makes `folder` (with missing parents) and checks that this user can create a file in it; only then
// does it become the collection folder. True when it did.
bool choose(const QString& folder);

}  // namespace CollectionFolderSetting
