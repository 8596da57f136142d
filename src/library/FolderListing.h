#pragma once

#include <QSet>
#include <QString>

#include <functional>

namespace FolderListing {

// Calls `visit` with every name in the folder, hidden ones and dangling links included, in one pass;
// false when the folder cannot be listed.
bool forEach(const QString& folder, const std::function<void(const QString& name)>& visit);

// Every name in the folder, hidden ones and dangling links included, read in one pass; empty when the
// folder cannot be listed. One listing costs far less than a file check per name when many are asked.
QSet<QString> names(const QString& folder);

}  // namespace FolderListing
