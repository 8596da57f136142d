#pragma once

#include "library/Song.h"
#include "screens/AddSongsSheet.h"
#include "screens/ExportSheet.h"
#include "screens/LibraryFilter.h"
#include "screens/ListSelection.h"
#include "screens/SidebarModel.h"
#include "screens/SongFilter.h"
#include "screens/SongContextMenu.h"
#include "screens/SongListModel.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class FileReveal;
class MusicExport;
class MusicLibrary;
class Prompt;
class PlayerEngine;

// The library screen: the sidebar's filter, the search, the selection and the list they give, the
// header's count and toolbar, and the screen's actions on the library, the player and the export. Its
// state belongs to the screen's place in the window: a screen built anew starts from the beginning.
class LibraryScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(SidebarModel* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(SongListModel* songs READ songs CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY filterChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY listChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
    Q_PROPERTY(bool showAddSongs READ showAddSongs NOTIFY listChanged)
    Q_PROPERTY(bool showMoveToLocal READ showMoveToLocal NOTIFY listChanged)
    Q_PROPERTY(bool showSelectionActions READ showSelectionActions NOTIFY listChanged)
    Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY exportRunningChanged)
    Q_PROPERTY(bool showImport READ showImport NOTIFY listChanged)
    Q_PROPERTY(QStringList importNameFilters READ importNameFilters CONSTANT)
    Q_PROPERTY(AddSongsSheet* addSongsSheet READ addSongsSheet NOTIFY addSongsSheetChanged)
    Q_PROPERTY(ExportSheet* exportSheet READ exportSheet NOTIFY exportSheetChanged)

public:
    LibraryScreen(MusicLibrary& library, PlayerEngine& player, MusicExport& exporter, Prompt& prompt,
                  FileReveal& reveal, QObject* parent = nullptr);
    ~LibraryScreen() override;

    SidebarModel* sidebar() { return &sidebar_; }
    SongListModel* songs() { return &songs_; }

    const std::optional<LibraryFilter>& filter() const { return filter_; }
    void setFilter(const std::optional<LibraryFilter>& filter);
    QString title() const;
    bool isScanning() const;
    const QString& search() const { return search_; }
    void setSearch(const QString& search);

    // The songs of the filter and the search, in library order.
    const QList<Song>& filtered() const { return songs_.songs(); }
    const QSet<QUuid>& selection() const { return selection_.ids(); }
    // The listed songs whose identifiers are selected, in list order; hidden selected songs are left out.
    QList<Song> selectedSongs() const;

    QString countText() const;
    QString emptyText() const;
    bool showAddSongs() const;
    bool showMoveToLocal() const;
    bool showSelectionActions() const { return !selection_.ids().isEmpty(); }
    bool exportEnabled() const;
    bool showImport() const;
    QStringList importNameFilters() const;

    bool showingAddSheet() const { return addSongsSheet_ != nullptr; }
    bool showingSyncSheet() const { return exportSheet_ != nullptr; }
    AddSongsSheet* addSongsSheet() { return addSongsSheet_.get(); }
    ExportSheet* exportSheet() { return exportSheet_.get(); }

    // Sidebar.
    Q_INVOKABLE void selectSidebarRow(int row);
    Q_INVOKABLE void clearSidebarSelection();
    Q_INVOKABLE void newCategory();
    Q_INVOKABLE void renameCategory(const QString& name);
    Q_INVOKABLE void deleteCategory(const QString& name);

    // List gestures; `modifiers` are Qt::KeyboardModifiers.
    Q_INVOKABLE void clickRow(int row, int modifiers);
    Q_INVOKABLE void activateRow(int row);  // double click: select it alone and play the list
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();  // a click on the list's empty space
    Q_INVOKABLE void deleteSelected();  // the list's Delete and Backspace keys

    // Toolbar.
    Q_INVOKABLE void openAddSongs();
    Q_INVOKABLE void moveRecordingsToLocal();
    Q_INVOKABLE void exportSelected() { syncToAppleMusic(selectedSongs()); }
    Q_INVOKABLE void shareSelected(bool withLyrics) { share(selectedSongs(), withLyrics); }
    Q_INVOKABLE void importFiles(const QList<QUrl>& files);
    Q_INVOKABLE void rescan();
    Q_INVOKABLE void closeExportSheet();

    // The context menu of a row, built now for the row's song.
    Q_INVOKABLE SongContextMenu* contextMenu(int row);

    // The screen's popup menus and file dialog, opened at a screen position; they return at once.
    Q_INVOKABLE void popupContextMenu(int row, QPointF at);
    Q_INVOKABLE void popupCategoryMenu(const QString& category, QPointF at);
    Q_INVOKABLE void popupShareMenu(QPointF at);
    Q_INVOKABLE void chooseFilesToImport();

    // A fixed text of the screen in the current language (the screen is built anew for a new language).
    Q_INVOKABLE QString text(const QString& key) const;

    // Actions on songs.
    void deleteSongs(const QList<Song>& songs);
    void syncToAppleMusic(const QList<Song>& songs);
    void share(const QList<Song>& songs, bool withLyrics);
    void reveal(const QList<Song>& songs);
    void play(const Song& song);  // selects it alone and plays the list as it stands

    MusicLibrary& library() { return library_; }
    PlayerEngine& player() { return player_; }
    MusicExport& exporter() { return exporter_; }
    Prompt& prompt() { return prompt_; }

Q_SIGNALS:
    void filterChanged();
    void isScanningChanged();
    void searchChanged();
    void listChanged();  // the listed songs, the selection or the counts
    void exportRunningChanged();
    void addSongsSheetChanged();
    void exportSheetChanged();

private:
    void libraryChanged();
    void refilter();
    void selectionChanged();
    void queueChanged();
    void closeAddSongs();
    QList<QUuid> listedIds() const;

    MusicLibrary& library_;
    PlayerEngine& player_;
    MusicExport& exporter_;
    Prompt& prompt_;
    FileReveal& reveal_;

    SongFilter songFilter_;
    SidebarModel sidebar_;
    SongListModel songs_;
    std::optional<LibraryFilter> filter_ = LibraryFilter::all();
    QString search_;
    ListSelection selection_;
    std::unique_ptr<AddSongsSheet> addSongsSheet_;
    std::unique_ptr<ExportSheet> exportSheet_;
};
