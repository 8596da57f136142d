#pragma once

#include <QRectF>

// Where the desktop-lyrics panel goes on a screen, in the screen coordinates of X11 (y grows
// downward). `screen` is the screen's whole area, `available` the part that panels and docks leave.
namespace DesktopLyricsGeometry {

inline constexpr double panelWidth = 900;
inline constexpr double minimumHeight = 40;
inline constexpr double bottomMargin = 18;  // kept above the available area's bottom
inline constexpr double sideMargin = 24;    // kept inside its left, right and top edges

// The default place of a panel of `height`: centred, 18 above the available bottom when a dock takes
// the screen's bottom edge, else 92; kept inside the margins, the bottom and left margins winning on a
// screen too small for all of them.
QRectF placeDefault(const QRectF& screen, const QRectF& available, double height);

// The panel with its new height, its bottom edge kept where it was.
QRectF refit(const QRectF& frame, double newHeight);

// The frame moved back inside the margins of the available area, size unchanged, in this order:
// bottom, left, right, top (later steps win). A frame that does not touch the screen stays put.
QRectF keepOffDock(const QRectF& frame, const QRectF& screen, const QRectF& available);

}  // namespace DesktopLyricsGeometry
