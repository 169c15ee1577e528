// A person's move that outlasts the quiet time: the shrunk sequence of each such fault, replayed as
// it was found (Storm.h, `play`); each once broke an invariant and must now play without one.
#include <gtest/gtest.h>

#include <string>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

class DriftStorm : public ::testing::TestWithParam<Sequence> {};

TEST_P(DriftStorm, TheShrunkSequencePlaysWithoutAFailure) {
    const Outcome outcome = play(GetParam().steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    // The person's move really ran and landed: without it the sequence would pass for nothing.
    EXPECT_GE(outcome.figures.movesVerified, 1) << outcome.text();
}

const Sequence kSequences[] = {
    // An owner that hangs makes the next move's cache refresh wait out its time-outs: the second
    // menu bar's drop of a Visible icon onto the Hidden row ran over 8 s, longer than the quiet
    // time, and the bar was judged quiet in the half second after the move had reported and
    // before the drop's result was taken, so the icon the person had just moved counted as one
    // that left Visible on its own (seed 20240103, step 502).
    {"ADropsMoveIsThePersonsBeforeTheBarIsQuiet",
     {{"an owner stops reacting", {0.854, 0.042, 0.632, 0.793, 0.408}},
      {"drag a tile in the second menu bar", {0.169, 0.464, 0.493}}}},
};

INSTANTIATE_TEST_SUITE_P(Found, DriftStorm, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::storm
