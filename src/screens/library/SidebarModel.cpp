/*
 * Builds one flat list of header and filter entries from the library's category, artist and album
 * names, exposes it to QML through roles, and holds the chosen filter. Library signals and
 * language changes lead to entriesFor and then setNames. setNames compares the fresh list with the
 * current one and signals removal and insertion only for the span that differs. The selection is
 * held as a filter value, not a row, so it outlives rebuilds; rowOf finds its row when a row is
 * needed. Category creation and renaming go through the prompt to the library.
 */
#include "screens/library/SidebarModel.h"

#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "library/MusicLibrary.h"
#include "screens/library/LibraryMenus.h"
#include "screens/library/dialogs/Prompt.h"

#include <QPointer>

namespace {

// The fallback return is reached only for a value outside the listed kinds.
QString symbolOf(const LibraryFilter& filter) {
    switch (filter.kind()) {
    case LibraryFilter::Kind::all: return QStringLiteral("music.note.list");
    case LibraryFilter::Kind::local: return QStringLiteral("internaldrive");
    case LibraryFilter::Kind::recorded: return QStringLiteral("dot.radiowaves.left.and.right");
    case LibraryFilter::Kind::category: return QStringLiteral("folder");
    case LibraryFilter::Kind::artist: return QStringLiteral("person");
    case LibraryFilter::Kind::album: return QStringLiteral("square.stack");
    }
    return {};
}

// Used both when building the list and for offersNewCategoryRole, so the "+" always belongs to the
// categories header.
constexpr int categoriesSection = 2;

// Headers carry a text key and no filter; entries carry a filter and no key. filterAt and rowOf
// depend on headers having no filter.
SidebarModel::Entry header(int section, const char* key) { return {section, true, QLatin1String(key), std::nullopt}; }
SidebarModel::Entry item(int section, LibraryFilter filter) { return {section, false, {}, std::move(filter)}; }

}  // namespace

SidebarModel::SidebarModel(MusicLibrary& library, Prompt& prompt, QObject* parent)
    : QAbstractListModel(parent),
      library_(library),
      prompt_(prompt),
      entries_(entriesFor(library.categories(), library.artists(), library.albums())),
      texts_(lookUpTexts(textTable())) {
    // Songs and categories both change the names the entries are built from.
    connect(&library_, &MusicLibrary::songsChanged, this, &SidebarModel::libraryChanged);
    connect(&library_, &MusicLibrary::categoriesChanged, this, &SidebarModel::libraryChanged);
    // The fixed titles and the unknown-artist and unknown-album entries are texts of the language.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        // Refreshes the titles of rows that stay the same. libraryChanged then rebuilds from the
        // names the library reports again.
        retranslate();
        libraryChanged();
    });
}

const ScreenTextTable& SidebarModel::textTable() {
    static const ScreenTextTable table = {
        {QStringLiteral("sidebarTitle"), QStringLiteral("library.sidebar_title")},
        {QStringLiteral("newCategory"), QStringLiteral("library.new_category_title")},
    };
    return table;
}

void SidebarModel::libraryChanged() { setNames(library_.categories(), library_.artists(), library_.albums()); }

QList<SidebarModel::Entry> SidebarModel::entriesFor(const QStringList& categories, const QStringList& artists,
                                                    const QStringList& albums) {
    // Sections are numbered 1 to 4 in display order, and every header is added even when its
    // section has no entries.
    QList<Entry> entries{header(1, "library.section_title"), item(1, LibraryFilter::all()),
                         item(1, LibraryFilter::local()), item(1, LibraryFilter::recorded()),
                         header(categoriesSection, "library.custom_categories")};
    for (const QString& name : categories) entries.append(item(categoriesSection, LibraryFilter::category(name)));
    entries.append(header(3, "library.section_artists"));
    for (const QString& name : artists) entries.append(item(3, LibraryFilter::artist(name)));
    entries.append(header(4, "library.section_albums"));
    for (const QString& name : albums) entries.append(item(4, LibraryFilter::album(name)));
    return entries;
}

int SidebarModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes, indexes of another model, out-of-range rows and child indexes.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Entry& entry = entries_[index.row()];
    switch (role) {
    case isHeaderRole: return entry.isHeader;
    case sectionRole: return entry.section;
    case Qt::DisplayRole:
    // Header titles are looked up at read time, so a language change needs only a dataChanged for
    // titleRole.
    case titleRole: return entry.isHeader ? localized(entry.headerKey) : entry.filter->title();
    case symbolRole: return entry.isHeader ? QString() : symbolOf(*entry.filter);
    case isCategoryRole: return !entry.isHeader && entry.filter->kind() == LibraryFilter::Kind::category;
    // Compared by value, so the mark follows the chosen filter to whatever row it has after a
    // rebuild.
    case isSelectedRole: return !entry.isHeader && selected_ && *selected_ == *entry.filter;
    case offersNewCategoryRole: return entry.isHeader && entry.section == categoriesSection;
    default: return {};
    }
}

QHash<int, QByteArray> SidebarModel::roleNames() const {
    return {{isHeaderRole, "isHeader"},
            {sectionRole, "section"},
            {titleRole, "title"},
            {symbolRole, "symbol"},
            {isCategoryRole, "isCategory"},
            {isSelectedRole, "isSelected"},
            {offersNewCategoryRole, "offersNewCategory"}};
}

std::optional<LibraryFilter> SidebarModel::filterAt(int row) const {
    if (row < 0 || row >= entries_.size()) return std::nullopt;
    // A header row yields its empty filter, so headers and out-of-range rows both give nullopt.
    return entries_[row].filter;
}

int SidebarModel::rowOf(const LibraryFilter& filter) const {
    // First match wins. A header never matches, because its empty optional never equals a filter
    // value.
    for (int row = 0; row < entries_.size(); ++row)
        if (entries_[row].filter == filter) return row;
    return -1;
}

// The rows between the common beginning and the common end are replaced; the rest stay as they are.
void SidebarModel::setNames(const QStringList& categories, const QStringList& artists, const QStringList& albums) {
    const QList<Entry> entries = entriesFor(categories, artists, albums);
    // For example, old [H1,a,b,c,H2] and new [H1,a,x,c,H2] give head 2 and tail 2, so row 2 is
    // removed and then inserted. The tail loop is bounded by the sizes minus head, so the two
    // spans never overlap: old [H,a,a] and new [H,a] give head 2, tail 0 and one removal at row 2.
    if (entries == entries_) return;
    qsizetype head = 0;
    while (head < entries.size() && head < entries_.size() && entries[head] == entries_[head]) ++head;
    qsizetype tail = 0;
    while (tail < entries.size() - head && tail < entries_.size() - head &&
           entries[entries.size() - 1 - tail] == entries_[entries_.size() - 1 - tail])
        ++tail;
    const qsizetype removed = entries_.size() - head - tail;
    const qsizetype inserted = entries.size() - head - tail;
    // Removal comes first, so the insertion lands at the same head row with the counts the view
    // has already been told.
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        entries_.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        for (qsizetype i = 0; i < inserted; ++i) entries_.insert(head + i, entries[head + i]);
        endInsertRows();
    }
}

void SidebarModel::setSelected(const std::optional<LibraryFilter>& filter) {
    if (selected_ == filter) return;
    // The old row is looked up before selected_ changes. A filter not in the list, such as a
    // deleted category, gives -1 and no dataChanged, though selectedChanged still fires.
    const int before = selected_ ? rowOf(*selected_) : -1;
    selected_ = filter;
    const int after = filter ? rowOf(*filter) : -1;
    for (int row : {before, after})
        if (row >= 0) Q_EMIT dataChanged(index(row), index(row), {isSelectedRole});
    Q_EMIT selectedChanged();
}

void SidebarModel::selectRow(int row) {
    if (const std::optional<LibraryFilter> filter = filterAt(row)) setSelected(filter);
}

int SidebarModel::step(int delta) {
    const int count = rowCount();
    int row = selected_ ? rowOf(*selected_) : -1;
    // Without a chosen row, the search starts just outside the list: Down from -1 reaches row 0
    // first, and Up from count reaches the last row.
    if (row < 0) row = delta > 0 ? -1 : count;
    for (int next = row + delta; next >= 0 && next < count; next += delta) {
        // Header rows give no filter and are stepped over.
        if (const std::optional<LibraryFilter> filter = filterAt(next)) {
            setSelected(filter);
            return next;
        }
    }
    // When no entry lies further in that direction, the selection stays and its row is returned,
    // or -1 when nothing is chosen.
    return row >= 0 && row < count ? row : -1;
}

void SidebarModel::clearSelection() { setSelected(std::nullopt); }

void SidebarModel::newCategory() {
    const std::optional<QString> name =
        prompt_.text(localized(QStringLiteral("library.new_category_title")), QString(), QString());
    // A cancelled prompt gives nullopt and nothing is added; the entered text is passed on as it
    // is.
    if (name) library_.addCategory(*name);
}

void SidebarModel::renameCategory(const QString& name) {
    const std::optional<QString> newName =
        prompt_.text(localized(QStringLiteral("library.rename_category")), QString(), name);
    if (newName) library_.renameCategory(name, *newName);
}

void SidebarModel::deleteCategory(const QString& name) { library_.removeCategory(name); }

void SidebarModel::popupCategoryMenu(const QString& category, QPointF at) {
    // The menu calls back later, so each callback checks through the QPointer that the model still
    // exists before using it.
    const QPointer<SidebarModel> sidebar(this);
    LibraryMenus::popupCategoryMenu(
        [sidebar, category] {
            if (sidebar) sidebar->renameCategory(category);
        },
        [sidebar, category] {
            if (sidebar) sidebar->deleteCategory(category);
        },
        at.toPoint());
}

void SidebarModel::retranslate() {
    // One signal covers every row, and only the title role.
    if (!entries_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(entries_.size()) - 1), {titleRole});
}
