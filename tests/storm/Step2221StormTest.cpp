// A move of the program's own while the person drags a tile in the Icon Panel: the person's press
// and release in the panel reached the position follower between the move's Command-drag events
// and made it lose the drop, so the separator kept the stored position of the bar before the
// move, and the next start put it one icon over (seed 20240103, step 2221).
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class Step2221Storm : public ::testing::TestWithParam<Sequence> {};

TEST_P(Step2221Storm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // The wake's hide-all-other audit moves the icon the person's separator drag made Visible
    // back to Hidden while the person drags a tile in the Icon Panel; the relaunch after must
    // find the separator where that drop left it.
    {"AMovesDropUnderAnIconPanelDragIsWhatTheNextStartReads",
     {{"hide-all-other on or off", {}},
      {"relaunch", {0.842, 0.321}},
      {"drag the separator", {0.245}},
      {"sleep and wake", {0.834}},
      {"quit an application", {0.666}},
      {"time passes", {0.073, 0.160}},
      {"click main icon", {}},
      {"switch Space", {}},
      {"drag a tile in the Icon Panel", {0.393, 0.022, 0.200}},
      {"time passes", {0.829, 0.297}},
      {"relaunch", {0.923, 0.435}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, Step2221Storm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
