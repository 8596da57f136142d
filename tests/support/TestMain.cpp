#include "support/TempHome.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Suites with windows define their own main (with a QApplication); the linker then leaves this one out.
int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareTestProcess(home);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
