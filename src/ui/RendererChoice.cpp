#include "ui/RendererChoice.h"

#include "core/HelperPaths.h"
#include "core/Log.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

namespace ui {

namespace {

constexpr char probeProgram[] = "renderer-probe";
constexpr int probePatienceMs = 10000;

bool userChose() {
    return !qgetenv("QT_QUICK_BACKEND").isEmpty() || !qgetenv("QSG_RHI_BACKEND").isEmpty();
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

RendererChoice::RendererChoice() {
    if (userChose()) return;
    const std::optional<QString> program = HelperPaths::path(QString::fromLatin1(probeProgram));
    if (!program) {
        Log::warn(QStringLiteral("找不到 %1，窗口使用 Qt 默认的渲染器").arg(QLatin1String(probeProgram)));
        return;
    }
    probe_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe_.start(*program, {}, QIODevice::ReadOnly);
    asked_ = true;
}

RendererChoice::~RendererChoice() {
    if (probe_.state() != QProcess::NotRunning) {
        probe_.kill();
        probe_.waitForFinished();
    }
}

void RendererChoice::settle() {
    if (settled_ || !asked_) return;
    settled_ = true;
    const bool answered = probe_.waitForFinished(probePatienceMs) && probe_.exitStatus() == QProcess::NormalExit;
    if (!answered) {
        Log::warn(QStringLiteral("%1 没有回答，窗口使用 Qt 默认的渲染器").arg(QLatin1String(probeProgram)));
        return;
    }
    const QByteArray renderer = probe_.exitCode() == 0 ? probe_.readAllStandardOutput().trimmed() : QByteArray();
    if (!wantsSoftwareRenderer({}, {}, renderer)) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    Log::info(renderer.isEmpty() ? QStringLiteral("没有可用的 OpenGL，窗口由 Qt Quick 的软件渲染器绘制")
                                 : QStringLiteral("OpenGL 由处理器绘制（%1），窗口改由 Qt Quick 的软件渲染器绘制，只重绘变化的部分")
                                       .arg(QString::fromUtf8(renderer)));
}

}  // namespace ui
