// The move storm's shrunk sequences of icons that did not stay where the person put them (a pin
// lost, an icon gone from its section), replayed as they were found: each once broke an
// invariant, and each must now play through without a failure.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class PinStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(PinStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // With hide-all-other on, the person puts an allow-listed icon into Always Hidden from the
    // Icon Panel; the wake's repair takes it back to Visible with a standard move, which dropped
    // its pin before the drags: the pin was gone while the move ran, and for good when the move
    // failed and the icon stayed in Always Hidden (seed 20240101, step 120).
    {"APinStaysWhileTheWakeRepairsMoveRuns",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.660, 0.410}},
      {"drag a tile in the Icon Panel", {0.144, 0.677, 0.057}},
      {"sleep and wake", {0.592}},
      {"time passes", {0.9, 0.9}},
      {"time passes", {0.9, 0.9}}}},
    // A move into Always Hidden whose drag stalls past the watchdog: the storm waited out the
    // stalled drag's end before it took the move's pin as the person's, and a quiet check in
    // between found a pin nobody had asked for (seed 20240102, step 1235).
    {"AMovesPinIsThePersonsBeforeAStalledDragEnds",
     {{"relaunch", {0.9, 0.5}},
      {"switch the Always Hidden section", {}},
      {"a drag stalls past the watchdog", {0.1, 0.9, 0.5, 0.5, 0.33}},
      {"time passes", {0.9, 0.9}}}},
    // The Option-click that opens the Icon Panel switches the Always Hidden section on, which
    // takes the Hidden icons (the person's new arrangement, taken once the section stands); a
    // quiet check fell due in the very instant the section appeared, after a long move, and
    // counted those icons lost (seed 20240104, step 359).
    {"TheSectionTheIconPanelSwitchesOnIsThePersons",
     {{"hide-all-other on or off", {}},
      {"drag an icon across", {0.780, 0.583}},
      {"relaunch", {0.237, 0.568}},
      {"a trigger fires", {0.063, 0.141, 0.940}},
      {"move through the queue", {0.909, 0.209, 0.701}},
      {"move through the queue", {0.327, 0.135, 0.661}},
      {"drag a tile in the Icon Panel", {0.627, 0.313, 0.522}}}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, PinStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
