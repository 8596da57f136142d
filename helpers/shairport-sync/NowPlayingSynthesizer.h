#pragma once

#include "receiver/audio/StreamFormat.h"
#include "shairport-sync/MetadataItem.h"
#include "shairport-sync/NowPlaying.h"
#include "shairport-sync/RtpTie.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridge {

// The moment a report tells of: an RTP time, or, untied, how many frames the receiver had written.
struct ReportMoment {
    std::optional<uint32_t> rtp;
    int64_t position = 0;
};

// A track's now-playing report while it waits to be sent: fields that arrive in the meantime still
// go into it; its position and frames are worked out when it goes out, when the tie to the sender's
// clock may be known better.
//
// Its position is the sender's (its progress) where the sender sends progress, else the track's own
// audio from the frame where it began: every new track starts again from there, which the
// application sees as a change even when the sender sends no length and no progress.
struct TrackReport {
    NowPlaying info;
    std::optional<double> listedDuration;   // the length in the track's listing ("astm")
    bool durationFromProgress = false;      // "prgr" knows the length better than "astm"
    int64_t startPosition = 0;              // the receiver had written this many frames when it began
    std::optional<uint32_t> startRtp;       // where its audio begins, in the sender's RTP time
    std::optional<uint32_t> progressStart;  // the start of its progress ("prgr" S)
    const RtpTie* tie = nullptr;
    mutable std::optional<int64_t> trackFrame;  // as first sent: a track keeps the frame it began at
    // The moment of the report of this track that is queued and not yet written, which later items
    // move on; none while no such report waits.
    std::shared_ptr<ReportMoment> waiting;

    // The track's position at the RTP time `rtp`, or, untied, when the receiver has written
    // `position` frames.
    double elapsedAt(std::optional<uint32_t> rtp, int64_t position) const;
    // The report of `moment` as it goes out now.
    NowPlaying report(const ReportMoment& moment) const;
};

// An item on its way to the application: fixed bytes, or a now-playing list ("copl") that is written
// only when the item is released.
class OutgoingItem {
public:
    explicit OutgoingItem(std::string text) : text_(std::move(text)) {}
    OutgoingItem(std::shared_ptr<TrackReport> report, std::shared_ptr<ReportMoment> moment)
        : report_(std::move(report)), moment_(std::move(moment)) {}

    bool isNowPlaying() const { return report_ != nullptr; }
    // The item's bytes in the pipe's format, given up once: what they were made of is not kept.
    std::string release();

private:
    std::string text_;
    std::shared_ptr<TrackReport> report_;
    std::shared_ptr<ReportMoment> moment_;
};

// Builds what the application expects of a receiver from what shairport-sync 3.3.8 sends for AirPlay 1:
// every item but the picture ("PICT", which the report carries) passes through unchanged; a
// now-playing list goes before each track's listing (so the change is known before the new title
// arrives) and before each later progress or picture item; "conn" follows the start of play and
// "disc" its end.
//
// What is a new track is decided by the sender's clock where it sends progress ("prgr" S/C/E right
// after a listing, "mdst" to "mden"): progress that runs on from the same S is the same track, whatever
// the listing's texts (a sender that shows lyrics line by line sends each line as the title, and may
// change the artist text with it). Progress with another S that starts again from the song's
// beginning, after the song had played, is the song played again: a new track even when every text is
// equal. Progress with another S anywhere else is a seek, the same track, when it comes alone or with
// a listing of the playing track (senders list the track again after a seek); with a listing of
// another song it is a new track. Without progress the texts decide: a listing is a new track unless
// only its title differs from the playing track's. A new session always starts a new track.
//
// Each report carries the frames of the application's pipe where its track begins and where its
// position holds, where the pipe is tied to the sender's clock (RtpTie); the application cuts there.
// When a new track begins, the old one is first reported once more at the position it reached, so that
// the position starting again counts as a change even for an application that cuts by arrival. A
// cover goes out in one report only: later reports of the same track leave it out. Each listing is
// reported at its own moment, so that lines the sender shows in quick succession, which may all be
// passed on together, each keep their own place.
class NowPlayingSynthesizer {
public:
    static constexpr int kSampleRate = StreamFormat::kSampleRate;  // the sender's RTP clock runs at the audio rate
    // Two progress starts this close are one (senders round their position).
    static constexpr uint32_t kSameStartFrames = kSampleRate / 10;
    // Progress that starts again begins within this much of its start.
    static constexpr double kStartingAgain = 1.0;
    // A listing waits this long (frames of audio received) for its progress before the texts decide.
    static constexpr int64_t kProgressWait = kSampleRate / 4;
    // Where the receiver's clock is tied, it waits on until its own audio begins, at most this long: the
    // receiver writes a listing about a second of audio ahead of its audio, and on a busy machine the
    // sender's progress may follow it a good part of that second later.
    static constexpr int64_t kLongestProgressWait = 2 * kSampleRate;

    // What to send for one item that arrived when the receiver had written `position` frames, of which
    // `passed` were passed on to the application. A picture's bytes are taken over, not copied.
    std::vector<OutgoingItem> accept(MetadataItemStream::Cut cut, int64_t position, int64_t passed = 0);

    // Audio has come up to `position` frames, of which `passed` were passed on: a listing that waited
    // too long for its progress goes.
    std::vector<OutgoingItem> audioArrived(int64_t position, int64_t passed);

    // A session's audio begins after the receiver's lead-in, whose length varies (one to two seconds
    // measured). A track announced before it is counted as if it began `lead` frames before the
    // first frame at `position`, which is how far the receiver's items run ahead of their audio
    // once it plays.
    void sessionAudioBegins(int64_t position, int64_t lead);

    RtpTie& tie() { return tie_; }

private:
    // A track's listing while it arrives: its items wait until "mden", and then for its progress, to
    // tell whether it is a new track.
    struct Listing {
        std::string id;
        std::optional<uint32_t> rtp;
        int64_t start = 0;
        NowPlaying fields;
        std::optional<double> duration;
        std::vector<std::string> texts;
        bool ended = false;
        int64_t endPosition = 0;
    };
    struct Progress {
        uint32_t start, current, end;
    };

    void finishListing(std::vector<OutgoingItem>& out, int64_t position, const std::optional<Progress>& progress);
    // Progress with another start than the playing track's: its song played again from the beginning,
    // as opposed to a seek.
    bool startsAgain(const Progress& progress) const;
    void startTrack(std::vector<OutgoingItem>& out, const std::string& id, int64_t position,
                    std::optional<uint32_t> rtp);
    void queueReport(std::vector<OutgoingItem>& out, int64_t position);
    void updateTrack(std::vector<OutgoingItem>& out, MetadataItem& item, int64_t position);

    std::optional<Listing> listing_;
    std::shared_ptr<TrackReport> track_;
    int tracksStarted_ = 0;
    std::string clientAddress_;
    bool connected_ = false;
    bool sessionStarting_ = false;     // "pbeg" came; the next flush item is the session's
    std::optional<uint32_t> lastRtp_;  // the RTP time of the last item that carried one
    RtpTie tie_;
};

}  // namespace bridge
