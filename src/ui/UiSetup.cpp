/*
 * Start-up steps shared by windowed processes: the platform choice runs from the environment
 * before the application object exists, and the icon theme and renderer are set after it. Each QML
 * engine gets the resource import path.
 */
#include "ui/UiSetup.h"

#include "ui/RendererChoice.h"
#include "ui/SystemSymbols.h"

#include <QIcon>
#include <QQmlEngine>
#include <QtGlobal>

namespace ui {

QByteArray platformToRequest(const QByteArray& chosen, const QByteArray& waylandDisplay, const QByteArray& display) {
    // "xcb" is requested only when nothing was chosen and both a Wayland and an X11 display are
    // present. For example, chosen "", Wayland "wayland-0" and display ":0" give "xcb", while
    // chosen "wayland" gives empty.
    if (!chosen.isEmpty() || waylandDisplay.isEmpty() || display.isEmpty()) return {};
    return QByteArrayLiteral("xcb");
}

void preferX11() {
    const QByteArray platform =
        platformToRequest(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"));
    // An empty result leaves the variable untouched, so Qt picks its platform as usual.
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}

void useSymbolTheme() {
    QIcon::setThemeName(SystemSymbols::themeName);
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

void prepareApplication() {
    RendererChoice renderer;
    useSymbolTheme();
    renderer.settle();
}

void prepareEngine(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

}  // namespace ui
