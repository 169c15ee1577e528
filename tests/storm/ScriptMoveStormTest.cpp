// A script's zone moves ("move icon to hidden" and its siblings through the control socket):
// the faults they found, each replayed as its shrunk sequence of steps, and seeds of the storm with
// every operation.
#include <gtest/gtest.h>

#include <cstdint>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class ScriptMoveStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(ScriptMoveStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // Opening the Icon Panel switched the Always Hidden section on, which took the Hidden icons
    // left of its separator; a script then asked for one of them in Hidden while the icons were
    // hidden, and got true without a drag: the icon stayed in Always Hidden (seed 40, step 20).
    {"AScriptsMoveToHiddenOfAnAlwaysHiddenIconMovesIt",
     {{"drag a tile in the Icon Panel", {0.694, 0.049, 0.381}},
      {"a script moves an icon", {0.803, 0.497, 0.822}}}},
    // The same after a health repair (seed 35, step 50).
    {"AScriptsMoveToHiddenAfterAHealthRepairMovesTheIcon",
     {{"drag a tile in the Icon Panel", {0.007, 0.760, 0.965}},
      {"health repair", {}},
      {"a script moves an icon", {0.805, 0.644, 0.373}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, ScriptMoveStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// The move storm with the script commands' zone moves among its operations, on seeds that found
// the faults above.
class ScriptStorm : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(ScriptStorm, EveryInvariantHoldsThroughTheStorm) {
    Report report = run(GetParam(), 80, true, Storm::scripts);
    EXPECT_TRUE(report.outcome.failures.empty()) << report.text();
    EXPECT_EQ(report.outcome.figures.iconsLost, 0) << report.text();
    EXPECT_EQ(report.outcome.figures.hiddenIconFlashes, 0) << report.text();
    EXPECT_GT(report.outcome.figures.movesAsked, 0) << report.text();
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, ScriptStorm, ::testing::Values(3, 35, 40));

}  // namespace
}  // namespace tovelin::storm
