/*
 * Gives every ScreenPlayer the title text derived from its current song.
 */
#include "screens/ScreenPlayer.h"

#include "core/Localized.h"

QString ScreenPlayer::titleText() const {
    const std::optional<Song> song = currentSong();
    return song ? song->displayTitle() : localized(QStringLiteral("common.not_playing"));
}
