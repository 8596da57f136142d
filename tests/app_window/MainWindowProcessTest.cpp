#include "app/MainMenu.h"
#include "core/AppPaths.h"
#include "support/PrivateBus.h"
#include "support/TempHome.h"
#include "support/XServer.h"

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
class App {
public:
    App(const QString& busAddress, const QString& language = QStringLiteral("en")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        env.insert("LANGUAGE", language);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(TUNDRA_APP_PROGRAM, QStringList());
        EXPECT_TRUE(process_.waitForStarted(60000));
    }
    ~App() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(60000);
        }
    }

    qint64 pid() const { return process_.processId(); }
    bool running() { return process_.state() == QProcess::Running; }
    void signal(int number) { ::kill(static_cast<pid_t>(pid()), number); }
    int waitForEnd() {
        if (!process_.waitForFinished(120000) || process_.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "not ended normally";
            return -1;
        }
        return process_.exitCode();
    }

private:
    QProcess process_;
};

// Runs a tool and returns its output, whatever its status.
QString tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

int field(const QString& info, const QString& name) {
    const QRegularExpressionMatch m = QRegularExpression(name + QStringLiteral(":\\s+(-?\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The main window of the process: the largest of its viewable windows on the screen (Qt keeps small
// helper windows of its own, some of them off the screen).
WId mainWindowOf(qint64 pid) {
    WId found = 0;
    xserver::waitUntil([&] {
        int largest = 0;
        const QStringList ids = tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)})
                                    .split('\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const QString info = tool("xwininfo", {"-id", id});
            const int area = field(info, "Width") * field(info, "Height");
            if (field(info, "Absolute upper-left X") >= 0 && area > largest) {
                largest = area;
                found = id.toULongLong();
            }
        }
        return largest >= 900 * 620;
    }, 60000);
    return found;
}

QString mapState(WId window) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Map State:\\s+(\\w+)")).match(tool("xwininfo", {"-id", QString::number(window)}));
    return m.captured(1);
}

QStringList appLog() {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(readFile(AppPaths::logFile())).split('\n', Qt::SkipEmptyParts))
        lines << line.mid(15);
    return lines;
}

// Keys go through XTEST to the active window. Not with xdotool's --window: it sends each event through
// XTEST only while that window has the focus, so the release after a key that closes the window goes
// elsewhere and the key stays down on the server, repeating into the next test's window.
void pressKeys(WId window, const QString& keys) {
    tool("xdotool", {"windowactivate", "--sync", QString::number(window)});
    tool("xdotool", {"key", "--clearmodifiers", keys});
}

// Where a window lies on the screen: the client area, or with `frame` the window manager's frame around it.
QRect geometryOf(WId window, bool frame = false) {
    QStringList arguments{"-id", QString::number(window)};
    if (frame) arguments.prepend("-frame");
    const QString info = tool("xwininfo", arguments);
    return QRect(field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y"), field(info, "Width"),
                 field(info, "Height"));
}

QString settingsFile() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/tundra-music/tundra-music.conf"; }

void click(WId window, int x, int y) {
    tool("xdotool", {"mousemove", "--window", QString::number(window), QString::number(x), QString::number(y), "click", "1"});
}

}  // namespace

TEST(MainWindow, OpensAt1060By660KeepsItsMinimumHidesOnCloseAndComesBackOnASecondLaunch) {
    TempHome home;
    PrivateBus bus;
    App app(bus.address());
    const WId window = mainWindowOf(app.pid());
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(xserver::waitUntil([] { return appLog().contains("INFO 主窗口已创建"); }));

    const QString info = tool("xwininfo", {"-id", QString::number(window)});
    EXPECT_EQ(field(info, "Width"), 1060) << info.toStdString();
    EXPECT_EQ(field(info, "Height"), 660) << info.toStdString();
    // Centred on the 1440 by 900 screen (the frame's decorations aside).
    EXPECT_NEAR(field(info, "Absolute upper-left X"), (1440 - 1060) / 2, 20);
    EXPECT_NEAR(field(info, "Absolute upper-left Y"), (900 - 660) / 2, 40);
    const QString hints = tool("xprop", {"-id", QString::number(window), "WM_NORMAL_HINTS"});
    EXPECT_TRUE(hints.contains("minimum size: 900 by 620")) << hints.toStdString();
    EXPECT_TRUE(xserver::property(window, "WM_NAME").remove(QLatin1Char('"')).isEmpty()) << "the title is empty";
    xserver::waitUntil([] { return false; }, 1500);  // let the first frames settle
    xserver::screenshot(QStringLiteral("main-window-library"), window);

    // The record tab: the screen of the receiver's controls, with the phase at the right of the top bar.
    click(window, 370, 48);
    xserver::waitUntil([] { return false; }, 1500);
    xserver::screenshot(QStringLiteral("main-window-record"), window);

    // Shrinking below the minimum is refused.
    tool("xdotool", {"windowsize", "--sync", QString::number(window), "600", "400"});
    xserver::waitUntil([&] { return field(tool("xwininfo", {"-id", QString::number(window)}), "Width") >= 900; }, 5000);
    const QString shrunk = tool("xwininfo", {"-id", QString::number(window)});
    EXPECT_GE(field(shrunk, "Width"), 900);
    EXPECT_GE(field(shrunk, "Height"), 620);

    // Closing (Alt+F4 asks the window manager to close it) only hides the window.
    pressKeys(window, "alt+F4");
    ASSERT_TRUE(xserver::waitUntil([&] { return mapState(window) != "IsViewable"; }, 30000));
    xserver::waitUntil([] { return false; }, 500);
    EXPECT_TRUE(app.running());

    // A second launch shows the first one's window again and ends at once.
    App second(bus.address());
    EXPECT_EQ(second.waitForEnd(), 0);
    ASSERT_TRUE(xserver::waitUntil([&] { return mapState(window) == "IsViewable"; }, 30000));
    EXPECT_EQ(appLog().count("INFO 主窗口已创建"), 1) << "the same window, not a new one";

    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForEnd(), 0);
    EXPECT_TRUE(appLog().contains("INFO 应用退出，停止接收端")) << appLog().join('\n').toStdString();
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
        const WId window = mainWindowOf(app.pid());
        ASSERT_NE(window, 0u);
        tool("xdotool", {"windowsize", "--sync", QString::number(window), "1200", "760"});
        tool("xdotool", {"windowmove", "--sync", QString::number(window), "30", "20"});
        ASSERT_TRUE(xserver::waitUntil([&] { return geometryOf(window).size() == QSize(1200, 760); }, 30000))
            << "resized by the window manager";
        quit(app);
    }
    {
        // The size is the user's; the place is the centre of the screen again.
        App app(bus.address());
        const WId window = mainWindowOf(app.pid());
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
        const WId window = mainWindowOf(app.pid());
        ASSERT_NE(window, 0u);
        xserver::waitUntil([] { return false; }, 1000);  // the window manager has framed it
        const QRect frame = geometryOf(window, true);
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        if (c.expected.isValid()) {
            EXPECT_EQ(geometryOf(window).size(), c.expected);
        } else {
            EXPECT_GE(frame.width(), screen.width() - 20);
            EXPECT_GE(frame.height(), screen.height() - 20);
        }
        quit(app);
    }
}

TEST(MainWindow, GermanMenusUnderAGermanLanguageAndCtrlQQuits) {
    TempHome home;
    PrivateBus bus;
    App app(bus.address(), QStringLiteral("de"));
    const WId window = mainWindowOf(app.pid());
    ASSERT_NE(window, 0u);
    xserver::waitUntil([] { return false; }, 1500);
    click(window, 100, 12);  // the Edit menu of the in-window menu bar
    xserver::waitUntil([] { return false; }, 1000);
    xserver::screenshot(QStringLiteral("main-window-menu-de"), window);
    tool("xdotool", {"key", "Escape"});
    // The menu's Quit by its shortcut, Ctrl for the Mac's Command key.
    pressKeys(window, "ctrl+q");
    EXPECT_EQ(app.waitForEnd(), 0);
    EXPECT_TRUE(appLog().contains("INFO 应用退出，停止接收端"));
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
    ASSERT_TRUE(xserver::waitUntil([&] { return view.activeFocusItem() == field.get(); }));

    MainMenu menu({.window = [&] { return static_cast<QQuickWindow*>(&view); }});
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
    ASSERT_TRUE(xserver::waitUntil([&] { return view.activeFocusItem() != field.get(); }));
    EXPECT_FALSE(menu.canEdit("paste"));
    EXPECT_FALSE(menu.trigger("paste"));
    EXPECT_EQ(text(), "tundra");
}
