// The hide-all-other enforcement reveals every section for its drags and takes the reveal away
// at its end; a move that began while it waited revealed them for its own drags, and the
// enforcement leaves them shown until that move has ended. Judged by where the desktop puts the
// icon.
#include <gtest/gtest.h>

#include <algorithm>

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

// QuickNote stands in Visible, outside the allow-list, when the person moves it into Always
// Hidden; the enforcement begins while that move runs, and its scan still finds QuickNote in
// Visible. Its move to Hidden waits for the person's move and then finds QuickNote out of Visible
// already, where the rule wants it: had it dragged QuickNote on, QuickNote would stand in Hidden
// and the pin just set would be gone.
TEST_F(HideAllOtherRevealScenarioTest, AMoveTheRuleQueuedYieldsToThePersonsNewerMove) {
    start();
    ASSERT_NE(manager->alwaysHiddenSeparatorItem(), nullptr);
    ASSERT_EQ(moveStandard(kQuickNote, false), true);
    desktop.runFor(2);
    ASSERT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
    manager->settings.modify([&](TovelinSettings& s) {
        s.hideAllOtherMenuBarItems = true;
        s.hideAllOtherVisibleItemIds = {app(kDropSync).uniqueId()};
    });
    manager->saveSettings();
    // Shown, as a click on our icon shows it: the enforcement measures the separator.
    auto shown = platform::spawn([](std::shared_ptr<HidingService> h) { return h->show(); },
                                 manager->hidingService);
    ASSERT_TRUE(desktop.runUntil([&] { return shown.isDone(); }, 10));
    manager->hidingService->cancelRehide();
    desktop.runFor(1);  // the audit the save schedules
    ASSERT_FALSE(manager->moveTaskCoordinator().isMoveRunning());
    const std::string quickNote = app(kQuickNote).uniqueId();
    logs->clear();

    const std::size_t revealsBefore =
        posted(HidingService::hiddenSectionShowAllNotification).size();
    auto enforcing = platform::spawn(
        [](std::shared_ptr<MenuBarManager> m) {
            return m->hideAllOtherWorkflow().enforceHideAllOtherRule(
                "requeue-test", true, MenuBarPhysicalMoveOrigin::explicitUserAction);
        },
        manager);
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            return posted(HidingService::hiddenSectionShowAllNotification).size() > revealsBefore;
        },
        5));
    desktop.runFor(0.1);
    ASSERT_FALSE(enforcing.isDone());
    ASSERT_FALSE(manager->moveTaskCoordinator().isMoveRunning());
    auto moving = platform::spawn(enqueued, manager, app(kQuickNote),
                                  MenuBarZoneMoveRequest::visibleToAlwaysHidden,
                                  MenuBarPhysicalMoveOrigin::explicitUserAction);
    ASSERT_TRUE(desktop.runUntil([&] { return moving.isDone() && enforcing.isDone(); }, 90));
    desktop.runFor(0.5);

    EXPECT_EQ(moving.result().value_or(std::nullopt), true);
    EXPECT_EQ(zoneName(desktopZone(kQuickNote)), "alwaysHidden");
    EXPECT_EQ(zoneName(scannedZoneShowingAll(kQuickNote)), "alwaysHidden");
    const std::vector<std::string>& pins = manager->settings.peek().alwaysHiddenPinnedItemIds;
    EXPECT_NE(std::find(pins.begin(), pins.end(), quickNote), pins.end());
    EXPECT_FALSE(logged("MenuBarStandardIconMoveWorkflow",
                        "Cleared stale always-hidden pin after successful move-to-hidden"));
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "visible");  // the rule did its own work
    EXPECT_EQ(input->cursorHideBalance(), 0);
    expectOwnItemsHealthy("after the move and the enforcement");
}

}  // namespace
}  // namespace tovelin::test
