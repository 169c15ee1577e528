// A move into Always Hidden that began while the hide-all-other enforcement of a wake waited:
// the shrunk sequence (Storm.h, `play`), replayed as it was found; it once broke an invariant and
// must now play without a failure.
#include <gtest/gtest.h>

#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class Seed92Storm : public ::testing::TestWithParam<Sequence> {};

TEST_P(Seed92Storm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // With hide-all-other on, a display came and went; the visibility replay's enforcement
    // revealed every section and waited. A move of Spotlight into Always Hidden began meanwhile
    // and revealed them for its own drags, and the enforcement, finding nothing to move, took
    // the reveal away under it: Always Hidden collapsed, the drag aimed at a seeded boundary and
    // let Spotlight go in Hidden, and with no live always-hidden boundary the failed move could
    // not even tell where Spotlight had started (seed 92, step 71: Wi-Fi Visible → Hidden).
    {"TheEnforcementKeepsTheRevealOfAMoveUnderWay",
     {{"hide-all-other on or off", {}},
      {"attach a display", {0.701, 0.910}},
      {"click a tile in the Icon Panel", {0.676, 0.301, 0.046}},
      {"move through the queue", {0.469, 0.886, 0.099}},
      {"detach the display", {}},
      {"click main icon", {}},
      {"move through the queue", {0.058, 0.563, 0.416}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, Seed92Storm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
