// The person Command-drags the main icon far left, applications launched afterwards put their
// icons right of it and carry it further from the right end than the distance stored for it, and
// the next start took that for drift: the start-up recovery applied the launch-safe positions
// and six icons changed section (seed 93, step 51).
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class Seed93Storm : public ::testing::TestWithParam<Sequence> {};

TEST_P(Seed93Storm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

const Sequence kSequences[] = {
    {"IconsLaunchedRightOfAMainIconDraggedFarLeftAreNoDriftAtTheNextStart",
     {{"launch an application", {0.445, 0.896}},
      {"switch the Always Hidden section", {}},
      {"launch an application", {0.478, 0.850}},
      {"a drag stalls past the watchdog", {0.545, 0.187, 0.378, 0.038, 0.372}},
      {"show or hide", {0.148}},
      {"drag the main icon", {0.982, 0.169}},
      {"launch an application", {0.093, 0.717}},
      {"launch an application", {0.538, 0.865}},
      {"relaunch", {0.806, 0.130}},
      {"move through the queue", {0.955, 0.775, 0.068}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, Seed93Storm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
