#include "support/TempHome.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The dialogs of the screens need a QApplication (widgets); the rest runs under it as well.
int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareTestProcess(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");  // test discovery
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
