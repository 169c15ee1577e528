// Icons the person did not move stay in their sections: the shrunk sequence of each fault the long
// seeds found (Storm.h, `play`), replayed as it was found; each once broke "every icon stays in
// its section" and must now play without a failure.
#include <gtest/gtest.h>

#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class StaysStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(StaysStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // The hide-all-other rule's replay after a wake asks its first pass's moves again in its
    // second pass. The standard move dragged an icon already in Hidden towards the lane's edge
    // next to the separator once more; that drag was under way when the program was killed and
    // started again, and an icon changed sections (seed 20240104, step 913: the second drag let
    // go past the separator and carried the icon into Visible).
    {"AnIconAlreadyInItsSectionIsNotDraggedAgain",
     {{"click main icon", {}},
      {"reorder", {0.722, 0.644, 0.914}},
      {"switch the Always Hidden section", {}},
      {"drag an icon across", {0.613, 0.019}},
      {"hide-all-other on or off", {}},
      {"change a setting", {0.315, 0.265}},
      {"relaunch", {0.237, 0.568}},
      {"a trigger fires", {0.063, 0.141, 0.940}},
      {"move through the queue", {0.909, 0.209, 0.701}},
      {"drag a tile in the Icon Panel", {0.627, 0.313, 0.522}},
      {"sleep and wake", {0.121}},
      {"change a setting", {0.973, 0.835}},
      {"change a setting", {0.021, 0.099}},
      {"time passes", {0.846, 0.297}},
      {"a trigger fires", {0.037, 0.127, 0.745}},
      {"change a setting", {0.242, 0.200}},
      {"relaunch", {0.831, 0.496}},
      {"launch an application", {0.328, 0.708}},
      {"time passes", {0.861, 0.084}},
      {"drag an icon across", {0.290, 0.304}},
      {"duplicate launch", {}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, StaysStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
