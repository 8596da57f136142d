/*
 * Pure placement arithmetic for the desktop-lyrics panel. placeDefault picks a first frame, refit
 * changes the height about a fixed bottom edge, and keepOffDock pulls a moved frame back inside
 * the available area's margins. Nothing is stored between calls.
 */
#include "playback/lyrics/DesktopLyricsGeometry.h"

#include <algorithm>

namespace DesktopLyricsGeometry {

// In X11 coordinates a rectangle's bottom edge is y + height, its top edge y.
namespace {
double bottomOf(const QRectF& r) { return r.y() + r.height(); }
}  // namespace

QRectF placeDefault(const QRectF& screen, const QRectF& available, double height) {
    // A screen bottom more than 1 below the available bottom means something takes the bottom
    // edge; a difference of 1 or less counts as none.
    const bool dockAtBottom = bottomOf(screen) - bottomOf(available) > 1;
    const double offset = dockAtBottom ? bottomMargin : 92;

    const double candidateX = available.center().x() - panelWidth / 2;

    // Bounds of x, and of the distance of the panel's bottom above the available bottom.
    const double lowerX = available.left() + sideMargin;
    const double upperX = available.left() + available.width() - panelWidth - sideMargin;
    const double lowerLift = bottomMargin;
    const double upperLift = available.height() - height - sideMargin;

    // Clamping against max(lower, upper) lets the lower bound win when the range is empty: on an
    // 800-wide area at x 0, upperX is -124, so x becomes lowerX, 24.
    const double x = std::min(std::max(candidateX, lowerX), std::max(lowerX, upperX));
    // With no dock, a 100-high panel and a 1000-high area, upperLift is 876, so the lift stays 92
    // and the panel's bottom sits 92 above the available bottom.
    const double lift = std::min(std::max(offset, lowerLift), std::max(lowerLift, upperLift));
    return QRectF(x, bottomOf(available) - lift - height, panelWidth, height);
}

QRectF refit(const QRectF& frame, double newHeight) {
    return QRectF(frame.x(), bottomOf(frame) - newHeight, panelWidth, newHeight);
}

QRectF keepOffDock(const QRectF& frame, const QRectF& screen, const QRectF& available) {
    if (!frame.intersects(screen)) return frame;
    QRectF r = frame;
    const double availableBottom = bottomOf(available);
    if (bottomOf(r) > availableBottom - bottomMargin) r.moveBottom(availableBottom - bottomMargin);
    if (r.left() < available.left() + sideMargin) r.moveLeft(available.left() + sideMargin);
    if (r.right() > available.right() - sideMargin) r.moveRight(available.right() - sideMargin);
    if (r.top() < available.top() + sideMargin) r.moveTop(available.top() + sideMargin);
    return r;
}

}  // namespace DesktopLyricsGeometry
