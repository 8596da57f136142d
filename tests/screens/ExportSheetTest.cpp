#include "QtPrinting.h"
#include "screens/library/sheets/ExportSheet.h"

#include "support/ScreenDoubles.h"
#include "core/Localized.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(ExportSheetTest, MovesWithTheExporter) {
    ScriptedExport exporter;
    ExportSheet sheet(exporter);
    QSignalSpy changed(&sheet, &ExportSheet::changed);

    EXPECT_EQ(sheet.title(), localized("library.sync_done_title"));  // no run, no summary: the title alone
    EXPECT_FALSE(sheet.hasSummary());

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
    EXPECT_EQ(exporter.cancels, 1);
    EXPECT_TRUE(sheet.isRunning());  // cancel does not close or end anything by itself

    struct Case {
        MusicExport::Summary summary;
        bool cancelled, permission;
        QStringList failures;
        QString lyricsNote{};
    } cases[] = {
        {{3, 1, false, false, {}, {}}, false, false, {}, {}},
        {{2, 0, false, false, {}, {"Adts", "Core"}}, false, false, {},
         localized("library.sync_lyrics_left_out", QStringLiteral("Adts, Core"))},
        {{1, 0, true, false, {}, {}}, true, false, {}},
        {{0, 0, false, true, {{QUuid::createUuid(), "Song A", "not permitted"}}, {}}, false, true, {"Song A: not permitted"}},
        {{2, 0, false, false, {{QUuid::createUuid(), "X", "gone"}, {QUuid::createUuid(), "Y", "bad"}}, {}},
         false, false, {"X: gone", "Y: bad"}},
    };
    for (const Case& c : cases) {
        exporter.finish(c.summary);
        EXPECT_FALSE(sheet.isRunning());
        EXPECT_TRUE(sheet.hasSummary());
        EXPECT_EQ(sheet.title(), localized("library.sync_done_title"));
        EXPECT_EQ(sheet.doneMessage(), localized("library.sync_done_message", c.summary.succeeded, c.summary.skipped,
                                                 int(c.summary.failures.size())));
        EXPECT_EQ(sheet.wasCancelled(), c.cancelled);
        EXPECT_EQ(sheet.permissionDenied(), c.permission);
        EXPECT_EQ(sheet.failureLines(), c.failures);
        EXPECT_EQ(sheet.lyricsNote(), c.lyricsNote);
    }
    sheet.openSettings();
    EXPECT_EQ(exporter.settingsOpened, 1);
    QSignalSpy close(&sheet, &ExportSheet::closeRequested);
    sheet.close();
    EXPECT_EQ(close.count(), 1);
    EXPECT_EQ(exporter.clears, 0);  // clearing is the screen's, when the sheet goes
}

}  // namespace
