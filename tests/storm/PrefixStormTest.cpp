// Failures of the long seeds that only a seed's own path reaches, replayed as they were found: the
// seed's steps up to just after the one that failed, where the window of the failure is too
// narrow for the shrinker to keep. Each must now play through without a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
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

struct Prefix {
    const char* name;
    std::uint64_t seed;
    std::size_t steps;
    /// Too long to play under a sanitizer within the test time-out.
    bool longUnderSanitizer = false;
};
void PrintTo(const Prefix& prefix, std::ostream* out) {
    *out << prefix.name << " (seed " << prefix.seed << ", " << prefix.steps << " steps)";
}

const Prefix kPrefixes[] = {
    // After a kill -9 and a start, the hide-all-other repair moved the allow-listed icons that
    // stood in Always Hidden out to Visible; ClipKeep's move (ClipKeep stood there unpinned) was
    // refused, and the failed move out pinned it where it stayed, as a failed move out of Always
    // Hidden does whether the icon was pinned before or not. The storm took the new pin for one
    // the relaunch had made up (step 598).
    {"AFailedMoveOutAfterAStartPinsTheIconWhereItStayed", 20240104, 598},
    // The hide-all-other enforcement of a wake, its moves refused one after another, revealed
    // every section for a move of its own just as the bar had been quiet long enough to be judged:
    // the separator was still sliding from its hiding length to its place, so our items' windows
    // read as detached ("unattachedWindows") for the few hundredths of a second the slide lasts
    // (step 1577). Our items are judged once they stand where they slide to.
    {"OurItemsAreJudgedOnceTheySettle", 20240101, 1580, true},
    // A quit that fell inside one of the program's own Command-drags: the hide-all-other
    // enforcement was dragging storm15 out of Hidden when the person quit the program; the drag's
    // thread ended with the process, its mouse-up unposted, and the icon followed the pointer
    // right of the separator, in sight, while the started program kept it Hidden (step 858).
    {"AQuitDuringTheProgramsDragLetsGoOfTheIcon", 20240104, 862},
};

class PrefixStorm : public ::testing::TestWithParam<Prefix> {};

TEST_P(PrefixStorm, TheSeedsStepsUpToTheFailurePlayWithoutAFailure) {
    const Prefix& prefix = GetParam();
    if (kSanitized && prefix.longUnderSanitizer)
        GTEST_SKIP() << prefix.steps << " storm steps outlast the test time-out under a sanitizer";
    auto steps = generate(prefix.seed, 2500);
    steps.resize(prefix.steps);
    const Outcome outcome = play(steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

INSTANTIATE_TEST_SUITE_P(Found, PrefixStorm, ::testing::ValuesIn(kPrefixes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
