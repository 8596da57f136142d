#include "app/MainMenu.h"
#include "core/AppPaths.h"
#include "core/LogTexts.h"
#include "support/AppProcess.h"
#include "support/PrivateBus.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QRect>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// The built application on the test's X server, with the test's home and its own session bus.
class App : public AppProcess {
public:
    explicit App(const QString& busAddress, const QString& language = QStringLiteral("en"))
        : AppProcess(TUNDRA_APP_PROGRAM, {.busAddress = busAddress, .language = language}) {}
};

using xserver::infoField;
using xserver::output;

QString mapState(WId window) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Map State:\\s+(\\w+)")).match(output("xwininfo", {"-id", QString::number(window)}));
    return m.captured(1);
}

// Keys go through XTEST to the active window. Not with xdotool's --window: it sends each event through
// XTEST only while that window has the focus, so the release after a key that closes the window goes
// elsewhere and the key stays down on the server, repeating into the next test's window.
void pressKeys(WId window, const QString& keys) {
    output("xdotool", {"windowactivate", "--sync", QString::number(window)});
    output("xdotool", {"key", "--clearmodifiers", keys});
}

// Where a window lies on the screen: the client area, or with `frame` the window manager's frame around it.
QRect geometryOf(WId window, bool frame = false) {
    const QString info = output("xwininfo", {"-id", QString::number(window)});
    const QRect client(infoField(info, "Absolute upper-left X"), infoField(info, "Absolute upper-left Y"), infoField(info, "Width"),
                       infoField(info, "Height"));
    if (!frame) return client;
    // left, right, top, bottom; none until the window manager has framed the window
    const QStringList extents = xserver::property(window, "_NET_FRAME_EXTENTS").split(", ");
    if (extents.size() != 4) return {};
    return client.adjusted(-extents[0].toInt(), -extents[2].toInt(), extents[1].toInt(), extents[3].toInt());
}

QString settingsFile() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/tundra-music/tundra-music.conf"; }

void click(WId window, int x, int y) {
    output("xdotool", {"mousemove", "--window", QString::number(window), QString::number(x), QString::number(y), "click", "1"});
}

}  // namespace

TEST(MainWindow, OpensAt1060By660KeepsItsMinimumHidesOnCloseAndComesBackOnASecondLaunch) {
    TempHome home;
    PrivateBus bus;
    App app(bus.address());
    const WId window = xserver::mainWindowOf(app.pid());
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitUntil([] { return appLog().contains("INFO " + LogText::mainWindowCreated); }));

    const QString info = output("xwininfo", {"-id", QString::number(window)});
    EXPECT_EQ(infoField(info, "Width"), 1060) << info.toStdString();
    EXPECT_EQ(infoField(info, "Height"), 660) << info.toStdString();
    // Centred on the 1440 by 900 screen (the frame's decorations aside).
    EXPECT_NEAR(infoField(info, "Absolute upper-left X"), (1440 - 1060) / 2, 20);
    EXPECT_NEAR(infoField(info, "Absolute upper-left Y"), (900 - 660) / 2, 40);
    const QString hints = output("xprop", {"-id", QString::number(window), "WM_NORMAL_HINTS"});
    EXPECT_TRUE(hints.contains("minimum size: 900 by 620")) << hints.toStdString();
    // Taskbars and Alt+Tab show the application's name and icon.
    EXPECT_EQ(xserver::property(window, "_NET_WM_NAME").remove(QLatin1Char('"')), "Tundra Music");
    EXPECT_FALSE(xserver::property(window, "_NET_WM_ICON").isEmpty()) << "the window carries its icon";
    const QImage library = xserver::stillImage(window);
    ASSERT_FALSE(library.isNull()) << "the window never stood still";
    xserver::screenshot(QStringLiteral("main-window-library"), window);

    // The record tab: the screen of the receiver's controls, with the phase at the right of the top bar.
    click(window, 370, 48);
    EXPECT_FALSE(xserver::stillImage(window, library).isNull()) << "the record screen was never drawn";
    xserver::screenshot(QStringLiteral("main-window-record"), window);

    // Shrinking below the minimum is refused.
    output("xdotool", {"windowsize", "--sync", QString::number(window), "600", "400"});
    QString shrunk;
    EXPECT_TRUE(waitUntil([&] {
        shrunk = output("xwininfo", {"-id", QString::number(window)});
        return infoField(shrunk, "Width") >= 900 && infoField(shrunk, "Height") >= 620;
    })) << shrunk.toStdString();

    // Closing (Alt+F4 asks the window manager to close it) only hides the window.
    pressKeys(window, "alt+F4");
    ASSERT_TRUE(waitUntil([&] { return mapState(window) != "IsViewable"; }));
    // The point is that nothing follows: the process stays. A busy machine could only hide an exit here.
    EXPECT_FALSE(waitUntil([&] { return !app.running(); }, 500)) << "closing the window ended the application";

    // A second launch shows the first one's window again and ends at once.
    App second(bus.address());
    EXPECT_EQ(second.waitForEnd(), 0);
    ASSERT_TRUE(waitUntil([&] { return mapState(window) == "IsViewable"; }));
    EXPECT_EQ(appLog().count("INFO " + LogText::mainWindowCreated), 1) << "the same window, not a new one";

    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForEnd(), 0);
    EXPECT_TRUE(appLog().contains("INFO " + LogText::appQuitting)) << appLog().join('\n').toStdString();
}

TEST(MainWindow, ComesBackAtItsSavedSizeCentredAndAlwaysWithinTheScreen) {
    TempHome home;
    PrivateBus bus;
    const QRect screen(0, 0, 1440, 900);
    const auto quit = [](App& app) {
        app.signal(SIGTERM);
        EXPECT_EQ(app.waitForEnd(), 0);
    };
    {
        App app(bus.address());
        const WId window = xserver::mainWindowOf(app.pid());
        ASSERT_NE(window, 0u);
        output("xdotool", {"windowsize", "--sync", QString::number(window), "1200", "760"});
        output("xdotool", {"windowmove", "--sync", QString::number(window), "30", "20"});
        ASSERT_TRUE(waitUntil([&] { return geometryOf(window).size() == QSize(1200, 760); }))
            << "resized by the window manager";
        quit(app);
    }
    {
        // The size is the user's; the place is the centre of the screen again.
        App app(bus.address());
        const WId window = xserver::mainWindowOf(app.pid());
        ASSERT_NE(window, 0u);
        const QRect restored = geometryOf(window);
        EXPECT_EQ(restored.size(), QSize(1200, 760));
        EXPECT_NEAR(restored.center().x(), screen.center().x(), 20);
        EXPECT_NEAR(restored.center().y(), screen.center().y(), 40);
        quit(app);
    }

    // What the settings file holds before the start, written as another program (or an older screen) left it.
    struct Case {
        const char* saved;
        QSize expected;  // the client area; empty: as large as the screen lets the whole frame be
    };
    const Case cases[] = {
        {"@Size(3000 2000)", QSize()},            // from a larger screen
        {"@Size(400 300)", QSize(900, 620)},      // below the minimum
        {"@Size(-1200 -760)", QSize(1060, 660)},  // no size at all
        {"1200x760", QSize(1060, 660)},           // not a size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        writeFile(settingsFile(), QByteArray("[General]\nTundraMusicMainWindow=") + c.saved + "\n");
        App app(bus.address());
        const WId window = xserver::mainWindowOf(app.pid());
        ASSERT_NE(window, 0u);
        // Once the window manager has framed it.
        QRect frame;
        EXPECT_TRUE(waitUntil([&] {
            frame = geometryOf(window, true);
            return !xserver::property(window, "_NET_FRAME_EXTENTS").isEmpty() && screen.contains(frame);
        })) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        if (c.expected.isValid()) {
            EXPECT_EQ(geometryOf(window).size(), c.expected);
        } else {
            EXPECT_GE(frame.width(), screen.width() - 20);
            EXPECT_GE(frame.height(), screen.height() - 20);
        }
        quit(app);
    }
}

static QString wmState(WId window) { return xserver::property(window, "WM_STATE"); }

TEST(MainWindow, CtrlQRightAfterLaunchQuitsWithoutAClickFirst) {
    TempHome home;
    PrivateBus bus;
    App app(bus.address(), QStringLiteral("zh-Hans"));
    const WId window = xserver::mainWindowOf(app.pid());
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitUntil([&] { return xserver::focusWindow() == window; })) << "the new window has the focus";
    EXPECT_EQ(xserver::property(window, "_NET_WM_NAME").remove(QLatin1Char('"')), "苔原音乐");
    output("xdotool", {"key", "--clearmodifiers", "ctrl+q"});
    EXPECT_EQ(app.waitForEnd(), 0);
}

TEST(MainWindow, ASecondLaunchBringsBackAMinimisedWindow) {
    TempHome home;
    PrivateBus bus;
    App app(bus.address());
    const WId window = xserver::mainWindowOf(app.pid());
    ASSERT_NE(window, 0u);
    ASSERT_FALSE(xserver::stillImage(window).isNull()) << "drawn, so its menu's shortcuts are there";
    pressKeys(window, "ctrl+h");  // Hide minimises
    ASSERT_TRUE(waitUntil([&] { return wmState(window).contains("Iconic"); })) << wmState(window).toStdString();

    App second(bus.address());
    EXPECT_EQ(second.waitForEnd(), 0);
    EXPECT_TRUE(waitUntil([&] { return wmState(window).contains("Normal") && mapState(window) == "IsViewable"; }))
        << wmState(window).toStdString();
    EXPECT_TRUE(waitUntil([&] { return xserver::focusWindow() == window; })) << "and it has the focus";

    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForEnd(), 0);
}

TEST(MainWindow, GermanMenusUnderAGermanLanguageAndCtrlQQuits) {
    TempHome home;
    PrivateBus bus;
    App app(bus.address(), QStringLiteral("de"));
    const WId window = xserver::mainWindowOf(app.pid());
    ASSERT_NE(window, 0u);
    const QImage closed = xserver::stillImage(window);
    ASSERT_FALSE(closed.isNull()) << "the window never stood still";
    click(window, 100, 12);  // the Edit menu of the in-window menu bar
    EXPECT_FALSE(xserver::stillImage(window, closed).isNull()) << "the menu was never drawn";
    xserver::screenshot(QStringLiteral("main-window-menu-de"), window);
    output("xdotool", {"key", "Escape"});
    // The menu's Quit by its shortcut, Ctrl for the Mac's Command key.
    pressKeys(window, "ctrl+q");
    EXPECT_EQ(app.waitForEnd(), 0);
    EXPECT_TRUE(appLog().contains("INFO " + LogText::appQuitting));
}

TEST(MainMenuEditCommands, ActOnTheFocusedTextField) {
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nTextInput { width: 200; height: 30; text: \"tundra\" }", QUrl());
    std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(field) << component.errorString().toStdString();
    field->setParentItem(view.contentItem());
    view.resize(240, 60);
    view.show();
    view.requestActivate();
    field->forceActiveFocus();
    ASSERT_TRUE(waitUntil([&] { return view.activeFocusItem() == field.get(); }));

    MainMenu menu({.about = {}, .checkForUpdates = {}, .quit = {},
                   .window = [&] { return static_cast<QQuickWindow*>(&view); }});
    const auto text = [&] { return field->property("text").toString(); };
    EXPECT_TRUE(menu.canEdit("copy"));
    EXPECT_TRUE(menu.trigger("selectAll"));
    EXPECT_EQ(field->property("selectedText").toString(), "tundra");
    EXPECT_TRUE(menu.trigger("cut"));
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(menu.trigger("undo"));
    EXPECT_EQ(text(), "tundra");
    EXPECT_TRUE(menu.trigger("redo"));
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(menu.trigger("paste"));
    EXPECT_EQ(text(), "tundra") << "the cut text came back from the clipboard";

    // Nothing focused that edits: the commands do nothing.
    field->setFocus(false);
    ASSERT_TRUE(waitUntil([&] { return view.activeFocusItem() != field.get(); }));
    EXPECT_FALSE(menu.canEdit("paste"));
    EXPECT_FALSE(menu.trigger("paste"));
    EXPECT_EQ(text(), "tundra");
}
