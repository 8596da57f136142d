#pragma once

#include "playback/lyrics/LyricsFlowModel.h"
#include "screens/shared/ScreenTexts.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

class DesktopLyricsSwitch;
class PlayerEngine;

// The now-playing panel beside the song list: the loaded song's cover and texts, the desktop-lyrics
// button, and seeking from a tapped lyrics line.
class NowPlayingPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString artist READ artist NOTIFY changed)
    Q_PROPERTY(QString album READ album NOTIFY changed)
    Q_PROPERTY(QString artworkSource READ artworkSource NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(LyricsFlowModel* lyrics READ lyrics CONSTANT)
    Q_PROPERTY(bool desktopLyricsVisible READ desktopLyricsVisible NOTIFY changed)
    Q_PROPERTY(QString desktopLyricsSymbol READ desktopLyricsSymbol NOTIFY changed)
    Q_PROPERTY(QString desktopLyricsHelp READ desktopLyricsHelp NOTIFY changed)

public:
    NowPlayingPanel(PlayerEngine& player, DesktopLyricsSwitch& desktopLyrics, QObject* parent = nullptr);

    QString title() const;   // the display title, or the not-playing text
    QString artist() const;  // the artist, or the placeholder text when there is none
    QString album() const;   // the album, or nothing
    // The cover of the loaded song; a null image (the view shows the placeholder) when there is none or
    // its bytes do not decode.
    QImage artwork() const;
    // Where an image view finds the cover; empty when there is none.
    QString artworkSource() const { return artworkSource_; }
    // Looked up at each read: the panel outlives a change of language, its view does not.
    static const ScreenTextTable& textTable();
    QVariantMap texts() const { return lookUpTexts(textTable()); }
    // The loaded song's lyrics, following the player; a tapped line seeks the player.
    LyricsFlowModel* lyrics() { return &lyrics_; }
    bool desktopLyricsVisible() const;
    QString desktopLyricsSymbol() const;
    QString desktopLyricsHelp() const;

    Q_INVOKABLE void toggleDesktopLyrics();
    void seek(double seconds);  // a tapped lyrics line
    Q_INVOKABLE void openDesktopLyricsMenu(QPointF at);

Q_SIGNALS:
    void changed();

private:
    PlayerEngine& player_;
    DesktopLyricsSwitch& desktopLyrics_;
    QString artworkSource_;
    LyricsFlowModel lyrics_;
};
