#pragma once

#include "screens/library/LibraryFilter.h"
#include "screens/shared/ScreenTexts.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class MusicLibrary;
class Prompt;

// The library screen's sidebar as one list: four section headers, each followed by its entries (the three
// fixed filters, the custom categories, the artists, the albums). A header stays when its section is
// empty. A change of the library replaces only the entries that changed. The chosen entry is the
// screen's filter; the custom categories are made, renamed and deleted from here.
class SidebarModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    enum Role {
        isHeaderRole = Qt::UserRole + 1,
        sectionRole,  // 1...4
        titleRole,
        symbolRole,  // none for headers
        isCategoryRole,
        isSelectedRole,
        offersNewCategoryRole,  // the header whose "+" makes a new category
    };

    struct Entry {
        int section = 0;
        bool isHeader = false;
        QString headerKey;                    // headers: the text key of their title
        std::optional<LibraryFilter> filter;  // entries: their value
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    SidebarModel(MusicLibrary& library, Prompt& prompt, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Entry>& entries() const { return entries_; }
    std::optional<LibraryFilter> filterAt(int row) const;
    int rowOf(const LibraryFilter& filter) const;

    // The chosen entry's value; none when no entry is chosen. It may name a category that is gone.
    const std::optional<LibraryFilter>& selected() const { return selected_; }
    void setSelected(const std::optional<LibraryFilter>& filter);

    Q_INVOKABLE void selectRow(int row);
    // Up (-1) or Down (+1) to the next entry, over the section headers; returns the chosen row.
    Q_INVOKABLE int step(int delta);
    Q_INVOKABLE void clearSelection();

    Q_INVOKABLE void newCategory();
    Q_INVOKABLE void renameCategory(const QString& name);
    Q_INVOKABLE void deleteCategory(const QString& name);
    // A category's menu, opened at a screen position; it returns at once.
    Q_INVOKABLE void popupCategoryMenu(const QString& category, QPointF at);

    static const ScreenTextTable& textTable();
    const QVariantMap& texts() const { return texts_; }

    static QList<Entry> entriesFor(const QStringList& categories, const QStringList& artists,
                                   const QStringList& albums);

Q_SIGNALS:
    void selectedChanged();

private:
    void setNames(const QStringList& categories, const QStringList& artists, const QStringList& albums);
    void libraryChanged();
    void retranslate();

    MusicLibrary& library_;
    Prompt& prompt_;
    QList<Entry> entries_;
    std::optional<LibraryFilter> selected_ = LibraryFilter::all();
    QVariantMap texts_;
};
