#include "core/LogTexts.h"
#include "playback/lyrics/DesktopLyricsGeometry.h"
#include "playback/lyrics/DesktopLyricsPanel.h"
#include "playback/lyrics/DesktopLyricsSettings.h"
#include "playback/lyrics/DesktopLyricsWindowController.h"
#include "support/FakePlayback.h"
#include "support/FreshPreferences.h"
#include "support/LogCapture.h"
#include "support/ViewHarness.h"
#include "support/XServer.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickItem>
#include <QRasterWindow>
#include <QScreen>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// An ordinary window of one colour, to stand below the panel, that counts the presses it gets.
class WindowBelow : public QRasterWindow {
public:
    explicit WindowBelow(QColor colour = Qt::white) : colour_(colour) {}
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), colour_); }

private:
    QColor colour_;
};

void xdotool(const QStringList& arguments) {
    xserver::run(QStringLiteral("xdotool"), arguments);
}

void clickAt(QPoint global) {
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

int xdesktop() {
    return xserver::run(QStringLiteral("xdotool"), {QStringLiteral("get_desktop")}).trimmed().toInt();
}

void moveTo(QPoint global) {
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

// Presses the button on `window` at `from` and waits until the window has the press.
void pressOn(QWindow& window, QPoint from) {
    xserver::movePointer(window, from);
    xserver::PointerWatch seen(window);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return seen.presses > 0; })) << "the window did not get the press";
}

// Moves the held pointer by `by` in five steps, then on about the end until `done` holds (a window
// manager that takes a move over follows only the motion after it has taken it), and releases; returns
// once no one holds the pointer any more (the window manager has ended a move it made), so `window` can
// take it. Whether `done` came.
bool dragBy(QWindow& window, QPoint from, QPoint by, const std::function<bool()>& done) {
    int step = 0;
    const bool held = waitUntil([&] {
        ++step;
        moveTo(from + by * std::min(step, 5) / 5 + QPoint(0, step > 5 ? step % 2 : 0));
        return step >= 5 && done();
    });
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return window.setMouseGrabEnabled(true); })) << "the pointer stays held";
    window.setMouseGrabEnabled(false);
    return held;
}

// The client windows from the bottom of the stack to its top, as the window manager has them.
QList<WId> stacking() {
    QList<WId> windows;
    const QString out = xserver::output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    for (const QString& id : out.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        windows << id.trimmed().toULongLong(nullptr, 0);
    return windows;
}

// Where the X server has the panel (frame included), read with xwininfo.
QRect xGeometry(WId window) {
    const QString info = xserver::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    const auto field = [&](const QString& name) {
        const qsizetype at = info.indexOf(name + QLatin1Char(':'));
        return info.mid(at + name.size() + 1).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return QRect(field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
                 field(QStringLiteral("Width")), field(QStringLiteral("Height")));
}

// Shows `below` over the panel's area and more, and raises the panel above it; whether the window
// manager stacks them so.
bool showBelow(QWindow& below, QWindow& panel) {
    below.setGeometry(panel.geometry().adjusted(-50, -50, 50, 50));
    below.show();
    if (!waitUntil([&] { return below.isExposed(); })) return false;
    panel.raise();
    return waitUntil([&] {
        const QList<WId> stack = stacking();
        return stack.contains(below.winId()) && stack.indexOf(panel.winId()) > stack.indexOf(below.winId());
    });
}

class DesktopLyricsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Song song;
        song.title = QStringLiteral("晴天");
        song.artist = QStringLiteral("Tundra Quartet");
        player.setSong(song);
        player.setDuration(221);
        Lyrics lyrics = timedLyrics(12, 1, 4);
        lyrics.lines[5].text = QStringLiteral("故事的小黄花 从出生那年就飘着");
        lyrics.lines[6].text = QStringLiteral("Every line sweeps from left to right");
        player.setLyrics(lyrics);
        player.setTime(21.5);
        player.setLiveTime(23);  // line 5, half sung
        controller.attach(player);
    }

    // Shows the panel and waits until the window manager has mapped it and it drew.
    DesktopLyricsPanel& showPanel() {
        controller.show();
        DesktopLyricsPanel* panel = controller.panel();
        EXPECT_TRUE(panel);
        EXPECT_TRUE(waitUntilDrawn(*panel));
        return *panel;
    }

    FreshPreferences preferences;
    FakePlayback player;
    DesktopLyricsSettings settings;
    DesktopLyricsWindowController controller{settings};
};

}  // namespace

TEST_F(DesktopLyricsPanelTest, FloatsOnEveryDesktopOutOfTaskbarAndPagerAndNeverTakesTheFocus) {
    LogCapture log;
    DesktopLyricsPanel& panel = showPanel();
    EXPECT_TRUE(settings.isVisible());
    EXPECT_EQ(log.count(LogText::desktopLyricsPanelCreated), 1);
    EXPECT_EQ(log.lines().filter(QStringLiteral("WARN")).size(), 0) << log.lines().join('\n').toStdString();

    const WId id = panel.winId();
    QStringList states;
    EXPECT_TRUE(waitUntil([&] {
        states = xserver::netWmStates(id);
        return states.contains(QStringLiteral("ABOVE")) && states.contains(QStringLiteral("SKIP_TASKBAR"))
               && states.contains(QStringLiteral("SKIP_PAGER"));
    })) << states.join(',').toStdString();
    // Sticky: the window manager keeps it on all desktops (openbox says so with the desktop number
    // 0xFFFFFFFF rather than a state), and it stays in view when the desktop changes.
    EXPECT_TRUE(waitUntil([&] { return xserver::property(id, QStringLiteral("_NET_WM_DESKTOP")) == QStringLiteral("4294967295"); }))
        << xserver::property(id, QStringLiteral("_NET_WM_DESKTOP")).toStdString();
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("2")});
    EXPECT_TRUE(waitUntil([&] { return xdesktop() == 2; }));
    EXPECT_TRUE(xserver::run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)}).contains(QStringLiteral("IsViewable")));
    xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")});
    EXPECT_TRUE(waitUntil([&] { return xdesktop() == 0; }));

    // Placed at the default place of its height: the test screen has no dock.
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect expected = DesktopLyricsGeometry::placeDefault(screen->geometry(), screen->availableGeometry(), panel.height()).toRect();
    EXPECT_EQ(panel.geometry(), expected);
    EXPECT_TRUE(waitUntil([&] { return xGeometry(id) == expected; })) << "X has it elsewhere";

    // A click on it leaves the focus where it was.
    const WId before = xserver::focusWindow();
    xserver::click(panel, panel.mapToGlobal(QPoint(200, panel.height() / 2)));
    // The point is that nothing follows the click; a busy machine could only hide a focus change here.
    EXPECT_FALSE(waitUntil([&] { return xserver::focusWindow() != before || panel.isActive(); }, 500))
        << "the click took the focus";

    xserver::screenshot(QStringLiteral("desktop-lyrics-panel"), id);
}

TEST_F(DesktopLyricsPanelTest, WithClickThroughClicksReachTheWindowBelow) {
    WindowBelow below;
    DesktopLyricsPanel& panel = showPanel();
    ASSERT_TRUE(showBelow(below, panel)) << "the panel is not above the window below";
    const QPoint inside = panel.mapToGlobal(QPoint(450, panel.height() / 2));

    // Off: the panel takes the click.
    xserver::click(panel, inside);
    EXPECT_EQ(below.presses, 0) << "the panel let a click through while click-through was off";

    // On: clicks reach the window below once the X server has the panel's new input shape; one that
    // came before it went to the panel.
    settings.setClickThrough(true);
    EXPECT_TRUE(waitUntil([&] { return !panel.rootObject()->findChild<QQuickItem*>(QStringLiteral("closeButton"))->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] {
        clickAt(inside);
        return waitUntil([&] { return below.presses > 0; }, 1000);
    })) << "the click did not reach the window below";

    // Off again: the panel takes the clicks again, and the window below gets no more.
    settings.setClickThrough(false);
    EXPECT_TRUE(waitUntil([&] {
        xserver::PointerWatch seen(panel);
        clickAt(inside);
        return waitUntil([&] { return seen.releases > 0; }, 1000);
    })) << "the panel never took a click again";
    const int through = below.presses;
    xserver::click(panel, inside);
    EXPECT_EQ(below.presses, through);
}

TEST_F(DesktopLyricsPanelTest, DragsUnlessItsPositionIsLocked) {
    DesktopLyricsPanel& panel = showPanel();
    const QPoint start = panel.position();

    // Locked: the panel itself has the whole drag, so no window manager moved it.
    settings.setLockPosition(true);
    const QPoint from = panel.mapToGlobal(QPoint(300, panel.height() / 2));
    {
        xserver::PointerWatch seen(panel);
        pressOn(panel, from);
        dragBy(panel, from, QPoint(-120, -200), [] { return true; });
        EXPECT_TRUE(waitUntil([&] { return seen.releases > 0; })) << "the drag went elsewhere";
        EXPECT_EQ(xGeometry(panel.winId()).topLeft(), start) << "a locked panel moved";
    }

    settings.setLockPosition(false);
    pressOn(panel, from);
    EXPECT_TRUE(dragBy(panel, from, QPoint(-120, -200), [&] { return xGeometry(panel.winId()).topLeft() != start; }))
        << "the panel did not follow the drag";
    EXPECT_TRUE(waitUntil([&] { return panel.position() == xGeometry(panel.winId()).topLeft(); }))
        << "the panel never learnt where the window manager put it";

    // Hidden and shown again, it is back at its default place.
    controller.toggle();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(settings.isVisible());
    controller.toggle();
    EXPECT_TRUE(settings.isVisible());
    EXPECT_TRUE(waitUntil([&] { return xGeometry(panel.winId()).topLeft() == start; }));
}

TEST_F(DesktopLyricsPanelTest, ManyChangesInOneTurnRefitItOnceKeepingItsBottomEdge) {
    DesktopLyricsPanel& panel = showPanel();
    const int bottom = panel.geometry().bottom();
    const int height = panel.height();
    int refits = 0;
    QObject::connect(&panel, &QWindow::heightChanged, &panel, [&refits] { ++refits; });

    settings.setLineCount(3);
    settings.setFontSize(38);
    settings.setShowSongInfo(false);
    settings.setShowSongInfo(true);
    settings.setOpacity(0.85);
    ASSERT_TRUE(waitUntil([&] { return refits > 0; }));
    EXPECT_GT(panel.height(), height);
    EXPECT_EQ(panel.geometry().bottom(), bottom);
    EXPECT_TRUE(waitUntil([&] { return xGeometry(panel.winId()) == panel.geometry(); }));
    // The point is that no second refit follows; a busy machine could only hide one here.
    EXPECT_FALSE(waitUntil([&] { return refits > 1; }, 500)) << refits << " refits";
}

TEST_F(DesktopLyricsPanelTest, CloseButtonHidesIt) {
    DesktopLyricsPanel& panel = showPanel();
    QQuickItem* close = panel.rootObject()->findChild<QQuickItem*>(QStringLiteral("closeButton"));
    ASSERT_TRUE(close && close->isVisible());
    clickAt(panel.mapToGlobal(close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint()));
    EXPECT_TRUE(waitUntil([&] { return !panel.isVisible(); }));
    EXPECT_FALSE(settings.isVisible());
}

TEST_F(DesktopLyricsPanelTest, ANewLineFadesInOverAQuarterSecondWhileTheOldOneFadesOut) {
    DesktopLyricsPanel& panel = showPanel();
    QList<QQuickItem*> looks;
    QQuickItem* outgoing = nullptr;
    const std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (item->objectName() == QStringLiteral("look")) looks << item;
        if (item->objectName() == QStringLiteral("outgoing") && !outgoing) outgoing = item;
        for (QQuickItem* child : item->childItems()) find(child);
    };
    find(panel.rootObject());
    ASSERT_EQ(looks.size(), 2);  // two lines shown
    ASSERT_TRUE(outgoing);
    EXPECT_EQ(looks[0]->opacity(), 1);
    EXPECT_FALSE(outgoing->isVisible());

    // Each frame's opacities while line 6 takes over from line 5.
    std::vector<std::pair<double, double>> seen;
    const auto connection = QObject::connect(&panel, &QQuickWindow::afterAnimating, &panel, [&] {
        seen.emplace_back(looks[0]->opacity(), outgoing->opacity());
    });
    QElapsedTimer clock;
    clock.start();
    player.setTime(25.5);
    waitUntil([&] { return outgoing->isVisible() && outgoing->opacity() < 0.6; });
    xserver::screenshot(QStringLiteral("desktop-lyrics-panel-changing"), panel.winId());
    ASSERT_TRUE(waitUntil([&] { return !seen.empty() && seen.back().first == 1 && !outgoing->isVisible(); }));
    QObject::disconnect(connection);
    EXPECT_GE(clock.elapsed(), 240) << "the change was not animated";  // a lower bound: load only adds to it
    const auto between = std::count_if(seen.begin(), seen.end(), [](auto p) {
        return p.first > 0.05 && p.first < 0.95 && p.second > 0.02;
    });
    EXPECT_GE(between, 1) << "no frame showed the two lines crossing";
}

namespace {

// The boxes, in the panel's pixels, of what the panel shows that is not its background: each text and
// the close button.
QList<QRect> drawnBoxes(QQuickItem* item, double scale) {
    QList<QRect> boxes;
    if (!item->isVisible()) return boxes;
    const QString text = item->property("text").toString();
    if ((item->inherits("QQuickText") || item->inherits("LyricText")) && !text.trimmed().isEmpty()) {
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        boxes << QRectF(box.topLeft() * scale, box.size() * scale).toAlignedRect().adjusted(-2, -2, 2, 2);
    } else if (item->objectName() == QStringLiteral("closeButton")) {
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        boxes << QRectF(box.topLeft() * scale, box.size() * scale).toAlignedRect();
        return boxes;
    }
    for (QQuickItem* child : item->childItems()) boxes << drawnBoxes(child, scale);
    return boxes;
}

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

}  // namespace

TEST_F(DesktopLyricsPanelTest, WithoutBackgroundOnlyTheTextsShow) {
    settings.setShowBackground(false);
    settings.setColorHex(QStringLiteral("#FFD84D"));
    settings.setLineCount(3);
    DesktopLyricsPanel& panel = showPanel();
    const QColor behind(40, 110, 170);
    WindowBelow backdrop(behind);
    ASSERT_TRUE(showBelow(backdrop, panel)) << "the panel is not above the backdrop";

    // The screen under the panel once it shows the backdrop around the texts (its corner, which no text
    // nor the rounded background covers, has the backdrop's colour).
    QImage shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = xserver::stillImage(panel.winId()).convertToFormat(QImage::Format_RGB32);
        return !shown.isNull() && shown.pixel(0, shown.height() - 1) == behind.rgb();
    })) << "the screen never showed the panel over the backdrop";
    xserver::screenshot(QStringLiteral("desktop-lyrics-panel-no-background"), panel.winId());
    const double scale = double(shown.width()) / panel.width();
    const QList<QRect> boxes = drawnBoxes(panel.rootObject(), scale);
    ASSERT_EQ(boxes.size(), 6) << "the song row, its progress, three lines and the close button";

    // Around the texts the backdrop shows through unchanged.
    int covered = 0;
    QPoint firstCovered;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const bool inBox = std::any_of(boxes.begin(), boxes.end(), [&](const QRect& box) { return box.contains(x, y); });
            if (inBox || shown.pixel(x, y) == behind.rgb()) continue;
            if (covered++ == 0) firstCovered = QPoint(x, y);
        }
    EXPECT_EQ(covered, 0) << "pixels around the texts hide the desktop, the first at " << firstCovered.x() << ","
                          << firstCovered.y();

    // Every text is drawn, the lines in the chosen colour.
    for (const QRect& box : boxes) {
        int inked = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                inked += shown.rect().contains(x, y) && distance(shown.pixel(x, y), behind.rgb()) > 60;
        EXPECT_GT(inked, 20) << "nothing drawn at " << box.x() << "," << box.y();
    }
    const QRgb chosen = qRgb(0xFF, 0xD8, 0x4D);
    int inColour = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) inColour += distance(shown.pixel(x, y), chosen) < 30;
    EXPECT_GT(inColour, 100) << "the sung part is not in the chosen colour";
}
