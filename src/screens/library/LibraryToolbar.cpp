/*
 * Decides which header controls appear and what a press on one does. A static table lists every
 * control in display order with its symbol and its keys into the text table. shown() walks that
 * table, keeps the controls the current State allows and turns each into a map for the view.
 * setState recomputes the current list and the widest list, which always has the selection
 * actions, and signals only when either list differs. trigger maps a name back to the screen's
 * Actions, except share, which first opens a menu.
 */
#include "screens/library/LibraryToolbar.h"

#include "screens/library/LibraryMenus.h"

#include <QPointer>

LibraryToolbar::LibraryToolbar(Actions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), texts_(lookUpTexts(textTable())) {
    // shown() reads texts_, so both lists are built here, after the initializers. With the default
    // State (no filter and no selection), controls_ holds only rescan, and widestControls_ holds
    // delete, export, share and rescan.
    controls_ = shown(false);
    widestControls_ = shown(true);
}

const QList<LibraryToolbar::Control>& LibraryToolbar::table() {
    // Entries are in on-screen order, each a name, a text key, a symbol and a help key; import has
    // no help, and rescan has no label but shows its text as help.
    static const QList<Control> controls = {
        {QStringLiteral("addSongs"), QStringLiteral("addSongs"), QStringLiteral("plus.circle"),
         QStringLiteral("addSongsHelp")},
        {QStringLiteral("moveToLocal"), QStringLiteral("moveToLocal"), QStringLiteral("tray.and.arrow.down"),
         QStringLiteral("moveToLocalHelp")},
        {QStringLiteral("delete"), QStringLiteral("deleteSongs"), QStringLiteral("trash"),
         QStringLiteral("deleteHelp")},
        {QStringLiteral("export"), QStringLiteral("exportSongs"), QStringLiteral("music.note.list"),
         QStringLiteral("exportHelp")},
        {QStringLiteral("share"), QStringLiteral("share"), QStringLiteral("square.and.arrow.up"),
         QStringLiteral("shareHelp")},
        {QStringLiteral("import"), QStringLiteral("importSongs"), QStringLiteral("plus"), QString()},
        {QStringLiteral("rescan"), QString(), QStringLiteral("arrow.clockwise"), QStringLiteral("rescan")},
    };
    return controls;
}

const ScreenTextTable& LibraryToolbar::textTable() {
    static const ScreenTextTable table = {
        {QStringLiteral("addSongs"), QStringLiteral("library.add_songs")},
        {QStringLiteral("addSongsHelp"), QStringLiteral("library.add_songs_help")},
        {QStringLiteral("moveToLocal"), QStringLiteral("library.move_to_local")},
        {QStringLiteral("moveToLocalHelp"), QStringLiteral("library.move_to_local_help")},
        {QStringLiteral("deleteSongs"), QStringLiteral("common.delete")},
        {QStringLiteral("deleteHelp"), QStringLiteral("library.delete_selected_help")},
        {QStringLiteral("exportSongs"), QStringLiteral("library.sync_to_apple_music")},
        {QStringLiteral("exportHelp"), QStringLiteral("library.sync_to_apple_music_help")},
        {QStringLiteral("share"), QStringLiteral("library.airdrop")},
        {QStringLiteral("shareHelp"), QStringLiteral("library.airdrop_help")},
        {QStringLiteral("importSongs"), QStringLiteral("library.import")},
        {QStringLiteral("rescan"), QStringLiteral("library.rescan")},
    };
    return table;
}

bool LibraryToolbar::showAddSongs() const {
    return state_.filter && state_.filter->kind() == LibraryFilter::Kind::category;
}

bool LibraryToolbar::showMoveToLocal() const {
    // recordingsPresent covers the whole library, so on the Recorded filter the button shows even
    // when the search hides every recording.
    return state_.filter && state_.filter->kind() == LibraryFilter::Kind::recorded && state_.recordingsPresent;
}

bool LibraryToolbar::showImport() const { return state_.filter && state_.filter->kind() == LibraryFilter::Kind::local; }

// Told only when the controls change, so the view keeps its buttons (and a press on one) meanwhile.
void LibraryToolbar::setState(const State& state) {
    if (state == state_) return;
    state_ = state;
    QVariantList controls = shown(showSelectionActions());
    QVariantList widest = shown(true);
    // A changed State can leave both lists equal. For example, recordingsPresent flipping while
    // the filter is All hides moveToLocal either way, and then no signal is sent.
    if (controls == controls_ && widest == widestControls_) return;
    controls_ = std::move(controls);
    widestControls_ = std::move(widest);
    Q_EMIT controlsChanged();
}

QVariantList LibraryToolbar::shown(bool withSelectionActions) const {
    QVariantList shown;
    for (const Control& control : table()) {
        const QString& name = control.name;
        const bool selectionAction = name == QLatin1String("delete") || name == QLatin1String("export") ||
                                     name == QLatin1String("share");
        // The three selection actions follow withSelectionActions, the other controls follow their
        // own rules, and anything not named here, which is rescan, always shows.
        const bool visible = name == QLatin1String("addSongs")      ? showAddSongs()
                             : name == QLatin1String("moveToLocal") ? showMoveToLocal()
                             : selectionAction                      ? withSelectionActions
                             : name == QLatin1String("import")      ? showImport()
                                                                    : true;
        if (!visible) continue;
        shown.append(QVariantMap{
            {QStringLiteral("name"), name},
            {QStringLiteral("text"), control.text.isEmpty() ? QString() : texts_.value(control.text).toString()},
            {QStringLiteral("symbol"), control.symbol},
            {QStringLiteral("help"), control.help.isEmpty() ? QString() : texts_.value(control.help).toString()},
            {QStringLiteral("enabled"), name != QLatin1String("export") || exportEnabled()},
        });
    }
    return shown;
}

void LibraryToolbar::trigger(const QString& name, QPointF at) {
    // An unknown name does nothing.
    if (name == QLatin1String("addSongs"))
        actions_.addSongs();
    else if (name == QLatin1String("moveToLocal"))
        actions_.moveToLocal();
    else if (name == QLatin1String("delete"))
        actions_.deleteSongs();
    else if (name == QLatin1String("export"))
        actions_.exportSongs();
    else if (name == QLatin1String("share")) {
        // Share opens a menu at the pressed control instead of acting at once; the menu may
        // outlive the toolbar, so its callback checks a QPointer first.
        LibraryMenus::popupShareMenu(
            [toolbar = QPointer<LibraryToolbar>(this)](bool withLyrics) {
                if (toolbar) toolbar->actions_.share(withLyrics);
            },
            at.toPoint());
    } else if (name == QLatin1String("import"))
        actions_.importSongs();
    else if (name == QLatin1String("rescan"))
        actions_.rescan();
}
