#include "support/QtPrinting.h"
#include "screens/library/ListSelection.h"

#include <gtest/gtest.h>

namespace {

// Rows named by letters; a selection printed as the letters it holds, in row order.
struct Letters {
    explicit Letters(const QString& names) {
        for (QChar c : names) {
            ids.append(QUuid::createUuid());
            letters.insert(ids.last(), c);
        }
    }
    QUuid operator[](QChar c) const { return letters.key(c); }
    QList<QUuid> rows(const QString& shown) const {
        QList<QUuid> result;
        for (QChar c : shown) result.append((*this)[c]);
        return result;
    }
    QString print(const QSet<QUuid>& selected) const {
        QString out;
        for (const QUuid& id : ids)
            if (selected.contains(id)) out += letters.value(id);
        return out;
    }
    QList<QUuid> ids;
    QHash<QUuid, QChar> letters;
};

TEST(ListSelectionTest, ClicksOfTheSongList) {
    const Letters l("ABCDEFG");
    const QList<QUuid> all = l.rows("ABCDEFG");
    struct Step {
        QString shown;
        QChar clicked;
        int modifiers;
        QString selected;
    };
    using S = ListSelection;
    const QList<QList<Step>> scripts = {
        {{"ABCDEFG", 'B', S::none, "B"}, {"ABCDEFG", 'E', S::none, "E"}},
        {{"ABCDEFG", 'B', S::none, "B"}, {"ABCDEFG", 'E', S::shift, "BCDE"}, {"ABCDEFG", 'A', S::shift, "AB"}},
        {{"ABCDEFG", 'B', S::none, "B"}, {"ABCDEFG", 'D', S::control, "BD"}, {"ABCDEFG", 'B', S::control, "D"}},
        // Ctrl-click moves the anchor; Ctrl+Shift adds a range to what is there.
        {{"ABCDEFG", 'A', S::none, "A"}, {"ABCDEFG", 'E', S::control, "AE"}, {"ABCDEFG", 'G', S::shift, "EFG"}},
        {{"ABCDEFG", 'A', S::none, "A"}, {"ABCDEFG", 'E', S::control, "AE"},
         {"ABCDEFG", 'G', S::control | S::shift, "AEFG"}},
        // A range covers the rows shown only; a hidden anchor makes Shift a plain click.
        {{"ABCDEFG", 'A', S::none, "A"}, {"ADG", 'G', S::shift, "ADG"}},
        {{"ABCDEFG", 'A', S::none, "A"}, {"BCDEFG", 'D', S::shift, "D"}, {"BCDEFG", 'F', S::shift, "DEF"}},
        {{"ABCDEFG", 'C', S::shift, "C"}},
        // A click on a row that is not shown changes nothing.
        {{"ABCDEFG", 'C', S::none, "C"}, {"ABDEFG", 'C', S::control, "C"}},
    };
    for (const QList<Step>& script : scripts) {
        ListSelection selection;
        QString trace;
        for (const Step& step : script) {
            selection.click(l.rows(step.shown), l[step.clicked], step.modifiers);
            trace += QString(step.clicked) + QString::number(step.modifiers) + " ";
            EXPECT_EQ(l.print(selection.ids()), step.selected) << trace.toStdString();
        }
    }
    ListSelection selection;
    selection.click(all, l['C'], ListSelection::none);
    selection.selectAll(l.rows("EF"));
    EXPECT_EQ(l.print(selection.ids()), "CEF");
}

TEST(ListSelectionTest, AddSongsSheetAnchorRule) {
    const Letters l("ABCDEF");
    struct Step {
        QString shown;
        QChar clicked;
        bool shift;
        QString selected;
        QChar anchor;
    };
    const QList<QList<Step>> scripts = {
        // A, then Shift-D: the four from A to D; then Shift-B narrows to A and B, the anchor stays A.
        {{"ABCDEF", 'A', false, "A", 'A'}, {"ABCDEF", 'D', true, "ABCD", 'A'}, {"ABCDEF", 'B', true, "AB", 'A'}},
        // A range drops what was selected outside it.
        {{"ABCDEF", 'F', false, "F", 'F'}, {"ABCDEF", 'A', false, "AF", 'A'}, {"ABCDEF", 'C', true, "ABC", 'A'}},
        // Twice the same row: selected, then not; the anchor moves both times.
        {{"ABCDEF", 'C', false, "C", 'C'}, {"ABCDEF", 'C', false, "", 'C'}},
        // No anchor: Shift toggles and sets the anchor.
        {{"ABCDEF", 'D', true, "D", 'D'}, {"ABCDEF", 'F', true, "DEF", 'D'}},
        // The anchor hidden by the search: Shift toggles and moves the anchor.
        {{"ABCDEF", 'A', false, "A", 'A'}, {"BCDEF", 'E', true, "AE", 'E'}},
        // A range follows the rows shown: hidden rows between the ends stay out.
        {{"ABCDEF", 'A', false, "A", 'A'}, {"ACEF", 'F', true, "ACEF", 'A'}},
        // A row that is not shown: nothing happens.
        {{"ABCDEF", 'A', false, "A", 'A'}, {"BCD", 'A', false, "A", 'A'}},
    };
    for (const QList<Step>& script : scripts) {
        ListSelection selection;
        QString trace;
        for (const Step& step : script) {
            selection.toggle(l.rows(step.shown), l[step.clicked], step.shift);
            trace += QString(step.clicked) + (step.shift ? "+shift " : " ");
            EXPECT_EQ(l.print(selection.ids()), step.selected) << trace.toStdString();
            ASSERT_TRUE(selection.anchor()) << trace.toStdString();
            EXPECT_EQ(l.letters.value(*selection.anchor()), step.anchor) << trace.toStdString();
        }
    }
}

}  // namespace
