// The visibility-intent replay on the virtual clock: its gate, its 0.9 s and 0.5 s waits, its
// eight attempts (more while the wake window is open), the order of pins and hide-all-other, the
// give-up with the hidden-state restore, and cancellation.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ManagerTestSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture for the replay tests. managerWith prepares a manager with the chosen visibility intents,
// the test then schedules a replay and moves the virtual clock, and enforcements reads back which
// enforcement calls the fakes traced. No real time passes, so waits can be checked to a fraction
// of a second.
class ManagerReplayTest : public ManagerTest {
  protected:
    MenuBarManager& managerWith(bool pins, bool hideAllOther) {
        MenuBarManager& m = makeManager();
        m.settings.modify([&](TovelinSettings& s) {
            // Pins count as an intent only together with the enabled section, so both settings are
            // written here; the first test stores pins alone to show the difference.
            if (pins) {
                s.alwaysHiddenSectionEnabled = true;
                s.alwaysHiddenPinnedItemIds = {"com.example.pinned"};
            }
            s.hideAllOtherMenuBarItems = hideAllOther;
            if (hideAllOther)
                s.hideAllOtherVisibleItemIds = {"com.example.keep"};
        });
        // Made now, so that the fakes are reachable.
        m.statusItemRecoveryWorkflow();
        m.alwaysHiddenPinWorkflow();
        m.hideAllOtherWorkflow();
        // The result is dropped on purpose: whatever the set-up traced must not show up in the
        // calls a test expects.
        fakes.trace->take();
        return m;
    }
    // Filters the trace without consuming it, so a second call in the same test returns the
    // earlier enforcements again plus the new ones, in the order they ran.
    std::vector<std::string> enforcements() {
        std::vector<std::string> out;
        for (auto& line : fakes.trace->lines) {
            if (line.starts_with("pins.enforce") || line.starts_with("hideAllOther.enforce"))
                out.push_back(line);
        }
        return out;
    }
    // The tests subtract two readings and compare the difference with a number of seconds.
    double now() { return desktop.loop().now().time_since_epoch().count(); }
};

TEST_F(ManagerReplayTest, WithoutAnIntentOnlyAutoRehideIsRearmed) {
    for (bool pinsWithoutSection : {false, true}) {
        SCOPED_TRACE(pinsWithoutSection ? "pins but no section" : "nothing");
        MenuBarManager& m = managerWith(false, false);
        // The section stays disabled here, so the stored pin must not start a replay.
        if (pinsWithoutSection)
            m.settings.modify([](TovelinSettings& s) { s.alwaysHiddenPinnedItemIds = {"x"}; });
        m.scheduleVisibilityIntentReplay("status-item-recreate");
        // No task exists at all, rather than one that finishes early; the rearm has already been
        // logged when the call returns.
        EXPECT_FALSE(m.visibilityIntentReplayTask.valid());
        EXPECT_TRUE(logged("MenuBarManager",
                           "Auto-rehide rearmed after recovery replay "
                           "(status-item-recreate-no-visibility-intent)"));
        // Both passes expect the same line, so the first pass's line has to go or it would satisfy
        // the second one.
        logs->clear();
    }
}

TEST_F(ManagerReplayTest, HealthyReplayEnforcesAfterItsFirstWaitAndRearms) {
    MenuBarManager& m = managerWith(false, true);
    m.scheduleVisibilityIntentReplay("status-item-recreate");
    // The two steps straddle the 0.9 s wait: at 0.89 s nothing may have run, at 0.91 s the first
    // attempt has.
    desktop.runFor(0.89);
    EXPECT_THAT(enforcements(), IsEmpty());
    desktop.runFor(0.02);
    EXPECT_THAT(enforcements(),
                ElementsAre("hideAllOther.enforce(status-item-recreate-attempt-1,false,none)"));
    EXPECT_TRUE(logged("MenuBarManager",
                       "Auto-rehide rearmed after recovery replay "
                       "(status-item-recreate-attempt-1)"));
}

TEST_F(ManagerReplayTest, DormancyRefusesEveryAttemptUntilItGivesUp) {
    MenuBarManager& m = managerWith(false, true);
    // The dormancy of 300 s far outlasts the replay, so each of the eight attempts meets it.
    fakes.recovery->recoveryDormantUntil = desktop.loop().wallNow() + platform::seconds(300);
    // The pending restore and the hidden state are both set up front, because the give-up branch
    // is expected to log a restored hidden state and then drop the pending flag.
    m.pendingRecoveryHideRestore = true;
    m.hidingService->state.set(HidingState::hidden);
    double start = now();
    m.scheduleVisibilityIntentReplay("status-item-recreate");
    desktop.runUntil([&] { return m.visibilityIntentReplayTask.isDone(); }, 10);
    // Attempt 1 comes after 0.9 s and attempts 2 to 8 follow 0.5 s apart, which makes 4.4 s. The
    // task ends with the eighth attempt, without another wait behind it.
    EXPECT_NEAR(now() - start, 0.9 + 7 * 0.5, 1e-6);
    EXPECT_THAT(enforcements(), IsEmpty());
    auto lines = logLines("MenuBarManager");
    // Only the start of the line is compared, since the rest of the message is not of interest
    // here; the count shows that every attempt asked the gate anew.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.starts_with(
                                    "Visibility intent enforcement skipped "
                                    "during recovery dormancy");
                            }),
              8);
    EXPECT_TRUE(logged("MenuBarManager",
                       "Visibility intent replay gave up after 8 attempts (status-item-recreate)"));
    EXPECT_TRUE(logged("MenuBarManager",
                       "Restored hidden state after visibility intent replay "
                       "failed (status-item-recreate-replay-gave-up)"));
    // Giving up uses up the pending restore, so a later recovery does not find it still set.
    EXPECT_FALSE(m.pendingRecoveryHideRestore);
}

// Attempt n runs at 0.9 + (n - 1) * 0.5 s. Attempt 89 falls at 44.9 s, still inside the 45 s
// window, and attempt 90 at 45.4 s, just after it, which is where the replay may stop. The usual
// limit of eight has long been passed by then.
TEST_F(ManagerReplayTest, AnOpenWakeWindowKeepsTheReplayTryingUntilItEnds) {
    MenuBarManager& m = managerWith(false, true);
    StatusItemHealthSnapshot unhealthy = healthySnapshot();
    unhealthy.structure = StatusItemStructure::unattachedWindows;
    // The anchors stay unhealthy throughout, so no attempt can succeed and only the end of the
    // window stops the replay.
    fakes.recovery->snapshots = {unhealthy};
    fakes.recovery->pendingWakeVisibleAllowListReplayUntil =
        desktop.loop().wallNow() + platform::seconds(45);
    m.scheduleVisibilityIntentReplay("healthy-validation-wake-resume");
    // At 20 s attempt 39 has run (0.9 + 38 * 0.5 = 19.9 s), so a replay bound to eight attempts
    // would be over.
    desktop.runFor(20);
    EXPECT_FALSE(m.visibilityIntentReplayTask.isDone());
    desktop.runUntil([&] { return m.visibilityIntentReplayTask.isDone(); }, 40);
    auto lines = logLines("MenuBarManager");
    auto gaveUp = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("Visibility intent replay gave up after ");
    });
    // An assertion rather than an expectation, because the next statement dereferences the
    // iterator.
    ASSERT_NE(gaveUp, lines.end());
    EXPECT_EQ(*gaveUp,
              "Visibility intent replay gave up after 90 attempts "
              "(healthy-validation-wake-resume)");
    // The give-up also clears the expired window instead of leaving an old deadline behind.
    EXPECT_FALSE(fakes.recovery->pendingWakeVisibleAllowListReplayUntil.has_value());
}

TEST_F(ManagerReplayTest, CancelledDuringTheFirstWaitDoesNothing) {
    MenuBarManager& m = managerWith(false, true);
    m.scheduleVisibilityIntentReplay("profile-settings");
    // Half a second lies inside the 0.9 s wait, so the task is cancelled before its first attempt.
    desktop.runFor(0.5);
    m.cancelVisibilityIntentReplay("test");
    // Ten more seconds cover the 4.4 s that a full run of eight attempts would take, so a replay
    // that survived its cancellation would be seen.
    desktop.runFor(10);
    EXPECT_THAT(enforcements(), IsEmpty());
    EXPECT_FALSE(logged("MenuBarManager",
                        "Auto-rehide rearmed after recovery replay "
                        "(profile-settings-attempt-1)"));
}

// The second replay starts at 0.5 s and begins its own full wait, so it enforces at 1.4 s. The
// first would have enforced at 0.9 s; its reason must not appear. One healthy attempt is enough,
// hence a single entry within the 5 s.
TEST_F(ManagerReplayTest, ANewReplayReplacesTheRunningOne) {
    MenuBarManager& m = managerWith(false, true);
    m.scheduleVisibilityIntentReplay("first");
    desktop.runFor(0.5);
    m.scheduleVisibilityIntentReplay("second");
    desktop.runFor(5);
    EXPECT_THAT(enforcements(), ElementsAre("hideAllOther.enforce(second-attempt-1,false,none)"));
}

// A failed pin enforcement does not cut the attempt short: hide-all-other still runs after it, and
// the attempt as a whole counts as failed. With no wake window open, the retry runs both steps
// again, unlike the wake test below.
TEST_F(ManagerReplayTest, FailingPinsStillRunHideAllOtherThenRetry) {
    MenuBarManager& m = managerWith(true, true);
    // The fake answers by the reason's suffix: attempt 1 fails and attempt 2 succeeds.
    fakes.pins->answer = [](const std::string& reason) { return reason.ends_with("-2"); };
    // No always-hidden separator item yet: the always-hidden anchors count as unhealthy too.
    m.scheduleVisibilityIntentReplay("status-item-recreate");
    // Attempts run at 0.9 s and 1.4 s, and a third would come at 1.9 s, so 1.45 s stops right
    // behind the second.
    desktop.runFor(1.45);
    EXPECT_THAT(enforcements(),
                ElementsAre("pins.enforce(status-item-recreate-attempt-1,none)",
                            "hideAllOther.enforce(status-item-recreate-attempt-1,false,none)",
                            "pins.enforce(status-item-recreate-attempt-2,none)",
                            "hideAllOther.enforce(status-item-recreate-attempt-2,false,none)"));
    EXPECT_TRUE(logged("MenuBarManager",
                       "Visibility intent replay waiting for healthy "
                       "always-hidden anchors (status-item-recreate-attempt-1)"));
}

// Pins that cannot be audited (the always-hidden separator has no live frame while the bar is
// hidden or shown) once kept the wake window's replay running the allow-list's enforcement, every
// section shown and hidden again, about once a second until the window ran out.
TEST_F(ManagerReplayTest, OnceTheAllowListIsPutBackTheWakeWindowClosesAndOnlyThePinsRetry) {
    // Both intents are active, so the two can be told apart: the allow-list succeeds at once while
    // the pins never do.
    MenuBarManager& m = managerWith(true, true);
    fakes.pins->answer = [](const std::string&) { return false; };
    fakes.recovery->pendingWakeVisibleAllowListReplayUntil =
        desktop.loop().wallNow() + platform::seconds(45);
    fakes.recovery->pendingDeferredWakeRestoreReason = "wakeResume";
    // Three pieces of pending wake state are set before the replay; the checks at the end expect
    // all of them to be cleared.
    m.pendingRecoveryHideRestore = true;
    const double start = now();
    m.scheduleVisibilityIntentReplay("healthy-validation-wake-resume");
    desktop.runUntil([&] { return m.visibilityIntentReplayTask.isDone(); }, 50);
    // The same 4.4 s as without a window, although 45 s were granted: closing the window after the
    // first attempt brings the limit of eight back.
    EXPECT_NEAR(now() - start, 0.9 + 7 * 0.5, 1e-6);
    // Within the window hide-all-other is called with true and systemWakeRecovery, where the other
    // tests see false and none. It appears once, in attempt 1, after the pins.
    std::vector<std::string> expected = {
        "pins.enforce(healthy-validation-wake-resume-attempt-1,none)",
        "hideAllOther.enforce(healthy-validation-wake-resume-attempt-1,true,systemWakeRecovery)"};
    for (int attempt = 2; attempt <= 8; ++attempt)
        expected.push_back(
            fmt::format("pins.enforce(healthy-validation-wake-resume-attempt-{},none)", attempt));
    EXPECT_EQ(enforcements(), expected);
    EXPECT_FALSE(fakes.recovery->pendingWakeVisibleAllowListReplayUntil.has_value());
    EXPECT_FALSE(fakes.recovery->pendingDeferredWakeRestoreReason.has_value());
    EXPECT_FALSE(m.pendingRecoveryHideRestore);
    EXPECT_TRUE(logged("MenuBarManager",
                       "Visibility intent replay gave up after 8 attempts "
                       "(healthy-validation-wake-resume)"));
}

// Asks the gate directly, one condition at a time. Each block resets its flag before the next, so
// a refusal can have only the cause under test.
TEST_F(ManagerReplayTest, GateRules) {
    MenuBarManager& m = managerWith(false, true);
    EXPECT_TRUE(m.canEnforceVisibilityIntent("r"));

    m.isExecutingStatusItemRecovery = true;
    EXPECT_FALSE(m.canEnforceVisibilityIntent("r"));
    EXPECT_TRUE(logged("MenuBarManager",
                       "Visibility intent enforcement skipped during status-item recovery (r)"));
    m.isExecutingStatusItemRecovery = false;

    // A running hide or show animation refuses the enforcement even though the anchors are
    // healthy.
    m.hidingService->isAnimating = true;
    EXPECT_FALSE(m.canEnforceVisibilityIntent("r"));
    m.hidingService->isAnimating = false;

    // Hidden with the separator known from the cache: only a wake replay inside the window.
    StatusItemHealthSnapshot hidden = healthySnapshot();
    // The snapshot differs from a healthy one in three fields: phase, separator source and
    // geometry confidence. The main item stays live, as the logged line confirms.
    hidden.hidingPhase = StatusItemHidingPhase::hidden;
    hidden.separatorAnchorSource = MenuBarAnchorSource::cached;
    hidden.geometryConfidence = StatusItemGeometryConfidence::cached;
    fakes.recovery->snapshots = {hidden};
    // The wake reason alone is not enough while no window is set.
    EXPECT_FALSE(m.canEnforceVisibilityIntent("healthy-validation-wake-resume-attempt-1"));
    EXPECT_TRUE(logged("MenuBarManager",
                       "Visibility intent enforcement skipped until status-item anchors are "
                       "healthy (healthy-validation-wake-resume-attempt-1, structure=ready, "
                       "geometry=cached, main=live, separator=cached)"));
    fakes.recovery->pendingWakeVisibleAllowListReplayUntil =
        desktop.loop().wallNow() + platform::seconds(45);
    EXPECT_TRUE(m.canEnforceVisibilityIntent("healthy-validation-wake-resume-attempt-1"));
    // The window alone is not enough either: with the same snapshot and the same open window, a
    // reason from another kind of recovery is refused.
    EXPECT_FALSE(m.canEnforceVisibilityIntent("status-item-recreate-attempt-1"));
}

}  // namespace
}  // namespace tovelin::test
