#pragma once

#include "screens/MusicExport.h"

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
    // Opens the music collection folder, whose rights the user fixes there.
    void openSettings() override;

private:
    AppleMusicExporter& exporter_;
};
