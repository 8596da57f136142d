#pragma once

class QWindow;

// The X11 side of a floating panel. All of it does nothing when the application does not run on X11
// (the xcb platform).
namespace platform::x11 {

// Whether the application's windows are X11 windows.
bool available();

// Asks the window manager to keep `window` on every desktop, out of the taskbar and the pager. Must be
// called while the window is not mapped (before each show): a window manager clears these on unmap.
void setPanelStates(QWindow& window);

// Whether a compositing manager runs on the window's screen (without one, see-through windows are
// drawn on black).
bool compositorRunning();

}  // namespace platform::x11
