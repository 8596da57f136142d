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
//
// Its position counts the track's own audio from the frame where it began, whatever the sender says
// of its place in the song: the recording of a track starts there, so its lyrics are timed from the
// recording's first frame, and every new track starts again from 0, which the application sees as a
// change even when the sender sends no length and no progress.
struct TrackReport {
    NowPlaying info;
    std::optional<double> listedDuration;  // the length in the track's listing ("astm")
    bool durationFromProgress = false;     // "prgr" knows the length better than "astm"
    int64_t startPosition = 0;             // the receiver had written this many frames when it began
    bool waiting = false;                  // a report of this track is queued and not yet written

    // The track's position when the receiver has written `position` frames.
    double elapsedAt(int64_t position) const;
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
// every item but the picture ("PICT", which the report carries) passes through unchanged; a
// now-playing list goes before each track's listing (so the change is known before the new title
// arrives) and before each later progress or picture item; "conn" follows the start of play and
// "disc" its end.
//
// A listing ("mdst" to "mden") is a new track unless only its title differs from the playing track's
// (a sender that shows lyrics line by line sends each line as the title); a new session always starts
// a new track. Positions are counted in audio frames the receiver has written. When a new track
// begins, the old one is first reported once more at the position it reached, so that the position
// starting again counts as a change even when both tracks have the same length. A cover goes out in
// one report only: later reports of the same track leave it out, and the application keeps it.
class NowPlayingSynthesizer {
public:
    static constexpr int kSampleRate = StreamFormat::kSampleRate;  // the sender's RTP clock runs at the audio rate

    // What to send for one item that arrived when the receiver had written `position` frames.
    std::vector<OutgoingItem> accept(const MetadataItemStream::Cut& cut, int64_t position);

    // A session's audio begins after the receiver's lead-in, whose length varies (one to two seconds
    // measured). A track announced before it is counted as if it began `lead` frames before the
    // first frame at `position`, which is how far the receiver's items run ahead of their audio
    // once it plays.
    void sessionAudioBegins(int64_t position, int64_t lead);

private:
    // A track's listing while it arrives: its items wait until "mden" tells whether it is a new track.
    struct Listing {
        std::string id;
        int64_t start = 0;
        NowPlaying fields;
        std::optional<double> duration;
        std::vector<std::string> texts;
    };

    void finishListing(std::vector<OutgoingItem>& out, int64_t position);
    void startTrack(std::vector<OutgoingItem>& out, const std::string& id, int64_t position);
    void queueReport(std::vector<OutgoingItem>& out, int64_t position);
    void updateTrack(const MetadataItem& item);

    std::optional<Listing> listing_;
    std::shared_ptr<TrackReport> track_;
    int tracksStarted_ = 0;
    std::string clientAddress_;
    bool connected_ = false;
};

}  // namespace bridge
