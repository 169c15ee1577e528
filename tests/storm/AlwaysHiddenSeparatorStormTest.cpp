// The always-hidden separator keeps its slot through a move's geometry repair: the shrunk
// sequences the storm found, replayed as they were found (Storm.h, `play`); each once broke an
// invariant and must now play through without a failure.
#include <gtest/gtest.h>

#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class AlwaysHiddenSeparatorStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(AlwaysHiddenSeparatorStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // A move out of Always Hidden whose icon stood under the camera housing: its Command-drag
    // picked nothing up, yet our items' stored positions were rewritten as their distances from
    // the right end, which a launched icon without a stored position had moved away from the
    // positions the bar orders by. The next move into Always Hidden re-created the always-hidden
    // separator from that distance, one icon further left, and a failed move carried an Always
    // Hidden icon into Hidden (seed 39).
    {"ACommandDragThatMovedNothingKeepsTheStoredPositions",
     {{"an owner stops reacting", {0.400, 0.415, 0.356, 0.502, 0.967}},
      {"launch an application", {0.873, 0.995}},
      {"move through the queue", {0.812, 0.633, 0.162}},
      {"drag a tile in the second menu bar", {0.308, 0.412, 0.031}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, AlwaysHiddenSeparatorStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
