#include "platform/ProcessSetup.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test process gets its own home before Qt reads any setting, so no test touches the real one.
int main(int argc, char** argv) {
    platform::ignoreSigpipe();
    QTemporaryDir home;
    const QByteArray path = QFile::encodeName(home.path());
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    QCoreApplication::setOrganizationName(QStringLiteral("tundra-music"));
    QCoreApplication::setApplicationName(QStringLiteral("tundra-music"));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
