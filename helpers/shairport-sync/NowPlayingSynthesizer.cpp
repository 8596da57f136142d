#include "shairport-sync/NowPlayingSynthesizer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>
#include <utility>

namespace bridge {
namespace {

// A "copl" item. The application gives up an item longer than it keeps, and with it the report, so a
// list that its cover would make too long goes without the cover.
std::string nowPlayingText(NowPlaying info) {
    std::string text = encodeItem({"ssnc", "copl", info.toPropertyList()});
    if (text.size() > MetadataItemStream::kMaxItemBytes && info.artwork) {
        info.artwork.reset();
        text = encodeItem({"ssnc", "copl", info.toPropertyList()});
    }
    return text;
}

// "start/current/end" in RTP frames.
bool parseProgress(const std::string& text, uint32_t (&values)[3]) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(at, end, values[i]);
        if (ec != std::errc() || (i < 2 && (next == end || *next != '/'))) return false;
        at = next + 1;
    }
    return true;
}

// An RTP time as decimal text ("mdst", "pcst", "pfls").
std::optional<uint32_t> rtpTime(const std::string& text) {
    uint32_t value = 0;
    auto [next, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || next != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Frames from `from` to `to` on the RTP clock, which wraps at 2^32.
int64_t framesBetween(uint32_t from, uint32_t to) { return static_cast<int32_t>(to - from); }

// Whether an item ends a listing that is arriving or waiting for its progress. The receiver's player
// writes its own items (first frame "pffr", resume "prsm") whenever it gets to them, also between a
// listing's items after a seek; those, and any other item that tells nothing of the track, pass on
// and leave the listing be.
bool endsListing(const MetadataItem& item) {
    static const std::set<std::string> trackCodes{"mdst", "mden", "prgr", "pcst", "PICT",
                                                  "pcen", "pbeg", "pend", "pfls"};
    return item.type == "core" || (item.type == "ssnc" && trackCodes.count(item.code));
}

// A listing's song time: milliseconds, 32-bit big-endian.
std::optional<double> songTime(const std::string& payload) {
    if (payload.size() != 4) return std::nullopt;
    uint32_t ms = 0;
    for (unsigned char byte : payload) ms = (ms << 8) | byte;
    return ms / 1000.0;
}

constexpr double kRate = NowPlayingSynthesizer::kSampleRate;

// Two progress starts that are one (senders round their position).
bool startsAt(uint32_t start, uint32_t other) {
    return static_cast<uint32_t>(std::abs(framesBetween(start, other))) <= NowPlayingSynthesizer::kSameStartFrames;
}

}  // namespace

double TrackReport::elapsedAt(std::optional<uint32_t> rtp, int64_t position) const {
    double elapsed = 0;
    if (rtp && progressStart)
        elapsed = framesBetween(*progressStart, *rtp) / kRate;
    else if (rtp && startRtp && tie && tie->streamFrame(*startRtp))
        elapsed = framesBetween(*startRtp, *rtp) / kRate;
    else
        elapsed = double(position - startPosition) / kRate;
    elapsed = std::max(0.0, elapsed);
    if (info.duration) elapsed = std::min(elapsed, *info.duration);
    return elapsed;
}

NowPlaying TrackReport::report(const ReportMoment& moment) const {
    NowPlaying out = info;
    out.elapsed = elapsedAt(moment.rtp, moment.position);
    if (!trackFrame && tie && startRtp) {
        trackFrame = tie->streamFrame(*startRtp);
        // A track announced before its session's audio began starts with it.
        if (trackFrame && tie->sessionFrame()) trackFrame = std::max(*trackFrame, *tie->sessionFrame());
        if (trackFrame && *trackFrame < 0) trackFrame.reset();
    }
    out.trackFrame = trackFrame;
    if (tie && moment.rtp && out.trackFrame) out.positionFrame = tie->streamFrame(*moment.rtp);
    if (out.positionFrame && *out.positionFrame < 0) out.positionFrame.reset();
    if (!out.positionFrame) out.trackFrame.reset();
    return out;
}

std::string OutgoingItem::release() {
    if (!report_) return std::move(text_);
    if (report_->waiting == moment_) report_->waiting.reset();
    // Sent once, and taken along rather than copied: the application keeps a track's cover.
    std::optional<std::string> artwork = std::exchange(report_->info.artwork, std::nullopt);
    NowPlaying info = report_->report(*moment_);
    info.artwork = std::move(artwork);
    return nowPlayingText(std::move(info));
}

std::vector<OutgoingItem> NowPlayingSynthesizer::accept(MetadataItemStream::Cut cut, int64_t position, int64_t passed) {
    std::vector<OutgoingItem> out;
    MetadataItem& item = cut.item;
    const auto& code = item.code;
    if (item.type == "ssnc" && (code == "mdst" || code == "mden" || code == "pcst" || code == "pcen"))
        if (const auto rtp = rtpTime(item.payload)) lastRtp_ = rtp;
    if (item.type == "ssnc" && code == "mdst") {
        if (listing_) finishListing(out, position, std::nullopt);
        listing_ = Listing{item.payload, rtpTime(item.payload), position, {}, std::nullopt, {cut.text + "\n"}};
        return out;
    }
    if (listing_ && !listing_->ended) {
        if (item.type == "core") {
            if (code == "minm")
                listing_->fields.title = item.payload;
            else if (code == "asar")
                listing_->fields.artist = item.payload;
            else if (code == "asal")
                listing_->fields.album = item.payload;
            else if (code == "astm")
                listing_->duration = songTime(item.payload);
            listing_->texts.push_back(cut.text + "\n");
            return out;
        }
        if (item.type == "ssnc" && code == "mden") {
            listing_->texts.push_back(cut.text + "\n");
            listing_->ended = true;
            listing_->endPosition = position;
            return out;
        }
        if (endsListing(item)) finishListing(out, position, std::nullopt);
    }
    if (listing_ && listing_->ended && endsListing(item)) {  // waiting for its progress
        uint32_t values[3];
        if (item.type == "ssnc" && code == "prgr" && parseProgress(item.payload, values))
            finishListing(out, position, Progress{values[0], values[1], values[2]});
        else
            finishListing(out, position, std::nullopt);
    }

    const bool trackField =
        (item.type == "core" && (code == "minm" || code == "asar" || code == "asal" || code == "astm")) ||
        (item.type == "ssnc" && (code == "prgr" || code == "PICT"));
    if (trackField) {
        if (!track_) startTrack(out, {}, position, lastRtp_);
        updateTrack(out, item, position);
        queueReport(out, position);
    }
    // The picture crosses once, inside the report; the application has no use for the item itself.
    if (!(item.type == "ssnc" && code == "PICT")) out.emplace_back(cut.text + "\n");

    if (item.type != "ssnc") return out;
    if (code == "clip") {
        clientAddress_ = item.payload;
    } else if (code == "pbeg") {
        track_.reset();  // a new session: whatever comes is a new track
        sessionStarting_ = true;
        if (!connected_) {
            connected_ = true;
            out.emplace_back(encodeItem({"ssnc", "conn", clientAddress_}));
        }
    } else if (code == "pfls") {
        if (const auto rtp = rtpTime(item.payload)) {
            tie_.flushed(*rtp, sessionStarting_, passed);
            lastRtp_ = rtp;
        }
        sessionStarting_ = false;
    } else if (code == "pend" && connected_) {
        connected_ = false;
        out.emplace_back(encodeItem({"ssnc", "disc", clientAddress_}));
    }
    return out;
}

std::vector<OutgoingItem> NowPlayingSynthesizer::audioArrived(int64_t position, int64_t passed) {
    std::vector<OutgoingItem> out;
    if (!listing_ || !listing_->ended) return out;
    const int64_t waited = position - listing_->endPosition;
    const auto own = listing_->rtp ? tie_.passedFrame(*listing_->rtp) : std::nullopt;
    const bool ownAudioAhead = own && passed < *own && waited <= kLongestProgressWait;
    if (waited > kProgressWait && !ownAudioAhead) finishListing(out, position, std::nullopt);
    return out;
}

void NowPlayingSynthesizer::sessionAudioBegins(int64_t position, int64_t lead) {
    if (track_ && track_->startPosition <= position) track_->startPosition = position - lead;
}

void NowPlayingSynthesizer::finishListing(std::vector<OutgoingItem>& out, int64_t position,
                                          const std::optional<Progress>& progress) {
    Listing listing = std::move(*listing_);
    listing_.reset();
    bool sameTrack = false;
    if (track_) {
        const bool sameSong = listing.fields.artist == track_->info.artist &&
                              listing.fields.album == track_->info.album && listing.duration == track_->listedDuration;
        if (progress && track_->progressStart)
            sameTrack = startsAt(*track_->progressStart, progress->start) || (sameSong && !startsAgain(*progress));
        else
            sameTrack = sameSong;
    }
    // The report waiting for an earlier listing keeps that listing's moment.
    if (sameTrack) track_->waiting.reset();
    if (!sameTrack)
        startTrack(out, listing.id, listing.start,
                   listing.rtp ? listing.rtp : (progress ? std::optional(progress->current) : std::nullopt));
    NowPlaying& info = track_->info;
    info.title = listing.fields.title;
    info.artist = listing.fields.artist;
    info.album = listing.fields.album;
    track_->listedDuration = listing.duration;
    if (!track_->durationFromProgress && listing.duration) info.duration = listing.duration;
    if (listing.rtp) lastRtp_ = listing.rtp;
    queueReport(out, listing.ended ? listing.endPosition : position);
    for (auto& text : listing.texts) out.emplace_back(std::move(text));
}

void NowPlayingSynthesizer::startTrack(std::vector<OutgoingItem>& out, const std::string& id, int64_t position,
                                       std::optional<uint32_t> rtp) {
    if (track_ && position > track_->startPosition) {
        TrackReport closing = *track_;
        closing.info.artwork.reset();
        out.emplace_back(nowPlayingText(closing.report(ReportMoment{rtp, position})));
    }
    track_ = std::make_shared<TrackReport>();
    track_->startPosition = position;
    track_->startRtp = rtp;
    track_->tie = &tie_;
    ++tracksStarted_;
    track_->info.id = id.empty() ? "track-" + std::to_string(tracksStarted_) : id;
}

void NowPlayingSynthesizer::queueReport(std::vector<OutgoingItem>& out, int64_t position) {
    // A report made later than the track began (a cover that comes afterwards) tells where the track
    // is by then.
    if (track_->waiting) {
        *track_->waiting = ReportMoment{lastRtp_, position};
        return;
    }
    track_->waiting = std::make_shared<ReportMoment>(ReportMoment{lastRtp_, position});
    out.emplace_back(track_, track_->waiting);
}

bool NowPlayingSynthesizer::startsAgain(const Progress& progress) const {
    // The RTP clock runs on through seeks and stops with a pause: from the old start to the new
    // progress's moment is how far the playing track got.
    const double reached = framesBetween(*track_->progressStart, progress.current) / kRate;
    return framesBetween(progress.start, progress.current) / kRate < kStartingAgain && reached >= kStartingAgain;
}

void NowPlayingSynthesizer::updateTrack(std::vector<OutgoingItem>& out, MetadataItem& item, int64_t position) {
    // Progress can start a new track, so nothing here holds on to the current one.
    const auto& code = item.code;
    if (code == "minm") {
        track_->info.title = item.payload;
    } else if (code == "asar") {
        track_->info.artist = item.payload;
    } else if (code == "asal") {
        track_->info.album = item.payload;
    } else if (code == "astm") {
        track_->listedDuration = songTime(item.payload);
        if (!track_->durationFromProgress && track_->listedDuration) track_->info.duration = track_->listedDuration;
    } else if (code == "prgr") {
        uint32_t values[3];
        if (!parseProgress(item.payload, values)) return;
        const auto [start, current, end] = values;
        if (track_->progressStart && !startsAt(*track_->progressStart, start)) {
            // The song played again from its start is a new track; anywhere else it is a seek.
            if (startsAgain(Progress{start, current, end})) {
                const NowPlaying texts = track_->info;
                const auto listed = track_->listedDuration;
                startTrack(out, {}, position, current);
                track_->info.title = texts.title;
                track_->info.artist = texts.artist;
                track_->info.album = texts.album;
                track_->listedDuration = listed;
            }
        }
        if (!track_->startRtp) track_->startRtp = current;
        track_->progressStart = start;
        track_->info.duration = framesBetween(start, end) / kRate;
        track_->durationFromProgress = true;
        lastRtp_ = current;
    } else if (code == "PICT" && !item.payload.empty()) {
        track_->info.artwork = std::move(item.payload);
    }
}

}  // namespace bridge
