#include "FixtureSupport.h"
#include "NowPlayingListSupport.h"
#include "shairport-sync/NowPlayingSynthesizer.h"
#include "shairport-sync/Utf8Text.h"

#include <gtest/gtest.h>

#include <cmath>

using bridge::MetadataItem;
using bridge::MetadataItemStream;
using bridge::NowPlaying;
using bridge::NowPlayingSynthesizer;
using bridge::OutgoingItem;

namespace {

constexpr int64_t kRate = 44100;

// Sends what the synthesizer made and reads it back as the application's pipe reader would.
class Transcript {
public:
    // The items for one received item, released at once.
    std::vector<MetadataItem> feed(const MetadataItemStream::Cut& cut, int64_t position) {
        auto outgoing = synthesizer.accept(cut, position);
        return release(outgoing);
    }

    // A listing without progress goes once audio has come for a while.
    std::vector<MetadataItem> settle(int64_t position) {
        auto outgoing = synthesizer.audioArrived(position + NowPlayingSynthesizer::kLongestProgressWait + 1, position);
        return release(outgoing);
    }

    static std::vector<MetadataItem> release(std::vector<OutgoingItem>& outgoing) {
        std::string bytes;
        for (auto& item : outgoing)
            bytes += item.release();
        MetadataItemStream stream;
        std::vector<MetadataItem> items;
        for (const auto& cut : stream.feed(bytes))
            items.push_back(cut.item);
        return items;
    }

    NowPlayingSynthesizer synthesizer;
};

std::string codes(const std::vector<MetadataItem>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : " ") + item.code;
    return text;
}

std::vector<NowPlaying> lists(const std::vector<MetadataItem>& items) {
    std::vector<NowPlaying> result;
    for (const auto& item : items) {
        if (item.code != "copl")
            continue;
        const auto info = readNowPlayingList(item.payload);
        EXPECT_TRUE(info) << "every now-playing list parses";
        if (info)
            result.push_back(*info);
    }
    return result;
}

NowPlaying track(std::string id, std::string title, std::string artist, std::string album, double duration,
                 double elapsed, std::optional<std::string> artwork = {}) {
    return {std::move(id), std::move(title), std::move(artist), std::move(album), duration, elapsed,
            std::move(artwork), std::nullopt, std::nullopt};
}

}  // namespace

TEST(NowPlayingSynthesizerTest, AnnouncesEachTrackBeforeItsItemsWithLengthAndPosition) {
    NowPlayingSynthesizer synthesizer;
    std::vector<OutgoingItem> outgoing;
    int64_t position = 0;
    int groups = 0;
    for (const auto& cut : fixtureSession()) {
        // The second and third track are announced 7 and 14 seconds of audio into the session.
        if (cut.item.code == "mdst")
            position = groups++ * 7 * kRate;
        for (auto& item : synthesizer.accept(cut, position))
            outgoing.push_back(std::move(item));
    }
    const auto out = Transcript::release(outgoing);

    EXPECT_EQ(codes(out), "snua clip svip abeg pbeg conn pfls pvol pvol pffr "
                          "copl mdst minm asar asal astm mden prgr prsm pcst pcen pvol "
                          "copl copl mdst minm asar asal astm mden prgr pvol "
                          "copl copl mdst minm asar asal astm mden prgr pcst pcen pfls pend disc")
        << "a picture crosses once, in its track's report";
    const auto cover1 = fixtureSession()[18].item.payload;
    const auto cover3 = fixtureSession()[37].item.payload;
    const auto reports = lists(out);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0], track("1588109311", "First Song", "Artist A", "Album X", 200.5, 0.0, cover1));
    EXPECT_EQ(reports[1], track("1588109311", "First Song", "Artist A", "Album X", 200.5, 7.0))
        << "the first track once more, at the position it reached, its cover sent already";
    EXPECT_EQ(reports[2],
              track("1588418011", "Zweites Lied \xc3\xa4\xc3\xb6\xc3\xbc", "Artist B", "Album Y", 180.0, 12.5))
        << "joined 12.5 s into the song: the position is the sender's";
    EXPECT_EQ(reports[3], track("1588418011", "Zweites Lied \xc3\xa4\xc3\xb6\xc3\xbc", "Artist B", "Album Y",
                                180.0, 19.5));
    EXPECT_EQ(reports[4], track("1588726711", "Third \xe2\x80\x93 Song", "Artist C", "Album Z", 95.25, 0.0, cover3));
    EXPECT_EQ(out[5], (MetadataItem{"ssnc", "conn", "127.0.0.1"}));
    EXPECT_EQ(out.back(), (MetadataItem{"ssnc", "disc", "127.0.0.1"}));
}

TEST(NowPlayingSynthesizerTest, PassesEveryItemButThePictureThroughUnchanged) {
    NowPlayingSynthesizer synthesizer;
    std::string passed;
    std::string received;
    for (const auto& cut : fixtureSession()) {
        if (cut.item.code != "PICT")
            received += cut.text + "\n";
        for (auto& item : synthesizer.accept(cut, 0)) {
            const std::string bytes = item.release();
            MetadataItemStream stream;
            const auto code = stream.feed(bytes).at(0).item.code;
            if (code != "copl" && code != "conn" && code != "disc")
                passed += bytes;
        }
    }
    EXPECT_EQ(passed, received);
}

TEST(NowPlayingSynthesizerTest, AWaitingReportTakesTheFieldsThatFollowIt) {
    NowPlayingSynthesizer synthesizer;
    // A listing waits for its end and its progress, which tell whether it is a new track.
    EXPECT_TRUE(synthesizer.accept(itemCut("ssnc", "mdst", "1000"), 0).empty());
    EXPECT_TRUE(synthesizer.accept(itemCut("core", "minm", "Song"), 0).empty());
    EXPECT_TRUE(synthesizer.accept(itemCut("core", "astm", std::string("\x00\x00\x75\x30", 4)), 0).empty());
    EXPECT_TRUE(synthesizer.accept(itemCut("ssnc", "mden", "1000"), 0).empty());
    auto first = synthesizer.accept(itemCut("ssnc", "prgr", "1000/1000/2757250"), 0);
    ASSERT_EQ(first.size(), 6u);
    EXPECT_TRUE(first[0].isNowPlaying());

    const auto out = Transcript::release(first);
    EXPECT_EQ(codes(out), "copl mdst minm astm mden prgr");
    const auto reports = lists(out);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Song");
    EXPECT_EQ(reports[0].duration, 62.5) << "the progress item's length wins over the song time";
    EXPECT_EQ(reports[0].elapsed, 0.0);
}

TEST(NowPlayingSynthesizerTest, ALaterPictureOrProgressIsReportedWithThePositionInTheTrack) {
    Transcript transcript;
    transcript.feed(itemCut("ssnc", "mdst", "1000"), 0);
    transcript.feed(itemCut("core", "minm", "Song"), 0);
    transcript.feed(itemCut("ssnc", "prgr", "1000/4411000/8821000"), 0);

    // The cover comes later: the list tells the sender's position at the last RTP time it named.
    const auto picture = transcript.feed(itemCut("ssnc", "PICT", "\xff\xd8\xff"), 10 * kRate);
    EXPECT_EQ(codes(picture), "copl");
    EXPECT_EQ(lists(picture).at(0), track("1000", "Song", "", "", 200.0, 100.0, "\xff\xd8\xff"));

    // The sender seeks back sixty seconds: the same track, at the position the sender gives.
    const auto seek = transcript.feed(itemCut("ssnc", "prgr", "1000/1765000/8821000"), 20 * kRate);
    EXPECT_EQ(codes(seek), "copl prgr");
    EXPECT_EQ(lists(seek).at(0), track("1000", "Song", "", "", 200.0, 40.0)) << "the cover went once";

    // Ten seconds on, progress starts anew at its beginning, with no listing: the song is played again, a new
    // track with the old texts and the new progress's length.
    const auto again = lists(transcript.feed(itemCut("ssnc", "prgr", "2206000/2206000/6616000"), 30 * kRate));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], track("1000", "Song", "", "", 200.0, 50.0));
    EXPECT_EQ(again[1], track("track-2", "Song", "", "", 100.0, 0.0));
}

// Feeds one listing as 3.3.8 writes it: mdst, the fields, mden.
static std::vector<MetadataItem> listing(Transcript& transcript, const std::string& id, const std::string& title,
                                  const std::string& artist, std::optional<uint32_t> ms, int64_t position) {
    std::vector<MetadataItem> out;
    std::vector<MetadataItemStream::Cut> cuts{itemCut("ssnc", "mdst", id), itemCut("core", "minm", title),
                                              itemCut("core", "asar", artist), itemCut("core", "asal", "Album")};
    if (ms) {
        const char bytes[] = {char(*ms >> 24), char(*ms >> 16), char(*ms >> 8), char(*ms)};
        cuts.push_back(itemCut("core", "astm", std::string(bytes, 4)));
    }
    cuts.push_back(itemCut("ssnc", "mden", id));
    for (const auto& cut : cuts)
        for (auto& item : transcript.feed(cut, position))
            out.push_back(item);
    for (auto& item : transcript.settle(position))  // no progress follows
        out.push_back(item);
    return out;
}

TEST(NowPlayingSynthesizerTest, ANewTrackStartsFromPositionZeroAndATitleAloneContinuesTheTrack) {
    Transcript transcript;
    listing(transcript, "1", "One", "A", 200000, 0);
    // Without progress the position still counts the track's audio: the change shows as the position
    // starting again, even with the same length.
    const auto same = listing(transcript, "2", "Two", "B", 200000, 60 * kRate);
    EXPECT_EQ(codes(same), "copl copl mdst minm asar asal astm mden");
    auto reports = lists(same);
    EXPECT_EQ(reports.at(0), track("1", "One", "A", "Album", 200.0, 60.0));
    EXPECT_EQ(reports.at(1), track("2", "Two", "B", "Album", 200.0, 0.0));

    // A sender showing lyrics line by line sends a listing that only changes the title.
    const auto line = listing(transcript, "3", "a line of the song", "B", 200000, 70 * kRate);
    EXPECT_EQ(codes(line), "copl mdst minm asar asal astm mden");
    EXPECT_EQ(lists(line).at(0), track("2", "a line of the song", "B", "Album", 200.0, 10.0));

    // Neither length nor progress: a different artist is a new track, from position 0.
    const auto bare = listing(transcript, "4", "Three", "C", std::nullopt, 75 * kRate);
    reports = lists(bare);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].elapsed, 15.0);
    EXPECT_EQ(reports[1].id, "4");
    EXPECT_EQ(reports[1].elapsed, 0.0);
    EXPECT_FALSE(reports[1].duration);
    EXPECT_EQ(lists(transcript.feed(itemCut("ssnc", "PICT", "\x89PNG"), 80 * kRate)).at(0).elapsed, 5.0);

    // A new session always starts a new track.
    transcript.feed(itemCut("ssnc", "pbeg"), 90 * kRate);
    const auto again = lists(listing(transcript, "5", "Three again", "C", std::nullopt, 90 * kRate));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].id, "5");
}

// 30 s into a 200 s song listed with progress, the sender announces something else: a seek is the same
// track at its new position, the song from its beginning again or another song is a new track.
TEST(NowPlayingSynthesizerTest, ASeekIsTheSameTrackHoweverItIsAnnouncedAndTheSongAgainIsANewOne) {
    struct Listed {
        std::string artist = "A", album = "Album";
        std::optional<uint32_t> ms = 200000;
        bool playerItems = false;  // the receiver's first-frame and resume items amid, as after a seek
    };
    struct Case {
        const char* name;
        std::optional<Listed> listing;       // sent again before the progress, or not at all
        std::optional<double> progressAt;    // the position its progress names, or no progress
        double progressLength = 200.0;
        bool newTrack;
        double elapsed;                      // of the last report
    };
    const std::vector<Case> cases{
        {"progress alone, a seek forward", std::nullopt, 50.0, 200.0, false, 50.0},
        {"progress alone, a seek back 20 s", std::nullopt, 10.0, 200.0, false, 10.0},
        {"progress alone, a seek back 2 s", std::nullopt, 28.0, 200.0, false, 28.0},
        {"progress alone from the beginning", std::nullopt, 0.0, 200.0, true, 0.0},
        {"progress alone just after the beginning", std::nullopt, 0.5, 200.0, true, 0.5},
        {"listing and progress, a seek forward", Listed{}, 50.0, 200.0, false, 50.0},
        {"listing and progress, a seek back 20 s", Listed{}, 10.0, 200.0, false, 10.0},
        {"listing and progress, a seek back 2 s", Listed{}, 28.0, 200.0, false, 28.0},
        {"listing amid the player's items, a seek forward", Listed{"A", "Album", 200000, true}, 50.0, 200.0, false, 50.0},
        {"listing amid the player's items, a seek back", Listed{"A", "Album", 200000, true}, 10.0, 200.0, false, 10.0},
        {"listing amid the player's items, played again", Listed{"A", "Album", 200000, true}, 0.0, 200.0, true, 0.0},
        {"listing and progress from the beginning: played again", Listed{}, 0.0, 200.0, true, 0.0},
        {"listing of another singer joined midway", Listed{"B"}, 40.0, 200.0, true, 40.0},
        {"listing of another length joined midway", Listed{"A", "Album", 180000}, 40.0, 180.0, true, 40.0},
        {"listing of another album joined midway", Listed{"A", "Other"}, 40.0, 200.0, true, 40.0},
        {"listing alone, the same song", Listed{}, std::nullopt, 200.0, false, 30.0},
        {"listing alone, another album", Listed{"A", "Other"}, std::nullopt, 200.0, true, 0.0},
    };
    constexpr uint32_t kStart = 1000;
    constexpr uint32_t kNow = kStart + 30 * kRate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript transcript;
        listing(transcript, std::to_string(kStart), "Song", "A", 200000, 0);
        transcript.feed(itemCut("ssnc", "prgr", "1000/1000/" + std::to_string(kStart + 200 * kRate)), 0);

        std::vector<MetadataItem> out;
        const auto take = [&](const std::vector<MetadataItem>& items) { out.insert(out.end(), items.begin(), items.end()); };
        const int64_t position = 30 * kRate;
        if (c.listing) {
            std::vector<MetadataItemStream::Cut> cuts{itemCut("ssnc", "pfls", std::to_string(kNow)),
                                                      itemCut("ssnc", "mdst", std::to_string(kNow))};
            if (c.listing->playerItems) cuts.push_back(itemCut("ssnc", "pffr", ""));
            cuts.push_back(itemCut("core", "minm", "Song"));
            cuts.push_back(itemCut("core", "asar", c.listing->artist));
            cuts.push_back(itemCut("core", "asal", c.listing->album));
            if (c.listing->ms) {
                const uint32_t ms = *c.listing->ms;
                cuts.push_back(itemCut("core", "astm", std::string{char(ms >> 24), char(ms >> 16), char(ms >> 8), char(ms)}));
            }
            cuts.push_back(itemCut("ssnc", "mden", std::to_string(kNow)));
            if (c.listing->playerItems) cuts.push_back(itemCut("ssnc", "prsm", ""));
            for (const auto& cut : cuts) take(transcript.feed(cut, position));
        }
        if (c.progressAt) {
            const auto start = static_cast<uint32_t>(kNow - std::llround(*c.progressAt * kRate));
            const auto end = static_cast<uint32_t>(start + std::llround(c.progressLength * kRate));
            take(transcript.feed(itemCut("ssnc", "prgr", std::to_string(start) + "/" + std::to_string(kNow) + "/" +
                                                             std::to_string(end)), position));
        } else {
            take(transcript.settle(position));
        }

        const auto reports = lists(out);
        ASSERT_FALSE(reports.empty());
        if (c.listing && c.listing->playerItems) {
            EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const MetadataItem& item) { return item.code != "copl"; }),
                      10) << "every item passes on";
        }
        EXPECT_EQ(reports.back().id != std::to_string(kStart), c.newTrack) << reports.back().id;
        EXPECT_EQ(reports.size(), c.newTrack ? 2u : 1u) << "a new track is told after the old one's last position";
        EXPECT_DOUBLE_EQ(*reports.back().elapsed, c.elapsed);
        EXPECT_DOUBLE_EQ(*reports.back().duration, c.progressAt ? c.progressLength : 200.0);
    }
}

// Lines a sender shows as titles in quick succession may all be passed on together: each line's report
// still tells the moment of its own listing.
// The receiver writes a listing about a second of audio ahead of its audio; on a busy machine the
// sender's progress may follow it much later than kProgressWait. "Four" and "Five" differ in their
// titles alone: only the progress tells that "Five" is another song, so the listing waits for it while
// its own audio has not come. A line of "Five" whose audio has come goes after kProgressWait.
TEST(NowPlayingSynthesizerTest, AListingWaitsForLateProgressUntilItsOwnAudio) {
    Transcript transcript;
    NowPlayingSynthesizer& synthesizer = transcript.synthesizer;
    constexpr uint32_t kFour = 5000, kFive = kFour + 3 * kRate, kLine = kFive + kRate / 2;
    const auto progress = [](uint32_t start, uint32_t now) {
        return itemCut("ssnc", "prgr", std::to_string(start) + "/" + std::to_string(now) + "/" +
                                           std::to_string(start + 3 * kRate));
    };
    const auto feedListing = [&](uint32_t rtp, const std::string& title, int64_t position) {
        std::vector<MetadataItem> out;
        for (const auto& cut : {itemCut("ssnc", "mdst", std::to_string(rtp)), itemCut("core", "minm", title),
                                itemCut("core", "asar", "F"), itemCut("core", "asal", "Numbers"),
                                itemCut("core", "astm", std::string("\0\0\x0b\xb8", 4)),
                                itemCut("ssnc", "mden", std::to_string(rtp))})
            for (auto& item : transcript.feed(cut, position)) out.push_back(item);
        return out;
    };
    feedListing(kFour, "Four", 0);
    transcript.feed(progress(kFour, kFour), 0);
    synthesizer.tie().flushed(kFour, false, 0);
    synthesizer.tie().audioBegins(0, bridge::LeadInFilter::Start::mutedZeros, 0);  // "Four" from frame 0

    // "Five" is listed after two seconds of "Four"; its progress comes after half a second more.
    std::vector<MetadataItem> out = feedListing(kFive, "Five", 2 * kRate);
    auto late = synthesizer.audioArrived(2 * kRate + kRate / 2, 2 * kRate + kRate / 2);
    for (auto& item : Transcript::release(late)) out.push_back(item);
    for (auto& item : transcript.feed(progress(kFive, kFive), 2 * kRate + kRate / 2)) out.push_back(item);
    auto reports = lists(out);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], track(std::to_string(kFour), "Four", "F", "Numbers", 3.0, 3.0)) << "its last position";
    EXPECT_EQ(reports[1], track(std::to_string(kFive), "Five", "F", "Numbers", 3.0, 0.0));

    // A line of "Five" sent as its title without progress, once its audio has come: the texts decide.
    out = feedListing(kLine, "a line", 3 * kRate + kRate / 2);
    auto settled = synthesizer.audioArrived(3 * kRate + kRate / 2 + NowPlayingSynthesizer::kProgressWait + 1,
                                            3 * kRate + kRate / 2 + NowPlayingSynthesizer::kProgressWait + 1);
    for (auto& item : Transcript::release(settled)) out.push_back(item);
    reports = lists(out);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], track(std::to_string(kFive), "a line", "F", "Numbers", 3.0, 0.5));
}

TEST(NowPlayingSynthesizerTest, EachListingIsReportedAtItsOwnMoment) {
    NowPlayingSynthesizer synthesizer;
    std::vector<OutgoingItem> outgoing;
    const auto take = [&](std::vector<OutgoingItem> items) {
        for (auto& item : items) outgoing.push_back(std::move(item));
    };
    const uint32_t end = 1000 + 200 * kRate;
    for (int line = 0; line < 3; ++line) {
        const auto rtp = std::to_string(1000 + line * 3528);  // 80 ms apart
        take(synthesizer.accept(itemCut("ssnc", "mdst", rtp), 0));
        take(synthesizer.accept(itemCut("core", "minm", "line " + std::to_string(line)), 0));
        take(synthesizer.accept(itemCut("ssnc", "mden", rtp), 0));
        take(synthesizer.accept(itemCut("ssnc", "prgr", "1000/" + rtp + "/" + std::to_string(end)), 0));
    }
    take(synthesizer.accept(itemCut("ssnc", "PICT", "\xff\xd8\xff"), kRate));  // a later cover: the last report moves on

    const auto out = Transcript::release(outgoing);
    EXPECT_EQ(codes(out), "copl mdst minm mden prgr copl mdst minm mden prgr copl mdst minm mden prgr");
    const auto reports = lists(out);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_DOUBLE_EQ(*reports[0].elapsed, 0.0);
    EXPECT_DOUBLE_EQ(*reports[1].elapsed, 0.08);
    EXPECT_DOUBLE_EQ(*reports[2].elapsed, 0.16) << "the cover came with no RTP time of its own";
    for (const auto& report : reports) EXPECT_EQ(report.title, "line 2") << "the texts are those when it goes";
    EXPECT_EQ(reports[0].artwork, "\xff\xd8\xff") << "the cover goes once, with the first report out";
    EXPECT_FALSE(reports[1].artwork || reports[2].artwork);
}

TEST(NowPlayingSynthesizerTest, ConnectionFollowsThePlaySession) {
    Transcript transcript;
    EXPECT_EQ(codes(transcript.feed(itemCut("ssnc", "pend"), 0)), "pend") << "no session yet";
    transcript.feed(itemCut("ssnc", "clip", "192.0.2.7"), 0);
    EXPECT_EQ(transcript.feed(itemCut("ssnc", "pbeg"), 0).at(1), (MetadataItem{"ssnc", "conn", "192.0.2.7"}));
    EXPECT_EQ(codes(transcript.feed(itemCut("ssnc", "pbeg"), 0)), "pbeg");
    EXPECT_EQ(transcript.feed(itemCut("ssnc", "pend"), 0).at(1), (MetadataItem{"ssnc", "disc", "192.0.2.7"}));
    EXPECT_EQ(codes(transcript.feed(itemCut("ssnc", "pend"), 0)), "pend");
}

TEST(NowPlayingSynthesizerTest, ProgressWithoutTrackItemsStillNamesATrack) {
    Transcript transcript;
    const auto out = transcript.feed(itemCut("ssnc", "prgr", "4294967000/4294967000/440704"), 0);
    ASSERT_EQ(codes(out), "copl prgr");
    const auto report = lists(out).at(0);
    EXPECT_EQ(report.id, "track-1") << "a list with neither identifier nor title would be ignored";
    EXPECT_EQ(report.duration, 441000 / 44100.0) << "RTP time wraps around";
    EXPECT_EQ(report.elapsed, 0.0);
}

TEST(NowPlayingSynthesizerTest, AListThatItsCoverWouldMakeTooLongGoesWithoutIt) {
    // The largest picture item the application takes: the list with that picture would be longer.
    const std::string picture((MetadataItemStream::kMaxItemBytes - 200) / 4 * 3, '\xd8');
    ASSERT_LE(bridge::encodeItem({"ssnc", "PICT", picture}).size(), MetadataItemStream::kMaxItemBytes);
    Transcript transcript;
    transcript.feed(itemCut("ssnc", "mdst", "1000"), 0);
    transcript.feed(itemCut("core", "minm", "Song"), 0);
    auto outgoing = transcript.synthesizer.accept(itemCut("ssnc", "PICT", picture), kRate);
    ASSERT_TRUE(outgoing.at(0).isNowPlaying());
    const std::string list = outgoing[0].release();
    EXPECT_LE(list.size(), MetadataItemStream::kMaxItemBytes);
    MetadataItemStream stream;
    const auto report = readNowPlayingList(stream.feed(list).at(0).item.payload);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->title, "Song");
    EXPECT_FALSE(report->artwork);

    const auto small = transcript.feed(itemCut("ssnc", "PICT", "\xff\xd8\xff"), 2 * kRate);
    EXPECT_EQ(lists(small).at(0).artwork, "\xff\xd8\xff") << "a cover that fits still goes with the list";
}

// A sender's text that is not UTF-8 must neither lose the whole report (title, artist, the track change
// it carries) nor be cut at the first bad byte: it arrives with U+FFFD in place of what cannot be read.
TEST(NowPlayingSynthesizerTest, SenderTextThatIsNotUtf8ArrivesWithReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string sent;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"Latin-1", "Caf\xE9", "Caf" + replacement},
        {"Latin-1 inside", "Sigur R\xF3s live", "Sigur R" + replacement + "s live"},
        {"only invalid bytes", "\xFF\xFE\x80", replacement + replacement + replacement},
        {"a cut-off character", "\xE6\x99", replacement},
        {"an overlong slash", "a\xC0\xAF" "b", "a" + replacement + replacement + "b"},
        {"a surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"a NUL inside", std::string("ab\0cd", 5), "ab" + replacement + "cd"},
        {"valid text stays", "\xE6\x99\xB4\xE5\xA4\xA9 \xF0\x9F\x8E\xB5", "\xE6\x99\xB4\xE5\xA4\xA9 \xF0\x9F\x8E\xB5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript transcript;
        transcript.feed(itemCut("ssnc", "mdst", "1"), 0);
        transcript.feed(itemCut("core", "minm", c.sent), 0);
        transcript.feed(itemCut("core", "asar", c.sent), 0);
        transcript.feed(itemCut("ssnc", "mden", "1"), 0);
        auto reports = lists(transcript.settle(0));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].title, c.shown);
        EXPECT_EQ(reports[0].artist, c.shown);
        EXPECT_EQ(bridge::validUtf8(c.sent), c.shown);
    }
}
