#pragma once

#include <QQuickView>

// The floating desktop-lyrics window: frameless, see-through, above other windows, on every desktop,
// out of the taskbar and pager, never taking the keyboard focus. It can be dragged unless its position
// is locked, and lets clicks through to the windows below while click-through is on.
class DesktopLyricsPanel : public QQuickView {
    Q_OBJECT

public:
    // `floating` false makes it an ordinary window (where the windowing system offers no panels).
    explicit DesktopLyricsPanel(bool floating);

    bool lockPosition() const { return lockPosition_; }
    void setLockPosition(bool locked) { lockPosition_ = locked; }
    void setClickThrough(bool on);

    // A drag on the panel: the window manager moves it with the pointer, unless it is locked.
    void beginDrag();

    // Shows it without activating it, with its desktop states set anew.
    void showPanel();

private:
    bool floating_;
    bool lockPosition_ = false;
};
