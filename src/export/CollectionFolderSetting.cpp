#include "export/CollectionFolderSetting.h"

#include "export/AppleMusicBridge.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryFile>

namespace CollectionFolderSetting {

QString current() { return AppleMusicBridge::Setup::fromPreferences().collectionDir; }

bool choose(const QString& folder) {
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QDir().mkpath(folder)) return false;
    // Rights, read-only mounts and full disks all show in one real attempt.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tundra-music-probe-XXXXXX")));
    if (!probe.open()) return false;
    probe.close();
    QSettings().setValue(QString::fromLatin1(AppleMusicBridge::collectionSettingKey), QDir::cleanPath(folder));
    return true;
}

}  // namespace CollectionFolderSetting
