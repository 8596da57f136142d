#pragma once

#include "receiver/audio/StreamFormat.h"

#include <cstdint>
#include <string>

namespace bridge {

// Leaves out what the real receiver writes into the audio pipe that is not the sender's audio:
//
// - Its lead-in at the start of a session, before the sender's first frame (about a second; 41,379 to
//   97,073 frames measured): a dither of the values 0 and -1 in every sample, which sent audio never
//   is for long (sent silence is exact zeros). It ends at the first frame with another value or at the
//   first run of kSilentRun all-zero frames, and at the latest after kLongestLeadIn frames. The
//   sender's first 9 packets, which the receiver mutes, come as the same dither at a session's start
//   and go with the lead-in; after a flush they come as exact zeros and stay.
// - Its fill after a flush (a pause or a seek): about 2.0 s of exact zeros written at once, when the
//   sender's first packet after the flush arrives, then a quiet spell of about a second before that
//   packet's audio. So after a flush, exact zeros up to the first quiet spell after some of them came
//   are left out; when this program reads too late to see the quiet spell, or sees it only after the
//   first muted packets, the muted packets are the last zeros before the sound. Zeros at the end of any chunk are held back until the next chunk, so
//   that the fill of a flush whose item is read just after the fill's first chunk is still left out.
class LeadInFilter {
public:
    static constexpr int kFrameBytes = StreamFormat::kBytesPerFrame;
    static constexpr int64_t kSilentRun = 32;
    static constexpr int64_t kLongestLeadIn = 3 * StreamFormat::kSampleRate;
    static constexpr int64_t kMutedFrames = 9 * 352;  // the sender's first packets, muted by the receiver

    // How the sender's audio began after a lead-in or fill.
    enum class Start {
        mutedZeros,  // at a run of exact zeros: the muted packets after a flush, the sender's own at a session's start
        sound,       // at sound; at a session's start the first frame after the muted packets
        unknown,     // the lead-in ran to its limit, or sound came without a quiet spell after a flush
    };

    // The next audio begins a session.
    void sessionBegins();
    // The receiver was flushed: its fill comes next.
    void flushed();
    // Audio comes again after a quiet spell: a lead-in, unless it is the fill of a flush.
    void audioAfterQuiet();

    // Zeros held back at the end of the sender's audio (its session ends, or a quiet spell came).
    std::string takeHeld();

    // The part of `frames` (whole 32-bit stereo frames, in order) that is the sender's audio.
    std::string filter(std::string frames);

    bool inLeadIn() const { return mode_ == Mode::leadIn; }
    bool inFill() const { return mode_ == Mode::fill; }
    // Set when a lead-in or fill has just ended, with the zero frames passed on before its first sound
    // (a few zeros at the end of the dither, or the sender's); taken once.
    bool takeStart(Start& start, int64_t& zerosBefore);

private:
    enum class Mode { audio, leadIn, fill };
    std::string filterLeadIn(const std::string& frames);
    std::string filterFill(const std::string& frames);
    void begin(Start start, int64_t zerosBefore = 0);

    Mode mode_ = Mode::audio;
    int64_t seen_ = 0;  // frames of this lead-in so far
    bool fillSeen_ = false;
    std::string zeros_;       // all-zero frames held back: they may be the sender's own silence
    bool afterFill_ = false;  // this lead-in follows a flush's fill: its zeros are the muted packets
    std::string fillTail_;    // the fill's last zeros, should some of the muted packets be among them
    bool started_ = false;
    Start start_ = Start::unknown;
    int64_t zerosBefore_ = 0;
};

}  // namespace bridge
