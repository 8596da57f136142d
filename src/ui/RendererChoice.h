#pragma once

#include <QByteArray>
#include <QProcess>

// Which renderer draws the windows. Qt Quick's OpenGL renderer draws the whole window on every frame,
// which a graphics card does for nothing but Mesa's software rasteriser (a machine without a GPU driver)
// does on the processor: a window of lyrics sweeping at 30 frames a second then costs half a core. Qt
// Quick's own software renderer repaints only what changed, so there it takes its place.
namespace ui {

// Whether an OpenGL renderer's name (GL_RENDERER) is a rasteriser that runs on the processor.
bool drawsOnTheProcessor(const QByteArray& openGlRenderer);

// Whether the windows should use Qt Quick's software renderer: no renderer chosen by the user
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND), and OpenGL either missing (an empty name) or on the processor.
bool wantsSoftwareRenderer(const QByteArray& chosenBackend, const QByteArray& chosenRhiBackend,
                           const QByteArray& openGlRenderer);

// The choice, made from what the renderer-probe helper says in a child process: the OpenGL driver it
// loads stays out of this process. Made after the application object; the question is asked at once
// and answered by settle(), which has to run before the first window is made. Without the helper the
// windows keep Qt's own choice.
class RendererChoice {
public:
    RendererChoice();
    ~RendererChoice();
    RendererChoice(const RendererChoice&) = delete;
    RendererChoice& operator=(const RendererChoice&) = delete;

    void settle();

private:
    QProcess probe_;
    bool asked_ = false;
    bool settled_ = false;
};

}  // namespace ui
