/*
 * Reads the collection folder from the bridge's preferences. A new choice is stored under the
 * bridge's settings key, in cleaned form, only once CollectionFolderCheck finds no problem.
 */
#include "export/CollectionFolderSetting.h"

#include "export/AppleMusicBridge.h"
#include "export/CollectionFolderCheck.h"

#include <QDir>
#include <QSettings>

namespace CollectionFolderSetting {

QString current() { return AppleMusicBridge::Setup::fromPreferences().collectionDir; }

std::optional<LocalizedText> choose(const QString& folder) {
    if (auto problem = CollectionFolderCheck::problem(folder)) return problem;
    QSettings().setValue(QString::fromLatin1(AppleMusicBridge::collectionSettingKey), QDir::cleanPath(folder));
    return std::nullopt;
}

}  // namespace CollectionFolderSetting
