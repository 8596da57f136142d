/*
 * Presents an AppleMusicExporter as a MusicExport. Its four change signals are forwarded, its
 * state is read through on each call, and its commands are passed on. The summary is converted
 * field by field between the two Summary types. The settings action opens the collection folder
 * named in the bridge's saved preferences with the desktop's default handler.
 */
#include "screens/ExporterMusicExport.h"

#include "export/AppleMusicBridge.h"
#include "export/AppleMusicExporter.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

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

// An absent exporter summary stays absent. Otherwise every count and flag is copied, and each
// failure is rebuilt from its id, title and reason, keeping the exporter's order.
std::optional<MusicExport::Summary> ExporterMusicExport::summary() const {
    const std::optional<AppleMusicExporter::Summary>& found = exporter_.summary();
    if (!found) return std::nullopt;
    Summary summary;
    summary.succeeded = found->succeeded;
    summary.skipped = found->skipped;
    summary.cancelled = found->cancelled;
    summary.permissionDenied = found->permissionDenied;
    for (const ExportFailure& failure : found->failures) summary.failures.append({failure.id, failure.title, failure.reason});
    summary.syncedIDs = found->syncedIDs;
    return summary;
}

void ExporterMusicExport::sync(const QList<Song>& songs, const QString& libraryRoot) { exporter_.sync(songs, libraryRoot); }
void ExporterMusicExport::cancel() { exporter_.cancel(); }
void ExporterMusicExport::clearSummary() { exporter_.clearSummary(); }

// The folder is created first so the handler has something to open. mkpath also succeeds when the
// folder already exists.
void ExporterMusicExport::openSettings() {
    const QString folder = AppleMusicBridge::Setup::fromPreferences().collectionDir;
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
