// A person's drop re-keys every item of the bar, and each owner stores the new positions of its
// items that the drop moved. When that store left the always-hidden separator under its older
// seed while the person's drop moved the separator left past it, the next start took the seed for
// one right of the separator, put the always-hidden separator next to it and moved ClipKeep into
// Always Hidden (seed 20240103, played from step 2158).
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class RestartStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(RestartStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    // The Icon Panel's Always Hidden tile takes icons there and seeds the always-hidden
    // separator; after a kill -9 and start, the person drags Weatherly across the separator,
    // and a second kill -9 and start must find ClipKeep still Hidden.
    {"AKillAfterAPersonsDropKeepsTheAlwaysHiddenSeparatorLeftOfClipKeep",
     {{"click a tile in the Icon Panel", {0.757, 0.376, 0.021}},
      {"relaunch", {0.226, 0.851}},
      {"drag an icon across", {0.638, 0.290}},
      {"relaunch", {0.155, 0.125}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, RestartStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
