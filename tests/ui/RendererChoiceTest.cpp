/*
 * Tests the renderer choice. ui::wantsSoftwareRenderer decides from two backend settings and an
 * OpenGL renderer string. This process's own windows use Qt Quick's software API and have no Mesa
 * driver library mapped. ui::probeAnswer accepts or rejects a probe's exit and output.
 * ui::RendererChoice runs a shell-script probe, settles, reports at most one log line, and leaves
 * no probe process running.
 */
#include "support/LogCapture.h"
#include "support/ProcessState.h"
#include "support/TempHome.h"
#include "support/ViewHarness.h"
#include "support/WaitUntil.h"
#include "ui/RendererChoice.h"

#include <QFile>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;

TEST(RendererChoice, QtQuicksSoftwareRendererWhereOpenGlRunsOnTheProcessorOrIsMissing) {
    struct Case {
        const char* backend;
        const char* rhiBackend;
        const char* renderer;
        bool software;
    };
    // A non-empty backend or rhiBackend expects false whatever the renderer, even llvmpipe; with
    // both empty, software rasterisers and an empty answer expect true.
    const Case cases[] = {
        {"", "", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"", "", "softpipe", true},
        {"", "", "Software Rasterizer", true},
        {"", "", "", true},  // no OpenGL at all
        {"", "", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", "", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"", "", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"opengl", "", "llvmpipe (LLVM 15.0.6, 256 bits)", false},  // the user's choice stands
        {"software", "", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", "vulkan", "", false},
    };
    // The renderer and backend are streamed so a failing row can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(ui::wantsSoftwareRenderer(c.backend, c.rhiBackend, c.renderer), c.software) << c.renderer << " " << c.backend;
}

// The tests' X server draws OpenGL with Mesa's software rasteriser: the windows of this process use Qt
// Quick's software renderer, and the driver that answered the question never came into the process.
TEST(RendererChoice, OnAServerWhoseOpenGlRunsOnTheProcessorTheDriverStaysOutOfTheProcess) {
    QQuickView window;
    window.resize(80, 40);
    // Waiting for a drawn frame makes sure the scene graph and its renderer exist before
    // graphicsApi is asked.
    showAndWait(window);
    EXPECT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    // /proc/self/maps lists every file mapped into this process by path, so a loaded driver
    // library shows up as a substring.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* driver : {"libLLVM", "swrast_dri", "libgallium", "libGLX_mesa"})
        EXPECT_FALSE(mapped.contains(driver)) << driver;
}

TEST(RendererChoice, AnAnswerIsOneLineOfTextFromAProbeThatExitedWithStatusZeroOrOne) {
    using platform::ProcessExit;
    const ProcessExit ok{ProcessExit::Reason::exited, 0};
    // Status 1 with empty output gives an empty but present answer (no OpenGL), while status 0
    // with empty output gives none. Any other status, a signal, several lines, control bytes,
    // bytes that are not UTF-8, or maxProbeAnswerBytes + 1 bytes also give none.
    const struct {
        ProcessExit exit;
        QByteArray output;
        std::optional<QByteArray> answer;
    } cases[] = {
        {ok, "llvmpipe (LLVM 15.0.6, 256 bits)\n", QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)")},
        {ok, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)")},
        {{ProcessExit::Reason::exited, 1}, "", QByteArray()},  // no OpenGL
        {ok, "", std::nullopt},
        {ok, "\n", std::nullopt},
        {ok, "two\nlines\n", std::nullopt},
        {ok, "\x1b[2Jescape\n", std::nullopt},
        {ok, "\xff\xfe not UTF-8\n", std::nullopt},
        {ok, QByteArray(ui::maxProbeAnswerBytes + 1, 'x'), std::nullopt},
        {{ProcessExit::Reason::exited, 3}, "llvmpipe\n", std::nullopt},
        {{ProcessExit::Reason::signalled, SIGSEGV}, "llvmpipe\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::probeAnswer(c.exit, c.output), c.answer) << c.output.toStdString();
}

namespace {

// A stand-in probe: a shell script in `folder`.
QString standInProbe(const QTemporaryDir& folder, const QByteArray& body) {
    // The file name matters: the expected warnings below begin with "renderer-probe".
    const QString path = folder.filePath("renderer-probe");
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    // Owner execute permission lets the probe be started directly by its path through the #! line.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

}  // namespace

// Whatever the probe does, its answer decides only when it is one; anything else gets the software
// renderer, and the log says why. The probe is gone once the choice is made.
TEST(RendererChoice, AProbeThatFailsInAnyWayGivesTheSoftwareRendererAndTheLogSaysWhy) {
    // A null script writes no file, so the program path names a file that does not exist; that is
    // the "is missing" row.
    const struct {
        const char* probe;
        QByteArray script;  // none: no probe
        bool software;
        QString logged;     // the start of the line; empty: none
    } cases[] = {
        {"answers with a graphics card", "echo 'Mesa Intel(R) UHD Graphics 620 (KBL GT2)'", false, ""},
        {"answers with the processor", "echo 'llvmpipe (LLVM 15.0.6, 256 bits)'", true,
         "INFO OpenGL 由处理器绘制（llvmpipe (LLVM 15.0.6, 256 bits)）"},
        {"has no OpenGL", "exit 1", true, "INFO 没有可用的 OpenGL，窗口由 Qt Quick 的软件渲染器绘制"},
        {"never answers", "exec sleep 600", true, "WARN renderer-probe 在 0.2 秒内没有回答，已结束它，"},
        {"writes without end", "exec yes 'llvmpipe'", true, "WARN renderer-probe 的回答超过 1024 字节，已结束它，"},
        {"crashes", "kill -SEGV $$", true, "WARN renderer-probe 被信号 11 结束，"},
        {"prints garbage", "printf '\\033[2J\\377\\n'", true, "WARN renderer-probe 的回答无法识别，"},
        {"fails", "exit 3", true, "WARN renderer-probe 以状态 3 退出，"},
        {"is missing", {}, true, "WARN 找不到 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        QTemporaryDir folder;
        const QString pidFile = folder.filePath("pid");
        // Announced once it runs; a probe that is to answer has all the time a busy machine needs.
        const bool hangs = c.script.startsWith("exec sleep");
        // The script writes its pid to pid.part and then renames it, so pid only appears complete.
        // Because exec keeps the shell's pid, the recorded pid belongs to the sleep or yes that
        // has to be ended.
        const std::optional<QString> program =
            c.script.isNull() ? std::optional<QString>(folder.filePath("renderer-probe"))
                              : standInProbe(folder, "echo $$ > '" + QFile::encodeName(pidFile) + ".part' && mv '" +
                                                         QFile::encodeName(pidFile) + ".part' '" +
                                                         QFile::encodeName(pidFile) + "'\n" + c.script);
        LogCapture log;
        // Only the hanging row gets 200 ms, which matches the "0.2" in its expected warning; every
        // other row gets a minute.
        ui::RendererChoice choice(program, hangs ? 200ms : 60000ms);
        if (hangs) {
            // Without this wait, the 200 ms could run out before the shell wrote its pid, and the
            // check at the end would then have no process to look at.
            ASSERT_TRUE(waitUntil([&] { return QFile::exists(pidFile); }));
        }
        // settle comes before report and before software() is read.
        choice.settle();
        choice.report();
        EXPECT_EQ(choice.software(), c.software);
        const QStringList lines = log.lines();
        // An empty expectation means the choice logs nothing at all, as for a probe that names a
        // graphics card.
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
            EXPECT_TRUE(lines.first().startsWith(c.logged)) << lines.first().toStdString();
        }
        // The pid file exists only when the probe's script started, so the missing-probe row skips
        // this check.
        if (QFile::exists(pidFile)) {
            EXPECT_TRUE(processEnded(readFile(pidFile).trimmed().toInt())) << "the probe still runs";
        }
    }
}
