// Moves that fail must change no section: the shrunk sequences in which a failed move left an icon
// (its own or another) in another section, replayed as they were found (Storm.h, `play`); each
// once broke an invariant and must now play through without a failure.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class FailedMoveStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(FailedMoveStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // An Always Hidden → Hidden move whose first drop landed a slot off, right of the separator:
    // the whole Hidden lane stood under the camera housing, where no drop can rest, so the retry
    // could not land and the move failed with the icon in Visible (seed 36).
    {"AFailedMoveFromAlwaysHiddenPutsTheIconBack",
     {{"switch the Always Hidden section", {}},
      {"drag a tile in the second menu bar", {0.221, 0.289, 0.911}},
      {"drag a tile in the Icon Panel", {0.428, 0.114, 0.571}},
      {"launch an application", {0.286, 0.020}},
      {"Accessibility fault", {0.627, 0.853, 0.678}},
      {"click main icon", {}},
      {"move through the queue", {0.732, 0.069, 0.040}},
      {"launch an application", {0.232, 0.963}},
      {"click main icon", {}},
      {"quit an application", {0.100}},
      {"launch an application", {0.230, 0.133}},
      {"click main icon", {}},
      {"drag an icon across", {0.921, 0.827}},
      {"change a setting", {0.999, 0.383}},
      {"a drop one slot off", {0.844, 0.646, 0.608, 0.602, 0.293}}}},
    // Auto-rehide off, so the bar stayed shown after the launch: the shown separator reached 6 pt
    // into the camera housing's right edge while every icon stood clear of it, and the start-up
    // validation's housing repair moved the separator right of StatMon, carrying it into Hidden
    // while a failed move into Always Hidden was judged (seed 4).
    {"TheSeparatorAtTheHousingsEdgeMovesNoIcon",
     {{"press an icon's hotkey", {0.688, 0.365}},
      {"drag an icon across", {0.910, 0.741}},
      {"drag the separator", {0.096}},
      {"click a tile in the Icon Panel", {0.442, 0.484, 0.156}},
      {"a drag ignored at one tap", {0.305, 0.321, 0.378, 0.487, 0.729}},
      {"change a setting", {0.990, 0.416}},
      {"move through the queue", {0.457, 0.376, 0.254}},
      {"click a tile in the Icon Panel", {0.887, 0.440, 0.578}},
      {"launch an application", {0.168, 0.047}},
      {"relaunch", {0.527, 0.532}},
      {"change a setting", {0.079, 0.028}},
      {"attach a display", {0.463, 0.469}},
      {"relaunch", {0.811, 0.986}},
      {"move through the queue", {0.299, 0.764, 0.231}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, FailedMoveStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
