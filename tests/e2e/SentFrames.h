#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <vector>

// The sent frame of each recorded frame, whose number tells only its place in the WAV: a seek back
// sends frames of the WAV again, and a seek or a skip while paused jumps in it. Fed the recorded numbers in recording order, it follows the sender's
// seeks: each begins where the numbers jump, forward or back, to just after its target (a frame of
// an earlier recording, read at the start, may jump too, but not there).
class SentFrames {
public:
    explicit SentFrames(const QJsonObject& record) {
        for (const auto& value : record.value("events").toArray()) {
            const QJsonObject event = value.toObject();
            if (event.contains("content_to"))  // a seek, or a skip while paused
                seeks_.push_back({event.value("sent_frame").toInteger(), event.value("content_frame").toInteger(),
                                  event.value("content_to").toInteger()});
        }
    }

    int64_t operator()(int64_t number) {
        if (number < 0) return number;
        if (next_ < seeks_.size()) {
            const Seek& seek = seeks_[next_];
            const bool landed = number >= seek.to && number < seek.to + kLanding;
            if (landed && (seek.to > seek.from ? number > last_ : number < last_)) {
                offset_ = seek.sent - seek.to;
                ++next_;
            }
        }
        last_ = number;
        return number + offset_;
    }

private:
    static constexpr int64_t kLanding = 2 * 44100;  // the receiver mutes less than this after a flush
    struct Seek {
        int64_t sent, from, to;
    };
    std::vector<Seek> seeks_;
    size_t next_ = 0;
    int64_t last_ = -1;
    int64_t offset_ = 0;
};
