#include "support/ViewHarness.h"
#include "ui/RendererChoice.h"

#include <QFile>
#include <QQuickView>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

TEST(RendererChoice, QtQuicksSoftwareRendererWhereOpenGlRunsOnTheProcessorOrIsMissing) {
    struct Case {
        const char* backend;
        const char* rhiBackend;
        const char* renderer;
        bool software;
    };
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
    for (const Case& c : cases)
        EXPECT_EQ(ui::wantsSoftwareRenderer(c.backend, c.rhiBackend, c.renderer), c.software) << c.renderer << " " << c.backend;
}

// The tests' X server draws OpenGL with Mesa's software rasteriser: the windows of this process use Qt
// Quick's software renderer, and the driver that answered the question never came into the process.
TEST(RendererChoice, OnAServerWhoseOpenGlRunsOnTheProcessorTheDriverStaysOutOfTheProcess) {
    QQuickView window;
    window.resize(80, 40);
    showAndWait(window);
    EXPECT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* driver : {"libLLVM", "swrast_dri", "libgallium", "libGLX_mesa"})
        EXPECT_FALSE(mapped.contains(driver)) << driver;
}
