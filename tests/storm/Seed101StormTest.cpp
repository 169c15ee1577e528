// A move of the program's own still under way when the program quits: its drag went on posting
// after the process had ended, the drop re-keyed the bar with nobody left to make our stored
// positions follow, and the next start put the separator right of SafeTunnel (seed 101). An
// ended process's threads end with it: nothing it would post after its end reaches the bar.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class Seed101Storm : public ::testing::TestWithParam<Sequence> {};

TEST_P(Seed101Storm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // The hotkey's move is still dragging when the relaunch quits the program.
    {"AMoveUnderWayAtAQuitPostsNothingAfterTheEnd",
     {{"hide-all-other on or off", {}},
      {"switch the Always Hidden section", {}},
      {"move through the queue", {0.460, 0.509, 0.032}},
      {"a trigger fires", {0.275, 0.239, 0.116}},
      {"drag a tile in the second menu bar", {0.160, 0.786, 0.138}},
      {"sleep and wake", {0.934}},
      {"launch an application", {0.537, 0.514}},
      {"press an icon's hotkey", {0.732, 0.203}},
      {"relaunch", {0.905, 0.197}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, Seed101Storm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
