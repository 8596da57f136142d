/*
 * Passes each new set of exported song IDs from the exporter's summary on to the library, once for
 * each set that differs from the last one seen.
 */
#include "export/SyncedSongMarker.h"

#include "export/AppleMusicExporter.h"
#include "library/MusicLibrary.h"

SyncedSongMarker::SyncedSongMarker(AppleMusicExporter& exporter, MusicLibrary& library, QObject* parent)
    : QObject(parent), exporter_(&exporter), library_(&library) {
    connect(&exporter, &AppleMusicExporter::summaryChanged, this, &SyncedSongMarker::summaryChanged);
}

void SyncedSongMarker::summaryChanged() {
    if (!exporter_) return;
    const auto& summary = exporter_->summary();
    std::optional<QSet<QUuid>> synced;
    if (summary) synced = summary->syncedIDs;
    // A missing summary or an empty set is still stored as the last value, so the same set showing
    // up again after one of them is marked a second time.
    if (synced == lastSynced_) return;
    lastSynced_ = synced;
    if (synced && !synced->isEmpty() && library_) library_->markAppleMusicSynced(*synced);
}
