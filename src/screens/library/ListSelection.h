#pragma once

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

// Multiple selection of a list by identifiers, the way desktop lists select: a click selects one row,
// Ctrl-click toggles a row, Shift-click selects the range from the anchor (the row of the last click
// without Shift), Ctrl+Shift-click adds that range. Identifiers that the list does not show at the moment
// stay selected; a range only covers the rows shown.
class ListSelection {
public:
    enum Modifier { none = 0, control = 1, shift = 2 };

    const QSet<QUuid>& ids() const { return ids_; }
    const std::optional<QUuid>& anchor() const { return anchor_; }
    // The row the keyboard stands on: the last one clicked or stepped to.
    const std::optional<QUuid>& current() const { return current_; }

    // A click on `clicked` in the list shown (`rows`, in their order). A Shift-click without an anchor
    // among the rows behaves as a click without Shift.
    void click(const QList<QUuid>& rows, const QUuid& clicked, int modifiers);

    // The add-songs sheet's rule: a click toggles the row and moves the anchor; with Shift and the anchor
    // among the rows, the selection becomes exactly the range and the anchor stays.
    void toggle(const QList<QUuid>& rows, const QUuid& clicked, bool shift);

    // Up (-1) or Down (+1) from the current row, which is selected alone; with `extend` (Shift) the
    // selection becomes the range from the anchor instead. Without a current row among `rows`, Down
    // starts at the first row and Up at the last. Returns the new current row's index, -1 for no rows.
    int step(const QList<QUuid>& rows, int delta, bool extend);

    void selectOnly(const QUuid& id);
    void selectAll(const QList<QUuid>& rows);
    void remove(const QSet<QUuid>& ids) { ids_ -= ids; }
    void clear();

private:
    bool selectRange(const QList<QUuid>& rows, const QUuid& clicked, bool keepOthers);

    QSet<QUuid> ids_;
    std::optional<QUuid> anchor_;
    std::optional<QUuid> current_;
};
