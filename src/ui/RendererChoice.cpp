#include "ui/RendererChoice.h"

#include "core/Log.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace ui {

namespace {

// The name of the OpenGL renderer a window would get; empty when there is none.
QByteArray openGlRenderer() {
    QOpenGLContext context;
    if (!context.create()) return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer = name ? QByteArray(name) : QByteArray();
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool drawsOnTheProcessor(const QByteArray& openGlRenderer) {
    const QByteArray name = openGlRenderer.toLower();
    for (const char* rasteriser : {"llvmpipe", "softpipe", "software rasterizer", "swrast"})
        if (name.contains(rasteriser)) return true;
    return false;
}

bool wantsSoftwareRenderer(const QByteArray& chosenBackend, const QByteArray& chosenRhiBackend,
                           const QByteArray& openGlRenderer) {
    if (!chosenBackend.isEmpty() || !chosenRhiBackend.isEmpty()) return false;
    return openGlRenderer.isEmpty() || drawsOnTheProcessor(openGlRenderer);
}

void chooseRenderer() {
    const QByteArray chosen = qgetenv("QT_QUICK_BACKEND"), chosenRhi = qgetenv("QSG_RHI_BACKEND");
    if (!chosen.isEmpty() || !chosenRhi.isEmpty()) return;
    const QByteArray renderer = openGlRenderer();
    if (!wantsSoftwareRenderer(chosen, chosenRhi, renderer)) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    Log::info(renderer.isEmpty() ? QStringLiteral("没有可用的 OpenGL，窗口由 Qt Quick 的软件渲染器绘制")
                                 : QStringLiteral("OpenGL 由处理器绘制（%1），窗口改由 Qt Quick 的软件渲染器绘制，只重绘变化的部分")
                                       .arg(QString::fromUtf8(renderer)));
}

}  // namespace ui
