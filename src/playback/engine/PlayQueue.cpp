/*
 * Implements the queue's moves. start() and remove() set the songs and the position, and
 * previous() and next() pick a new position from the repeat mode and shuffle. Every move that
 * lands on a song goes through moveTo(), which stores the position and turns it into a Step for
 * the player. Random picks come from the injected source.
 */
#include "playback/engine/PlayQueue.h"

#include <QRandomGenerator>

#include <algorithm>

PlayQueue::PlayQueue(RandomSource random) : random_(std::move(random)) {
    if (!random_) {
        random_ = [](qsizetype bound) {
            // bounded(n) yields 0 to n - 1, which matches the range the source promises.
            return static_cast<qsizetype>(QRandomGenerator::global()->bounded(static_cast<quint64>(bound)));
        };
    }
}

void PlayQueue::cycleRepeatMode() {
    switch (repeatMode_) {
    case RepeatMode::off: repeatMode_ = RepeatMode::all; break;
    case RepeatMode::all: repeatMode_ = RepeatMode::one; break;
    case RepeatMode::one: repeatMode_ = RepeatMode::off; break;
    }
}

void PlayQueue::start(const Song& song, const QList<Song>& list, bool temporary) {
    temporary_ = temporary;
    songs_ = list;
    const auto found = std::find_if(list.cbegin(), list.cend(), [&](const Song& s) { return s.id == song.id; });
    // A song not in the list falls back to position 0.
    index_ = found == list.cend() ? 0 : found - list.cbegin();
}

bool PlayQueue::remove(const Song& song) {
    if (!temporary_) return false;
    const auto found = std::find_if(songs_.cbegin(), songs_.cend(), [&](const Song& s) { return s.id == song.id; });
    if (found == songs_.cend()) return false;
    const qsizetype position = found - songs_.cbegin();
    songs_.removeAt(position);
    // With index 3, removing position 1 gives index 2. Removing the current song at 3 also gives
    // 2, the song before. Removing position 0 while on 0 gives -1.
    if (position <= index_) --index_;
    if (songs_.isEmpty()) temporary_ = false;
    return true;
}

PlayQueue::Step PlayQueue::previous() {
    if (songs_.isEmpty()) return {};
    if (shuffle_) return moveTo(randomIndex());
    if (index_ - 1 >= 0) return moveTo(index_ - 1);
    // At the first song without repeat all, the position stays on 0, so the first song is played
    // again.
    return moveTo(repeatMode_ == RepeatMode::all ? songs_.size() - 1 : 0);
}

PlayQueue::Step PlayQueue::next(Advance reason) {
    const bool automatic = reason != Advance::byUser;
    // A temporary queue emptied under the playing song: its end is the end of the list.
    if (songs_.isEmpty()) return {automatic ? Step::Action::endOfList : Step::Action::nothing, {}};
    if (reason == Advance::songEnded && repeatMode_ == RepeatMode::one) return {Step::Action::restartSong, {}};
    if (shuffle_) {
        // With shuffle and a single song, an automatic advance ends the list instead of replaying
        // it.
        if (automatic && repeatMode_ == RepeatMode::off && songs_.size() == 1) return {Step::Action::endOfList, {}};
        return moveTo(randomIndex());
    }
    if (index_ + 1 < songs_.size()) return moveTo(index_ + 1);
    if (automatic && repeatMode_ != RepeatMode::all) return {Step::Action::endOfList, {}};
    return moveTo(0);  // a manual next at the end always wraps
}

// The position is taken also when it lies outside the queue; nothing is played then.
PlayQueue::Step PlayQueue::moveTo(qsizetype position) {
    index_ = position;
    if (position < 0 || position >= songs_.size()) return {};
    return {Step::Action::playSong, songs_[position]};
}

// The current song is never drawn again when there is another.
qsizetype PlayQueue::randomIndex() const {
    const qsizetype count = songs_.size();
    if (count < 2) return 0;
    const qsizetype drawn = random_(count);
    // With count 4 and index 2, a draw of 2 becomes 3. With index 3, a draw of 3 wraps to 0.
    return drawn != index_ ? drawn : (drawn + 1) % count;
}
