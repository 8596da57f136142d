#pragma once

#include "screens/library/MusicExport.h"
#include "screens/shared/ScreenTexts.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The export sheet: the progress while an export runs, the summary once it has ended.
class ExportSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
    Q_PROPERTY(QString doneMessage READ doneMessage NOTIFY changed)
    Q_PROPERTY(bool wasCancelled READ wasCancelled NOTIFY changed)
    Q_PROPERTY(QStringList failureLines READ failureLines NOTIFY changed)
    Q_PROPERTY(QString lyricsNote READ lyricsNote NOTIFY changed)
    Q_PROPERTY(QString skippedNote READ skippedNote NOTIFY changed)
    Q_PROPERTY(QString folderNote READ folderNote NOTIFY changed)
    Q_PROPERTY(bool canChooseFolder READ canChooseFolder NOTIFY changed)
    Q_PROPERTY(QString folderLine READ folderLine NOTIFY changed)
    Q_PROPERTY(bool canShowFolder READ canShowFolder NOTIFY changed)

public:
    using FolderShower = std::function<void(const QString& folder)>;

    // `showFolder` shows the collection folder in the file manager.
    explicit ExportSheet(MusicExport& exporter, FolderShower showFolder = {}, QObject* parent = nullptr);

    static const ScreenTextTable& textTable();
    const QVariantMap& texts() const { return texts_; }
    // A run with failures says so: failed when nothing was added, finished with errors otherwise.
    QString title() const;
    bool isRunning() const;
    double progress() const;
    QString statusText() const;
    // The result group shows only when the export does not run and a summary is there.
    bool hasSummary() const;
    QString doneMessage() const;
    bool wasCancelled() const;
    QStringList failureLines() const;  // "title: reason", in failure order
    // Which exported songs went without their lyrics; empty when none did.
    QString lyricsNote() const;
    // Why songs were skipped; empty when none were.
    QString skippedNote() const;
    // Why the collection folder cannot take copies and what to do; empty when it can.
    QString folderNote() const;
    bool canChooseFolder() const;
    // Where the songs went; empty when the folder is what failed.
    QString folderLine() const;
    bool canShowFolder() const;  // songs were added there

    Q_INVOKABLE void cancel();
    // Lets the user choose a music collection folder they can write to.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void showFolder();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    QPointer<MusicExport> exporter_;
    FolderShower showFolder_;
    const QVariantMap texts_;
};
