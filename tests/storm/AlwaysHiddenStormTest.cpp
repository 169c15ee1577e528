// The Always Hidden section under the move storm: the shrunk sequences of the faults the storm
// found around it, replayed as they were printed (Storm.h, `play`), each of which must now keep
// every invariant.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class AlwaysHiddenStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(AlwaysHiddenStorm, TheShrunkSequenceKeepsEveryInvariant) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

INSTANTIATE_TEST_SUITE_P(
    ShrunkSequences, AlwaysHiddenStorm,
    ::testing::Values(
        // A relaunch once the section is on kept every icon in its section (seeds 24 and 4711).
        Sequence{"relaunch after the section is switched on, seed 24",
                 {{"move through the queue", {0.891, 0.820, 0.211}},
                  {"switch the Always Hidden section", {}},
                  {"time passes", {0.750, 0.532}},
                  {"relaunch", {0.979, 0.412}}}},
        Sequence{"relaunch after the section is switched on, seed 4711",
                 {{"launch an application", {0.866, 0.918}},
                  {"reorder", {0.538, 0.719, 0.151}},
                  {"time passes", {0.969, 0.465}},
                  {"switch the Always Hidden section", {}},
                  {"relaunch", {0.910, 0.109}}}},
        // Switching the section on leaves its zone out of sight (seeds 1234 and 7).
        Sequence{"the section switched on, seed 1234",
                 {{"hide-all-other on or off", {}},
                  {"click main icon", {}},
                  {"attach a display", {0.417, 0.204}},
                  {"switch the Always Hidden section", {}}}},
        Sequence{"the section switched on, seed 7",
                 {{"hide-all-other on or off", {}},
                  {"duplicate launch", {}},
                  {"switch the Always Hidden section", {}},
                  {"sleep and wake", {0.572}}}},
        // A move into Always Hidden moves that icon alone (seeds 35 and 17).
        Sequence{"a move into Always Hidden, seed 35",
                 {{"switch the Always Hidden section", {}},
                  {"relaunch", {0.714, 0.210}},
                  {"drag the main icon", {0.473, 0.325}},
                  {"move through the queue", {0.613, 0.845, 0.474}}}},
        Sequence{"a move into Always Hidden, seed 17",
                 {{"change a setting", {0.396, 0.728}},
                  {"hide-all-other on or off", {}},
                  {"switch the Always Hidden section", {}},
                  {"drag an icon across", {0.190, 0.632}},
                  {"move through the queue", {0.357, 0.975, 0.314}},
                  {"relaunch", {0.153, 0.624}}}},
        // A move out of Always Hidden is not undone by a validation that judged the order while
        // the move ran (seed 24 at 300 steps, step 285).
        Sequence{"a validation during a move out of Always Hidden, seed 24",
                 {{"switch the Always Hidden section", {}},
                  {"attach a display", {0.925, 0.107}},
                  {"click main icon", {}},
                  {"pin or unpin", {0.424}},
                  {"move through the queue", {0.891, 0.820, 0.211}}}}),
    [](const auto& info) { return "Sequence" + std::to_string(info.index); });

}  // namespace
}  // namespace tovelin::storm
