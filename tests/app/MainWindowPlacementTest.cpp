#include "app/MainWindowController.h"

#include <gtest/gtest.h>

TEST(MainWindowPlacement, TheSavedSizeWithinTheMinimumAndTheScreenCentred) {
    const QRect screen(0, 0, 1440, 900);
    // A 1600 by 1000 screen at a scale of 150 %, and openbox's frame there.
    const QRect scaled(0, 0, 1067, 667);
    const QMargins frame(3, 19, 3, 3);
    struct Case {
        QSize saved;
        QRect available;
        QRect expected;
        QMargins frame = {};
    };
    const Case cases[] = {
        {QSize(), screen, QRect(190, 120, 1060, 660)},               // first launch
        {QSize(1200, 800), screen, QRect(120, 50, 1200, 800)},       // the user's size comes back, centred
        {QSize(500, 300), screen, QRect(270, 140, 900, 620)},        // never below the minimum
        {QSize(3000, 2000), screen, QRect(0, 0, 1440, 900)},         // never beyond the screen
        {QSize(1200, 800), QRect(1440, 30, 1280, 994), QRect(1480, 127, 1200, 800)},  // a second screen, a panel on top
        {QSize(1200, 800), QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)},  // a screen smaller than the minimum
        {QSize(), screen, QRect(190, 128, 1060, 660), frame},         // the frame centred, not the client area
        {QSize(), scaled, QRect(4, 19, 1060, 645), frame},            // the first size, title bar on the screen
        {QSize(1060, 660), scaled, QRect(4, 19, 1060, 645), frame},   // a restored size
        {QSize(3000, 2000), screen, QRect(3, 19, 1434, 878), frame},
        {QSize(1200, 800), QRect(0, 0, 800, 600), QRect(3, 19, 794, 578), frame},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindowController::placement(c.saved, c.available, c.frame), c.expected)
            << c.saved.width() << "x" << c.saved.height() << " in " << c.available.width() << "x" << c.available.height();
}

TEST(MainWindowPlacement, TheMinimumGivesWayOnlyToAScreenThatCannotHoldItWithItsFrame) {
    const QMargins frame(3, 19, 3, 3);
    EXPECT_EQ(MainWindowController::minimumFor(QRect(0, 0, 1440, 900), frame), QSize(900, 620));
    EXPECT_EQ(MainWindowController::minimumFor(QRect(0, 0, 1067, 667), frame), QSize(900, 620));
    EXPECT_EQ(MainWindowController::minimumFor(QRect(0, 0, 1067, 600), frame), QSize(900, 578));
    EXPECT_EQ(MainWindowController::minimumFor(QRect(0, 0, 800, 600), {}), QSize(800, 600));
    EXPECT_EQ(MainWindowController::minimumFor(QRect(), frame), QSize(900, 620)) << "no screen known";
}
