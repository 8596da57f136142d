#pragma once

#include "core/Log.h"

#include <QFile>
#include <QTemporaryDir>

// What a benchmark's real receiver session runs in: a home of its own, our receiver program as the only
// helper, no folder to find a clock helper in, and the log in that home. Made before the application
// object, so everything started later reads this home.
struct BenchReceiverHome {
    BenchReceiverHome() {
        const QByteArray root = QFile::encodeName(home.path());
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/.config");
        qputenv("XDG_DATA_HOME", root + "/.local/share");
        qputenv("XDG_CACHE_HOME", root + "/.cache");
        QFile::link(TUNDRA_BRIDGE_PROGRAM, helpers.filePath("shairport-sync"));
        qputenv("TUNDRA_MUSIC_HELPER_DIR", QFile::encodeName(helpers.path()));
    }
    void startLog() const { Log::startFileLogging(home.path() + "/tundra-music.log"); }

    QTemporaryDir home;
    QTemporaryDir helpers;
    QTemporaryDir emptyBin;
};
