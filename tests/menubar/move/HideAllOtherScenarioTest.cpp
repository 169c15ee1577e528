// The hide-all-other rule on the desktop: switching it on builds the allow-list from what a
// reveal shows; its audit names what stands on the wrong side (identities kept private) and moves
// nothing; after a wake the replay repairs the menu bar by Command-drags within the armed budget,
// judged by where the desktop puts the icons and by a fresh scan; with authentication required
// and nobody there to answer, the wake repair stays an audit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/runtime/Registry.h"
#include "platform/system/LocalAuthentication.h"
#include "settings/PersistenceService.h"
#include "support/DesktopTruth.h"

namespace tovelin::test {
namespace {

using ::testing::ElementsAre;

constexpr const char* kCategory = "MenuBarHideAllOtherWorkflow";

class HideAllOtherScenarioTest : public MoveScenarioTest {
  protected:
    // Without the top-bar host, whose icons stand in its own bar (a scan counts them as Visible,
    // but no Command-drag moves them).
    HideAllOtherScenarioTest() : MoveScenarioTest(defaultDesktopWithoutTopBarHost()) {}
    HideAllOtherScenarioTest(platform::desktop::Scenario scenario, TovelinSettings stored)
        : MoveScenarioTest(std::move(scenario), std::move(stored)) {}

    std::vector<std::string> allowList() {
        return manager->settings.peek().hideAllOtherVisibleItemIds;
    }
    /// The rule on with this allow-list, saved as the settings view saves it.
    void ruleOn(std::vector<std::string> ids) {
        manager->settings.modify([&](TovelinSettings& s) {
            s.hideAllOtherMenuBarItems = true;
            s.hideAllOtherVisibleItemIds = std::move(ids);
        });
        manager->saveSettings();
    }
    void sleepAndWake() {
        desktop.desktop().sleep();
        desktop.runFor(5);
        desktop.desktop().wake();
    }
    /// QuickNote in Visible, DropSync allow-listed in Hidden, QuickNote's drags ignored (so the
    /// repair has long to go), then a wake: returns once the repair's first drag was made.
    void startALongWakeRepair() {
        start();
        ASSERT_EQ(moveStandard(kQuickNote, false), true);
        desktop.runFor(2);
        ruleOn({app(kDropSync).uniqueId()});
        desktop.runFor(1);
        input->ignoreCommandDragsOf(
            item(kQuickNote),
            {platform::events::EventTapLocation::hid, platform::events::EventTapLocation::session});
        const std::size_t dropsBefore = drops().size();
        logs->clear();
        sleepAndWake();
        ASSERT_TRUE(desktop.runUntil([&] { return drops().size() > dropsBefore; }, 30));
    }
    /// DropSync moved into Always Hidden (which pins it), the rule switched on with the Visible
    /// icons allow-listed and the hidden icons shown; the audit the switch schedules has run.
    void dropSyncPinnedAndTheRuleOn() {
        start();
        ASSERT_NE(manager->alwaysHiddenSeparatorItem(), nullptr);
        auto pinning = platform::spawn(enqueued, manager, app(kDropSync),
                                       MenuBarZoneMoveRequest::hiddenToAlwaysHidden,
                                       MenuBarPhysicalMoveOrigin::explicitUserAction);
        ASSERT_TRUE(desktop.runUntil([&] { return pinning.isDone(); }, 30));
        ASSERT_EQ(pinning.result().value_or(std::nullopt), true);
        desktop.runFor(2);
        ASSERT_EQ(zoneName(desktopZone(kDropSync)), "alwaysHidden");
        std::optional<bool> switchedOn;
        manager->hideAllOtherWorkflow().enableHideAllOther([&](bool ok) { switchedOn = ok; });
        ASSERT_TRUE(desktop.runUntil([&] { return switchedOn.has_value(); }, 10));
        ASSERT_EQ(switchedOn, true);
        show();
        desktop.runFor(1);
        ASSERT_FALSE(manager->moveTaskCoordinator().isMoveRunning());
    }
    /// Every section shown, as for a move (Always Hidden's icons stand in sight when read), and a
    /// scan that fills the menu bar's cache.
    void showAllAndScan() {
        auto showingAll = platform::spawn(
            [](std::shared_ptr<HidingService> h) { return h->showAll(); }, manager->hidingService);
        ASSERT_TRUE(desktop.runUntil([&] { return showingAll.isDone(); }, 10));
        desktop.runFor(0.3);
        ASSERT_FALSE(refreshedItems().empty());
    }
    /// The rule's enforcement, as a person's action asks for it, run to its end; then every icon
    /// of `before` stands in its section, DropSync is still pinned and nothing was dragged.
    void expectTheRuleMovesNothing(const std::map<std::string, Section>& before) {
        ASSERT_FALSE(manager->moveTaskCoordinator().isMoveRunning());
        const std::size_t dropsBefore = drops().size();
        const std::uint64_t movesBefore = manager->moveTaskCoordinator().movesStarted();
        auto enforcing = platform::spawn(
            [](std::shared_ptr<MenuBarManager> m) {
                return m->hideAllOtherWorkflow().enforceHideAllOtherRule(
                    "test", true, MenuBarPhysicalMoveOrigin::explicitUserAction);
            },
            manager);
        ASSERT_TRUE(desktop.runUntil([&] { return enforcing.isDone(); }, 60));
        desktop.runFor(0.5);
        const std::map<std::string, Section> now = readMenuBar(desktop.desktop()).sections();
        for (const auto& [icon, section] : before) {
            auto found = now.find(icon);
            ASSERT_NE(found, now.end()) << icon;
            EXPECT_EQ(found->second, section) << icon;
        }
        const std::vector<std::string>& pins = manager->settings.peek().alwaysHiddenPinnedItemIds;
        EXPECT_NE(std::find(pins.begin(), pins.end(), app(kDropSync).uniqueId()), pins.end());
        EXPECT_EQ(drops().size(), dropsBefore)
            << "the rule dragged an icon it had no reason to move";
        EXPECT_EQ(manager->moveTaskCoordinator().movesStarted(), movesBefore)
            << "the rule moved icons that stood where it wants them";
    }
    /// No line of these categories names an application in public.
    void expectNoPublicIdentity() {
        for (const auto& entry : logs->allEntries()) {
            if (entry.category.find("HideAllOther") == std::string::npos &&
                entry.category.find("Pin") == std::string::npos &&
                entry.category.find("AlwaysHidden") == std::string::npos)
                continue;
            EXPECT_EQ(entry.composedMessage.find("com.example."), std::string::npos)
                << entry.composedMessage;
        }
    }
};

// QuickNote was moved to Visible; the icons are hidden when the rule is switched on: the
// settings-button reveal shows them, and the allow-list holds exactly the non-exempt icon seen in
// Visible (not our own items, the clock or Control Center).
TEST_F(HideAllOtherScenarioTest, SwitchingItOnBuildsTheAllowListFromAReveal) {
    start();
    ASSERT_EQ(moveStandard(kQuickNote, false), true);
    desktop.runFor(2);
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    std::optional<bool> reported;
    manager->hideAllOtherWorkflow().enableHideAllOther([&](bool ok) { reported = ok; });
    ASSERT_TRUE(desktop.runUntil([&] { return reported.has_value(); }, 10));
    EXPECT_EQ(reported, true);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::expanded);
    EXPECT_THAT(allowList(), ElementsAre(app(kQuickNote).uniqueId()));
    auto stored = PersistenceService::shared()->loadSettings();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->hideAllOtherMenuBarItems);
    EXPECT_EQ(stored->hideAllOtherVisibleItemIds, allowList());
    // The save schedules an audit after 0.5 s: QuickNote in Visible, the rest outside.
    desktop.runFor(1);
    EXPECT_TRUE(logged(kCategory,
                       "Hide-all-other enforcement audited without physical moves "
                       "(settingsChanged); explicit user or automation move required for "
                       "cursor-moving repair"));
    EXPECT_TRUE(drops().size() == 1u);  // QuickNote's own move only
    expectNoPublicIdentity();
}

// The audit's two checks, the first one winning: allow-listed icons outside Visible (named, but
// only privately), else the count of icons on the wrong side. It never moves anything, and it
// waits while the icons are hidden (the separator cannot be measured then).
TEST_F(HideAllOtherScenarioTest, TheAuditNamesWhatIsMisplacedPrivatelyAndMovesNothing) {
    start();
    desktop.runFor(1);
    ruleOn({});
    desktop.runFor(1);
    EXPECT_TRUE(loggedStarting(kCategory, "Hide-all-other audit").empty());
    EXPECT_FALSE(loggedStarting("MenuBarManager",
                                "Visibility intent enforcement skipped until status-item anchors "
                                "are healthy (settingsChanged")
                     .empty());
    show();
    logs->clear();
    ruleOn({app(kDropSync).uniqueId()});  // DropSync stands in Hidden
    desktop.runFor(1);
    EXPECT_TRUE(logged(kCategory,
                       "Hide-all-other audit found 1 allow-listed visible item(s) outside Visible "
                       "without moving the cursor (settingsChanged): <private>"));
    EXPECT_TRUE(loggedStarting(kCategory, "Hide-all-other audit found 1 item(s)").empty());

    // DropSync brought to Visible by the person's request, QuickNote too: only QuickNote is on
    // the wrong side now.
    ASSERT_EQ(moveStandard(kDropSync, false), true);
    ASSERT_EQ(moveStandard(kQuickNote, false), true);
    desktop.runFor(2);
    show();
    logs->clear();
    const std::size_t dropsBefore = drops().size();
    manager->hideAllOtherWorkflow().scheduleHideAllOtherEnforcement("settingsChanged", std::nullopt,
                                                                    0.5);
    desktop.runFor(1.5);
    EXPECT_TRUE(logged(kCategory,
                       "Hide-all-other audit found 1 item(s) outside the allow-list intent "
                       "without moving the cursor (settingsChanged)"));
    EXPECT_EQ(drops().size(), dropsBefore);
    EXPECT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
    expectNoPublicIdentity();
}

// A launch is audited for the launched application's icons only: DayPeek (outside the allow-list,
// in Hidden) passes although QuickNote stands in Visible; QuickNote's own launch counts it.
TEST_F(HideAllOtherScenarioTest, ALaunchIsAuditedForTheLaunchedApplicationOnly) {
    start();
    ASSERT_EQ(moveStandard(kDropSync, false), true);
    ASSERT_EQ(moveStandard(kQuickNote, false), true);
    desktop.runFor(2);
    show();
    ruleOn({app(kDropSync).uniqueId()});
    desktop.runFor(1);
    logs->clear();
    relaunchOwnerOf("com.example.daypeek.today");
    EXPECT_TRUE(logged(kCategory,
                       "Hide-all-other enforcement audited without physical moves "
                       "(didLaunch:com.example.daypeek); explicit user or automation move "
                       "required for cursor-moving repair"));
    relaunchOwnerOf(kQuickNote);
    EXPECT_TRUE(logged(kCategory,
                       "Hide-all-other audit found 1 item(s) outside the allow-list intent "
                       "without moving the cursor (didLaunch:com.example.quicknote)"));
    EXPECT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
}

// After a wake the replay enforces the rule physically: QuickNote (not allow-listed) goes out of
// Visible first, DropSync (allow-listed) comes in, within a budget of min(max(2n, 6), 24) moves
// armed for 30 s; the icons end hidden again, and the desktop and a fresh scan agree.
TEST_F(HideAllOtherScenarioTest, AWakeRepairsTheMenuBarWithinTheArmedBudget) {
    start();
    ASSERT_EQ(moveStandard(kQuickNote, false), true);
    desktop.runFor(2);
    ruleOn({app(kDropSync).uniqueId()});
    desktop.runFor(1);
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    ASSERT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
    logs->clear();
    const std::size_t dropsBefore = drops().size();

    sleepAndWake();
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            return zoneName(desktopZone(kDropSync)) == "visible" &&
                   zoneName(desktopZone(kQuickNote)) == "hidden" &&
                   manager->hidingService->state.get() == HidingState::hidden;
        },
        60));
    desktop.runFor(3);
    EXPECT_EQ(zoneName(scannedZone(kDropSync)), "visible");
    EXPECT_EQ(zoneName(scannedZone(kQuickNote)), "hidden");
    // The icons outside the allow-list were dragged out first (QuickNote among them, and the
    // system extras the status items' re-creation after the wake left right of the separator);
    // DropSync's drag came after them.
    auto made = drops();
    made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(dropsBefore));
    auto dropSync = std::find_if(made.begin(), made.end(),
                                 [&](const auto& d) { return d.item == item(kDropSync); });
    ASSERT_NE(dropSync, made.end());
    ASSERT_NE(dropSync, made.begin());
    EXPECT_TRUE(std::any_of(made.begin(), dropSync,
                            [&](const auto& d) { return d.item == item(kQuickNote); }));
    // The budget was armed for the icons the rule concerns on the bar (every icon but our own,
    // the clock and Control Center: 2n capped at 24), and the automatic drags stayed within it.
    // The second pass asks the first pass's moves again; an icon already where the rule puts it
    // is not dragged twice.
    std::size_t concerned = 0;
    for (const auto& icon : desktop.desktop().statusItems())
        concerned += icon.inMenuBar && !icon.fixed && icon.owner != desktop.desktop().selfPid();
    ASSERT_GE(concerned, 12u);
    auto& gate = AccessibilityService::shared()->automaticMoveGate;
    EXPECT_EQ(gate.armedMoveBudget(), 24);
    EXPECT_GE(gate.recentAutomaticMoves().size(), 1u);
    EXPECT_FALSE(
        loggedStarting("MenuBarStandardIconMoveWorkflow", "Move of <private> needs no drag")
            .empty());
    EXPECT_LE(static_cast<int>(gate.recentAutomaticMoves().size()), gate.armedMoveBudget());
    expectHiddenZoneOffScreen("after the wake repair");
    expectOwnItemsHealthy("after the wake repair");
    expectNoPublicIdentity();
}

// The process ends (quit or kill -9) while a long wake repair drags: the repair ends with the
// move that runs then, so nothing of the manager outlives it and nothing is dragged afterwards.
TEST_F(HideAllOtherScenarioTest, AWakeRepairEndsWithTheProcess) {
    startALongWakeRepair();
    if (HasFatalFailure())
        return;

    std::weak_ptr<MenuBarManager> ended = manager;
    manager.reset();
    platform::Registry::install<MenuBarManager>(nullptr);
    EXPECT_TRUE(desktop.runUntil([&] { return ended.expired(); }, 4));
    const std::size_t dropsAtEnd = drops().size();
    desktop.runFor(20);
    EXPECT_EQ(drops().size(), dropsAtEnd);
    EXPECT_EQ(platform::Registry::find<MenuBarManager>(), nullptr);
}

// The person switches the rule off while a long wake repair drags: the move under way ends, and
// no further icon is dragged by the rule.
TEST_F(HideAllOtherScenarioTest, SwitchingTheRuleOffStopsAWakeRepair) {
    startALongWakeRepair();
    if (HasFatalFailure())
        return;

    manager->settings.modify([](TovelinSettings& s) { s.hideAllOtherMenuBarItems = false; });
    manager->saveSettings();
    ASSERT_TRUE(
        desktop.runUntil([&] { return !manager->moveTaskCoordinator().isMoveRunning(); }, 10));
    const std::size_t dropsAtOff = drops().size();
    desktop.runFor(20);
    EXPECT_EQ(drops().size(), dropsAtOff);
    EXPECT_FALSE(
        loggedStarting(kCategory, "Hide-all-other enforcement stopped: the rule was switched off")
            .empty());
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectHiddenZoneOffScreen("after the stopped repair");
}

// The entry checks in their order, each judged by its result and its line: physical moves
// without an origin are refused before anything else (the rule off too), a rule that is off holds,
// a running move defers the enforcement.
TEST_F(HideAllOtherScenarioTest, TheEntryChecksComeFirstInTheirOrder) {
    start();
    auto enforce = [&](bool physical, std::optional<MenuBarPhysicalMoveOrigin> origin) {
        auto task = platform::spawn(
            [](std::shared_ptr<MenuBarManager> m, bool p,
               std::optional<MenuBarPhysicalMoveOrigin> o) {
                return m->hideAllOtherWorkflow().enforceHideAllOtherRule("entry", p, o);
            },
            manager, physical, origin);
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 10));
        return task.result();
    };
    logs->clear();
    EXPECT_EQ(enforce(true, std::nullopt), false);
    EXPECT_TRUE(logged(kCategory,
                       "Physical menu bar moves rejected without an explicit user/automation "
                       "origin"));
    EXPECT_EQ(enforce(false, std::nullopt), true);  // the rule is off
    EXPECT_TRUE(loggedStarting(kCategory, "Hide-all-other audit").empty());

    ruleOn({app(kDropSync).uniqueId()});
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kQuickNote, false)));
    logs->clear();
    EXPECT_EQ(enforce(false, std::nullopt), false);
    EXPECT_TRUE(logged(kCategory,
                       "Hide-all-other enforcement skipped while icon move is in progress "
                       "(entry)"));
    EXPECT_TRUE(
        desktop.runUntil([&] { return !manager->moveTaskCoordinator().isMoveRunning(); }, 30));
}

// A wake repair whose drags of QuickNote are all ignored goes on with the other icons and ends
// incomplete; the replay tries once more and, the same move failing again, stops there (every
// further attempt would drag QuickNote in vain while the person's moves are refused). DropSync
// still comes back to Visible, and every automatic drag stays within the armed budget.
TEST_F(HideAllOtherScenarioTest, AWakeRepairWithAnIconThatWillNotMoveEndsIncomplete) {
    start();
    ASSERT_EQ(moveStandard(kQuickNote, false), true);
    desktop.runFor(2);
    ruleOn({app(kDropSync).uniqueId()});
    desktop.runFor(1);
    input->ignoreCommandDragsOf(item(kQuickNote), {platform::events::EventTapLocation::hid,
                                                   platform::events::EventTapLocation::session});
    logs->clear();
    sleepAndWake();
    ASSERT_TRUE(desktop.runUntil(
        [&] { return !loggedStarting(kCategory, "Hide-all-other enforcement incomplete").empty(); },
        120));
    // The replay tries again while the rule is not met, up to its limit of attempts.
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            return manager->visibilityIntentReplayTask.isDone() &&
                   !manager->moveTaskCoordinator().isMoveRunning();
        },
        120));
    desktop.runFor(2);
    EXPECT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "visible");
    EXPECT_EQ(zoneName(scannedZone(kDropSync)), "visible");
    const auto incomplete = loggedStarting(kCategory, "Hide-all-other enforcement incomplete");
    EXPECT_EQ(incomplete.size(), 2u);
    for (const std::string& line : incomplete)
        EXPECT_THAT(line, ::testing::MatchesRegex(".*failedMoves=[1-9][0-9]*\\)"));
    EXPECT_EQ(loggedStarting("MenuBarManager",
                             "Visibility intent replay stopped: the same 1 "
                             "hide-all-other move(s) failed again")
                  .size(),
              1u);
    auto& gate = AccessibilityService::shared()->automaticMoveGate;
    EXPECT_LE(static_cast<int>(gate.recentAutomaticMoves().size()), 24);
    expectHiddenZoneOffScreen("after the incomplete repair");
    EXPECT_EQ(input->cursorHideBalance(), 0);
}

// The same wake with authentication required and the icons hidden: nobody is there to answer,
// so nothing is revealed or dragged; the replay audits and says why.
TEST_F(HideAllOtherScenarioTest, AWakeRepairThatWouldNeedAuthenticationStaysAnAudit) {
    start();
    ASSERT_EQ(moveStandard(kQuickNote, false), true);
    desktop.runFor(2);
    manager->settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    ruleOn({app(kDropSync).uniqueId()});
    desktop.runFor(1);
    logs->clear();
    const std::size_t dropsBefore = drops().size();
    const std::size_t prompts = platform::system::LocalAuthentication::current()->history().size();
    const std::size_t reveals = posted(HidingService::hiddenSectionShowAllNotification).size();

    sleepAndWake();
    desktop.runFor(20);
    EXPECT_FALSE(
        loggedStarting(kCategory, "Hide-all-other physical enforcement kept to an audit").empty());
    EXPECT_EQ(drops().size(), dropsBefore);
    EXPECT_EQ(platform::system::LocalAuthentication::current()->history().size(), prompts);
    EXPECT_EQ(posted(HidingService::hiddenSectionShowAllNotification).size(), reveals);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    EXPECT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
}

/// The laptop with a display right of it carrying the bar, the always-hidden section on.
platform::desktop::Scenario displayBesideTheLaptop() {
    platform::desktop::Scenario s = defaultDesktopWithoutTopBarHost();
    platform::desktop::ScreenSpec external;
    external.displayID = 2;
    external.backingScale = 1;
    external.name = "Studio Display";
    external.frame = {1512, 0, 1920, 1080};
    s.screens.push_back(external);
    s.menuBarScreen = 2;
    s.mainScreen = 2;
    return s;
}

class HideAllOtherBesideTheLaptopTest : public HideAllOtherScenarioTest {
  protected:
    HideAllOtherBesideTheLaptopTest()
        : HideAllOtherScenarioTest(displayBesideTheLaptop(), storedSettingsWithAlwaysHidden()) {}
};

// The icons are shown and a scan has just read them on the display right of the laptop when that
// display is unplugged: the bar moves to the laptop, every icon far left of where the scan saw
// it. The rule's enforcement a moment later reads the icons again: a scan still answered from the
// reading before the unplugging would place every icon right of our separator, in Visible, and
// the rule would drag the icons outside its allow-list into Hidden, DropSync out of Always Hidden
// with them.
TEST_F(HideAllOtherBesideTheLaptopTest, AnUnpluggedDisplayLeavesNoOldPlacesToTheRule) {
    ASSERT_NO_FATAL_FAILURE(dropSyncPinnedAndTheRuleOn());
    const std::map<std::string, Section> before = readMenuBar(desktop.desktop()).sections();
    ASSERT_NO_FATAL_FAILURE(showAllAndScan());
    ASSERT_TRUE(desktop.desktop().removeScreen(2));
    desktop.runFor(1);
    ASSERT_EQ(desktop.desktop().screens().size(), 1u);
    expectTheRuleMovesNothing(before);
}

/// The default desktop with a short Hidden section: Wi-Fi, Battery and QuickNote, DropSync left
/// of them.
platform::desktop::Scenario aFewIcons() {
    platform::desktop::Scenario s = defaultDesktopWithoutTopBarHost();
    std::erase_if(s.menuBar, [](const platform::desktop::StatusItemSpec& item) {
        static const std::set<std::string> kept = {
            "com.apple.menuextra.battery", "com.apple.menuextra.wifi", kDropSync, kQuickNote};
        return !item.fixed && !kept.contains(item.identifier.value_or(""));
    });
    return s;
}

class HideAllOtherWithAlwaysHiddenTest : public HideAllOtherScenarioTest {
  protected:
    HideAllOtherWithAlwaysHiddenTest()
        : HideAllOtherScenarioTest(aFewIcons(), storedSettingsWithAlwaysHidden()) {}
};

// Every section is shown and a scan has just read the icons when the clock grows wider (it starts
// showing the date): every icon left of it, our separators too, slides left, and nothing tells
// the program. The rule's enforcement measures our separator afresh; judged against it, icons
// read from the scan before the slide stand far right of where they are: every Hidden icon looked
// Visible and was given a move of its own (one pinned in Always Hidden, seen Visible so, was
// dragged into Hidden after a start that had cached its place before our separators settled).
TEST_F(HideAllOtherWithAlwaysHiddenTest, AnIconGrownWiderLeavesTheRuleNoOldPlaces) {
    ASSERT_NO_FATAL_FAILURE(dropSyncPinnedAndTheRuleOn());
    const std::map<std::string, Section> before = readMenuBar(desktop.desktop()).sections();
    const std::optional<platform::desktop::ItemId> clock =
        desktop.desktop().findStatusItem("com.apple.menuextra.clock");
    ASSERT_TRUE(clock.has_value());
    ASSERT_NO_FATAL_FAILURE(showAllAndScan());
    desktop.desktop().setLength(*clock, desktop.desktop().statusItem(*clock)->width + 160);
    desktop.runFor(0.2);
    expectTheRuleMovesNothing(before);
}

}  // namespace
}  // namespace tovelin::test
