/*
 * Checks that the export sheet follows a scripted exporter through a run and then reads everything
 * it shows from the summary the exporter finishes with. While a run is in progress the sheet
 * passes on the exporter's fraction and status, and forwards cancel and settings to it. Once a
 * summary arrives, the title, the counts message, the failure lines, the lyrics, skipped and
 * folder notes, and the folder line are all derived from that summary. The tests drive the sheet
 * only through the exporter double and the sheet's own actions, and read the effects back from the
 * double's counters or from the folder callback.
 */
#include "support/QtPrinting.h"
#include "screens/library/sheets/ExportSheet.h"

#include "support/ScreenDoubles.h"
#include "core/Localized.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Builds a summary field by field so each case sets only what it checks; the folder and its
// problem default to empty, so most cases need not name them.
MusicExport::Summary summaryOf(int succeeded, int skipped, bool cancelled, bool permissionDenied,
                               QList<MusicExport::Failure> failures, QStringList lyricsLeftOut, QString folder = {},
                               std::optional<LocalizedText> folderProblem = std::nullopt) {
    MusicExport::Summary summary;
    summary.succeeded = succeeded;
    summary.skipped = skipped;
    summary.cancelled = cancelled;
    summary.permissionDenied = permissionDenied;
    summary.failures = std::move(failures);
    summary.lyricsLeftOut = std::move(lyricsLeftOut);
    summary.collectionFolder = std::move(folder);
    summary.folderProblem = std::move(folderProblem);
    return summary;
}

// One sheet follows a whole run in order: idle, progressing, asked to cancel, then finished
// several times, each finish replacing the previous summary.
TEST(ExportSheetTest, MovesWithTheExporter) {
    ScriptedExport exporter;
    ExportSheet sheet(exporter);
    QSignalSpy changed(&sheet, &ExportSheet::changed);

    EXPECT_EQ(sheet.title(), localized("library.sync_done_title"));  // no run, no summary: the title alone
    EXPECT_FALSE(sheet.hasSummary());

    // The sheet reads fraction and status from the exporter only when told of a change. The spy's
    // count is a lower bound, since the run's start and the progress step may each be reported.
    exporter.sync({}, "/library");
    exporter.fraction = 0.25;
    exporter.status = "Converting Song…";
    Q_EMIT exporter.progressChanged();
    EXPECT_GE(changed.count(), 2);
    EXPECT_TRUE(sheet.isRunning());
    EXPECT_EQ(sheet.title(), localized("library.sync_progress_title"));
    EXPECT_DOUBLE_EQ(sheet.progress(), 0.25);
    EXPECT_EQ(sheet.statusText(), "Converting Song…");
    EXPECT_FALSE(sheet.hasSummary());
    sheet.cancel();
    // Cancel is only forwarded to the exporter; the run state changes only when the exporter
    // itself finishes.
    EXPECT_EQ(exporter.cancels, 1);
    EXPECT_TRUE(sheet.isRunning());  // cancel does not close or end anything by itself

    // Expected results per summary: cancelled is what wasCancelled must report, failures are the
    // lines in "title: reason" form, and lyricsNote joins the left-out names with ", ".
    struct Case {
        MusicExport::Summary summary;
        bool cancelled;
        QStringList failures;
        QString lyricsNote{};
    } cases[] = {
        {summaryOf(3, 1, false, false, {}, {}), false, {}, {}},
        {summaryOf(2, 0, false, false, {}, {"Adts", "Core"}), false, {},
         localized("library.sync_lyrics_left_out", QStringLiteral("Adts, Core"))},
        {summaryOf(1, 0, true, false, {}, {}), true, {}, {}},
        {summaryOf(0, 0, false, true, {{QUuid::createUuid(), "Song A", "not permitted"}}, {}), false,
         {"Song A: not permitted"}, {}},
        {summaryOf(2, 0, false, false, {{QUuid::createUuid(), "X", "gone"}, {QUuid::createUuid(), "Y", "bad"}}, {}),
         false, {"X: gone", "Y: bad"}, {}},
    };
    // No new sync is started between cases: finish alone ends the run and hands the sheet a
    // summary.
    for (const Case& c : cases) {
        exporter.finish(c.summary);
        EXPECT_FALSE(sheet.isRunning());
        EXPECT_TRUE(sheet.hasSummary());
        // The title comes from failures first: done when there are none, failed when none
        // succeeded, partial otherwise. So 3 succeeded with 1 skipped is still done, the
        // permission case with 0 succeeded is failed, and 2 succeeded with failures X and Y is
        // partial.
        EXPECT_EQ(sheet.title(), localized(c.failures.isEmpty()              ? "library.sync_done_title"
                                           : c.summary.succeeded == 0 ? "library.sync_failed_title"
                                                                      : "library.sync_partial_title"));
        // The message carries succeeded, skipped and the failure count, e.g. 3, 1 and 0 for the
        // first case.
        EXPECT_EQ(sheet.doneMessage(), localized("library.sync_done_message", c.summary.succeeded, c.summary.skipped,
                                                 int(c.summary.failures.size())));
        EXPECT_EQ(sheet.wasCancelled(), c.cancelled);
        EXPECT_EQ(sheet.failureLines(), c.failures);
        EXPECT_EQ(sheet.lyricsNote(), c.lyricsNote);
    }
    sheet.openSettings();
    EXPECT_EQ(exporter.settingsOpened, 1);
    // The spy is set up only now, so it counts only the signal from this close.
    QSignalSpy close(&sheet, &ExportSheet::closeRequested);
    sheet.close();
    EXPECT_EQ(close.count(), 1);
    EXPECT_EQ(exporter.clears, 0);  // clearing is the screen's, when the sheet goes
}

// The summary tells the truth: its title says when songs failed, the skipped ones say why, it names
// the folder the songs went to and offers to show it, and a folder that cannot take copies is named with
// its reason and a way out.
TEST(ExportSheetTest, TheSummarySaysWhatBecameOfTheRunAndWhere) {
    ScriptedExport exporter;
    QStringList shown;
    // The sheet gets a callback for showing a folder; the test records every folder it is asked to
    // show.
    ExportSheet sheet(exporter, [&](const QString& folder) { shown << folder; });
    const QString folder = "/home/u/Music/Tundra Music Export";
    const auto failure = [](const QString& reason) { return MusicExport::Failure{QUuid::createUuid(), "Song", reason}; };
    // A folder problem built from a key that takes the folder path and a nested cause text, as the
    // exporter would report it.
    const LocalizedText missing = LocalizedText::fromKey(
        "library.collection_folder_error",
        {"/proc/x", QVariant::fromValue(LocalizedText::fromKey("library.collection_folder_cause.missing"))});

    struct Case {
        const char* name;
        MusicExport::Summary summary;
        QString title, skipped, folderNote, folderLine;
        bool canShow;
    };
    // Each summary isolates one rule: whether any song succeeded, whether any were skipped,
    // whether the folder has a problem, and whether permission was refused.
    const auto allFailed = summaryOf(0, 0, false, false, {failure("bad"), failure("bad")}, {}, folder);
    const auto someFailed = summaryOf(2, 3, false, false, {failure("bad")}, {}, folder);
    const auto allSkipped = summaryOf(0, 1, false, false, {}, {}, folder);
    const auto noFolder = summaryOf(0, 1, false, false, {failure(missing.text())}, {}, "/proc/x", missing);
    const auto denied = summaryOf(0, 0, false, true, {failure("x")}, {}, folder);
    // Only the some-failed case has songs added, so it alone can show its folder. With a folder
    // problem the folder line is empty and the note names the problem with a hint. A refused
    // permission gives its own note while the folder line stays.
    const Case cases[] = {
        {"all failed", allFailed, localized("library.sync_failed_title"), {}, {},
         localized("library.sync_collection_folder", folder), false},
        {"some failed", someFailed, localized("library.sync_partial_title"), localized("library.sync_skipped_note", 3), {},
         localized("library.sync_collection_folder", folder), true},
        {"all skipped", allSkipped, localized("library.sync_done_title"), localized("library.sync_skipped_note", 1), {},
         localized("library.sync_collection_folder", folder), false},
        {"no folder", noFolder, localized("library.sync_failed_title"), localized("library.sync_skipped_note", 1),
         localized("library.sync_folder_problem", missing.text(), localized("library.sync_folder_hint")), {}, false},
        {"denied", denied, localized("library.sync_failed_title"), {}, localized("library.sync_failed_permission"),
         localized("library.sync_collection_folder", folder), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exporter.finish(c.summary);
        EXPECT_EQ(sheet.title(), c.title);
        EXPECT_EQ(sheet.skippedNote(), c.skipped);
        EXPECT_EQ(sheet.folderNote(), c.folderNote);
        // Choosing another folder is offered exactly when there is a folder note, so both the
        // permission case and the folder-problem case offer it.
        EXPECT_EQ(sheet.canChooseFolder(), !c.folderNote.isEmpty());
        EXPECT_EQ(sheet.folderLine(), c.folderLine);
        EXPECT_EQ(sheet.canShowFolder(), c.canShow);
        // showFolder is called in every case, but it reaches the callback only where the sheet can
        // show the folder; the check below relies on that.
        sheet.showFolder();
    }
    EXPECT_EQ(shown, QStringList{folder}) << "only where songs were added";
    // Guards the folder-problem case: if the key had no text, the expected and shown notes could
    // match without the nested text ever being resolved.
    EXPECT_NE(missing.text(), "library.collection_folder_error") << "the key has a text";
}

}  // namespace
