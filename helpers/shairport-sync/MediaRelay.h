#pragma once

#include "shairport-sync/FifoOutput.h"
#include "shairport-sync/MetadataItem.h"
#include "shairport-sync/NowPlayingSynthesizer.h"
#include "shairport-sync/ReleaseQueue.h"
#include "shairport-sync/SampleWidener.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// Carries the real receiver's audio and metadata to the application's pipes: the audio widened to
// 32-bit samples, nothing reordered and nothing dropped while the application reads; the metadata
// with the receiver's session turned into what the application expects and held back so that it
// arrives in step with the audio (see ReleaseQueue).
class MediaRelay {
public:
    using Clock = ReleaseQueue::Clock;

    MediaRelay(const std::string& audioPipe, const std::string& metadataPipe);

    void takeAudio(std::string_view bytes);
    void takeMetadata(std::string_view bytes, Clock::time_point now);
    // Writes what the pipes take now and the metadata that has become due.
    void flush(Clock::time_point now);

    FifoOutput& audio() { return audio_; }
    FifoOutput& metadata() { return metadata_; }
    std::optional<Clock::time_point> nextDeadline() const { return queue_.nextDeadline(); }

private:
    // Frames the application has read: those taken from the receiver less those still on their way.
    int64_t applicationPosition() const;

    FifoOutput audio_;
    FifoOutput metadata_;
    SampleWidener widener_;
    MetadataItemStream items_;
    NowPlayingSynthesizer synthesizer_;
    ReleaseQueue queue_;
    int64_t receivedFrames_ = 0;
};

}  // namespace bridge
