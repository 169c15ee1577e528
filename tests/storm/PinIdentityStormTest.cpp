// The pins a relaunch must hold, replayed from the long seed that once broke them: the seed's
// steps up to the one that failed must now play through without a failure.
#include <gtest/gtest.h>

#include "storm/Storm.h"

namespace tovelin::storm {
namespace {

// After a kill -9 and a start, the hide-all-other repair moved the allow-listed icons that stood
// in Always Hidden out to Visible; ClipKeep's move (ClipKeep stood there unpinned) was refused,
// and the failed move out pinned it where it stayed, as a failed move out of Always Hidden does
// whether the icon was pinned before or not. The storm took the new pin for one the relaunch had
// made up (seed 20240104, step 598).
TEST(PinIdentityStorm, AFailedMoveOutAfterAStartPinsTheIconWhereItStayed) {
    auto steps = generate(20240104, 2500);
    steps.resize(598);
    const Outcome outcome = play(steps);
    EXPECT_TRUE(outcome.failures.empty()) << outcome.text();
    EXPECT_EQ(outcome.figures.iconsLost, 0) << outcome.text();
    EXPECT_EQ(outcome.figures.hiddenIconFlashes, 0) << outcome.text();
}

}  // namespace
}  // namespace tovelin::storm
