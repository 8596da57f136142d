#include "screens/library/sheets/ExportSheet.h"

#include "core/Localized.h"

ExportSheet::ExportSheet(MusicExport& exporter, QObject* parent)
    : QObject(parent), exporter_(&exporter), texts_(lookUpTexts(textTable())) {
    for (auto signal : {&MusicExport::isRunningChanged, &MusicExport::progressChanged,
                        &MusicExport::statusTextChanged, &MusicExport::summaryChanged})
        connect(&exporter, signal, this, &ExportSheet::changed);
}

const ScreenTextTable& ExportSheet::textTable() {
    static const ScreenTextTable table = {
        {QStringLiteral("cancel"), QStringLiteral("common.cancel")},
        {QStringLiteral("cancelled"), QStringLiteral("library.sync_cancelled")},
        {QStringLiteral("failedPermission"), QStringLiteral("library.sync_failed_permission")},
        {QStringLiteral("failedList"), QStringLiteral("library.sync_failed_list")},
        {QStringLiteral("openSettings"), QStringLiteral("library.sync_open_settings")},
        {QStringLiteral("close"), QStringLiteral("common.close")},
    };
    return table;
}

QString ExportSheet::title() const {
    return localized(isRunning() ? QStringLiteral("library.sync_progress_title") : QStringLiteral("library.sync_done_title"));
}

bool ExportSheet::isRunning() const { return exporter_ && exporter_->isRunning(); }
double ExportSheet::progress() const { return exporter_ ? exporter_->progress() : 0.0; }
QString ExportSheet::statusText() const { return exporter_ ? exporter_->statusText() : QString(); }
bool ExportSheet::hasSummary() const { return exporter_ && !exporter_->isRunning() && exporter_->summary(); }

QString ExportSheet::doneMessage() const {
    if (!hasSummary()) return {};
    const MusicExport::Summary summary = *exporter_->summary();
    return localized(QStringLiteral("library.sync_done_message"), summary.succeeded, summary.skipped,
                     int(summary.failures.size()));
}

bool ExportSheet::wasCancelled() const { return hasSummary() && exporter_->summary()->cancelled; }
bool ExportSheet::permissionDenied() const { return hasSummary() && exporter_->summary()->permissionDenied; }

QStringList ExportSheet::failureLines() const {
    if (!hasSummary()) return {};
    const MusicExport::Summary summary = *exporter_->summary();
    QStringList lines;
    for (const MusicExport::Failure& failure : summary.failures)
        lines.append(failure.title + QStringLiteral(": ") + failure.reason);
    return lines;
}

QString ExportSheet::lyricsNote() const {
    if (!hasSummary() || exporter_->summary()->lyricsLeftOut.isEmpty()) return {};
    return localized(QStringLiteral("library.sync_lyrics_left_out"),
                     exporter_->summary()->lyricsLeftOut.join(QStringLiteral(", ")));
}

void ExportSheet::cancel() {
    if (exporter_) exporter_->cancel();
}

void ExportSheet::openSettings() {
    if (exporter_) exporter_->openSettings();
}

void ExportSheet::close() { Q_EMIT closeRequested(); }
