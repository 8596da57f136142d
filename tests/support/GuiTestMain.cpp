#include "support/TempHome.h"
#include "ui/UiSetup.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Tundra_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_PlaybackPlugin)

// Tests with windows: a QApplication (real popup menus need widgets), a home of their own before Qt
// reads any setting, and the application's icon theme.
int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareTestProcess(home);
    // Listing the tests (at build time, CTest's discovery) needs no display.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--gtest_list_tests") == 0) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::prepareApplication();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
