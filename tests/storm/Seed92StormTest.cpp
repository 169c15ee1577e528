// A move into Always Hidden that began while the hide-all-other enforcement of a wake waited:
// the shrunk sequence (Storm.h, `play`), replayed as it was found; it once broke an invariant and
// must now play without a failure.
#include <gtest/gtest.h>

#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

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

// The hide-all-other enforcement of a wake, its moves refused one after another, revealed every
// section for a move of its own just as the bar had been quiet long enough to be judged: the
// separator was still sliding from its hiding length to its place, so our items' windows read as
// detached ("unattachedWindows") for the few hundredths of a second the slide lasts (seed
// 20240101, step 1577, once the wait for a running move before the restore changed its path).
// Our items are judged once they stand where they slide to. The seed's steps up to just after the
// one that failed, as found: the window is too narrow for the shrinker to keep.
TEST(Seed92StormPrefix, OurItemsAreJudgedOnceTheySettle) {
    if (kSanitized)
        GTEST_SKIP() << "1580 storm steps outlast the test time-out under a sanitizer";
    auto steps = generate(20240101, 2500);
    steps.resize(1580);
    const Outcome outcome = play(steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

}  // namespace
}  // namespace tovelin::storm
