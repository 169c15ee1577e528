/*
 * Checks when a gate lets automatic moves through, using a fixed start time and offsets from it
 * instead of a real clock. Wake recovery needs an armed period with budget left, while moves a
 * user asked for pass without arming. Each test builds its own gate, so no counts carry over.
 */
#include <gtest/gtest.h>

#include "menubar/move/MenuBarAutomaticMoveGate.h"

namespace tovelin {
namespace {

using Origin = MenuBarPhysicalMoveOrigin;
constexpr platform::Date t0{1000};
platform::Date at(double seconds) {
    return t0 + platform::seconds(seconds);
}

TEST(AutomaticMoveGateTest, FreshGateRefusesOnlyWakeRecovery) {
    MenuBarAutomaticMoveGate gate;
    EXPECT_FALSE(gate.allowsAutomaticMove(Origin::systemWakeRecovery, t0));
    EXPECT_TRUE(gate.allowsAutomaticMove(Origin::explicitUserAction, t0));
    EXPECT_TRUE(gate.allowsAutomaticMove(Origin::appleScriptUserAction, t0));
    EXPECT_EQ(gate.armedMoveBudget(), 6);
    EXPECT_FALSE(gate.armedUntil());
}

TEST(AutomaticMoveGateTest, ArmedPeriodAllowsTheBudget) {
    MenuBarAutomaticMoveGate gate;
    gate.arm(6, t0, 30);
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(gate.allowsAutomaticMove(Origin::systemWakeRecovery, at(i)));
        gate.recordAutomaticMove(Origin::systemWakeRecovery, at(i));
    }
    EXPECT_FALSE(gate.allowsAutomaticMove(Origin::systemWakeRecovery, at(7)));
    EXPECT_TRUE(gate.allowsAutomaticMove(Origin::explicitUserAction, at(7)));
    // By now the 30-second period that began at t0 has run out as well.
    EXPECT_FALSE(gate.allowsAutomaticMove(Origin::systemWakeRecovery, at(31)));

    // Re-arming forgets the moves counted so far.
    gate.arm(2, at(40), 30);
    // The six earlier moves are only 35 to 40 seconds old here, so the 60-second window alone
    // would still count them against the new budget of 2.
    EXPECT_TRUE(gate.allowsAutomaticMove(Origin::systemWakeRecovery, at(41)));
    EXPECT_TRUE(gate.recentAutomaticMoves().empty());
}

TEST(AutomaticMoveGateTest, SlidingWindowKeepsAnEntryExactly60SecondsOld) {
    MenuBarAutomaticMoveGate gate;
    // The period of 600 seconds outlasts the window, so only the age of the one recorded move
    // decides below.
    gate.arm(1, t0, 600);
    gate.recordAutomaticMove(Origin::systemWakeRecovery, at(0));
    EXPECT_FALSE(gate.allowsAutomaticMove(Origin::systemWakeRecovery, at(60)));
    EXPECT_TRUE(gate.allowsAutomaticMove(Origin::systemWakeRecovery, at(60.001)));
    // The query at 60.001 itself dropped the expired entry.
    EXPECT_TRUE(gate.recentAutomaticMoves().empty());
}

TEST(AutomaticMoveGateTest, BudgetIsClampedAndUserMovesAreNotRecorded) {
    MenuBarAutomaticMoveGate gate;
    gate.arm(40, t0, 30);
    EXPECT_EQ(gate.armedMoveBudget(), 24);
    gate.arm(-3, t0, 30);
    EXPECT_EQ(gate.armedMoveBudget(), 0);
    // One second into the armed period, the zero budget alone refuses the move.
    EXPECT_FALSE(gate.allowsAutomaticMove(Origin::systemWakeRecovery, at(1)));
    gate.recordAutomaticMove(Origin::explicitUserAction, at(1));
    gate.recordAutomaticMove(Origin::appleScriptUserAction, at(1));
    EXPECT_TRUE(gate.recentAutomaticMoves().empty());
}

}  // namespace
}  // namespace tovelin
