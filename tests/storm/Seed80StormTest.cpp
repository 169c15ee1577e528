// A kill -9 while a move of the program's own is still dragging (seed 80, step 61): the wake's
// hide-all-other audit drags an allow-listed icon out of Always Hidden, the program is killed
// between the drag's Command mouse-down and its mouse-up, and the drag body, on the global queue,
// goes on posting after the process ended. Its drop lands in a bar without our items, every item
// takes its distance in that bar as its key, and the next start, which puts our separators back
// at their stored keys, finds Battery right of the Always Hidden separator: Always Hidden →
// Hidden. On a Mac every thread of a killed process ends with it and nothing it meant to post
// is posted.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class Seed80Storm : public ::testing::TestWithParam<Sequence> {};

TEST_P(Seed80Storm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // The Icon Panel switches the Always Hidden section on and takes Battery and DropSync (both
    // allow-listed) into it; after the wake the audit moves ClipKeep out of Visible, then starts
    // dragging DropSync back into Visible, and the kill comes 0.1 s into that drag.
    {"AKillWhileAMoveDragsLeavesTheBarAsItWas",
     {{"hide-all-other on or off", {}},
      {"drag a tile in the second menu bar", {0.158, 0.698, 0.670}},
      {"move through the queue", {0.079, 0.649, 0.080}},
      {"drag a tile in the Icon Panel", {0.598, 0.358, 0.503}},
      {"sleep and wake", {0.210}},
      {"a gesture in the menu bar", {0.658, 0.690, 0.365}},
      {"relaunch", {0.303, 0.436}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, Seed80Storm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
