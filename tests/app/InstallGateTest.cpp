/*
 * Drives InstallGate through tabled sequences of phase changes, encode counts and install
 * requests, then checks its answers, which continuations ran, and how many held and resumed lines
 * were logged. A request is held while the phase is starting, running or stopping, or while any
 * encode is pending. The held continuation runs once, when the phase is idle and no encode is
 * left. A later request replaces the one held, and the gate is cleared before its continuation
 * runs.
 */
#include "app/update/InstallGate.h"
#include "core/LogTexts.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Phase = AppState::Phase;

// One step of a sequence: a phase delivered, an encode count changed, or an install asked for (the
// number names its continuation, the version is "v" and that number).
struct Step {
    // value holds the Phase cast to int, the encode count, or the request's number, as kind says.
    enum Kind { phase, encodes, request } kind;
    int value;
};
Step phase(Phase p) { return {Step::phase, int(p)}; }
Step encodes(int count) { return {Step::encodes, count}; }
Step request(int id) { return {Step::request, id}; }

// One scenario: the steps to replay, and everything the gate should have answered, called and
// logged by its end.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<bool> answers;  // the gate's answer to each request, in order: true = held
    std::vector<int> resumed;   // the continuations called, in order
    int heldLines;              // LogText::installPostponed lines
    int resumedLines;           // "录音已结束，继续安装更新" lines
};

const std::vector<Sequence>& sequences() {
    static const std::vector<Sequence> table = {
        {"first delivery at launch, nothing pending", {phase(Phase::idle)}, {}, {}, 0, 0},
        {"no recording: installs at once", {phase(Phase::idle), request(1)}, {false}, {}, 0, 0},
        {"recording: held until idle, resumed once",
         {phase(Phase::idle), phase(Phase::starting), phase(Phase::running), request(1), phase(Phase::stopping),
          phase(Phase::idle), phase(Phase::idle)},
         {true}, {1}, 1, 1},
        {"starting counts as recording", {phase(Phase::starting), request(1), phase(Phase::idle)}, {true}, {1}, 1, 1},
        {"stopping holds the install", {phase(Phase::stopping), request(1), phase(Phase::idle)}, {true}, {1}, 1, 1},
        {"idle but the last track still encodes: held until the encode ends",
         {phase(Phase::idle), encodes(1), request(1), encodes(2), encodes(1), encodes(0), encodes(0)},
         {true}, {1}, 1, 1},
        {"the stop's encode outlasts the phase: resumed only when both are over",
         {phase(Phase::running), request(1), encodes(1), phase(Phase::stopping), phase(Phase::idle), encodes(0)},
         {true}, {1}, 1, 1},
        {"encodes end while still recording: nothing yet",
         {phase(Phase::running), encodes(1), request(1), encodes(0), phase(Phase::stopping), phase(Phase::idle)},
         {true}, {1}, 1, 1},
        {"two requests in one recording: only the second is called",
         {phase(Phase::running), request(1), request(2), phase(Phase::idle)}, {true, true}, {2}, 2, 1},
        {"a new recording before the held install ran: held on",
         {phase(Phase::running), request(1), phase(Phase::stopping), phase(Phase::starting), phase(Phase::running),
          phase(Phase::stopping), phase(Phase::idle)},
         {true}, {1}, 1, 1},
        {"after a resumed install the next request is answered afresh",
         {phase(Phase::running), request(1), phase(Phase::idle), request(2)}, {true, false}, {1}, 1, 1},
    };
    return table;
}

}  // namespace

// Each sequence gets a fresh gate and log capture, so answers and line counts never carry over
// between rows.
TEST(InstallGate, PostponementSequences) {
    for (const Sequence& sequence : sequences()) {
        SCOPED_TRACE(sequence.name);
        LogCapture log;
        InstallGate gate;
        std::vector<bool> answers;
        std::vector<int> resumed;
        for (const Step& step : sequence.steps) {
            switch (step.kind) {
            case Step::phase: gate.setPhase(Phase(step.value)); break;
            case Step::encodes: gate.setPendingEncodes(step.value); break;
            case Step::request: {
                const int id = step.value;
                // The continuation captures id by value, so each request records its own number;
                // the value pushed is the gate's answer at the moment of the request.
                answers.push_back(gate.postponeIfBusy("v" + QString::number(id), [&resumed, id] { resumed.push_back(id); }));
                break;
            }
            }
        }
        EXPECT_EQ(answers, sequence.answers);
        EXPECT_EQ(resumed, sequence.resumed);
        // Counted by the text every version here shares, "v" before the number.
        EXPECT_EQ(log.count(LogText::installPostponed + "v"), sequence.heldLines);
        EXPECT_EQ(log.count("录音已结束，继续安装更新"), sequence.resumedLines);
        // Whatever the sequence, the gate never ends holding an install while it is no longer
        // busy.
        EXPECT_FALSE(gate.hasPostponedInstall() && !gate.isBusy());
    }
}

TEST(InstallGate, TheHeldLineNamesTheVersionAfterOneBlank) {
    LogCapture log;
    InstallGate gate;
    gate.setPhase(Phase::running);
    ASSERT_TRUE(gate.postponeIfBusy("2.4.1", [] {}));
    EXPECT_TRUE(log.lines().contains("INFO " + LogText::installPostponed + "2.4.1")) << log.lines().join('\n').toStdString();
}

TEST(InstallGate, AnInstallThatAsksAgainWhileResumingIsAnsweredAfresh) {
    // The continuation runs with the gate already cleared, so a request it makes is a new one.
    InstallGate gate;
    gate.setPhase(Phase::running);
    bool innerAnswer = true;
    // The outer continuation asks again. When setPhase(idle) runs it, the phase is idle and
    // nothing is held, so the inner request is answered false and not kept.
    gate.postponeIfBusy("1", [&] { innerAnswer = gate.postponeIfBusy("1", [] {}); });
    gate.setPhase(Phase::idle);
    EXPECT_FALSE(innerAnswer);
    EXPECT_FALSE(gate.hasPostponedInstall());
}
