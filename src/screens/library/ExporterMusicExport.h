#pragma once

#include "screens/library/MusicExport.h"

class AppleMusicExporter;

// The application's exporter as the library screen and its export sheet see it.
class ExporterMusicExport : public MusicExport {
    Q_OBJECT

public:
    explicit ExporterMusicExport(AppleMusicExporter& exporter, QObject* parent = nullptr);

    bool isRunning() const override;
    double progress() const override;
    QString statusText() const override;
    std::optional<Summary> summary() const override;

    void sync(const QList<Song>& songs, const QString& libraryRoot) override;
    void cancel() override;
    void clearSummary() override;
    // A folder chooser that makes the chosen folder the collection folder when it can be written, and
    // says so when it cannot.
    void openSettings() override;

private:
    AppleMusicExporter& exporter_;
};
