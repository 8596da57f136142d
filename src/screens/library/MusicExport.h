#pragma once

#include "export/ExportSummary.h"
#include "library/Song.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The export of songs to the user's music collection, as the library screen and its export sheet use
// it. Marking the exported songs in the library belongs to the export side, not to a screen, so a
// screen rebuilt during a run loses nothing.
class MusicExport : public QObject {
    Q_OBJECT

public:
    using Failure = ExportFailure;
    using Summary = ExportSummary;

    using QObject::QObject;

    virtual bool isRunning() const = 0;
    virtual double progress() const = 0;  // 0...1
    virtual QString statusText() const = 0;
    virtual std::optional<Summary> summary() const = 0;

    virtual void sync(const QList<Song>& songs, const QString& libraryRoot) = 0;
    virtual void cancel() = 0;
    virtual void clearSummary() = 0;
    // Lets the user choose the music collection folder (after a permission failure).
    virtual void openSettings() = 0;

Q_SIGNALS:
    void isRunningChanged();
    void progressChanged();
    void statusTextChanged();
    void summaryChanged();
};
