// The hiding storm on a few fixed seeds: each plays a seeded afternoon of a person's and the
// system's events against the program, faults included, and fails with the seed and a shrunk
// sequence of steps when an invariant breaks (Storm.h).
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class HidingStorm : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(HidingStorm, EveryInvariantHoldsThroughTheStorm) {
    Report report = run(GetParam(), 300);
    EXPECT_TRUE(report.outcome.failures.empty()) << report.text();
    EXPECT_EQ(report.outcome.figures.iconsLost, 0) << report.text();
    EXPECT_EQ(report.outcome.figures.hiddenIconFlashes, 0) << report.text();
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, HidingStorm,
                         ::testing::Values(1, 24, 33, 4711, 90210, 20240101));

// The generator is the seed's alone, and every operation it names exists.
TEST(HidingStormSteps, ASeedGivesTheSameStepsAndEveryStepNamesAnOperation) {
    const auto steps = generate(99, 200);
    const auto again = generate(99, 200);
    ASSERT_EQ(again.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(again[i].describe(), steps[i].describe());
        bool known = false;
        for (const auto& operation : operations())
            known = known || steps[i].operation == operation.name;
        EXPECT_TRUE(known) << steps[i].operation;
    }
}

}  // namespace
}  // namespace tovelin::storm
