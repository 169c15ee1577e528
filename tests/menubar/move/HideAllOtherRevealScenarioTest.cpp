// The hide-all-other enforcement reveals every section for its drags and takes the reveal away
// at its end; a move that began while it waited revealed them for its own drags, and the
// enforcement leaves them shown until that move has ended. Judged by where the desktop puts the
// icon.
#include <gtest/gtest.h>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"

namespace tovelin::test {
namespace {

// With the always-hidden section on, DropSync stands in Hidden (AlwaysHiddenMoveScenarioTest).

class HideAllOtherRevealScenarioTest : public MoveScenarioTest {
  protected:
    HideAllOtherRevealScenarioTest()
        : MoveScenarioTest(platform::desktop::Scenario::defaultDesktop(),
                           storedSettingsWithAlwaysHidden()) {}
};

// The rule is switched on from what a reveal shows, so the enforcement finds nothing to drag: it
// reveals every section, waits, and takes the reveal away. A move of DropSync into Always Hidden
// asked during that wait shows every section for its own drag; had the enforcement collapsed
// Always Hidden under it, the drag would aim at a seeded boundary and let DropSync go in Hidden,
// a failure that changes a section.
TEST_F(HideAllOtherRevealScenarioTest, TheEnforcementLeavesTheRevealOfAMoveUnderWay) {
    start();
    ASSERT_NE(manager->alwaysHiddenSeparatorItem(), nullptr);
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    std::optional<bool> switchedOn;
    manager->hideAllOtherWorkflow().enableHideAllOther([&](bool ok) { switchedOn = ok; });
    ASSERT_TRUE(desktop.runUntil([&] { return switchedOn.has_value(); }, 10));
    ASSERT_EQ(switchedOn, true);
    manager->hidingService->cancelRehide();
    desktop.runFor(1);  // the audit the switch schedules
    ASSERT_FALSE(manager->moveTaskCoordinator().isMoveRunning());
    logs->clear();

    auto enforcing = platform::spawn(
        [](std::shared_ptr<MenuBarManager> m) {
            return m->hideAllOtherWorkflow().enforceHideAllOtherRule(
                "reveal-test", true, MenuBarPhysicalMoveOrigin::explicitUserAction);
        },
        manager);
    ASSERT_TRUE(desktop.runUntil(
        [&] { return !posted(HidingService::hiddenSectionShowAllNotification).empty(); }, 5));
    desktop.runFor(0.1);
    ASSERT_FALSE(enforcing.isDone());
    auto moving = platform::spawn(enqueued, manager, app(kDropSync),
                                  MenuBarZoneMoveRequest::hiddenToAlwaysHidden,
                                  MenuBarPhysicalMoveOrigin::explicitUserAction);
    ASSERT_TRUE(desktop.runUntil([&] { return moving.isDone() && enforcing.isDone(); }, 60));
    desktop.runFor(0.5);

    EXPECT_EQ(moving.result().value_or(std::nullopt), true);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "alwaysHidden");
    EXPECT_EQ(zoneName(scannedZoneShowingAll(kDropSync)), "alwaysHidden");
    EXPECT_EQ(enforcing.result(), true);
    EXPECT_TRUE(logged("MenuBarHideAllOtherWorkflow",
                       "Hide-all-other enforcement waits for the running move before restoring "
                       "the hidden state"));
    EXPECT_EQ(input->cursorHideBalance(), 0);
    expectOwnItemsHealthy("after the move and the enforcement");
}

}  // namespace
}  // namespace tovelin::test
