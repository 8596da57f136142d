#pragma once

#include <QByteArray>

class QQmlEngine;

// What every process that shows windows does once: the icon theme of SystemSymbols and the place
// where the QML modules of the subsystems are found.
namespace ui {

// Before the application object: in a Wayland session that offers X11 (XWayland), windows go through
// X11, the only place where the desktop-lyrics panel can float above others, on every desktop, and let
// clicks through. A platform the user chose (QT_QPA_PLATFORM) is kept.
void preferX11();

// The platform to ask for, from QT_QPA_PLATFORM, WAYLAND_DISPLAY and DISPLAY; empty: leave Qt's choice.
QByteArray platformToRequest(const QByteArray& chosen, const QByteArray& waylandDisplay, const QByteArray& display);

// After the application object exists, before the first window: the icon theme and the renderer.
void prepareApplication();
// The icon theme alone, for a program that settles its RendererChoice later, so the question runs
// beside the rest of its start-up.
void useSymbolTheme();

// For every engine that loads the application's QML.
void prepareEngine(QQmlEngine& engine);

}  // namespace ui
