#pragma once

#include <QByteArray>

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

// After the application object, before the first window.
void chooseRenderer();

}  // namespace ui
