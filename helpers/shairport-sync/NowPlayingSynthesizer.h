#pragma once

#include "receiver/StreamFormat.h"
#include "shairport-sync/MetadataItem.h"
#include "shairport-sync/NowPlaying.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridge {

// A track's now-playing report while it waits to be sent: fields that arrive in the meantime still
// go into it.
struct TrackReport {
    NowPlaying info;
    bool durationFromProgress = false;  // "prgr" knows the length better than "astm"
    std::optional<double> anchorElapsed;  // the position the sender last reported...
    int64_t anchorPosition = -1;          // ...when the receiver had written this many frames
    bool waiting = false;                 // a report of this track is queued and not yet written

    // The track's position when the receiver has written `position` frames, as far as it is known.
    std::optional<double> elapsedAt(int64_t position) const;
};

// An item on its way to the application: fixed bytes, or a now-playing list ("copl") that is written
// only when the item is released.
class OutgoingItem {
public:
    explicit OutgoingItem(std::string text) : text_(std::move(text)) {}
    explicit OutgoingItem(std::shared_ptr<TrackReport> report) : report_(std::move(report)) {}

    bool isNowPlaying() const { return report_ != nullptr; }
    // The item's bytes in the pipe's format.
    std::string release();

private:
    std::string text_;
    std::shared_ptr<TrackReport> report_;
};

// Builds what the application expects of a receiver from what shairport-sync 3.3.8 sends for AirPlay 1:
// every item passes through unchanged; a now-playing list goes before each track's items (so the
// change is known before the new title arrives) and before each later progress or picture item;
// "conn" follows the start of play and "disc" its end.
//
// Positions are counted in audio frames the receiver has written; a track's metadata arrives about
// the receiver's latency before its audio. When a new track begins, the old one is first reported
// once more at the position it reached, so that a position that starts again counts as a change even
// when both tracks have the same length.
class NowPlayingSynthesizer {
public:
    static constexpr int kSampleRate = StreamFormat::kSampleRate;  // the sender's RTP clock runs at the audio rate

    // What to send for one item that arrived when the receiver had written `position` frames.
    std::vector<OutgoingItem> accept(const MetadataItemStream::Cut& cut, int64_t position);

private:
    void startTrack(std::vector<OutgoingItem>& out, const std::string& id, int64_t position);
    void queueReport(std::vector<OutgoingItem>& out, int64_t position);
    void updateTrack(const MetadataItem& item, int64_t position);

    std::shared_ptr<TrackReport> track_;
    int tracksStarted_ = 0;
    std::string clientAddress_;
    bool connected_ = false;
};

}  // namespace bridge
