/*
 * Links the abstract lyrics switch to the panel's settings and controller. Visibility is read from
 * the settings, whose change signal is forwarded as isVisibleChanged. Toggling goes to the
 * controller, and the secondary-click menu gets show and hide actions on it.
 */
#include "screens/shared/PanelDesktopLyricsSwitch.h"

#include "playback/lyrics/DesktopLyricsMenu.h"
#include "playback/lyrics/DesktopLyricsSettings.h"
#include "playback/lyrics/DesktopLyricsWindowController.h"

#include <QPointer>

PanelDesktopLyricsSwitch::PanelDesktopLyricsSwitch(DesktopLyricsSettings& settings,
                                                   DesktopLyricsWindowController& controller, QObject* parent)
    : DesktopLyricsSwitch(parent), settings_(settings), controller_(controller) {
    connect(&settings_, &DesktopLyricsSettings::isVisibleChanged, this, &DesktopLyricsSwitch::isVisibleChanged);
}

bool PanelDesktopLyricsSwitch::isVisible() const { return settings_.isVisible(); }

void PanelDesktopLyricsSwitch::toggle() { controller_.toggle(); }

void PanelDesktopLyricsSwitch::openMenu(QPoint at) {
    // The menu actions hold a QPointer, so an action run after the controller is destroyed does
    // nothing instead of reaching a dead reference.
    QPointer<DesktopLyricsWindowController> controller(&controller_);
    DesktopLyricsQuickMenu::popup(
        settings_,
        [controller] {
            if (controller) controller->show();
        },
        [controller] {
            if (controller) controller->hide();
        },
        at);
}
