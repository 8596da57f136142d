/*
 * Checks LibraryToolbar from outside: which named controls it lists for each state and in what
 * order, which widest set it reports for the header, when it emits controlsChanged, and that
 * trigger by name runs the matching action. Each control is a variant map, and the two helpers
 * read its "name" key. setState takes the filter (or none), then whether there are recordings,
 * whether something is selected and whether an export runs.
 */
#include "support/QtPrinting.h"
#include "screens/library/LibraryToolbar.h"

#include "core/Localized.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Keeps the order of controls(), so comparing with a QStringList checks the order as well as which
// controls are there.
QStringList names(const QVariantList& controls) {
    QStringList result;
    for (const QVariant& control : controls) result << control.toMap().value(QStringLiteral("name")).toString();
    return result;
}

// Gives the first control with that name, or an empty map if none has it; then
// value("enabled").toBool() reads false and value("text") reads an empty string.
QVariantMap control(const QVariantList& controls, const QString& name) {
    for (const QVariant& c : controls)
        if (c.toMap().value(QStringLiteral("name")) == name) return c.toMap();
    return {};
}

// The controls in their order for each state, and the widest set the header lays out for: the shown
// ones with the selection's actions added, whatever is selected.
TEST(LibraryToolbar, ControlsInOrderAndTheWidestSet) {
    // A filter of std::nullopt stands for no filter at all; the three flags follow the order
    // setState takes them in.
    struct Case {
        std::optional<LibraryFilter> filter;
        bool recordings, selection, exportRunning;
        QStringList shown;
        QStringList widest;
    } cases[] = {
        {LibraryFilter::all(), false, false, false, {"rescan"}, {"delete", "export", "share", "rescan"}},
        {std::nullopt, true, true, false, {"delete", "export", "share", "rescan"}, {"delete", "export", "share", "rescan"}},
        {LibraryFilter::category("Calm"), false, true, false,
         {"addSongs", "delete", "export", "share", "rescan"},
         {"addSongs", "delete", "export", "share", "rescan"}},
        {LibraryFilter::recorded(), true, false, false, {"moveToLocal", "rescan"}, {"moveToLocal", "delete", "export", "share", "rescan"}},
        {LibraryFilter::recorded(), false, false, false, {"rescan"}, {"delete", "export", "share", "rescan"}},
        {LibraryFilter::local(), true, true, true,
         {"delete", "export", "share", "import", "rescan"},
         {"delete", "export", "share", "import", "rescan"}},
    };
    // One toolbar serves every case, so the checks after the loop read the last state: local
    // filter, recordings, a selection and an export running.
    LibraryToolbar toolbar({});
    for (const Case& c : cases) {
        toolbar.setState({c.filter, c.recordings, c.selection, c.exportRunning});
        // Labels each failure with the filter's title, or "none" for the case without a filter.
        const std::string what = (c.filter ? c.filter->title() : QStringLiteral("none")).toStdString();
        EXPECT_EQ(names(toolbar.controls()), c.shown) << what;
        EXPECT_EQ(names(toolbar.widestControls()), c.widest) << what;
    }
    // The last state: an export runs, so only its control is disabled; rescan shows its symbol only.
    EXPECT_FALSE(control(toolbar.controls(), "export").value("enabled").toBool());
    EXPECT_TRUE(control(toolbar.controls(), "delete").value("enabled").toBool());
    EXPECT_EQ(control(toolbar.controls(), "rescan").value("text").toString(), QString());
    EXPECT_EQ(control(toolbar.controls(), "rescan").value("help").toString(), localized("library.rescan"));
    EXPECT_EQ(control(toolbar.controls(), "import").value("help").toString(), QString());
}

// A change of state that shows the same controls tells the view nothing, so its buttons (and a press on
// one) stay.
TEST(LibraryToolbar, TellsOnlyWhenTheControlsChange) {
    // Starts from the all filter with no selection, which shows rescan alone in the first test.
    LibraryToolbar toolbar({});
    toolbar.setState({LibraryFilter::all(), false, false, false});
    QSignalSpy told(&toolbar, &LibraryToolbar::controlsChanged);
    // Neither artist nor album filters without a selection are expected to add a control, whether
    // or not there are recordings, so the spy stays at zero.
    toolbar.setState({LibraryFilter::artist("Anna"), true, false, false});
    toolbar.setState({LibraryFilter::album("First"), false, false, false});
    EXPECT_EQ(told.count(), 0);
    // A selection adds delete, export and share, so the list changes once.
    toolbar.setState({LibraryFilter::album("First"), false, true, false});
    EXPECT_EQ(told.count(), 1);
    toolbar.setState({LibraryFilter::album("First"), false, true, true});
    EXPECT_EQ(told.count(), 2);  // the export control is disabled now
}

TEST(LibraryToolbar, EachControlRunsItsAction) {
    QStringList ran;
    LibraryToolbar toolbar({.addSongs = [&] { ran << "addSongs"; },
                            .moveToLocal = [&] { ran << "moveToLocal"; },
                            .deleteSongs = [&] { ran << "delete"; },
                            .exportSongs = [&] { ran << "export"; },
                            .share = [&](bool) { ran << "share"; },
                            .importSongs = [&] { ran << "import"; },
                            .rescan = [&] { ran << "rescan"; }});
    // Share is left out because its action takes a bool; ran matching direct in order shows that
    // each trigger runs its own action once, before trigger returns.
    const QStringList direct = {"addSongs", "moveToLocal", "delete", "export", "import", "rescan"};
    for (const QString& name : direct) toolbar.trigger(name, {});
    EXPECT_EQ(ran, direct);
}

}  // namespace
