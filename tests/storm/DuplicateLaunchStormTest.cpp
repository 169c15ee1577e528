// A person's drag of the separator while the Always Hidden zone slides out of sight: the shrunk
// sequences (Storm.h, `play`) replayed as they were found, each of which must play without a
// failure.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class DuplicateLaunchStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(DuplicateLaunchStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
}

// Steps 1 to 10 of both: a health repair's hide-all-other moves raise a showAll, with the Hidden
// section empty after the person's first separator drag; the person's second drag starts in the
// instant the showAll ends, while the Always Hidden zone is still in sight. Dropped 38 points left
// of the separator's centre, the separator went past the always-hidden separator, which then took
// its 10000-point length and pushed our separator off the screen. The program's recovery of that
// order resets the stored positions to the launch-safe pair, so a duplicate launch emptied Visible
// (seed 20240101, shrunk from its first 1153 steps); without a start, our items stayed unhealthy.
std::vector<Step> beforeTheDrop() {
    return {{"drag a tile in the Icon Panel", {0.066, 0.383, 0.086}},
            {"attach a display", {0.564, 0.134}},
            {"a trigger fires", {0.454, 0.159, 0.449}},
            {"drag the separator", {0.006}},
            {"hide-all-other on or off", {}},
            {"detach the display", {}},
            {"time passes", {0.334, 0.799}},
            {"a trigger fires", {0.178, 0.483, 0.865}},
            {"health repair", {}},
            {"drag the separator", {0.437}}};
}

std::vector<Step> then(Step last) {
    std::vector<Step> steps = beforeTheDrop();
    steps.push_back(std::move(last));
    return steps;
}

const Sequence kSequences[] = {
    {"ADuplicateLaunchKeepsVisible", then({"duplicate launch", {}})},
    {"OurItemsStayHealthy", then({"time passes", {0.9, 0.9}})},
};

INSTANTIATE_TEST_SUITE_P(Found, DuplicateLaunchStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
