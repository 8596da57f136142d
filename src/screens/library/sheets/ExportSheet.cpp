/*
 * Presents a MusicExport to the sheet: each property is computed on read from the exporter's
 * state, and four exporter signals are forwarded as the one changed signal, so the sheet re-reads
 * everything on any change. The exporter is held by a QPointer; once it is gone the getters give
 * false, zero or empty texts. The summary texts are offered only while no export runs and a
 * summary exists, which hasSummary checks before any summary is read.
 */
#include "screens/library/sheets/ExportSheet.h"

#include "core/Localized.h"

ExportSheet::ExportSheet(MusicExport& exporter, FolderShower showFolder, QObject* parent)
    : QObject(parent), exporter_(&exporter), showFolder_(std::move(showFolder)), texts_(lookUpTexts(textTable())) {
    for (auto signal : {&MusicExport::isRunningChanged, &MusicExport::progressChanged, &MusicExport::statusTextChanged,
                        &MusicExport::summaryChanged})
        connect(&exporter, signal, this, &ExportSheet::changed);
}

const ScreenTextTable& ExportSheet::textTable() {
    static const ScreenTextTable table = {
        {QStringLiteral("cancel"), QStringLiteral("common.cancel")},
        {QStringLiteral("cancelled"), QStringLiteral("library.sync_cancelled")},
        {QStringLiteral("failedList"), QStringLiteral("library.sync_failed_list")},
        {QStringLiteral("openSettings"), QStringLiteral("library.sync_open_settings")},
        {QStringLiteral("close"), QStringLiteral("common.close")},
        {QStringLiteral("showFolder"), QStringLiteral("common.show_in_finder")},
    };
    return table;
}

QString ExportSheet::title() const {
    if (isRunning()) return localized(QStringLiteral("library.sync_progress_title"));
    // Failures with 0 succeeded give the failed title, with 3 succeeded the partial one; no
    // failures, or no summary yet, give the done title.
    if (hasSummary() && !exporter_->summary()->failures.isEmpty())
        return localized(exporter_->summary()->succeeded == 0 ? QStringLiteral("library.sync_failed_title")
                                                              : QStringLiteral("library.sync_partial_title"));
    return localized(QStringLiteral("library.sync_done_title"));
}

bool ExportSheet::isRunning() const { return exporter_ && exporter_->isRunning(); }
double ExportSheet::progress() const { return exporter_ ? exporter_->progress() : 0.0; }
QString ExportSheet::statusText() const { return exporter_ ? exporter_->statusText() : QString(); }
// A summary left from an earlier run is hidden while a new run is going.
bool ExportSheet::hasSummary() const { return exporter_ && !exporter_->isRunning() && exporter_->summary(); }

QString ExportSheet::doneMessage() const {
    if (!hasSummary()) return {};
    // The counts go to the text as succeeded, skipped and failed, in that order.
    const MusicExport::Summary summary = *exporter_->summary();
    return localized(QStringLiteral("library.sync_done_message"), summary.succeeded, summary.skipped,
                     int(summary.failures.size()));
}

bool ExportSheet::wasCancelled() const { return hasSummary() && exporter_->summary()->cancelled; }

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
    // The songs that went without lyrics are listed joined by commas.
    return localized(QStringLiteral("library.sync_lyrics_left_out"),
                     exporter_->summary()->lyricsLeftOut.join(QStringLiteral(", ")));
}

QString ExportSheet::skippedNote() const {
    if (!hasSummary() || exporter_->summary()->skipped == 0) return {};
    return localized(QStringLiteral("library.sync_skipped_note"), exporter_->summary()->skipped);
}

QString ExportSheet::folderNote() const {
    if (!hasSummary()) return {};
    const MusicExport::Summary summary = *exporter_->summary();
    // A folder problem wins over a permission failure; only one note is shown.
    if (summary.folderProblem)
        return localized(QStringLiteral("library.sync_folder_problem"), summary.folderProblem->text(),
                         localized(QStringLiteral("library.sync_folder_hint")));
    if (summary.permissionDenied) return localized(QStringLiteral("library.sync_failed_permission"));
    return {};
}

// Choosing a folder is offered exactly when there is a folder note to act on.
bool ExportSheet::canChooseFolder() const { return !folderNote().isEmpty(); }

QString ExportSheet::folderLine() const {
    // No folder line while there is a folder problem, and none when the summary names no folder.
    if (!hasSummary() || exporter_->summary()->folderProblem || exporter_->summary()->collectionFolder.isEmpty())
        return {};
    return localized(QStringLiteral("library.sync_collection_folder"), exporter_->summary()->collectionFolder);
}

bool ExportSheet::canShowFolder() const {
    // Needs a shower from the constructor, a folder line and at least one song added; folderLine
    // is checked first, so summary() is only read when it exists.
    return showFolder_ && !folderLine().isEmpty() && exporter_->summary()->succeeded > 0;
}

void ExportSheet::showFolder() {
    // The same checks run again here, so a call while the button should be hidden does nothing.
    if (canShowFolder()) showFolder_(exporter_->summary()->collectionFolder);
}

void ExportSheet::cancel() {
    // Without an exporter this does nothing.
    if (exporter_) exporter_->cancel();
}

void ExportSheet::openSettings() {
    if (exporter_) exporter_->openSettings();
}

void ExportSheet::close() { Q_EMIT closeRequested(); }
