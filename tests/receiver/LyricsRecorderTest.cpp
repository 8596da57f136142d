/*
 * Checks how LyricsRecorder turns a stream of timed texts into LRC lyrics: which texts become
 * lines, at what time, when finish() and snapshot() give anything, and how reset() and the line
 * limit behave. recorded() feeds each Line to record() in order and returns the recorder, so every
 * test sees the state left by the whole sequence. Expected output is [mm:ss.cc]text lines joined
 * by newlines, with no trailing newline.
 */
#include "receiver/recording/LyricsRecorder.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

struct Line {
    QString text;
    std::optional<double> at;
};

std::unique_ptr<LyricsRecorder> recorded(const std::vector<Line>& lines) {
    auto recorder = std::make_unique<LyricsRecorder>();
    for (const auto& line : lines) recorder->record(line.text, line.at);
    return recorder;
}

QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

}  // namespace

TEST(LyricsRecorder, WhatIsRecordedAndAtWhatTime) {
    const QString family = QStringLiteral("👨‍👩‍👧");  // one character to a reader, eight UTF-16 units
    struct Case {
        const char* name;
        std::vector<Line> lines;
        QString lrc;
    };
    // In the third case A, B and C all count as 0 s; each replaces the one before, being less than
    // 0.01 s apart, which leaves C at 00:00.00. D's 61.5 s prints as 01:01.50.
    const std::vector<Case> cases{
        {"an immediate repeat is one line; A B A is three",
         {{"A", 1}, {"A", 2}, {"A", 3}, {"B", 4}, {"A", 5}, {"C", 6}, {"D", 7}},
         "[00:01.00]A\n[00:04.00]B\n[00:05.00]A\n[00:06.00]C\n[00:07.00]D"},
        {"texts are trimmed; blank ones are skipped",
         {{"  A \n", 1}, {" \t", 2}, {"A", 3}, {"B", 4}, {"C", 5}, {"D", 6}},
         "[00:01.00]A\n[00:04.00]B\n[00:05.00]C\n[00:06.00]D"},
        {"no position, a negative one or NaN count as 0",
         {{"A", std::nullopt}, {"B", -3}, {"C", std::numeric_limits<double>::quiet_NaN()}, {"D", 61.5}},
         "[00:00.00]C\n[01:01.50]D"},
        {"lines less than 0.01 s apart: the later one, at its own time",
         {{"A", 10}, {"B", 10.005}, {"C", 20}, {"D", 30}, {"E", 40}},
         "[00:10.00]B\n[00:20.00]C\n[00:30.00]D\n[00:40.00]E"},
        {"300 characters are a line, 301 are not",
         {{repeated(family, 300), 1}, {repeated("x", 301), 2}, {"B", 3}, {"C", 4}, {"D", 5}},
         "[00:01.00]" + repeated(family, 300) + "\n[00:03.00]B\n[00:04.00]C\n[00:05.00]D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recorded(c.lines)->finish(), std::optional<QString>(c.lrc));
    }
}

TEST(LyricsRecorder, TooFewDistinctLinesGiveNoLyrics) {
    // Six lines with only three distinct texts give no lyrics, while four distinct texts give
    // lyrics in the next test. snapshot() below, by contrast, already answers once there are two
    // lines.
    EXPECT_EQ(recorded({{"A", 1}, {"B", 2}, {"C", 3}, {"A", 4}, {"B", 5}, {"C", 6}})->finish(), std::nullopt);
    EXPECT_EQ(recorded({})->finish(), std::nullopt);

    auto recorder = recorded({{"A", 1}});
    LyricsRecorder& one = *recorder;
    EXPECT_EQ(one.snapshot(), std::nullopt);
    one.record("B", 2);
    const auto two = one.snapshot();
    ASSERT_TRUE(two);
    EXPECT_TRUE(two->isSynced);
    ASSERT_EQ(two->lines.size(), 2);
    EXPECT_EQ(two->lines[1].text, "B");
    EXPECT_EQ(two->lines[1].time, 2.0);
}

// A repeat adds no line, so the identifiers stay the same; adding C gives the snapshot new
// identifiers, the first line's included.
TEST(LyricsRecorder, SnapshotKeepsItsIdentifiersUntilALineIsAdded) {
    auto owned = recorded({{"A", 1}, {"B", 2}});
    LyricsRecorder& recorder = *owned;
    const auto first = recorder.snapshot();
    recorder.record("B", 3);  // a repeat adds nothing
    const auto again = recorder.snapshot();
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->lines[0].id, again->lines[0].id);

    recorder.record("C", 4);
    const auto grown = recorder.snapshot();
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->lines.size(), 3);
    EXPECT_NE(grown->lines[0].id, first->lines[0].id);
}

TEST(LyricsRecorder, FinishClearsNothingAndResetForgetsEverything) {
    auto owned = recorded({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}});
    LyricsRecorder& recorder = *owned;
    // Calling finish() again yields the same text, so finishing does not consume what was
    // recorded.
    const auto lrc = recorder.finish();
    EXPECT_TRUE(lrc);
    EXPECT_EQ(recorder.finish(), lrc);

    recorder.reset();
    EXPECT_EQ(recorder.finish(), std::nullopt);
    EXPECT_EQ(recorder.snapshot(), std::nullopt);
    recorder.record("D", 5);  // the last text before the reset is not a repeat any more
    recorder.record("E", 6);
    ASSERT_TRUE(recorder.snapshot());
    EXPECT_EQ(recorder.snapshot()->lines[0].text, "D");
}

// A sender that sends titles without end: a track keeps its first lines up to the limit, and the log says
// once that the rest are dropped; the next track starts afresh.
TEST(LyricsRecorder, KeepsEveryLineUpToTheLimitAndDropsTheRestWithOneLogLine) {
    LogCapture log;
    LyricsRecorder recorder;
    for (int track = 0; track < 2; ++track) {
        // Entries are 0.02 s apart and never merge under the 0.01 s rule, so the first
        // maximumLines texts are kept. The last one, 9999, sits at 9999 × 0.02 = 199.98 s, printed
        // as 03:19.98.
        for (qsizetype i = 0; i < LyricsRecorder::maximumLines + 50; ++i) recorder.record(QString::number(i), i * 0.02);
        const auto lrc = recorder.finish();
        ASSERT_TRUE(lrc);
        const QStringList lines = lrc->split('\n');
        EXPECT_EQ(lines.size(), LyricsRecorder::maximumLines);
        EXPECT_EQ(lines.last(), "[03:19.98]9999");
        EXPECT_EQ(recorder.snapshot()->lines.size(), LyricsRecorder::maximumLines);
        // The log line must appear exactly once per track: the 50 dropped texts add no more lines,
        // and after reset() the second track logs it again.
        EXPECT_EQ(log.count(QStringLiteral("本曲歌词已满 10000 行")), track + 1);
        recorder.reset();
    }
}
