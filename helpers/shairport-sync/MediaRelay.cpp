#include "shairport-sync/MediaRelay.h"

#include "receiver/audio/StreamFormat.h"
#include "shairport-sync/BridgeLog.h"

namespace bridge {
namespace {

// A reader that stops reading for this long starts losing the oldest audio instead of our memory.
constexpr size_t kAudioBacklogLimit = 60 * StreamFormat::kBytesPerSecond;
constexpr size_t kMetadataBacklogLimit = 32u << 20;

}  // namespace

MediaRelay::MediaRelay(const std::string& audioPipe, const std::string& metadataPipe)
    : audio_(audioPipe, FifoOutput::WhileUnread::drop, kAudioBacklogLimit, SampleWidener::kOutputFrameBytes),
      metadata_(metadataPipe, FifoOutput::WhileUnread::keep, kMetadataBacklogLimit, 1) {}

void MediaRelay::takeAudio(std::string_view bytes, Clock::time_point now) {
    if (!sessionBegun_) {
        // Audio after a session's end is the next session's lead-in, also when it is read before that
        // session's first items.
        leadIn_.sessionBegins();
        sessionBegun_ = true;
    } else if (!lastAudio_ || now - *lastAudio_ >= kQuietSpell) {
        passOn(leadIn_.takeHeld());
        leadIn_.audioAfterQuiet();
    }
    lastAudio_ = now;
    std::string frames = widener_.widen(bytes);
    receivedFrames_ += static_cast<int64_t>(frames.size() / SampleWidener::kOutputFrameBytes);
    const bool leadIn = leadIn_.inLeadIn();
    const int64_t begins = passedFrames_;
    const int64_t passed = passOn(leadIn_.filter(std::move(frames)));
    LeadInFilter::Start start;
    int64_t zerosBefore = 0;
    if (leadIn_.takeStart(start, zerosBefore)) synthesizer_.tie().audioBegins(begins, start, zerosBefore);
    if (leadIn && !leadIn_.inLeadIn())
        synthesizer_.sessionAudioBegins(receivedFrames_ - passed, ReleaseQueue::kMeasuredLeadFrames);
    for (auto& item : synthesizer_.audioArrived(receivedFrames_, passedFrames_))
        queue_.push(std::move(item), passedFrames_, now);
}

int64_t MediaRelay::passOn(const std::string& frames) {
    if (frames.empty()) return 0;
    const auto count = static_cast<int64_t>(frames.size() / SampleWidener::kOutputFrameBytes);
    passedFrames_ += count;
    audio_.write(std::string_view(frames));
    synthesizer_.tie().setStreamOffset(static_cast<int64_t>(audio_.streamBytes() / SampleWidener::kOutputFrameBytes) -
                                       passedFrames_);
    return count;
}

void MediaRelay::takeMetadata(std::string_view bytes, Clock::time_point now) {
    const int dropped = items_.droppedItems();
    const bool itemUnfinished = items_.itemBegun();
    auto cuts = items_.feed(bytes);
    if (items_.droppedItems() != dropped)
        bridgeLog("gave up " + std::to_string(items_.droppedItems() - dropped) +
                  " metadata item(s) that were cut off or grew too long");
    for (auto& cut : cuts) {
        if (cut.item.type == "ssnc" && cut.item.code == "pbeg") {
            if (!sessionBegun_) leadIn_.sessionBegins();
            sessionBegun_ = true;
        } else if (cut.item.type == "ssnc" && cut.item.code == "pfls") {
            // Zeros read in this same pass may be the fill's first chunk; earlier ones are the sender's.
            if (!lastAudio_ || *lastAudio_ != now) passOn(leadIn_.takeHeld());
            leadIn_.flushed();
        } else if (cut.item.type == "ssnc" && cut.item.code == "pend") {
            passOn(leadIn_.takeHeld());
            sessionBegun_ = false;
            synthesizer_.tie().sessionEnded();
        }
        if (cut.item.type == "ssnc" && cut.item.code == "PICT") {
            // How long its text took to come, the first item of these bytes having begun before them.
            const auto since = &cut == &cuts.front() && itemUnfinished ? now - unfinishedSince_ : Clock::duration{};
            bridgeLog("took a cover of " + std::to_string(cut.item.payload.size()) + " bytes, " +
                      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) +
                      " ms after its first bytes");
        }
        for (auto& item : synthesizer_.accept(std::move(cut), receivedFrames_, passedFrames_))
            queue_.push(std::move(item), passedFrames_, now);
    }
    if (items_.itemBegun() && (!itemUnfinished || !cuts.empty())) unfinishedSince_ = now;
}

void MediaRelay::flush(Clock::time_point now) {
    audio_.flush();
    // Where the application is costs a system call: asked only while an item waits.
    std::string due = queue_.empty() ? std::string() : queue_.takeDue(applicationPosition(), now);
    if (!due.empty())
        metadata_.write(std::move(due));
    else
        metadata_.flush();
}

int64_t MediaRelay::applicationPosition() const {
    const size_t onTheWay = audio_.backlogBytes() + audio_.unreadBytes();
    return passedFrames_ - static_cast<int64_t>(onTheWay / SampleWidener::kOutputFrameBytes);
}

}  // namespace bridge
