#pragma once

#include "playback/AudioFilePlayer.h"

#include <QMap>
#include <QString>

#include <memory>
#include <vector>

// A scripted file player: the test sees every player the local player opened, and plays their ends and
// errors at will. A released player stays visible (released = true).
struct FakePlayerState {
    QString path;
    // A default of 180 seconds, which a test may change after the player is opened.
    double duration = 180;
    double time = 0;
    bool playing = false;
    bool released = false;
    // -1 until `setVolume` is called, so a test can tell whether any volume was set.
    float volume = -1;
    // Counts calls to `play`, including repeated calls on a player that is already playing.
    int plays = 0;
    AudioFilePlayer::FinishHandler onFinish;
    AudioFilePlayer::DecodeErrorHandler onDecodeError;
};

class FakeAudioFilePlayer final : public AudioFilePlayer {
public:
    explicit FakeAudioFilePlayer(std::shared_ptr<FakePlayerState> state) : state_(std::move(state)) {}
    // Destruction only marks the shared record; the record itself lives on in the opener's list.
    ~FakeAudioFilePlayer() override {
        state_->playing = false;
        state_->released = true;
    }
    void setHandlers(FinishHandler onFinish, DecodeErrorHandler onDecodeError) override {
        state_->onFinish = std::move(onFinish);
        state_->onDecodeError = std::move(onDecodeError);
    }
    double duration() const override { return state_->duration; }
    void play() override {
        state_->playing = true;
        ++state_->plays;
    }
    void pause() override { state_->playing = false; }
    void stop() override { state_->playing = false; }
    bool isPlaying() const override { return state_->playing; }
    double currentTime() const override { return state_->time; }
    // Negative seeks are clamped to 0; there is no upper bound at the duration.
    void setCurrentTime(double seconds) override { state_->time = std::max(seconds, 0.0); }
    void setVolume(float volume) override { state_->volume = volume; }

private:
    std::shared_ptr<FakePlayerState> state_;
};

// Opens fakes; a path listed in `failures` fails to open with that reason.
class FakeOpener {
public:
    AudioFileOpener opener() {
        // The lambda captures `this`, so the FakeOpener must outlive every opener it hands out.
        return [this](const QString& path, QString* error) -> std::unique_ptr<AudioFilePlayer> {
            if (failures.contains(path)) {
                *error = failures.value(path);
                return nullptr;
            }
            auto state = std::make_shared<FakePlayerState>();
            state->path = path;
            opened.push_back(state);
            return std::make_unique<FakeAudioFilePlayer>(state);
        };
    }

    // Only valid after at least one successful open; failed opens add no record.
    FakePlayerState& last() { return *opened.back(); }

    std::vector<std::shared_ptr<FakePlayerState>> opened;
    QMap<QString, QString> failures;
};
