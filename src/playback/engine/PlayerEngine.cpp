#include "playback/engine/PlayerEngine.h"

#include "core/AppPaths.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "core/Log.h"
#include "library/LyricsStore.h"
#include "library/MusicLibrary.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "playback/engine/FfmpegAudioFilePlayer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

constexpr auto kTimerInterval = 250ms;
constexpr double kRestartThreshold = 3.0;  // seconds: previous() above this restarts the song

std::optional<QByteArray> readArtwork(const Song& song) {
    if (!song.artworkFile || song.artworkFile->isEmpty()) return std::nullopt;
    QFile file(QDir(AppPaths::artworkDir()).filePath(*song.artworkFile));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

}  // namespace

PlayerEngine::PlayerEngine(MusicLibrary& library, QObject* parent)
    : PlayerEngine(library, std::make_unique<FfmpegAudioFilePlayer>(), parent) {}

PlayerEngine::PlayerEngine(MusicLibrary& library, std::unique_ptr<AudioFilePlayer> filePlayer, QObject* parent)
    : PlaybackSource(parent),
      library_(library),
      player_(std::move(filePlayer)),
      worker_(std::make_unique<platform::SerialQueue>("player-load")) {
    timer_.setInterval(kTimerInterval);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (loadedTicket_) setCurrentTime(player_->currentTime());
    });
    using Ticket = AudioFilePlayer::Ticket;
    const QPointer<PlayerEngine> self(this);
    player_->setHandlers({
        [self](Ticket ticket, double duration) {
            platform::onMainThread(self, [self, ticket, duration] { self->onReady(ticket, duration); });
        },
        [self](Ticket ticket, PlaybackFailure failure) {
            platform::onMainThread(self, [self, ticket, failure] { self->onFailed(ticket, failure); });
        },
        [self](Ticket ticket) { platform::onMainThread(self, [self, ticket] { self->onFinished(ticket); }); },
        [self](Ticket ticket, std::optional<PlaybackFailure> failure) {
            platform::onMainThread(self, [self, ticket, failure] { self->onDecodeError(ticket, failure); });
        },
    });
    player_->setVolume(static_cast<float>(volume_));
    // The error is looked up when read: its readers read it again in the new language.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &PlayerEngine::relocalize);
}

// The worker goes first: its tasks hold no pointer to the engine, only the weak one of their replies.
PlayerEngine::~PlayerEngine() {
    worker_.reset();
    player_.reset();
}

QList<PlayerEngine::RepeatMode> PlayerEngine::allRepeatModes() {
    return {RepeatMode::off, RepeatMode::all, RepeatMode::one};
}

QString PlayerEngine::rawValue(RepeatMode mode) {
    switch (mode) {
    case RepeatMode::off: return QStringLiteral("off");
    case RepeatMode::all: return QStringLiteral("all");
    case RepeatMode::one: return QStringLiteral("one");
    }
    return {};
}

QString PlayerEngine::label(RepeatMode mode) { return localized(QStringLiteral("player.repeat.") + rawValue(mode)); }

// --- published fields -----------------------------------------------------------------------------

void PlayerEngine::setCurrentSong(const std::optional<Song>& song) {
    currentSong_ = song;
    Q_EMIT currentSongChanged();
}

void PlayerEngine::setPlaying(bool playing) {
    if (isPlaying_ == playing) return;
    isPlaying_ = playing;
    Q_EMIT isPlayingChanged();
}

void PlayerEngine::setCurrentTime(double seconds) {
    if (currentTime_ == seconds) return;
    currentTime_ = seconds;
    Q_EMIT currentTimeChanged();
}

void PlayerEngine::setDuration(double seconds) {
    if (duration_ == seconds) return;
    duration_ = seconds;
    Q_EMIT durationChanged();
}

void PlayerEngine::setLyrics(const std::optional<Lyrics>& lyrics) {
    lyrics_ = lyrics;
    Q_EMIT lyricsChanged();
}

void PlayerEngine::setArtworkData(const std::optional<QByteArray>& data, const QString& key) {
    artworkData_ = data;
    artworkKey_ = key;
    Q_EMIT artworkDataChanged();
}

void PlayerEngine::setLastError(const std::optional<LocalizedText>& error) {
    if (lastError_ == error) return;
    lastError_ = error;
    Q_EMIT lastErrorChanged();
}

std::optional<QString> PlayerEngine::lastError() const {
    return lastError_ ? std::optional<QString>(lastError_->text()) : std::nullopt;
}

void PlayerEngine::relocalize() {
    if (lastError_) Q_EMIT lastErrorChanged();
}

void PlayerEngine::setRepeatMode(RepeatMode mode) {
    if (queue_.repeatMode() == mode) return;
    queue_.setRepeatMode(mode);
    Q_EMIT repeatModeChanged();
}

void PlayerEngine::setShuffle(bool on) {
    if (queue_.shuffle() == on) return;
    queue_.setShuffle(on);
    Q_EMIT shuffleChanged();
}

void PlayerEngine::setVolume(double volume) {
    volume_ = volume;
    Q_EMIT volumeChanged();
    player_->setVolume(static_cast<float>(volume));
}

void PlayerEngine::setQueue(const QList<Song>& songs) {
    queue_.setSongs(songs);
    Q_EMIT queueChanged();
}

// --- operations -----------------------------------------------------------------------------------

void PlayerEngine::play(const Song& song, const QList<Song>& list) { playList(song, list, false); }

void PlayerEngine::playTemporary(const Song& song, const QList<Song>& list) { playList(song, list, true); }

void PlayerEngine::playList(const Song& song, const QList<Song>& list, bool temporary) {
    failedInARow_ = 0;
    const bool wasTemporary = queue_.isTemporary();
    queue_.start(song, list, temporary);
    if (temporary != wasTemporary) Q_EMIT isTemporaryQueueChanged();
    Q_EMIT queueChanged();
    load(song, true);
}

bool PlayerEngine::isCurrent(const Song& song) const { return currentSong_ && currentSong_->id == song.id; }

QString PlayerEngine::titleText() const {
    return currentSong_ ? currentSong_->displayTitle() : localized(QStringLiteral("common.not_playing"));
}

void PlayerEngine::removeFromQueue(const Song& song) {
    const bool wasTemporary = queue_.isTemporary();
    if (!queue_.remove(song)) return;
    Q_EMIT queueChanged();
    if (queue_.isTemporary() != wasTemporary) Q_EMIT isTemporaryQueueChanged();
}

void PlayerEngine::togglePlayPause() {
    failedInARow_ = 0;
    if (loadedTicket_ && player_->isPlaying()) {
        player_->pause();
        setPlaying(false);
        stopTimer();
    } else if (loadedTicket_) {
        player_->play();
        setPlaying(true);
        startTimer();
    } else if (currentSong_) {
        load(*currentSong_, true);
    }
}

void PlayerEngine::previous() {
    if (!loadedTicket_) return;
    failedInARow_ = 0;
    if (player_->currentTime() > kRestartThreshold) {
        player_->setCurrentTime(0);
        setCurrentTime(0);
        return;
    }
    const PlayQueue::Step step = queue_.previous();
    if (step.action == PlayQueue::Step::Action::playSong) load(step.song, true);
}

void PlayerEngine::next() {
    failedInARow_ = 0;
    advance(PlayQueue::Advance::byUser);
}

void PlayerEngine::advance(PlayQueue::Advance reason) {
    using Action = PlayQueue::Step::Action;
    const PlayQueue::Step step = queue_.next(reason);
    switch (step.action) {
    case Action::nothing: break;
    case Action::restartSong:
        if (loadedTicket_) {
            player_->setCurrentTime(0);
            player_->play();
        }
        setPlaying(true);
        startTimer();
        break;
    case Action::endOfList: endOfList(reason == PlayQueue::Advance::songFailed); break;
    case Action::playSong: load(step.song, true, reason != PlayQueue::Advance::byUser); break;
    }
}

void PlayerEngine::endOfList(bool keepPosition) {
    if (loadedTicket_) player_->pause();
    setPlaying(false);
    setCurrentTime(keepPosition && loadedTicket_ ? player_->currentTime() : 0);
    stopTimer();
}

void PlayerEngine::cycleRepeatMode() {
    queue_.cycleRepeatMode();
    Q_EMIT repeatModeChanged();
}

void PlayerEngine::seekToProgress(double fraction) {
    if (!loadedTicket_) return;
    const double clamped = fraction < 0 ? 0.0 : fraction > 1 ? 1.0 : std::isnan(fraction) ? 0.0 : fraction;
    player_->setCurrentTime(loadedDuration_ * clamped);
    setCurrentTime(player_->currentTime());
}

void PlayerEngine::seekToTime(double seconds) {
    if (!loadedTicket_) return;
    const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, std::max(loadedDuration_, 0.0));
    player_->setCurrentTime(clamped);
    setCurrentTime(clamped);
}

double PlayerEngine::progress() const {
    if (!(duration_ > 0)) return 0;
    const double value = currentTime_ / duration_;
    if (!(value >= 0)) return 0;  // negative or not a number
    return value > 1 ? 1.0 : value;
}

double PlayerEngine::liveCurrentTime() const { return loadedTicket_ ? player_->currentTime() : currentTime_; }

void PlayerEngine::stop() {
    stopTimer();
    loads_.clear();  // what is on its way is dropped too
    endedWhileLoading_ = false;
    player_->close();
    loadedTicket_.reset();
    loadedDuration_ = 0;
    setPlaying(false);
    setCurrentTime(0);
    setDuration(0);
}

// --- loading and callbacks ------------------------------------------------------------------------

// A song comes in three steps, none on the main thread's time: the worker checks the file and reads
// the lyrics and the cover, the file player opens and probes the file, and the song is published once
// the file player has it. Until then the song so far plays on, and a failure leaves it alone. A song
// asked for while another is on its way supersedes it.
void PlayerEngine::load(const Song& song, bool autoplay, bool automatic) {
    const QString root = library_.libraryRoot();
    const QString path = QDir(root).filePath(song.relativePath);
    const AudioFilePlayer::Ticket ticket = ++lastTicket_;
    loads_[ticket] = Loading{song, path, autoplay, automatic, {}};
    player_->withdraw();  // a song still opening must not sound in between
    const QPointer<PlayerEngine> self(this);
    worker_->async([self, ticket, song, root, path] {
        Extras extras = readExtras(song, root, path);
        platform::onMainThread(self, [self, ticket, extras = std::move(extras)]() mutable {
            self->onExtras(ticket, std::move(extras));
        });
    });
}

PlayerEngine::Extras PlayerEngine::readExtras(const Song& song, const QString& root, const QString& path) {
    Extras extras;
    extras.fileExists = QFileInfo(path).isFile();
    if (!extras.fileExists) return extras;
    extras.lyrics = LyricsStore::load(song, root);
    extras.artwork = readArtwork(song);
    if (extras.artwork)
        extras.artworkKey =
            QString::fromLatin1(QCryptographicHash::hash(*extras.artwork, QCryptographicHash::Sha1).toHex());
    return extras;
}

void PlayerEngine::onExtras(AudioFilePlayer::Ticket ticket, Extras extras) {
    const auto found = loads_.find(ticket);
    if (found == loads_.end()) return;
    if (ticket != lastTicket_) {  // superseded before it reached the file player
        loads_.erase(found);
        return;
    }
    if (!extras.fileExists) {
        setLastError(LocalizedText::fromKey(QStringLiteral("error.file_not_found"), {found->second.song.relativePath}));
        settleLoad(ticket);
        return;
    }
    found->second.extras = std::move(extras);
    player_->open(ticket, found->second.path, found->second.autoplay);
}

void PlayerEngine::onReady(AudioFilePlayer::Ticket ticket, double duration) {
    const auto found = loads_.find(ticket);
    if (found == loads_.end()) return;  // asked for before a stop
    // Ready just before a newer song was asked for: that one takes over in a moment, this one is never
    // shown.
    if (ticket != lastTicket_) {
        loads_.erase(found);
        return;
    }
    Loading loaded = std::move(found->second);
    loads_.erase(loads_.begin(), std::next(found));
    if (loads_.empty()) endedWhileLoading_ = false;
    loadedTicket_ = ticket;
    loadedDuration_ = duration;

    setCurrentSong(loaded.song);
    setLastError(std::nullopt);
    setDuration(duration);
    setCurrentTime(0);
    setLyrics(loaded.extras.lyrics);
    setArtworkData(loaded.extras.artwork, loaded.extras.artworkKey);

    if (loaded.autoplay) {
        setPlaying(true);
        startTimer();
    } else {
        setPlaying(false);
    }
}

void PlayerEngine::onFailed(AudioFilePlayer::Ticket ticket, const PlaybackFailure& failure) {
    const auto found = loads_.find(ticket);
    if (found == loads_.end()) return;
    if (ticket != lastTicket_) {  // a newer song was asked for: its outcome is the one to show
        loads_.erase(found);
        return;
    }
    const LocalizedText error =
        LocalizedText::fromKey(QStringLiteral("error.cannot_play"),
                               {found->second.song.displayName(), QVariant::fromValue(failure.causeText())});
    setLastError(error);
    // The decoder's own words are for the log only.
    Log::error(error.text() + QStringLiteral(" (") + failure.detail + QLatin1Char(')'));
    settleLoad(ticket);
}

// A load that failed: the song so far stays. When the end of a song had asked for it, or that end came
// meanwhile, playback moves on past it.
void PlayerEngine::settleLoad(AudioFilePlayer::Ticket ticket) {
    const auto found = loads_.find(ticket);
    const bool automatic = found != loads_.end() && found->second.automatic;
    if (found != loads_.end()) loads_.erase(found);
    ++failedInARow_;
    if (!loads_.empty()) return;
    const bool ended = std::exchange(endedWhileLoading_, false);
    if (automatic || ended) failedToPlay(true);
}

void PlayerEngine::failedToPlay(bool automatic) {
    if (!automatic) return;
    // One round of failures and no more: a queue of songs that all fail does not go round for ever.
    if (failedInARow_ >= queue_.songs().size()) {
        endOfList(true);
        return;
    }
    advance(PlayQueue::Advance::songFailed);
}

void PlayerEngine::startTimer() { timer_.start(); }

void PlayerEngine::stopTimer() { timer_.stop(); }

void PlayerEngine::onFinished(AudioFilePlayer::Ticket ticket) {
    if (ticket != loadedTicket_) return;  // the end of a song that was replaced or stopped
    failedInARow_ = 0;
    if (!loads_.empty()) {
        endedWhileLoading_ = true;  // the song on its way follows, unless it fails
        return;
    }
    advance(PlayQueue::Advance::songEnded);
}

void PlayerEngine::onDecodeError(AudioFilePlayer::Ticket ticket, const std::optional<PlaybackFailure>& failure) {
    if (ticket != loadedTicket_) return;
    const LocalizedText cause = failure ? failure->causeText()
                                        : LocalizedText::fromKey(QStringLiteral("error.unknown"));
    const LocalizedText error = LocalizedText::fromKey(QStringLiteral("error.decode"), {QVariant::fromValue(cause)});
    setLastError(error);
    Log::error(error.text() + (failure ? QStringLiteral(" (") + failure->detail + QLatin1Char(')') : QString()));
    // The file player stopped where the file broke: the bar shows that place, and play tries again there.
    setPlaying(false);
    stopTimer();
    setCurrentTime(player_->currentTime());
    ++failedInARow_;
    if (!loads_.empty()) return;  // the song asked for meanwhile takes over
    // Repeat one would play the broken song again and again.
    if (queue_.repeatMode() == RepeatMode::one) return;
    failedToPlay(true);
}
