/*
 * Drives and reads the tests' X server through outside tools started with QProcess. run fails the
 * test on a bad exit, while output ignores the exit status. property and netWmStates parse the
 * text that xprop prints, and mainWindowOf polls xdotool and xwininfo. PointerWatch is an event
 * filter that counts pointer events; movePointer and click wait on it after asking xdotool to act.
 * screenshot and stillImage both go through scripts/screenshot.
 */
#include "support/XServer.h"

#include "support/WaitUntil.h"

#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace xserver {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    EXPECT_TRUE(finished) << program.toStdString() << " did not finish";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString property(WId window, const QString& name) {
    // For example, "_NET_WM_STATE(ATOM) = _NET_WM_STATE_ABOVE, _NET_WM_STATE_SKIP_TASKBAR" yields
    // the text after '='.
    const QString out = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name}).trimmed();
    const qsizetype equals = out.indexOf(QLatin1Char('='));
    if (out.contains(QStringLiteral("not found")) || out.contains(QStringLiteral("no such atom"))) return {};
    if (equals >= 0) return out.mid(equals + 1).trimmed();
    // Output with no '=' is taken after the first ": ", and output with neither gives an empty
    // string.
    const qsizetype colon = out.indexOf(QStringLiteral(": "));
    return colon >= 0 ? out.mid(colon + 2).trimmed() : QString();
}

QStringList netWmStates(WId window) {
    QStringList states;
    // SkipEmptyParts makes an absent property give an empty list; the example above becomes
    // "ABOVE" and "SKIP_TASKBAR".
    for (QString atom : property(window, QStringLiteral("_NET_WM_STATE")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        atom = atom.trimmed();
        atom.remove(QStringLiteral("_NET_WM_STATE_"));
        states << atom;
    }
    return states;
}

QString output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

int infoField(const QString& info, const QString& name) {
    // Looks for "Width:" followed by spaces and a possibly negative integer; "  Width: 900" gives
    // 900.
    const QRegularExpressionMatch m = QRegularExpression(name + QStringLiteral(":\\s+(-?\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

WId mainWindowOf(qint64 pid, int milliseconds) {
    WId found = 0;
    const bool shown = waitUntil([&] {
        int largest = 0;
        const QStringList ids = output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                  QStringLiteral("--pid"), QString::number(pid)})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
            const int area = infoField(info, QStringLiteral("Width")) * infoField(info, QStringLiteral("Height"));
            // A window with a negative on-screen X, or with no such field (-1), is passed over
            // however large it is.
            if (infoField(info, QStringLiteral("Absolute upper-left X")) >= 0 && area > largest) {
                largest = area;
                found = id.toULongLong();
            }
        }
        // largest is reset on each poll, so a true result means found was set on this same poll,
        // to the largest window found then.
        return largest >= 900 * 620;
    }, milliseconds);
    return shown ? found : 0;
}

PointerWatch::PointerWatch(QWindow& window) : window_(window) { window_.installEventFilter(this); }

PointerWatch::~PointerWatch() { window_.removeEventFilter(this); }

// Always returns false: the filter only watches, and every event still reaches the window.
bool PointerWatch::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
        // Both event types are QSinglePointEvent subclasses in Qt 6, so the cast gives the global
        // position for either one.
        at = static_cast<QSinglePointEvent*>(event)->globalPosition().toPoint();
        break;
    case QEvent::MouseButtonPress:
        ++presses;
        break;
    case QEvent::MouseButtonRelease:
        ++releases;
        break;
    default:
        break;
    }
    return false;
}

void movePointer(QWindow& window, QPoint global) {
    if (QCursor::pos() == global) return;  // no motion comes for a move to where it is
    // The watch is installed before xdotool runs, so an arrival that comes quickly is not missed.
    PointerWatch seen(window);
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    EXPECT_TRUE(waitUntil([&] { return seen.at == global; })) << "the window did not see the pointer arrive";
}

void click(QWindow& window, QPoint global) {
    movePointer(window, global);
    // A new watch after the move makes only this click's press and release count.
    PointerWatch seen(window);
    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return seen.releases > 0; })) << "the window did not get the click";
}

WId focusWindow() {
    // "focus: window 0x1200003 ..." or "focus: window 0x... (PointerRoot)".
    const QString out = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
    return out.toULongLong();
}

namespace {

void grab(const QString& path, std::optional<WId> window) {
    QStringList arguments{path};
    if (window) arguments << QString::number(*window);
    // The script path is put together at compile time from TUNDRA_SOURCE_DIR; without a window id
    // the script gets only the file path.
    run(QStringLiteral(TUNDRA_SOURCE_DIR "/scripts/screenshot"), arguments);
}

// Compares every pixel with the top-left one; a frame that has not been drawn yet is usually one
// flat colour and is rejected.
bool oneColour(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

}  // namespace

QString screenshot(const QString& name, std::optional<WId> window) {
    // Each name maps to one file under the build folder, and a later call with the same name
    // overwrites it.
    const QString dir = QStringLiteral(TUNDRA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    grab(path, window);
    return path;
}

QImage stillImage(WId window, const QImage& unlike) {
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("still.png"));
    QImage previous;
    QImage shown;
    // The result of waitUntil is ignored here: shown is set only on a still poll, so it stays null
    // when the limit runs out.
    waitUntil([&] {
        grab(path, window);
        QImage image(path);
        // The default unlike is a null image, and any grab that loads differs from it.
        const bool still = !image.isNull() && image == previous && image != unlike && !oneColour(image);
        previous = std::move(image);
        if (still) shown = previous;
        return still;
    });
    return shown;
}

}  // namespace xserver
