#include "support/XServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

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

bool waitUntil(const std::function<bool()>& condition, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

QString property(WId window, const QString& name) {
    const QString out = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name}).trimmed();
    const qsizetype equals = out.indexOf(QLatin1Char('='));
    if (out.contains(QStringLiteral("not found")) || out.contains(QStringLiteral("no such atom"))) return {};
    if (equals >= 0) return out.mid(equals + 1).trimmed();
    const qsizetype colon = out.indexOf(QStringLiteral(": "));
    return colon >= 0 ? out.mid(colon + 2).trimmed() : QString();
}

QStringList netWmStates(WId window) {
    QStringList states;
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
            if (infoField(info, QStringLiteral("Absolute upper-left X")) >= 0 && area > largest) {
                largest = area;
                found = id.toULongLong();
            }
        }
        return largest >= 900 * 620;
    }, milliseconds);
    return shown ? found : 0;
}

WId focusWindow() {
    // "focus: window 0x1200003 ..." or "focus: window 0x... (PointerRoot)".
    const QString out = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
    return out.toULongLong();
}

QString screenshot(const QString& name, std::optional<WId> window) {
    const QString dir = QStringLiteral(TUNDRA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    QStringList arguments{path};
    if (window) arguments << QString::number(*window);
    run(QStringLiteral(TUNDRA_SOURCE_DIR "/scripts/screenshot"), arguments);
    return path;
}

}  // namespace xserver
