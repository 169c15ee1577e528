// The wake replay's faults: the shrunk sequence of each, replayed as it was found (Storm.h,
// `play`); each once broke an invariant and must now play through without a failure.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class WakeReplayStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(WakeReplayStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // Hide-all-other on, an icon pinned, then a display attached on the left: the display change
    // opened the wake window, and the replay's pin audit never found the always-hidden boundary
    // (the always-hidden separator has no live frame while the bar is hidden or shown). The
    // window stayed open on the pins alone, and every attempt ran the allow-list's enforcement
    // again, every section shown and hidden about once a second for the window's 45 s; the quiet
    // check fell in one of those reveals, the separator's window still sliding from 10000 points
    // (seed 32).
    {"TheAllowListIsPutBackOnceWhilePinsWait",
     {{"drag a tile in the Icon Panel", {0.984, 0.814, 0.085}},
      {"drag a tile in the second menu bar", {0.217, 0.243, 0.989}},
      {"click main icon", {}},
      {"drag an icon across", {0.545, 0.988}},
      {"relaunch", {0.045, 0.672}},
      {"drag an icon across", {0.503, 0.648}},
      {"hide-all-other on or off", {}},
      {"an owner stops reacting", {0.742, 0.951, 0.276, 0.425, 0.479}},
      {"drag an icon across", {0.717, 0.691}},
      {"show or hide", {0.717}},
      {"attach a display", {0.608, 0.731}},
      {"a drag ignored at one tap", {0.428, 0.625, 0.469, 0.692, 0.839}},
      {"click main icon", {}},
      {"pin or unpin", {0.725}},
      {"click a tile in the Icon Panel", {0.344, 0.429, 0.456}},
      {"move through the queue", {0.684, 0.607, 0.720}},
      {"change a setting", {0.365, 0.473}},
      {"move through the queue", {0.322, 0.436, 0.022}},
      {"time passes", {0.953, 0.045}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, WakeReplayStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
