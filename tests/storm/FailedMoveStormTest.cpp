// Moves that fail must change no section: the shrunk sequences in which a failed move left an icon
// (its own or another) in another section, replayed as they were found (Storm.h, `play`); each
// once broke an invariant and must now play through without a failure.
#include <gtest/gtest.h>

#include <ostream>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name;
}

std::string transcript(const Outcome& outcome) {
    std::string out;
    for (const auto& line : outcome.transcript)
        out += line + "\n";
    for (const auto& failure : outcome.failures)
        out += "step " + std::to_string(failure.step) + ": " + failure.invariant + ": " +
               failure.what + "\n";
    return out;
}

class FailedMoveStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(FailedMoveStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << transcript(outcome);
    EXPECT_EQ(outcome.figures.iconsLost, 0) << transcript(outcome);
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << transcript(outcome);
}

const Sequence kSequences[] = {
    // An Always Hidden → Hidden move whose first drop landed a slot off, right of the separator:
    // the whole Hidden lane stood under the camera housing, where no drop can rest, so the retry
    // could not land and the move failed with the icon in Visible (seed 36).
    {"AFailedMoveFromAlwaysHiddenPutsTheIconBack",
     {{"switch the Always Hidden section", {}},
      {"drag a tile in the second menu bar", {0.221, 0.289, 0.911}},
      {"drag a tile in the Icon Panel", {0.428, 0.114, 0.571}},
      {"launch an application", {0.286, 0.020}},
      {"Accessibility fault", {0.627, 0.853, 0.678}},
      {"click main icon", {}},
      {"move through the queue", {0.732, 0.069, 0.040}},
      {"launch an application", {0.232, 0.963}},
      {"click main icon", {}},
      {"quit an application", {0.100}},
      {"launch an application", {0.230, 0.133}},
      {"click main icon", {}},
      {"drag an icon across", {0.921, 0.827}},
      {"change a setting", {0.999, 0.383}},
      {"a drop one slot off", {0.844, 0.646, 0.608, 0.602, 0.293}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, FailedMoveStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
