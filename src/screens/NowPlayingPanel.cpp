/*
 * Backs the now-playing panel with the current song's title, artist, album and artwork, read from
 * a ScreenPlayer, and with the desktop-lyrics button, read from a DesktopLyricsSwitch. The three
 * watched changes all collapse into the panel's single changed signal. Every property is re-read
 * on each emission rather than stored.
 */
#include "screens/NowPlayingPanel.h"

#include "core/Localized.h"
#include "screens/ArtworkImage.h"
#include "screens/DesktopLyricsSwitch.h"
#include "screens/ScreenPlayer.h"

NowPlayingPanel::NowPlayingPanel(ScreenPlayer& player, DesktopLyricsSwitch& desktopLyrics, QObject* parent)
    : QObject(parent), player_(player), desktopLyrics_(desktopLyrics) {
    connect(&player_, &ScreenPlayer::currentSongChanged, this, &NowPlayingPanel::changed);
    // artworkRevision_ counts artwork changes and is increased before changed is emitted, so
    // readers see the new count.
    connect(&player_, &ScreenPlayer::artworkDataChanged, this, [this] {
        ++artworkRevision_;
        Q_EMIT changed();
    });
    connect(&desktopLyrics_, &DesktopLyricsSwitch::isVisibleChanged, this, &NowPlayingPanel::changed);
}

QString NowPlayingPanel::title() const { return player_.titleText(); }

// A missing song and an empty artist both show the placeholder. album, by contrast, is simply
// empty when nothing plays.
QString NowPlayingPanel::artist() const {
    const std::optional<Song> song = player_.currentSong();
    return song && !song->artist.isEmpty() ? song->artist : localized(QStringLiteral("common.placeholder"));
}

QString NowPlayingPanel::album() const {
    const std::optional<Song> song = player_.currentSong();
    return song ? song->album : QString();
}

// The image is decoded anew from the player's bytes on every read.
QImage NowPlayingPanel::artwork() const { return ArtworkImage::decode(player_.artworkData()); }

bool NowPlayingPanel::desktopLyricsVisible() const { return desktopLyrics_.isVisible(); }

QString NowPlayingPanel::desktopLyricsSymbol() const { return desktopLyrics_.buttonSymbol(); }

QString NowPlayingPanel::desktopLyricsHelp() const { return desktopLyrics_.buttonHelp(); }

void NowPlayingPanel::toggleDesktopLyrics() { desktopLyrics_.toggle(); }

void NowPlayingPanel::seek(double seconds) { player_.seekToTime(seconds); }
