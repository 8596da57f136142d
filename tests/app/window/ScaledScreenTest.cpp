#include "core/AppPaths.h"
#include "support/AppProcess.h"
#include "support/PrivateBus.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using xserver::infoField;
using xserver::output;

// An X server of the test's own with one screen of the given size and openbox on it; the tools and the
// programs the test starts while `use()` lives draw there.
class PrivateDisplay {
public:
    explicit PrivateDisplay(QSize size) {
        // Xvfb writes its display number once it takes connections.
        const QString numberFile = dir_.filePath(QStringLiteral("display"));
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"),
                       QStringLiteral("exec Xvfb -displayfd 3 -screen 0 %1x%2x24 +extension RANDR -nolisten tcp -noreset "
                                      "3>\"$0\" >/dev/null")
                           .arg(size.width())
                           .arg(size.height()),
                       numberFile});
        EXPECT_TRUE(waitUntil([&] {
            QFile file(numberFile);
            if (file.open(QIODevice::ReadOnly)) name_ = ":" + file.readAll().trimmed();
            return name_.size() > 1 || server_.state() == QProcess::NotRunning;
        }));
        EXPECT_EQ(server_.state(), QProcess::Running) << "Xvfb did not start";
        ScopedEnvironment display("DISPLAY", name_);
        windowManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // Ready once it has set its check window on the root.
        EXPECT_TRUE(waitUntil([&] {
            return output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QStringLiteral("window id"));
        })) << "openbox did not start";
    }
    ~PrivateDisplay() {
        for (QProcess* process : {&windowManager_, &server_}) {
            process->terminate();
            if (!process->waitForFinished(30000)) process->kill();
            process->waitForFinished(30000);
        }
    }

    QByteArray name() const { return name_; }

private:
    QTemporaryDir dir_;
    QProcess server_;
    QProcess windowManager_;
    QByteArray name_;
};

QRect clientArea(WId window) {
    const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    return QRect(infoField(info, QStringLiteral("Absolute upper-left X")), infoField(info, QStringLiteral("Absolute upper-left Y")),
                 infoField(info, QStringLiteral("Width")), infoField(info, QStringLiteral("Height")));
}

// The window manager's frame around the client area; empty until it has framed the window.
QRect frameOf(WId window) {
    const QStringList extents = xserver::property(window, QStringLiteral("_NET_FRAME_EXTENTS")).split(QStringLiteral(", "));
    if (extents.size() != 4) return {};
    // left, right, top, bottom
    return clientArea(window).adjusted(-extents[0].toInt(), -extents[2].toInt(), extents[1].toInt(), extents[3].toInt());
}

QSize minimumOf(WId window) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("minimum size: (\\d+) by (\\d+)"))
                                          .match(output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window),
                                                                                  QStringLiteral("WM_NORMAL_HINTS")}));
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

}  // namespace

// At a display scale of 150 % on a 1600 by 1000 screen the window's first size (1060 by 660, that is
// 1590 by 990 pixels) and a restored one do not fit with the title bar: the window, its frame included,
// stands on the screen, as large as the screen lets it be, and its minimum stays 900 by 620.
TEST(ScaledScreen, TheWindowAndItsTitleBarStandOnTheScreen) {
    TempHome home;
    PrivateBus bus;
    const QRect screen(0, 0, 1600, 1000);
    PrivateDisplay display(screen.size());
    ScopedEnvironment onDisplay("DISPLAY", display.name());
    ScopedEnvironment scale("QT_SCALE_FACTOR", "1.5");
    const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tundra-music/tundra-music.conf");
    for (const char* saved : {"", "@Size(1060 660)", "@Size(1400 900)"}) {
        SCOPED_TRACE(saved);
        if (*saved) writeFile(settings, QByteArray("[General]\nTundraMusicMainWindow=") + saved + "\n");
        AppProcess app(TUNDRA_APP_PROGRAM, {.busAddress = bus.address()});
        const WId window = xserver::mainWindowOf(app.pid());
        ASSERT_NE(window, 0u);
        QRect frame;
        EXPECT_TRUE(waitUntil([&] {
            frame = frameOf(window);
            return frame.isValid() && screen.contains(frame);
        })) << "the frame at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        const QRect client = clientArea(window);
        EXPECT_GE(client.top(), frame.top() + 10) << "the title bar above the client area";
        EXPECT_GE(frame.height(), screen.height() - 10) << "as tall as the screen lets it be";
        EXPECT_GE(client.width(), 1350);
        EXPECT_EQ(minimumOf(window), QSize(1350, 930)) << "900 by 620 at 150 %: the screen holds it with its frame";
        EXPECT_FALSE(xserver::stillImage(window).isNull()) << "the window never drew at its new size";
        xserver::screenshot(QStringLiteral("scaled-screen-window-%1").arg(*saved ? QString::fromLatin1(saved).mid(6, 4) : "first"));
        app.signal(SIGTERM);
        EXPECT_EQ(app.waitForEnd(), 0);
    }
}
