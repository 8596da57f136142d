#include "shairport-sync/NowPlayingSynthesizer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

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

// "start/current/end" in RTP frames; the differences count modulo 2^32 as RTP time wraps.
bool parseProgress(const std::string& text, double& duration, double& elapsed) {
    uint32_t values[3];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(at, end, values[i]);
        if (ec != std::errc() || (i < 2 && (next == end || *next != '/')))
            return false;
        at = next + 1;
    }
    duration = static_cast<uint32_t>(values[2] - values[0]) / double(NowPlayingSynthesizer::kSampleRate);
    elapsed = static_cast<uint32_t>(values[1] - values[0]) / double(NowPlayingSynthesizer::kSampleRate);
    return true;
}

// A listing's song time: milliseconds, 32-bit big-endian.
std::optional<double> songTime(const std::string& payload) {
    if (payload.size() != 4)
        return std::nullopt;
    uint32_t ms = 0;
    for (unsigned char byte : payload)
        ms = (ms << 8) | byte;
    return ms / 1000.0;
}

}  // namespace

double TrackReport::elapsedAt(int64_t position) const {
    double elapsed = double(std::max<int64_t>(0, position - startPosition)) / NowPlayingSynthesizer::kSampleRate;
    if (info.duration)
        elapsed = std::min(elapsed, *info.duration);
    return elapsed;
}

std::string OutgoingItem::release() {
    if (!report_)
        return text_;
    report_->waiting = false;
    std::string text = nowPlayingText(report_->info);
    report_->info.artwork.reset();  // sent once: the application keeps a track's cover
    return text;
}

std::vector<OutgoingItem> NowPlayingSynthesizer::accept(const MetadataItemStream::Cut& cut, int64_t position) {
    std::vector<OutgoingItem> out;
    const MetadataItem& item = cut.item;
    const auto& code = item.code;
    if (item.type == "ssnc" && code == "mdst") {
        if (listing_)
            finishListing(out, position);
        listing_ = Listing{item.payload, position, {}, std::nullopt, {cut.text + "\n"}};
        return out;
    }
    if (listing_) {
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
        const bool end = item.type == "ssnc" && code == "mden";
        if (end)
            listing_->texts.push_back(cut.text + "\n");
        finishListing(out, position);
        if (end)
            return out;
    }

    const bool trackField = (item.type == "core" && (code == "minm" || code == "asar" || code == "asal" ||
                                                     code == "astm")) ||
                            (item.type == "ssnc" && (code == "prgr" || code == "PICT"));
    if (trackField) {
        if (!track_)
            startTrack(out, {}, position);
        updateTrack(item);
        queueReport(out, position);
    }
    // The picture crosses once, inside the report; the application has no use for the item itself.
    if (!(item.type == "ssnc" && code == "PICT"))
        out.emplace_back(cut.text + "\n");

    if (item.type != "ssnc")
        return out;
    if (code == "clip") {
        clientAddress_ = item.payload;
    } else if (code == "pbeg") {
        track_.reset();  // a new session: whatever comes is a new track
        if (!connected_) {
            connected_ = true;
            out.emplace_back(encodeItem({"ssnc", "conn", clientAddress_}));
        }
    } else if (code == "pend" && connected_) {
        connected_ = false;
        out.emplace_back(encodeItem({"ssnc", "disc", clientAddress_}));
    }
    return out;
}

void NowPlayingSynthesizer::sessionAudioBegins(int64_t position, int64_t lead) {
    if (track_ && track_->startPosition <= position)
        track_->startPosition = position - lead;
}

void NowPlayingSynthesizer::finishListing(std::vector<OutgoingItem>& out, int64_t position) {
    Listing listing = std::move(*listing_);
    listing_.reset();
    const bool titleOnly = track_ && listing.fields.artist == track_->info.artist &&
                           listing.fields.album == track_->info.album && listing.duration == track_->listedDuration;
    if (!titleOnly)
        startTrack(out, listing.id, listing.start);
    NowPlaying& info = track_->info;
    info.title = listing.fields.title;
    info.artist = listing.fields.artist;
    info.album = listing.fields.album;
    track_->listedDuration = listing.duration;
    if (!track_->durationFromProgress && listing.duration)
        info.duration = listing.duration;
    queueReport(out, position);
    for (auto& text : listing.texts)
        out.emplace_back(std::move(text));
}

void NowPlayingSynthesizer::startTrack(std::vector<OutgoingItem>& out, const std::string& id, int64_t position) {
    if (track_ && position > track_->startPosition) {
        NowPlaying closing = track_->info;
        closing.elapsed = track_->elapsedAt(position);
        closing.artwork.reset();
        out.emplace_back(nowPlayingText(std::move(closing)));
    }
    track_ = std::make_shared<TrackReport>();
    track_->startPosition = position;
    ++tracksStarted_;
    track_->info.id = id.empty() ? "track-" + std::to_string(tracksStarted_) : id;
}

void NowPlayingSynthesizer::queueReport(std::vector<OutgoingItem>& out, int64_t position) {
    if (track_->waiting)
        return;
    // A report made later than the track began (a cover that comes afterwards) tells where the track
    // is by then.
    track_->info.elapsed = track_->elapsedAt(position);
    track_->waiting = true;
    out.emplace_back(track_);
}

void NowPlayingSynthesizer::updateTrack(const MetadataItem& item) {
    NowPlaying& info = track_->info;
    const auto& code = item.code;
    if (code == "minm") {
        info.title = item.payload;
    } else if (code == "asar") {
        info.artist = item.payload;
    } else if (code == "asal") {
        info.album = item.payload;
    } else if (code == "astm") {
        track_->listedDuration = songTime(item.payload);
        if (!track_->durationFromProgress && track_->listedDuration)
            info.duration = track_->listedDuration;
    } else if (code == "prgr") {
        double duration = 0, elapsed = 0;
        if (parseProgress(item.payload, duration, elapsed)) {
            info.duration = duration;
            track_->durationFromProgress = true;
        }
    } else if (code == "PICT" && !item.payload.empty()) {
        info.artwork = item.payload;
    }
}

}  // namespace bridge
