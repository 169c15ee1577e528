// The hide-all-other enforcement reveals every section for its drags and takes the reveal away
// at its end; a move that began while it waited revealed them for its own drags, and the
// enforcement leaves them shown until that move has ended. Judged by where the desktop puts the
// icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "support/Person.h"

namespace tovelin::test {
namespace {

// With the always-hidden section on, DropSync stands in Hidden (AlwaysHiddenMoveScenarioTest).

class HideAllOtherRevealScenarioTest : public MoveScenarioTest {
  protected:
    HideAllOtherRevealScenarioTest()
        : MoveScenarioTest(platform::desktop::Scenario::defaultDesktop(),
                           storedSettingsWithAlwaysHidden()) {}

    /// The icons are moved into Visible, the rule is switched on with DropSync alone allow-listed
    /// and the icons are shown, as a click on our icon shows them (the enforcement measures the
    /// separator); the audit the save schedules has run.
    void switchTheRuleOnWith(std::initializer_list<const char*> visible) {
        start();
        ASSERT_NE(manager->alwaysHiddenSeparatorItem(), nullptr);
        for (const char* icon : visible) {
            if (!icon)
                continue;
            ASSERT_EQ(moveStandard(icon, false), true);
            desktop.runFor(2);
            ASSERT_EQ(zoneName(desktopZone(icon)), "visible");
        }
        manager->settings.modify([&](TovelinSettings& s) {
            s.hideAllOtherMenuBarItems = true;
            s.hideAllOtherVisibleItemIds = {app(kDropSync).uniqueId()};
        });
        manager->saveSettings();
        show(1);
        ASSERT_FALSE(manager->moveTaskCoordinator().isMoveRunning());
    }

    platform::Task<bool> enforce(const char* reason) {
        return platform::spawn(
            [](std::shared_ptr<MenuBarManager> m, std::string why) {
                return m->hideAllOtherWorkflow().enforceHideAllOtherRule(
                    std::move(why), true, MenuBarPhysicalMoveOrigin::explicitUserAction);
            },
            manager, std::string(reason));
    }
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

// Icons stand in Visible, outside the allow-list, when the enforcement reads the zones it plans
// from; then the person moves one of them into Always Hidden, through the program or with their
// own hand (a Command-drag while the enforcement shows every section). The rule's move of it,
// whether it waits for the person's move or comes after a move of another icon the rule made
// meanwhile, finds the icon out of Visible already, where the rule wants it: had it dragged the
// icon on, the icon would stand in Hidden (and a pin just set would be gone). The rule's other
// icons still go to Hidden.
struct PersonsNewerMove {
    const char* name;
    const char* moved;  // the person's icon
    const char* also;   // another icon in Visible the rule moves, or none
    bool byHand;        // the person's own Command-drag, not a move asked of the program
};

class AMoveTheRuleQueuedTest : public HideAllOtherRevealScenarioTest,
                               public ::testing::WithParamInterface<PersonsNewerMove> {};

TEST_P(AMoveTheRuleQueuedTest, YieldsToThePersonsNewerMove) {
    const PersonsNewerMove& row = GetParam();
    switchTheRuleOnWith({row.moved, row.also});
    if (HasFatalFailure())
        return;
    const std::string moved = app(row.moved).uniqueId();
    logs->clear();

    const std::size_t revealsBefore =
        posted(HidingService::hiddenSectionShowAllNotification).size();
    auto enforcing = enforce("requeue-test");
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            return posted(HidingService::hiddenSectionShowAllNotification).size() > revealsBefore;
        },
        5));
    desktop.runFor(0.1);
    ASSERT_FALSE(enforcing.isDone());
    ASSERT_FALSE(manager->moveTaskCoordinator().isMoveRunning());
    std::optional<platform::Task<std::optional<bool>>> moving;
    if (row.byHand) {
        const platform::Rect alwaysHidden =
            desktop.info(manager->alwaysHiddenSeparatorItem()->desktopItem()).frame;
        person::commandDrag(info(row.moved).frame.center(),
                            {alwaysHidden.minX() - 3, alwaysHidden.midY()});
        desktop.runFor(0.1);
        ASSERT_EQ(zoneName(desktopZone(row.moved)), "alwaysHidden");
    } else {
        moving = platform::spawn(enqueued, manager, app(row.moved),
                                 MenuBarZoneMoveRequest::visibleToAlwaysHidden,
                                 MenuBarPhysicalMoveOrigin::explicitUserAction);
    }
    ASSERT_TRUE(
        desktop.runUntil([&] { return (!moving || moving->isDone()) && enforcing.isDone(); }, 90));
    desktop.runFor(0.5);

    EXPECT_EQ(zoneName(desktopZone(row.moved)), "alwaysHidden");
    EXPECT_EQ(zoneName(scannedZoneShowingAll(row.moved)), "alwaysHidden");
    if (moving) {
        EXPECT_EQ(moving->result().value_or(std::nullopt), true);
        const std::vector<std::string>& pins = manager->settings.peek().alwaysHiddenPinnedItemIds;
        EXPECT_NE(std::find(pins.begin(), pins.end(), moved), pins.end());
    }
    if (row.also)
        EXPECT_EQ(zoneName(desktopZone(row.also)), "hidden");
    else
        EXPECT_FALSE(logged("MenuBarStandardIconMoveWorkflow",
                            "Cleared stale always-hidden pin after successful move-to-hidden"));
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "visible");  // the rule did its own work
    EXPECT_EQ(input->cursorHideBalance(), 0);
    expectOwnItemsHealthy("after the move and the enforcement");
}

INSTANTIATE_TEST_SUITE_P(
    HideAllOtherRevealScenarioTest, AMoveTheRuleQueuedTest,
    ::testing::Values(PersonsNewerMove{"TheOnlyIconTheRuleMoves", kQuickNote, nullptr, false},
                      PersonsNewerMove{"TheRightOfTwo", kQuickNote, kStatMon, false},
                      PersonsNewerMove{"TheLeftOfTwo", kStatMon, kQuickNote, false},
                      PersonsNewerMove{"TheOnlyIconByHand", kQuickNote, nullptr, true},
                      PersonsNewerMove{"TheRightOfTwoByHand", kQuickNote, kStatMon, true}),
    [](const ::testing::TestParamInfo<PersonsNewerMove>& info) { return info.param.name; });

// Two icons stand in Visible, outside the allow-list, when the enforcement begins; its first
// pass drags both into Hidden, and right after the rule's move of them the person moves one on
// into Always Hidden (the rule's next moves, of icons it cannot drag, wait for it). The second
// pass plans from the zones of the enforcement's first scan, where both icons still stood in
// Visible, and its moves of them start without waiting for any other: had it dragged the icon
// on, the icon would stand in Hidden again and the pin the person's move set would be gone.
struct MovedBetweenPasses {
    const char* name;
    const char* moved;  // the icon the person moves on into Always Hidden
    const char* other;
};

class AMoveBetweenTheRulesPassesTest : public HideAllOtherRevealScenarioTest,
                                       public ::testing::WithParamInterface<MovedBetweenPasses> {};

TEST_P(AMoveBetweenTheRulesPassesTest, StaysWhereThePersonPutIt) {
    const MovedBetweenPasses& row = GetParam();
    switchTheRuleOnWith({row.moved, row.other});
    if (HasFatalFailure())
        return;
    const std::string moved = app(row.moved).uniqueId();
    logs->clear();

    auto enforcing = enforce("between-passes-test");
    // The first pass has dragged both into Hidden, and no move runs for a moment.
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            return zoneName(desktopZone(row.moved)) == "hidden" &&
                   zoneName(desktopZone(row.other)) == "hidden" &&
                   !manager->moveTaskCoordinator().isMoveRunning();
        },
        60));
    ASSERT_FALSE(enforcing.isDone());
    auto moving = platform::spawn(enqueued, manager, app(row.moved),
                                  MenuBarZoneMoveRequest::hiddenToAlwaysHidden,
                                  MenuBarPhysicalMoveOrigin::explicitUserAction);
    ASSERT_TRUE(desktop.runUntil([&] { return moving.isDone() && enforcing.isDone(); }, 90));
    desktop.runFor(0.5);

    EXPECT_EQ(moving.result().value_or(std::nullopt), true);
    EXPECT_EQ(zoneName(desktopZone(row.moved)), "alwaysHidden");
    EXPECT_EQ(zoneName(scannedZoneShowingAll(row.moved)), "alwaysHidden");
    const std::vector<std::string>& pins = manager->settings.peek().alwaysHiddenPinnedItemIds;
    EXPECT_NE(std::find(pins.begin(), pins.end(), moved), pins.end());
    EXPECT_EQ(zoneName(desktopZone(row.other)), "hidden");
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "visible");
    EXPECT_EQ(input->cursorHideBalance(), 0);
    expectOwnItemsHealthy("after the move and the enforcement");
}

INSTANTIATE_TEST_SUITE_P(HideAllOtherRevealScenarioTest, AMoveBetweenTheRulesPassesTest,
                         ::testing::Values(MovedBetweenPasses{"TheRight", kQuickNote, kStatMon},
                                           MovedBetweenPasses{"TheLeft", kStatMon, kQuickNote}),
                         [](const ::testing::TestParamInfo<MovedBetweenPasses>& info) {
                             return info.param.name;
                         });

// The notched laptop carries the bar left of the primary display. A scan fills the menu bar's
// cache; then the laptop is made primary, which moves the origin under it, and the next scan
// comes within the cache's life. The frames it gives are where the icons stand now: frames from
// the old arrangement would put icons in other sections than they stand in, and the hide-all-other
// rule, judging zones from them against a separator measured afresh, dragged an icon out of Always
// Hidden.
class ScansOnTheLaptopLeftOfThePrimary : public MoveScenarioTest {
  protected:
    ScansOnTheLaptopLeftOfThePrimary()
        : MoveScenarioTest(arrangedDefaultDesktop("laptop-left-of-primary.json"),
                           storedSettingsWithAlwaysHidden()) {}
};

TEST_F(ScansOnTheLaptopLeftOfThePrimary, AScanAfterTheLaptopIsMadePrimaryReadsTheNewFrames) {
    start();
    ASSERT_FALSE(refreshedItems().empty());
    auto screens = desktop.desktop().screens();
    ASSERT_EQ(screens.size(), 2u);
    desktop.desktop().arrangeScreens({screens[1].spec, screens[0].spec});
    desktop.runFor(0.5);
    const std::vector<MenuBarItemPosition> items = refreshedItems();
    ASSERT_FALSE(items.empty());
    for (const char* icon : {kDropSync, kQuickNote, kSnapIt}) {
        SCOPED_TRACE(icon);
        auto found = std::find_if(items.begin(), items.end(), [&](const MenuBarItemPosition& i) {
            return i.app.menuExtraIdentifier == icon;
        });
        ASSERT_NE(found, items.end());
        EXPECT_NEAR(found->app.centerX().value_or(0), info(icon).frame.midX(), 1);
    }
}

}  // namespace
}  // namespace tovelin::test
