#pragma once

#include "shairport-sync/FifoOutput.h"
#include "shairport-sync/LeadInFilter.h"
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
// The receiver's own lead-in before a session's audio, and its fill after a flush, belong to no track
// and are left out (see LeadInFilter): after "pbeg" or the first audio after a session's end, whichever
// is read first, after "pfls", and whenever audio comes again after a quiet spell (the item and the
// audio come on two pipes, and a sender's pause ends with a lead-in too).
class MediaRelay {
public:
    using Clock = ReleaseQueue::Clock;

    MediaRelay(const std::string& audioPipe, const std::string& metadataPipe);

    static constexpr std::chrono::milliseconds kQuietSpell{500};

    void takeAudio(std::string_view bytes, Clock::time_point now);
    void takeMetadata(std::string_view bytes, Clock::time_point now);
    // Writes what the pipes take now and the metadata that has become due.
    void flush(Clock::time_point now);
    // The receiver's log told the RTP time of the first packet it kept after a flush.
    void firstPacketKept(uint32_t rtp) { synthesizer_.tie().firstPacketKept(rtp); }

    FifoOutput& audio() { return audio_; }
    FifoOutput& metadata() { return metadata_; }
    std::optional<Clock::time_point> nextDeadline() const { return queue_.nextDeadline(); }
    // Part of an item has come and the rest has not.
    bool itemUnfinished() const { return items_.itemBegun(); }

private:
    // Passes whole frames on to the application; returns how many.
    int64_t passOn(const std::string& frames);
    // Frames the application has read: those taken from the receiver less those still on their way.
    int64_t applicationPosition() const;

    FifoOutput audio_;
    FifoOutput metadata_;
    SampleWidener widener_;
    MetadataItemStream items_;
    NowPlayingSynthesizer synthesizer_;
    ReleaseQueue queue_;
    LeadInFilter leadIn_;
    std::optional<Clock::time_point> lastAudio_;
    // From a session's first item or first audio, whichever is read first, to its end.
    bool sessionBegun_ = false;
    Clock::time_point unfinishedSince_;  // when the first bytes of the item still unfinished came
    // Frames read from the receiver, lead-ins included: the clock of its metadata, which runs about a
    // second ahead of its audio, lead-in or not.
    int64_t receivedFrames_ = 0;
    int64_t passedFrames_ = 0;  // frames passed on to the application
};

}  // namespace bridge
