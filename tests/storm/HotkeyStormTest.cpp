// The hotkeys' and gestures' faults the long seeds found: the shrunk sequence of each, replayed as
// it was found (Storm.h, `play`); each once broke an invariant and must now play without one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class HotkeyStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(HotkeyStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // Hotkeys for twelve applications, one after another: the storm gave the twelfth the
    // combination of the second (a digit per application, ten digits), the system kept it for the
    // name registered first, and the press brought that other application to the front.
    {"EachApplicationsHotkeyIsItsOwn",
     {
         {"press an icon's hotkey", {0.100, 0.020}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.333}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.645}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.958}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.270}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.583}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.895}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.207}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.520}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.833}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.145}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.900, 0.458}}, {"time passes", {0.900, 0.200}},
         {"press an icon's hotkey", {0.100, 0.770}},
     }},
    // A drop in the second menu bar, followed by moves of the wake's replay: the person's Escape
    // came while one of them ran, when the window stays up by design, and the storm's person
    // never pressed it again. The gesture monitor stayed suspended under the window, so the
    // scroll in the bar revealed nothing (seed 20240103, step 373).
    {"EscapeAgainOnceTheMoveIsOver",
     {{"a drag ignored at one tap", {0.079, 0.253, 0.619, 0.021, 0.386}},
      {"hide-all-other on or off", {}},
      {"hide-all-other on or off", {}},
      {"drag a tile in the Icon Panel", {0.624, 0.327, 0.683}},
      {"drag a tile in the second menu bar", {0.302, 0.773, 0.847}},
      {"hide-all-other on or off", {}},
      {"relaunch", {0.396, 0.945}},
      {"sleep and wake", {0.799}},
      {"an icon flaps", {0.006, 0.363}},
      {"drag a tile in the second menu bar", {0.096, 0.376, 0.028}},
      {"a gesture in the menu bar", {0.480, 0.036, 0.409}}}},
    // The Icon Panel closed with the icons shown armed the session's forced fallback; the icons
    // hid in between, and the fallback, still pending, hid the pointer's dwell reveal the moment
    // it came (seed 20240103, step 737).
    {"ASpentFallbackLeavesTheDwellsReveal",
     {{"click main icon", {}},
      {"drag a tile in the Icon Panel", {0.488, 0.245, 0.668}},
      {"switch Space", {}},
      {"save and apply a profile", {}},
      {"a gesture in the menu bar", {0.897, 0.543, 0.565}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, HotkeyStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// Plays the first steps of a seed's sequence: STORM_PREFIX="seed:count:played".
TEST(HotkeyStormPrefix, DISABLED_TheSeedsFirstSteps) {
    const char* text = std::getenv("STORM_PREFIX");
    if (!text)
        GTEST_SKIP() << "STORM_PREFIX names no seed";
    unsigned long long seed = 0;
    int count = 0;
    int played = 0;
    if (std::sscanf(text, "%llu:%d:%d", &seed, &count, &played) != 3)
        GTEST_SKIP() << "STORM_PREFIX is seed:count:played";
    auto steps = generate(seed, count);
    steps.resize(std::min<std::size_t>(steps.size(), static_cast<std::size_t>(played)));
    const Outcome outcome = play(steps);
    std::fputs(outcome.text().c_str(), stdout);
    if (std::getenv("STORM_SHRINK_FOR") && !outcome.failures.empty()) {
        const auto shrunk = shrink(steps);
        for (const auto& step : shrunk)
            std::printf("  %s\n", step.describe().c_str());
        std::fputs(play(shrunk).text().c_str(), stdout);
    }
}

}  // namespace
}  // namespace tovelin::storm
