// The faults the move storm injects into the move engine's requests, each on its own: a
// Command-drag the desktop ignores at one tap, a first drop one slot off, a post stalled past the
// drag's watchdog, an owner that hangs or stops reacting to clicks. Each plays one move under its
// fault in a fresh world, and every invariant of the storm must hold (Storm.h): a move reported
// done is where it was asked, one reported failed moved nothing, the cursor is shown again, the
// pointer is back, the settings file holds what was saved, nothing runs once the program has ended.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

struct FaultCase {
    const char* name;
    Step step;
    /// The move is done despite the fault (the retry or the fallbacks mend it).
    bool verified;
};

class FaultStorm : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultStorm, AFaultedMoveKeepsEveryInvariant) {
    const FaultCase& c = GetParam();
    const Outcome outcome = play({c.step});
    std::string transcript;
    for (const auto& line : outcome.transcript)
        transcript += line + "\n";
    for (const auto& failure : outcome.failures)
        ADD_FAILURE() << failure.invariant << ": " << failure.what << "\n" << transcript;
    EXPECT_EQ(outcome.figures.faults, 1) << transcript;
    EXPECT_EQ(outcome.figures.movesAsked, 1) << transcript;
    if (c.verified) {
        EXPECT_EQ(outcome.figures.movesVerified, 1) << transcript;
    }
}

INSTANTIATE_TEST_SUITE_P(
    OneFaultEach, FaultStorm,
    ::testing::Values(
        FaultCase{"HidTapIgnoredToHidden",
                  {"a drag ignored at one tap", {0.1, 0.5, 0.3, 0.1, 0.2}},
                  true},
        FaultCase{"HidTapIgnoredToVisible",
                  {"a drag ignored at one tap", {0.9, 0.5, 0.3, 0.1, 0.2}},
                  true},
        FaultCase{
            "SessionTapIgnored", {"a drag ignored at one tap", {0.1, 0.5, 0.3, 0.1, 0.8}}, true},
        FaultCase{"HidTapIgnoredInAReorder",
                  {"a drag ignored at one tap", {0.3, 0.5, 0.3, 0.9, 0.2}},
                  false},
        FaultCase{"FirstDropOneSlotLeftToHidden",
                  {"a drop one slot off", {0.1, 0.5, 0.3, 0.1, 0.2}},
                  true},
        FaultCase{"FirstDropOneSlotRightToHidden",
                  {"a drop one slot off", {0.1, 0.5, 0.3, 0.1, 0.8}},
                  true},
        FaultCase{"FirstDropOneSlotLeftToVisible",
                  {"a drop one slot off", {0.9, 0.5, 0.3, 0.1, 0.2}},
                  true},
        FaultCase{"FirstDropOneSlotRightToVisible",
                  {"a drop one slot off", {0.9, 0.5, 0.3, 0.1, 0.8}},
                  true},
        FaultCase{"MouseDownStallsPastTheWatchdog",
                  {"a drag stalls past the watchdog", {0.1, 0.5, 0.3, 0.1, 0.07}},
                  true},
        FaultCase{"ADraggedStepStallsPastTheWatchdog",
                  {"a drag stalls past the watchdog", {0.9, 0.5, 0.3, 0.1, 0.4}},
                  true},
        FaultCase{"TheMouseUpStallsPastTheWatchdog",
                  {"a drag stalls past the watchdog", {0.1, 0.5, 0.3, 0.1, 0.85}},
                  true},
        FaultCase{"TheOwnerHangs", {"an owner stops reacting", {0.1, 0.5, 0.7, 0.1, 0.2}}, false},
        FaultCase{
            "TheOwnerIgnoresClicks", {"an owner stops reacting", {0.1, 0.5, 0.7, 0.1, 0.8}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
