#pragma once

#include "screens/library/LibraryFilter.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

#include <optional>

// The library screen's sidebar as one list: four section headers, each followed by its entries (the three
// fixed filters, the custom categories, the artists, the albums). A header stays when its section is
// empty. A change of the library replaces only the entries that changed.
class SidebarModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        isHeaderRole = Qt::UserRole + 1,
        sectionRole,  // 1...4
        titleRole,
        symbolRole,   // none for headers
        isCategoryRole,
        isSelectedRole,
        offersNewCategoryRole,  // the header whose "+" makes a new category
    };

    struct Entry {
        int section = 0;
        bool isHeader = false;
        QString headerKey;                 // headers: the text key of their title
        std::optional<LibraryFilter> filter;  // entries: their value
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    explicit SidebarModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Entry>& entries() const { return entries_; }
    std::optional<LibraryFilter> filterAt(int row) const;
    int rowOf(const LibraryFilter& filter) const;

    void setNames(const QStringList& categories, const QStringList& artists, const QStringList& albums);
    void setSelected(const std::optional<LibraryFilter>& filter);
    // After a change of language: the headers and fixed titles are looked up again.
    void retranslate();

    static QList<Entry> entriesFor(const QStringList& categories, const QStringList& artists, const QStringList& albums);

private:
    QList<Entry> entries_;
    std::optional<LibraryFilter> selected_;
};
