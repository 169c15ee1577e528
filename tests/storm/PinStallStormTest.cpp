// The move storm's shrunk sequences of a pin that a move into Always Hidden settled while its drag
// stalled, replayed as they were found: each once broke an invariant, and each must now play
// through without a failure.
#include <gtest/gtest.h>

#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class PinStallStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(PinStallStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    // Each sequence ends in the stalled move, and the move landed: the pin it settled is there.
    ASSERT_FALSE(outcome.transcript.empty());
    EXPECT_NE(outcome.transcript.back().find("stalls"), std::string::npos) << outcome.text();
    EXPECT_NE(outcome.transcript.back().find("to alwaysHidden: moved"), std::string::npos)
        << outcome.text();
}

const Sequence kSequences[] = {
    // The Option-click that opens the Icon Panel switches the Always Hidden section on; after a
    // relaunch (the pins it must hold taken) the person moves weatherly into Always Hidden and
    // one of the drag's posts stalls past the watchdog. The move lands and pins weatherly, as
    // every move into Always Hidden that lands does; the quiet check after the relaunch fell
    // while the stalled drag's end was waited out, before the storm had taken that pin as the
    // person's, and reported a pin nobody had asked for (seed 19; the icon's argument picks
    // weatherly again now that the new section starts with no icon in it).
    {"APinTheMoveSettledAfterARelaunchIsThePersons",
     {{"click a tile in the Icon Panel", {0.861, 0.168, 0.240}},
      {"relaunch", {0.799, 0.908}},
      {"a drag stalls past the watchdog", {0.617, 0.694, 0.040, 0.043, 0.756}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, PinStallStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
