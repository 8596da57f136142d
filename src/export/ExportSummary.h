#pragma once

#include "core/LocalizedText.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One song of an export run that failed: its display name and why.
struct ExportFailure {
    QUuid id;  // new for every failure, so lists can tell rows apart
    QString title;
    QString reason;
};

// The outcome of one finished export run. Songs after the point where a run ended count nowhere.
struct ExportSummary {
    int succeeded = 0;              // songs the music collection took
    int skipped = 0;                // songs exported before, left out
    bool cancelled = false;         // the user stopped the run
    bool permissionDenied = false;  // the collection may not be written; the run stopped there
    QList<ExportFailure> failures;  // in run order
    QStringList lyricsLeftOut;      // display names of exported songs whose copy could not take their lyrics
    // Staged files the collection refers to where they lie (it made no copy), so they stay.
    QStringList keptStagingFiles{};
    QSet<QUuid> syncedIDs{};     // every song the collection took
    QString collectionFolder{};  // the folder the run filled
    // Why the collection folder could not take copies, when that ended the run.
    std::optional<LocalizedText> folderProblem{};
};
