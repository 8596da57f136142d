#pragma once

#include <QGuiApplication>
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

// Processes events until `condition` holds, for up to `milliseconds`. Returns whether it held.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000);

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

// The main window of another process: the largest of its viewable windows on the screen (Qt keeps small
// helper windows of its own, some of them off the screen), once one of at least 900 by 620 shows; 0 when
// none does within `milliseconds`.
WId mainWindowOf(qint64 pid, int milliseconds = 60000);

// The X window of a Qt window.
inline WId idOf(const QWindow& window) { return window.winId(); }

}  // namespace xserver
