/*
 * Presents an AppleMusicExporter as a MusicExport for the library screens. Its change signals are
 * forwarded, and reads and commands pass straight through. openSettings differs: it asks the user
 * for a collection folder, starting from the current one, and warns when the chosen folder is
 * refused.
 */
#include "screens/library/ExporterMusicExport.h"

#include "core/Localized.h"
#include "export/AppleMusicExporter.h"
#include "export/CollectionFolderSetting.h"

#include <QFileDialog>
#include <QMessageBox>

ExporterMusicExport::ExporterMusicExport(AppleMusicExporter& exporter, QObject* parent)
    : MusicExport(parent), exporter_(exporter) {
    connect(&exporter_, &AppleMusicExporter::isRunningChanged, this, &MusicExport::isRunningChanged);
    connect(&exporter_, &AppleMusicExporter::progressChanged, this, &MusicExport::progressChanged);
    connect(&exporter_, &AppleMusicExporter::statusTextChanged, this, &MusicExport::statusTextChanged);
    connect(&exporter_, &AppleMusicExporter::summaryChanged, this, &MusicExport::summaryChanged);
}

bool ExporterMusicExport::isRunning() const { return exporter_.isRunning(); }
double ExporterMusicExport::progress() const { return exporter_.progress(); }
QString ExporterMusicExport::statusText() const { return exporter_.statusText(); }

// The exporter's summary is returned directly as MusicExport's Summary, with no field-by-field
// conversion.
std::optional<MusicExport::Summary> ExporterMusicExport::summary() const { return exporter_.summary(); }

void ExporterMusicExport::sync(const QList<Song>& songs, const QString& libraryRoot) {
    exporter_.sync(songs, libraryRoot);
}
void ExporterMusicExport::cancel() { exporter_.cancel(); }
void ExporterMusicExport::clearSummary() { exporter_.clearSummary(); }

void ExporterMusicExport::openSettings() {
    const QString title = localized(QStringLiteral("library.collection_folder_title"));
    // Both dialogs are modal and have no parent window, so this call returns only after the user
    // closes them.
    const QString folder = QFileDialog::getExistingDirectory(nullptr, title, CollectionFolderSetting::current());
    if (folder.isEmpty()) return;  // the user cancelled
    // choose returns a problem only when it refuses the folder. With no problem, nothing further
    // is shown.
    if (const auto problem = CollectionFolderSetting::choose(folder))
        QMessageBox::warning(nullptr, title, problem->text());
}
