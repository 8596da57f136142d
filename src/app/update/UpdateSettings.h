#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// The update settings of one install, read from a file that the install carries beside its program
// ("share/tundra-music/update.conf" under the install's prefix). Without a feed address and a key the
// updater is off.
struct UpdateSettings {
    QUrl feed;             // http or https
    QByteArray publicKey;  // Ed25519, 32 bytes; signs the feed and every archive
    std::chrono::hours checkInterval{24};
    bool selfContainedTree = false;  // the install is a tree of its own that may replace itself

    // The settings file of the install whose program lies in `programDir`.
    static QString pathFor(const QString& programDir);

    // The settings in `path`; none when the file is missing or names no usable feed and key. A file that
    // is there but wrong is logged at WARN with what is wrong.
    static std::optional<UpdateSettings> load(const QString& path);
};
