#pragma once

// The popup menus (a song's, a category's, the desktop lyrics') are widgets; they take the font the
// window's own texts use, so a menu reads like the screen it opens on. Needs the QApplication.
namespace WidgetLook {

void apply();

}  // namespace WidgetLook
