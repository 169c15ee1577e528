// The gestures' fault seed 20240106 found at 2,500 steps: with the front application showing no
// menus of its own on a display without a camera housing, the hiding separator stretched over the
// empty bar left of the icons, so the person's dwell and scroll there reached our own item and
// not the gesture monitor (steps 1725 and 1731). Each shrunk sequence once broke an invariant and
// must now play without one.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class Seed106Storm : public ::testing::TestWithParam<Sequence> {};

TEST_P(Seed106Storm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // The external display made primary carries the bar; the application brought to the front
    // lists no menus, and the system menu alone stands at the bar's left end.
    {"ADwellBesideTheSystemMenuShowsTheHiddenIcons",
     {{"attach a display", {0.1, 0.9}},
      {"swap the primary", {}},
      {"activate an application", {0.99}},
      {"a gesture in the menu bar", {0.9, 0.5, 0.5}}}},
    {"AScrollBesideTheSystemMenuShowsTheHiddenIcons",
     {{"attach a display", {0.1, 0.9}},
      {"swap the primary", {}},
      {"activate an application", {0.99}},
      {"a gesture in the menu bar", {0.1, 0.9, 0.5}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, Seed106Storm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
