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

}  // namespace

std::optional<double> TrackReport::elapsedAt(int64_t position) const {
    if (!anchorElapsed)
        return info.elapsed;
    double elapsed = *anchorElapsed + double(std::max<int64_t>(0, position - anchorPosition)) /
                                          NowPlayingSynthesizer::kSampleRate;
    if (info.duration)
        elapsed = std::min(elapsed, *info.duration);
    return elapsed;
}

std::string OutgoingItem::release() {
    if (!report_)
        return text_;
    report_->waiting = false;
    return nowPlayingText(report_->info);
}

std::vector<OutgoingItem> NowPlayingSynthesizer::accept(const MetadataItemStream::Cut& cut, int64_t position) {
    std::vector<OutgoingItem> out;
    const MetadataItem& item = cut.item;
    const auto& code = item.code;
    const bool trackField = (item.type == "core" && (code == "minm" || code == "asar" || code == "asal" ||
                                                     code == "astm")) ||
                            (item.type == "ssnc" && (code == "prgr" || code == "PICT"));

    if (item.type == "ssnc" && code == "mdst") {
        startTrack(out, item.payload, position);
    } else if (trackField) {
        if (!track_)
            startTrack(out, {}, position);
        updateTrack(item, position);
        queueReport(out, position);
    }
    out.emplace_back(cut.text + "\n");

    if (item.type != "ssnc")
        return out;
    if (code == "clip") {
        clientAddress_ = item.payload;
    } else if (code == "pbeg" && !connected_) {
        connected_ = true;
        out.emplace_back(encodeItem({"ssnc", "conn", clientAddress_}));
    } else if (code == "pend" && connected_) {
        connected_ = false;
        out.emplace_back(encodeItem({"ssnc", "disc", clientAddress_}));
    }
    return out;
}

void NowPlayingSynthesizer::startTrack(std::vector<OutgoingItem>& out, const std::string& id, int64_t position) {
    if (track_ && track_->anchorElapsed && position > track_->anchorPosition) {
        NowPlaying closing = track_->info;
        closing.elapsed = track_->elapsedAt(position);
        out.emplace_back(nowPlayingText(std::move(closing)));
    }
    track_ = std::make_shared<TrackReport>();
    ++tracksStarted_;
    track_->info.id = id.empty() ? "track-" + std::to_string(tracksStarted_) : id;
    queueReport(out, position);
}

void NowPlayingSynthesizer::queueReport(std::vector<OutgoingItem>& out, int64_t position) {
    if (track_->waiting)
        return;
    // A report made later than the position was told (a cover that comes afterwards) tells where the
    // track is now; the application takes it as the position at that moment.
    track_->info.elapsed = track_->elapsedAt(position);
    track_->waiting = true;
    out.emplace_back(track_);
}

void NowPlayingSynthesizer::updateTrack(const MetadataItem& item, int64_t position) {
    NowPlaying& info = track_->info;
    const auto& code = item.code;
    if (code == "minm") {
        info.title = item.payload;
    } else if (code == "asar") {
        info.artist = item.payload;
    } else if (code == "asal") {
        info.album = item.payload;
    } else if (code == "astm") {
        // Song time in milliseconds, 32-bit big-endian.
        if (item.payload.size() == 4 && !track_->durationFromProgress) {
            uint32_t ms = 0;
            for (unsigned char byte : item.payload)
                ms = (ms << 8) | byte;
            info.duration = ms / 1000.0;
        }
    } else if (code == "prgr") {
        double duration = 0, elapsed = 0;
        if (parseProgress(item.payload, duration, elapsed)) {
            info.duration = duration;
            info.elapsed = elapsed;
            track_->durationFromProgress = true;
            track_->anchorElapsed = elapsed;
            track_->anchorPosition = position;
        }
    } else if (code == "PICT" && !item.payload.empty()) {
        info.artwork = item.payload;
    }
}

}  // namespace bridge
