#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <optional>

class AppleMusicExporter;
class MusicLibrary;

// Marks the songs of each finished export run as exported in the library. It lives as long as the
// application, not as long as a screen, so a language switch or a tab change during a run loses no mark.
// It watches the set of exported songs of the exporter's summary (compared by value); each time that
// set changes to one that is present and not empty, the library marks those songs.
class SyncedSongMarker : public QObject {
    Q_OBJECT

public:
    SyncedSongMarker(AppleMusicExporter& exporter, MusicLibrary& library, QObject* parent = nullptr);

private:
    void summaryChanged();

    QPointer<AppleMusicExporter> exporter_;
    QPointer<MusicLibrary> library_;
    std::optional<QSet<QUuid>> lastSynced_;
};
