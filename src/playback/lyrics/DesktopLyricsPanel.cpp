/*
 * Sets up the Qt Quick window that shows desktop lyrics. A floating panel gets tool, frameless,
 * on-top and unfocusable flags and is shown without activation; otherwise it is a plain frameless
 * window. Both clear to transparent over an 8-bit alpha buffer.
 */
#include "playback/lyrics/DesktopLyricsPanel.h"

#include "playback/lyrics/X11Window.h"
#include "ui/UiSetup.h"

DesktopLyricsPanel::DesktopLyricsPanel(bool floating) : floating_(floating) {
    ui::prepareEngine(*engine());
    setResizeMode(QQuickView::SizeRootObjectToView);
    if (floating_) {
        setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                 Qt::NoDropShadowWindowHint);
        setProperty("_q_showWithoutActivating", true);
    } else {
        setFlags(Qt::Window | Qt::FramelessWindowHint);
    }
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
}

void DesktopLyricsPanel::setClickThrough(bool on) { setFlag(Qt::WindowTransparentForInput, on); }

void DesktopLyricsPanel::beginDrag() {
    if (lockPosition_) return;
    startSystemMove();
}

void DesktopLyricsPanel::showPanel() {
    if (floating_) {
        // create() makes the native window before show(), so its desktop states can be set on it
        // before it is mapped.
        create();
        platform::x11::setPanelStates(*this);
    }
    show();
}
