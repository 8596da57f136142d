#pragma once

#include <QSet>
#include <QString>

namespace FolderListing {

// Every name in the folder, hidden ones and dangling links included, read in one pass; empty when the
// folder cannot be listed. One listing costs far less than a file check per name when many are asked.
QSet<QString> names(const QString& folder);

}  // namespace FolderListing
