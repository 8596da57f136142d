/*
 * Keeps a set of selected identifiers, an anchor for Shift ranges and a current row for the
 * keyboard. The click, toggle and step methods send their Shift cases through selectRange. When
 * the anchor is unset or not among the shown rows, selectRange returns false and changes nothing,
 * and the caller falls back to its behaviour without Shift.
 */
#include "screens/library/ListSelection.h"

#include <algorithm>

bool ListSelection::selectRange(const QList<QUuid>& rows, const QUuid& clicked, bool keepOthers) {
    if (!anchor_) return false;
    const qsizetype from = rows.indexOf(*anchor_);
    const qsizetype to = rows.indexOf(clicked);
    if (from < 0 || to < 0) return false;
    if (!keepOthers) ids_.clear();
    // The range is inclusive and runs either way: with the anchor at index 5 and the click at 2,
    // rows 2 to 5 are inserted.
    for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i) ids_.insert(rows[i]);
    return true;
}

void ListSelection::click(const QList<QUuid>& rows, const QUuid& clicked, int modifiers) {
    if (!rows.contains(clicked)) return;
    current_ = clicked;
    // A successful range leaves the anchor where it was. A failed one falls through to the Ctrl or
    // plain handling below.
    if ((modifiers & shift) && selectRange(rows, clicked, modifiers & control)) return;
    if (modifiers & control) {
        // QSet::remove reports whether the id was present, so this one line toggles the id.
        if (!ids_.remove(clicked)) ids_.insert(clicked);
    } else {
        ids_ = {clicked};
    }
    anchor_ = clicked;
}

void ListSelection::toggle(const QList<QUuid>& rows, const QUuid& clicked, bool shiftHeld) {
    if (!rows.contains(clicked)) return;
    if (shiftHeld && selectRange(rows, clicked, false)) return;
    if (!ids_.remove(clicked)) ids_.insert(clicked);
    anchor_ = clicked;
}

int ListSelection::step(const QList<QUuid>& rows, int delta, bool extend) {
    if (rows.isEmpty()) return -1;
    const qsizetype at = current_ ? rows.indexOf(*current_) : -1;
    // With no current row among the rows, the edge matching the direction is chosen. Otherwise the
    // move is clamped: with 3 rows at index 2, +1 stays at 2.
    const qsizetype to = at < 0 ? (delta > 0 ? 0 : rows.size() - 1)
                                : std::clamp<qsizetype>(at + delta, 0, rows.size() - 1);
    current_ = rows[to];
    // Extending keeps the anchor. A plain step, or a failed extension, selects the row alone and
    // makes it the new anchor.
    if (!(extend && selectRange(rows, rows[to], false))) {
        ids_ = {rows[to]};
        anchor_ = rows[to];
    }
    return int(to);
}

void ListSelection::selectOnly(const QUuid& id) {
    ids_ = {id};
    anchor_ = id;
    current_ = id;
}

// Adds to the set without clearing it, so selected ids not shown now stay selected; the anchor and
// current row are untouched.
void ListSelection::selectAll(const QList<QUuid>& rows) {
    for (const QUuid& id : rows) ids_.insert(id);
}

void ListSelection::clear() {
    ids_.clear();
    anchor_.reset();
    current_.reset();
}
