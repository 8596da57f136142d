/*
 * Runs a separate panel-probe program under two display setups and checks the single line it
 * prints and that its log has exactly one warning line with an expected message. The first test
 * gives the probe a private Xvfb server, with no compositor or window manager running on it. The
 * second forces the offscreen platform with the software Quick backend, so there is no X11 at all.
 */
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

const QString probe = QStringLiteral(TUNDRA_BINARY_DIR "/tests/programs/panel-probe/panel-probe");

struct ProbeRun {
    QString out;
    QString log;
};

ProbeRun runProbe(QProcessEnvironment environment) {
    // The probe lies apart from the build's bin folders: the helpers are named to it.
    environment.insert(QStringLiteral("TUNDRA_MUSIC_HELPER_DIR"), QStringLiteral(TUNDRA_BINARY_DIR "/libexec/tundra-music"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(probe, {});
    // The probe gets 90 seconds. On a timeout the check fails but the run goes on, so whatever
    // output was gathered is still returned and checked.
    EXPECT_TRUE(process.waitForFinished(90000)) << "the probe did not finish";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return {QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

int warnings(const QString& log) {
    // Counts log lines containing " WARN " with its spaces. For example, a three-line log where
    // one line holds " WARN " gives 1.
    return int(log.split(QLatin1Char('\n')).filter(QStringLiteral(" WARN ")).size());
}

}  // namespace

// An X server of its own, without a compositor or window manager: the panel shows, opaque, and one
// warning says why.
TEST(DesktopLyricsPanelFallback, WithoutACompositorThePanelShowsOpaqueAndWarnsOnce) {
    QProcess xvfb;
    // Keeps Xvfb's stderr apart so that only stdout feeds the display number read below.
    xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QStringLiteral("1280x800x24"), QStringLiteral("+extension"), QStringLiteral("GLX"),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted());
    QByteArray number;
    while (!number.endsWith('\n') && xvfb.waitForReadyRead(60000)) number += xvfb.readAllStandardOutput();
    ASSERT_FALSE(number.trimmed().isEmpty()) << "Xvfb gave no display number";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // For example, "99\n" trimmed becomes DISPLAY=":99".
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const ProbeRun run = runProbe(environment);
    xvfb.kill();
    xvfb.waitForFinished();

    EXPECT_EQ(run.out.trimmed(), QStringLiteral("shown floating=1 opaque=1"));
    EXPECT_EQ(warnings(run.log), 1) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("没有运行窗口合成器"))) << run.log.toStdString();
}

// No X11 at all: an ordinary window, and one warning.
TEST(DesktopLyricsPanelFallback, WithoutX11ThePanelIsAnOrdinaryWindowAndWarnsOnce) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    const ProbeRun run = runProbe(environment);
    EXPECT_EQ(run.out.trimmed(), QStringLiteral("shown floating=0 opaque=1"));
    EXPECT_EQ(warnings(run.log), 1) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral("不是 X11"))) << run.log.toStdString();
}
