#pragma once

#include "desktop/FileSharing.h"
#include "library/Song.h"
#include "screens/library/LibraryFilter.h"
#include "screens/library/LibraryToolbar.h"
#include "screens/library/ListSelection.h"
#include "screens/library/SidebarModel.h"
#include "screens/library/SongContextMenu.h"
#include "screens/library/SongFilter.h"
#include "screens/library/SongListModel.h"
#include "screens/library/SongMenuHost.h"
#include "screens/library/sheets/AddSongsSheet.h"
#include "screens/library/sheets/ExportSheet.h"
#include "screens/shared/ScreenTexts.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class FileReveal;
class MusicExport;
class MusicLibrary;
class Prompt;
class PlayerEngine;

// The library screen: the sidebar's filter, the search, the selection and the list they give, the
// header's count, and the screen's actions on the library, the player and the export, which its
// sidebar, toolbar and menus call. Its state belongs to the screen's place in the window: a screen
// built anew starts from the beginning.
class LibraryScreen : public QObject, public SongMenuHost {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(SidebarModel* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(LibraryToolbar* toolbar READ toolbar CONSTANT)
    Q_PROPERTY(FileSharing* sharing READ sharing CONSTANT)
    Q_PROPERTY(SongListModel* songs READ songs CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY filterChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY listChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
    Q_PROPERTY(AddSongsSheet* addSongsSheet READ addSongsSheet NOTIFY addSongsSheetChanged)
    Q_PROPERTY(ExportSheet* exportSheet READ exportSheet NOTIFY exportSheetChanged)

public:
    LibraryScreen(MusicLibrary& library, PlayerEngine& player, MusicExport& exporter, Prompt& prompt,
                  FileReveal& reveal, QObject* parent = nullptr);
    ~LibraryScreen() override;

    SidebarModel* sidebar() { return &sidebar_; }
    LibraryToolbar* toolbar() { return &toolbar_; }
    FileSharing* sharing() { return &sharing_; }
    SongListModel* songs() { return &songs_; }

    const std::optional<LibraryFilter>& filter() const { return sidebar_.selected(); }
    void setFilter(const std::optional<LibraryFilter>& filter);
    QString title() const;
    bool isScanning() const;
    const QString& search() const { return search_; }
    void setSearch(const QString& search);

    // The songs of the filter and the search, in library order.
    const QList<Song>& filtered() const { return songs_.songs(); }
    const QSet<QUuid>& selection() const override { return selection_.ids(); }
    // The listed songs whose identifiers are selected, in list order; hidden selected songs are left out.
    QList<Song> selectedSongs() const override;

    QString countText() const;
    QString emptyText() const;

    bool showingAddSheet() const { return addSongsSheet_ != nullptr; }
    bool showingSyncSheet() const { return exportSheet_ != nullptr; }
    AddSongsSheet* addSongsSheet() { return addSongsSheet_.get(); }
    ExportSheet* exportSheet() { return exportSheet_.get(); }

    // List gestures; `modifiers` are Qt::KeyboardModifiers.
    Q_INVOKABLE void clickRow(int row, int modifiers);
    Q_INVOKABLE void activateRow(int row);  // double click: select it alone and play the list
    // Up and Down move the selection (Shift extends it); returns the row to keep in view, -1 for none.
    Q_INVOKABLE int stepSelection(int delta, bool extend);
    Q_INVOKABLE void playCurrent();  // Return: play the row the keyboard stands on
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();  // a click on the list's empty space
    Q_INVOKABLE void deleteSelected();  // the list's Delete and Backspace keys

    // The toolbar's actions.
    void openAddSongs();
    void moveRecordingsToLocal();
    void exportSelected() { syncToAppleMusic(selectedSongs()); }
    void shareSelected(bool withLyrics) { share(selectedSongs(), withLyrics); }
    void chooseFilesToImport();  // the file dialog; it waits for the user's answer
    void importFiles(const QList<QUrl>& files);
    void rescan();
    void closeExportSheet();

    // The context menu of a row, built now for the row's song; none for a row that is not listed.
    std::unique_ptr<SongContextMenu> contextMenu(int row);
    // A row's context menu, opened at a screen position; it returns at once.
    Q_INVOKABLE void popupContextMenu(int row, QPointF at);

    static const ScreenTextTable& textTable();
    const QVariantMap& texts() const { return texts_; }

    // Actions on songs.
    void deleteSongs(const QList<Song>& songs) override;
    void syncToAppleMusic(const QList<Song>& songs) override;
    void share(const QList<Song>& songs, bool withLyrics) override;
    void reveal(const QList<Song>& songs) override;
    void play(const Song& song) override;  // selects it alone and plays the list as it stands

    QObject* hostObject() override { return this; }
    MusicLibrary& library() override { return library_; }
    PlayerEngine& player() override { return player_; }
    MusicExport& exporter() override { return exporter_; }
    Prompt& prompt() override { return prompt_; }

Q_SIGNALS:
    void filterChanged();
    void isScanningChanged();
    void searchChanged();
    void listChanged();  // the listed songs, the selection or the counts
    void addSongsSheetChanged();
    void exportSheetChanged();

private:
    void libraryChanged();
    void refilter();
    void selectionChanged();
    void queueChanged();
    void closeAddSongs();
    void updateToolbar();
    QList<QUuid> listedIds() const;

    MusicLibrary& library_;
    PlayerEngine& player_;
    MusicExport& exporter_;
    Prompt& prompt_;
    FileReveal& reveal_;

    SongFilter songFilter_;
    SidebarModel sidebar_;
    LibraryToolbar toolbar_;
    SongListModel songs_;
    QString search_;
    ListSelection selection_;
    FileSharing sharing_;
    std::unique_ptr<AddSongsSheet> addSongsSheet_;
    std::unique_ptr<ExportSheet> exportSheet_;
    QVariantMap texts_;
};
