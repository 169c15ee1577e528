// The browse windows' drops under the move engine's faults: a tile dropped in the Icon Panel or in
// the second menu bar while the desktop ignores a tap, lands the first drop one slot off, stalls a
// post past the drag's watchdog, or the icon's owner stops reacting. Each plays one drop in a fresh
// world, and every invariant of the storm must hold (Storm.h): a move reported done stands where it
// was asked on the desktop, one reported failed moved nothing, the cursor is shown again and the
// pointer is back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

struct FaultedDrop {
    const char* name;
    Step step;
};

void PrintTo(const FaultedDrop& drop, std::ostream* out) {
    *out << drop.name;
}

class DropStorm : public ::testing::TestWithParam<FaultedDrop> {};

// The fourth argument picks the window: below 0.625 the Icon Panel, above it the second menu bar.
TEST_P(DropStorm, AFaultedDropKeepsEveryInvariant) {
    const Outcome outcome = play({GetParam().step});
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.faults, 1) << outcome.text();
    EXPECT_EQ(outcome.figures.movesAsked, 1) << outcome.text();
}

INSTANTIATE_TEST_SUITE_P(
    OneFaultEach, DropStorm,
    ::testing::Values(FaultedDrop{"PanelHidTapIgnoredToHidden",
                                  {"a drag ignored at one tap", {0.1, 0.5, 0.3, 0.55, 0.2}}},
                      FaultedDrop{"StripSessionTapIgnoredToVisible",
                                  {"a drag ignored at one tap", {0.9, 0.5, 0.3, 0.7, 0.8}}},
                      FaultedDrop{"PanelFirstDropOneSlotLeftToHidden",
                                  {"a drop one slot off", {0.1, 0.5, 0.3, 0.55, 0.2}}},
                      FaultedDrop{"StripFirstDropOneSlotRightToVisible",
                                  {"a drop one slot off", {0.9, 0.5, 0.3, 0.7, 0.8}}},
                      FaultedDrop{"PanelMouseUpStallsPastTheWatchdog",
                                  {"a drag stalls past the watchdog", {0.1, 0.5, 0.3, 0.55, 0.85}}},
                      FaultedDrop{"StripDraggedStepStallsPastTheWatchdog",
                                  {"a drag stalls past the watchdog", {0.9, 0.5, 0.3, 0.7, 0.4}}},
                      FaultedDrop{"PanelOwnerHangs",
                                  {"an owner stops reacting", {0.1, 0.5, 0.7, 0.55, 0.2}}},
                      FaultedDrop{"StripOwnerIgnoresClicks",
                                  {"an owner stops reacting", {0.9, 0.5, 0.7, 0.7, 0.8}}},
                      FaultedDrop{"StripReorderWithTheHidTapIgnored",
                                  {"a drag ignored at one tap", {0.9, 0.9, 0.3, 0.7, 0.2}}}),
    [](const auto& info) { return std::string(info.param.name); });

class DropStormSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(DropStormSequence, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // A reorder right of an always-hidden icon that stands under the camera housing once every
    // section is shown: the drop point fell under the housing, and the menu bar put the icon in
    // the first place clear of it, right of the always-hidden separator (seed 39).
    {"AReorderNeverLetsGoUnderTheHousing",
     {{"an owner stops reacting", {0.400, 0.415, 0.356, 0.502, 0.967}},
      {"move through the queue", {0.812, 0.633, 0.162}},
      {"change a setting", {0.827, 0.078}},
      {"launch an application", {0.844, 0.804}},
      {"reorder", {0.828, 0.325, 0.169}}}},
    // A Space switch's validation judged the camera housing while a reorder's shield showed every
    // section: the separator's shown form reached into the housing, and the repair moved it right
    // over a Visible icon (seed 20240104, step 291).
    {"TheHousingIsNotJudgedWhileAMoveRuns",
     {{"drag a tile in the Icon Panel", {0.220, 0.346, 0.584}},
      {"move through the queue", {0.405, 0.025, 0.848}},
      {"launch an application", {0.327, 0.644}},
      {"launch an application", {0.363, 0.638}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"drag an icon across", {0.506, 0.677}},
      {"move through the queue", {0.596, 0.098, 0.300}},
      {"change a setting", {0.946, 0.696}},
      {"switch Space", {}},
      {"a trigger fires", {0.108, 0.137, 0.040}},
      {"an owner stops reacting", {0.653, 0.289, 0.008, 0.902, 0.006}}}},
    // An allow-listed icon dropped on the Icon Panel's Hidden tab while the wake's hide-all-other
    // replay was pending: the drop's move landed it in Hidden, and the replay put it back in
    // Visible at once, as the rule wants (seed 20240104, step 1982).
    {"TheWakeReplayTakesAnAllowListedIconBack",
     {{"a drag stalls past the watchdog", {0.026, 0.454, 0.637, 0.106, 0.986}},
      {"move through the queue", {0.264, 0.164, 0.893}},
      {"relaunch", {0.057, 0.749}},
      {"click a tile in the Icon Panel", {0.012, 0.569, 0.071}},
      {"hide-all-other on or off", {}},
      {"launch an application", {0.490, 0.825}},
      {"launch an application", {0.205, 0.264}},
      {"move through the queue", {0.951, 0.877, 0.566}},
      {"launch an application", {0.030, 0.910}},
      {"drag a tile in the second menu bar", {0.048, 0.930, 0.675}},
      {"move through the queue", {0.550, 0.428, 0.444}},
      {"sleep and wake", {0.202}},
      {"reorder", {0.524, 0.274, 0.026}},
      {"click a tile in the Icon Panel", {0.315, 0.556, 0.288}},
      {"drag a tile in the Icon Panel", {0.177, 0.256, 0.765}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, DropStormSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
