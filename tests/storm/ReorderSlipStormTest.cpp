// The move storm's shrunk sequences of a reorder whose drop slipped across a separator, replayed as
// they were found: each once broke an invariant, and each must now play through without a failure.
#include <gtest/gtest.h>

#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class ReorderSlipStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(ReorderSlipStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    // Each sequence ends in the reorder whose first drop slipped, and it stayed in its section.
    ASSERT_FALSE(outcome.transcript.empty());
    EXPECT_NE(outcome.transcript.back().find("a reorder of"), std::string::npos) << outcome.text();
    EXPECT_EQ(outcome.transcript.back().find("→"), std::string::npos) << outcome.text();
}

const Sequence kSequences[] = {
    // Moves out of Visible leave safetunnel next to the separator, with textinput the first icon
    // right of it. A reorder of safetunnel left of textinput whose first drop lands one slot left
    // lets it go left of the separator, in Hidden: the drag was posted, and the reorder reported
    // done with the icon in another section. It must see the slip and drag it back.
    {"AReorderWhoseDropSlipsPastTheSeparatorStaysInItsSection",
     {{"drag a tile in the Icon Panel", {0.500, 0.165, 0.289}},
      {"move through the queue", {0.015, 0.161, 0.572}},
      {"switch the Always Hidden section", {}},
      {"a drag stalls past the watchdog", {0.179, 0.531, 0.175, 0.417, 0.632}},
      {"drag a tile in the second menu bar", {0.096, 0.376, 0.028}},
      {"a drop one slot off", {0.110, 0.159, 0.187, 0.177, 0.941}},
      {"move through the queue", {0.143, 0.841, 0.644}},
      {"move through the queue", {0.296, 0.382, 0.477}},
      {"a drop one slot off", {0.061, 0.432, 0.740, 0.883, 0.241}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, ReorderSlipStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
