#pragma once

#include "playback/engine/AudioFilePlayer.h"

#include <QMap>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <memory>
#include <vector>

// A scripted file player: the test sees every file the local player opened, and plays their ends and
// errors at will. A file that was replaced or closed stays visible (released = true). Opening answers
// at once, from the caller's thread, as a real player answers from its own; with `deferAnswers` set the
// answer waits in `pending` until the test gives it (answerPending()), as a slow disk would.
struct FakePlayerState {
    QString path;
    double duration = 180;
    double time = 0;
    bool playing = false;
    bool released = false;
    float volume = -1;
    int plays = 0;
    std::function<void()> onFinish;
    std::function<void(std::optional<PlaybackFailure>)> onDecodeError;

    // What the file player does when the file breaks while it plays: it stops where it broke and says why.
    void breakAt(double seconds, std::optional<PlaybackFailure> failure) {
        playing = false;
        time = seconds;
        onDecodeError(std::move(failure));
    }
};

class FakeOpener;

class FakeAudioFilePlayer final : public AudioFilePlayer {
public:
    explicit FakeAudioFilePlayer(FakeOpener& files) : files_(files) {}
    ~FakeAudioFilePlayer() override { release(); }

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    void open(Ticket ticket, const QString& path, bool play) override;
    void close() override;
    void withdraw() override;
    void play() override {
        if (!current_) return;
        current_->playing = true;
        ++current_->plays;
    }
    void pause() override {
        if (current_) current_->playing = false;
    }
    bool isPlaying() const override { return current_ && current_->playing; }
    double currentTime() const override { return current_ ? current_->time : 0; }
    void setCurrentTime(double seconds) override {
        if (current_) current_->time = std::max(seconds, 0.0);
    }
    void setVolume(float volume) override {
        volume_ = volume;
        if (current_) current_->volume = volume;
    }

private:
    void answer(Ticket ticket, const QString& path, bool play);
    void release() {
        if (!current_) return;
        current_->playing = false;
        current_->released = true;
        current_.reset();
    }

    FakeOpener& files_;
    Handlers handlers_;
    std::shared_ptr<FakePlayerState> current_;
    float volume_ = -1;
};

// The files a fake player opened; a path listed in `failures` fails to open with that reason.
class FakeOpener {
public:
    std::unique_ptr<AudioFilePlayer> player() { return std::make_unique<FakeAudioFilePlayer>(*this); }

    FakePlayerState& last() { return *opened.back(); }

    // Gives the answers held back so far, oldest first.
    void answerPending() {
        auto answers = std::exchange(pending, {});
        for (auto& answer : answers) answer();
    }

    double duration = 180;  // of every file opened
    std::vector<std::shared_ptr<FakePlayerState>> opened;
    QMap<QString, PlaybackFailure> failures;
    bool deferAnswers = false;
    std::vector<std::function<void()>> pending;  // answers to opens, held back while deferAnswers is set
};

inline void FakeAudioFilePlayer::open(Ticket ticket, const QString& path, bool play) {
    if (files_.deferAnswers) {
        files_.pending.clear();  // only the newest open is answered
        files_.pending.push_back([this, ticket, path, play] { answer(ticket, path, play); });
        return;
    }
    answer(ticket, path, play);
}

inline void FakeAudioFilePlayer::withdraw() { files_.pending.clear(); }

inline void FakeAudioFilePlayer::close() {
    files_.pending.clear();
    release();
}

inline void FakeAudioFilePlayer::answer(Ticket ticket, const QString& path, bool play) {
    if (files_.failures.contains(path)) {
        if (handlers_.onFailed) handlers_.onFailed(ticket, files_.failures.value(path));
        return;
    }
    auto state = std::make_shared<FakePlayerState>();
    state->path = path;
    state->duration = files_.duration;
    state->volume = volume_;
    const Handlers handlers = handlers_;
    state->onFinish = [handlers, ticket] { handlers.onFinish(ticket); };
    state->onDecodeError = [handlers, ticket](std::optional<PlaybackFailure> failure) { handlers.onDecodeError(ticket, failure); };
    release();
    current_ = state;
    files_.opened.push_back(state);
    if (play) {
        state->playing = true;
        ++state->plays;
    }
    if (handlers_.onReady) handlers_.onReady(ticket, state->duration);
}
