#pragma once

#include <QString>

// The one-time merge of the older recordings folder "AirPlay录音" in the Music folder into the
// library's "Recordings" folder. The folder's existence is the only trigger: once it is gone, this does
// nothing. Runs on the library queue.
class LegacyRecordingsMigration {
public:
    LegacyRecordingsMigration(QString musicFolder, QString libraryRoot);

    static constexpr const char* folderName = "AirPlay录音";

    // Copies each entry into "Recordings", under a free name ("name (2).ext") when another entry holds its
    // name; an entry byte-identical to the one already there is a duplicate and not copied. Sends every
    // handled source to the Trash and removes the older folder once only hidden entries are left.
    void migrateLegacyRecordingsIfNeeded() const;

private:
    bool discardLegacyFile(const QString& path) const;
    void removeDirectoryIfEmpty(const QString& path) const;

    QString legacyFolder_;
    QString destination_;
};
