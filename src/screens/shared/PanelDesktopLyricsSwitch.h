#pragma once

#include "screens/shared/DesktopLyricsSwitch.h"

class DesktopLyricsSettings;
class DesktopLyricsWindowController;

// The floating desktop-lyrics panel behind the screens' buttons: visibility read from its settings,
// toggled through its controller, and its short menu on a secondary click.
class PanelDesktopLyricsSwitch : public DesktopLyricsSwitch {
    Q_OBJECT

public:
    PanelDesktopLyricsSwitch(DesktopLyricsSettings& settings, DesktopLyricsWindowController& controller,
                             QObject* parent = nullptr);

    bool isVisible() const override;
    void toggle() override;
    void openMenu(QPoint at) override;

private:
    DesktopLyricsSettings& settings_;
    DesktopLyricsWindowController& controller_;
};
