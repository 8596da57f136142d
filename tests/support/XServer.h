#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWindow>

#include <functional>
#include <optional>

// The X server of the tests (scripts/test.d/services-x11.sh), read and driven with its own tools:
// xprop, xwininfo, xdotool, and scripts/screenshot.
namespace xserver {

// Runs a tool to its end (at most a minute) and returns its standard output; fails the test when it
// cannot run or exits with an error.
QString run(const QString& program, const QStringList& arguments);

// Runs a tool to its end and returns its standard output, whatever its status (a window may vanish
// between two questions).
QString output(const QString& program, const QStringList& arguments);
// A number of `xwininfo` output by its label ("Width", "Absolute upper-left X"); -1 when missing.
int infoField(const QString& info, const QString& name);

// The value part of `xprop -id WINDOW NAME` ("" when the window has no such property).
QString property(WId window, const QString& name);
// The atoms of _NET_WM_STATE, without their prefix: "ABOVE", "SKIP_TASKBAR"...
QStringList netWmStates(WId window);
// The window that has the input focus, as X sees it.
WId focusWindow();

// Saves a screenshot (of the window's area, or the whole screen) as build/screenshots/NAME.png, where
// the test run keeps it; returns the file's path.
QString screenshot(const QString& name, std::optional<WId> window = std::nullopt);

// What the screen shows under `window` once it stands still: two screenshots one after the other are the
// same and hold more than one colour (the window has drawn, and nothing on it moves). With `unlike`, also
// different from that image (what the test just did has been drawn). A null image when that does not come.
QImage stillImage(WId window, const QImage& unlike = {});

// The main window of another process: the largest of its viewable windows on the screen (Qt keeps small
// helper windows of its own, some of them off the screen), once one of at least 900 by 620 shows; 0 when
// none does within `milliseconds`.
WId mainWindowOf(qint64 pid, int milliseconds = 60000);

// The pointer events a window gets while the watch lives: a test waits for the window to have had them
// rather than for a while.
class PointerWatch : public QObject {
public:
    explicit PointerWatch(QWindow& window);
    ~PointerWatch() override;

    std::optional<QPoint> at;  // where it last saw the pointer move, in global coordinates
    int presses = 0;
    int releases = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow& window_;
};

// Moves the pointer to `global` and waits until `window`, which is under it, has seen it arrive there:
// what comes next (a click, a hover's tooltip) meets the window where the pointer is.
void movePointer(QWindow& window, QPoint global);
// Moves the pointer to `global`, clicks the left button there and waits until `window` has had the
// release: what the click does at once has been done.
void click(QWindow& window, QPoint global);

// The X window of a Qt window.
inline WId idOf(const QWindow& window) { return window.winId(); }

}  // namespace xserver
