#include "shairport-sync/MediaRelay.h"

#include "receiver/StreamFormat.h"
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
    if (!lastAudio_ || now - *lastAudio_ >= kQuietSpell)
        leadIn_.sessionBegins();
    lastAudio_ = now;
    std::string frames = widener_.widen(bytes);
    receivedFrames_ += static_cast<int64_t>(frames.size() / SampleWidener::kOutputFrameBytes);
    const bool leadIn = leadIn_.inLeadIn();
    frames = leadIn_.filter(std::move(frames));
    const auto passed = static_cast<int64_t>(frames.size() / SampleWidener::kOutputFrameBytes);
    passedFrames_ += passed;
    if (leadIn && !leadIn_.inLeadIn())
        synthesizer_.sessionAudioBegins(receivedFrames_ - passed, ReleaseQueue::kMeasuredLeadFrames);
    audio_.write(frames);
}

void MediaRelay::takeMetadata(std::string_view bytes, Clock::time_point now) {
    const int dropped = items_.droppedItems();
    const auto cuts = items_.feed(bytes);
    if (items_.droppedItems() != dropped)
        bridgeLog("gave up " + std::to_string(items_.droppedItems() - dropped) +
                  " metadata item(s) that were cut off or grew too long");
    for (const auto& cut : cuts) {
        if (cut.item.type == "ssnc" && cut.item.code == "pbeg")
            leadIn_.sessionBegins();
        if (cut.item.type == "ssnc" && cut.item.code == "PICT")
            bridgeLog("took a cover of " + std::to_string(cut.item.payload.size()) + " bytes");
        for (auto& item : synthesizer_.accept(cut, receivedFrames_))
            queue_.push(std::move(item), passedFrames_, now);
    }
}

void MediaRelay::flush(Clock::time_point now) {
    audio_.flush();
    const std::string due = queue_.takeDue(applicationPosition(), now);
    if (!due.empty())
        metadata_.write(due);
    else
        metadata_.flush();
}

int64_t MediaRelay::applicationPosition() const {
    const size_t onTheWay = audio_.backlogBytes() + audio_.unreadBytes();
    return passedFrames_ - static_cast<int64_t>(onTheWay / SampleWidener::kOutputFrameBytes);
}

}  // namespace bridge
