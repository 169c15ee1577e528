// Faults that seeds outside the fixed ones found: the shrunk sequence of each (Storm.h, `play`),
// replayed as it was found; each once broke an invariant and must now play without a failure.
#include <gtest/gtest.h>

#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class MoreSeedsStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(MoreSeedsStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // A launched icon without a stored position moved every item left of it; a reorder then
    // picked an icon up and let it go in the slot it left. The bar took every item's distance as
    // its position, but our stored positions stayed where they were (the bar's windows stood as
    // before, so the drop was taken for a drag that picked nothing up): the start after kill -9
    // put the separator one icon to the right and SafeTunnel into Hidden (seed 57, step 53).
    {"AnIconLetGoInItsOwnSlotIsADrop",
     {{"drag a tile in the Icon Panel", {0.013, 0.795, 0.126}},
      {"a drag stalls past the watchdog", {0.409, 0.023, 0.544, 0.296, 0.372}},
      {"launch an application", {0.406, 0.469}},
      {"reorder", {0.253, 0.778, 0.095}},
      {"relaunch", {0.401, 0.509}}}},
    // The Hidden section held no icon (the Always Hidden section had taken them all) and a move
    // of a Visible icon into Hidden let its first drop go one slot left, left of the always-hidden
    // separator. Measured against the separators as they stood before the drag (the icon's
    // crossing had pushed them right by its width), the icon seemed to be in the hidden lane: the
    // move reported success with Battery in Always Hidden (seed 81, step 36).
    {"ADropLetGoInAlwaysHiddenIsNoMoveIntoHidden",
     {{"launch an application", {0.911, 0.309}},
      {"a gesture in the menu bar", {0.782, 0.474, 0.730}},
      {"drag an icon across", {0.468, 0.254}},
      {"drag a tile in the Icon Panel", {0.362, 0.007, 0.535}},
      {"a drop one slot off", {0.120, 0.262, 0.220, 0.585, 0.073}}}},
    // The retry's first post of a move (the pointer's way to the drag's start) stalled past the
    // watchdog and landed after the watchdog had put the pointer back; the drag's body ended
    // there and the move, accepted by its classification, left the pointer at the drag's start
    // (seed 115, step 61).
    {"ADragThatEndsLatePutsThePointerBack",
     {{"a gesture in the menu bar", {0.599, 0.423, 0.259}},
      {"drag an icon across", {0.590, 0.835}},
      {"a drag stalls past the watchdog", {0.232, 0.296, 0.551, 0.561, 0.943}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, MoreSeedsStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
