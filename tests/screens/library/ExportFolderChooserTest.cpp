// The export sheet's "Choose Folder…" on the real X server: the user picks the music collection folder
// in the platform's folder chooser; a folder that cannot be written is refused with a warning.
#include "core/Localized.h"
#include "export/AppleMusicBridge.h"
#include "export/AppleMusicExporter.h"
#include "export/CollectionFolderSetting.h"
#include "screens/library/ExporterMusicExport.h"
#include "support/DialogUser.h"
#include "support/FreshPreferences.h"
#include "support/XServer.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString collectionSetting() { return QSettings().value(QString::fromLatin1(AppleMusicBridge::collectionSettingKey)).toString(); }

}  // namespace

TEST(ExportFolderChooser, TheChosenWritableFolderBecomesTheCollection) {
    FreshPreferences preferences;
    QTemporaryDir dir;
    const QString chosen = dir.path() + QStringLiteral("/My Collection");
    QDir().mkpath(chosen);
    AppleMusicExporter exporter;
    ExporterMusicExport musicExport(exporter);
    const QString title = localized(QStringLiteral("library.collection_folder_title"));

    {
        DialogUser user({{title, chosen}});
        musicExport.openSettings();
        EXPECT_TRUE(user.answeredAll());
    }
    EXPECT_EQ(collectionSetting(), chosen);
    EXPECT_EQ(CollectionFolderSetting::current(), chosen);
    EXPECT_TRUE(QDir(chosen).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // A folder nobody can write to, not even root: refused with the warning; the choice stays.
    {
        DialogUser user({{title, QStringLiteral("/proc")}, {title, {}}});
        musicExport.openSettings();
        EXPECT_TRUE(user.answeredAll());
    }
    EXPECT_EQ(collectionSetting(), chosen);
}
