/*
 * Gives a floating panel window its window manager hints and checks for a compositing manager,
 * talking to the X server through xcb on the connection Qt's X11 native interface exposes. Every
 * public function first checks available(), so off X11 setPanelStates does nothing and
 * compositorRunning returns false. Each atom is interned with a blocking round trip per call.
 */
#include "playback/lyrics/X11Window.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::x11 {

namespace {

// Null when there is no application object yet or Qt does not expose an X11 native interface.
xcb_connection_t* connection() {
    auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // Passing 0 for only_if_exists makes the server create the atom if it does not know the name
    // yet.
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    // A failed request gives XCB_ATOM_NONE rather than an error.
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    // xcb allocates the reply with malloc, so it is released with free.
    free(reply);
    return result;
}

}  // namespace

// Both are needed: the platform name must be "xcb" and a connection must be present; under
// "wayland" the result is false.
bool available() { return QGuiApplication::platformName() == QLatin1String("xcb") && connection(); }

void setPanelStates(QWindow& window) {
    xcb_connection_t* c = available() ? connection() : nullptr;
    if (!c) return;
    const auto id = xcb_window_t(window.winId());
    const std::vector<xcb_atom_t> states = {
        atom(c, "_NET_WM_STATE_STICKY"),
        atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
        atom(c, "_NET_WM_STATE_SKIP_PAGER"),
    };
    // Appended: the toolkit adds its own states (above) to the same list when it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    // Under EWMH, 0xFFFFFFFF in _NET_WM_DESKTOP means the window shows on every desktop.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    // xcb buffers requests; the flush sends them before the caller maps the window.
    xcb_flush(c);
}

bool compositorRunning() {
    xcb_connection_t* c = available() ? connection() : nullptr;
    if (!c) return false;
    // The compositing manager owns the selection _NET_WM_CM_S<screen>; the panels use the first screen.
    const QByteArray name = "_NET_WM_CM_S0";
    const auto cookie = xcb_get_selection_owner(c, atom(c, name.constData()));
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, cookie, nullptr);
    if (!reply) return false;
    // XCB_NONE as the owner means no compositing manager holds the selection.
    const bool owned = reply->owner != XCB_NONE;
    free(reply);
    return owned;
}

}  // namespace platform::x11
