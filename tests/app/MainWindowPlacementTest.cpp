#include "app/MainWindowController.h"

#include <gtest/gtest.h>

TEST(MainWindowPlacement, TheSavedSizeWithinTheMinimumAndTheScreenCentred) {
    const QRect screen(0, 0, 1440, 900);
    struct Case {
        QSize saved;
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        {QSize(), screen, QRect(190, 120, 1060, 660)},               // first launch
        {QSize(1200, 800), screen, QRect(120, 50, 1200, 800)},       // the user's size comes back, centred
        {QSize(500, 300), screen, QRect(270, 140, 900, 620)},        // never below the minimum
        {QSize(3000, 2000), screen, QRect(0, 0, 1440, 900)},         // never beyond the screen
        {QSize(1200, 800), QRect(1440, 30, 1280, 994), QRect(1480, 127, 1200, 800)},  // a second screen, a panel on top
        {QSize(1200, 800), QRect(0, 0, 800, 600), QRect(-50, -10, 900, 620)},  // a screen smaller than the minimum
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindowController::placement(c.saved, c.available), c.expected)
            << c.saved.width() << "x" << c.saved.height();
}
