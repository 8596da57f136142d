/*
 * Exposes the loaded song's texts, cover, lyrics and desktop-lyrics button to the panel's view,
 * all read live from PlayerEngine and DesktopLyricsSwitch. One changed signal refreshes every
 * non-constant property. It fires on a song change, new artwork, a desktop-lyrics visibility
 * change or a language change. The artwork address is published on each change, while the other
 * getters ask the player on every read.
 */
#include "screens/now_playing/NowPlayingPanel.h"

#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "playback/engine/PlayerEngine.h"
#include "screens/shared/ArtworkImage.h"
#include "screens/shared/ArtworkProvider.h"
#include "screens/shared/DesktopLyricsSwitch.h"

NowPlayingPanel::NowPlayingPanel(PlayerEngine& player, DesktopLyricsSwitch& desktopLyrics, QObject* parent)
    : QObject(parent), player_(player), desktopLyrics_(desktopLyrics), lyrics_(player) {
    // Published here as well, so artworkSource holds the current cover before the first artwork
    // change.
    artworkSource_ = ArtworkProvider::publish(player_.artworkData(), player_.artworkKey());
    connect(&player_, &PlayerEngine::currentSongChanged, this, &NowPlayingPanel::changed);
    connect(&player_, &PlayerEngine::artworkDataChanged, this, [this] {
        // Republished before changed is emitted, so the view reads the new address and not the old
        // one.
        artworkSource_ = ArtworkProvider::publish(player_.artworkData(), player_.artworkKey());
        Q_EMIT changed();
    });

    lyrics_.setStyle(LyricStyle::panel());
    lyrics_.setEmptyHint(localized(QStringLiteral("player.lrc_hint")));
    // A tapped lyrics line is routed through seek, which hands the time to the player.
    lyrics_.setOnSeek([this](double seconds) { seek(seconds); });
    connect(&desktopLyrics_, &DesktopLyricsSwitch::isVisibleChanged, this, &NowPlayingPanel::changed);
    // The panel outlives the window's content, so it takes a new language itself.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        // The hint is a stored string rather than a lookup, so it must be set again for the new
        // language.
        lyrics_.setEmptyHint(localized(QStringLiteral("player.lrc_hint")));
        Q_EMIT changed();
    });
}

QString NowPlayingPanel::title() const { return player_.titleText(); }

QString NowPlayingPanel::artist() const {
    const std::optional<Song> song = player_.currentSong();
    // Both a missing song and a song with an empty artist give the placeholder.
    return song && !song->artist.isEmpty() ? song->artist : localized(QStringLiteral("common.placeholder"));
}

QString NowPlayingPanel::album() const {
    const std::optional<Song> song = player_.currentSong();
    return song ? song->album : QString();
}

// The bytes are decoded again on every call; nothing is cached.
QImage NowPlayingPanel::artwork() const { return ArtworkImage::decode(player_.artworkData()); }

bool NowPlayingPanel::desktopLyricsVisible() const { return desktopLyrics_.isVisible(); }

QString NowPlayingPanel::desktopLyricsSymbol() const { return desktopLyrics_.buttonSymbol(); }

QString NowPlayingPanel::desktopLyricsHelp() const { return desktopLyrics_.buttonHelp(); }

void NowPlayingPanel::toggleDesktopLyrics() { desktopLyrics_.toggle(); }

void NowPlayingPanel::seek(double seconds) { player_.seekToTime(seconds); }

const ScreenTextTable& NowPlayingPanel::textTable() {
    // Built once; each entry maps a key the view reads to the localization key behind it.
    static const ScreenTextTable table = {{QStringLiteral("lyricsHeading"), QStringLiteral("player.lyrics_button")}};
    return table;
}

void NowPlayingPanel::openDesktopLyricsMenu(QPointF at) { desktopLyrics_.openMenu(at.toPoint()); }
