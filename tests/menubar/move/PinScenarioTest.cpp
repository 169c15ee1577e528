// The always-hidden pins on the desktop: a pinned icon stays in Always Hidden across a relaunch of
// the program, of its owner, a sleep and a display change (judged by the desktop and a fresh
// scan); the pins follow a person's own Command-drags once the drag ends; and an always-hidden
// separator dragged right of the separator is rebuilt at its seed, once per 5 s, with a pin audit
// after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusBarController.h"
#include "settings/PersistenceService.h"
#include "support/DesktopTruth.h"
#include "triggers/HoverService.h"

namespace tovelin::test {
namespace {

using platform::events::Event;
using platform::events::EventType;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace flag = platform::events::flag;

constexpr const char* kPin = "MenuBarAlwaysHiddenPinWorkflow";

platform::Async<bool> zoneMove(std::shared_ptr<MenuBarManager> manager, RunningApp app,
                               MenuBarZoneMoveRequest request) {
    auto task = co_await manager->moveQueueWorkflow().enqueueZoneMove(
        app, request, MenuBarPhysicalMoveOrigin::explicitUserAction);
    if (!task)
        co_return false;
    bool moved = co_await *task;
    co_return moved;
}

class PinScenarioTest : public MoveScenarioTest {
  protected:
    explicit PinScenarioTest(
        platform::desktop::Scenario scenario = platform::desktop::Scenario::defaultDesktop())
        : MoveScenarioTest(std::move(scenario), storedSettingsWithAlwaysHidden()) {}

    bool move(const std::string& identifier, MenuBarZoneMoveRequest request) {
        auto task = platform::spawn(zoneMove, manager, app(identifier), request);
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 60));
        desktop.runFor(2);  // past the settle window
        return task.result().value_or(false);
    }
    std::vector<std::string> pins() { return manager->settings.peek().alwaysHiddenPinnedItemIds; }
    std::string pinOf(const std::string& identifier) { return app(identifier).uniqueId(); }
    void expectInAlwaysHidden(const std::string& identifier, const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(zoneName(desktopZone(identifier)), "alwaysHidden");
        EXPECT_EQ(zoneName(scannedZoneShowingAll(identifier)), "alwaysHidden");
        EXPECT_THAT(pins(), Contains(pinOf(identifier)));
    }

    /// A person's own Command-drag of the icon to `to` (event coordinates), and the drag end as
    /// the hover service reports it.
    void personDrags(platform::desktop::ItemId item, platform::Point to, bool reportEnd = true) {
        const platform::Point from =
            desktop.desktop().toEventRect(desktop.info(item).frame).center();
        auto send = [&](EventType type, platform::Point at) {
            Event e;
            e.type = type;
            e.location = at;
            e.flags = flag::command;
            input->userInput(e);
            desktop.runFor(0.05);
        };
        send(EventType::leftMouseDown, from);
        for (int step = 1; step <= 6; ++step)
            send(EventType::leftMouseDragged,
                 {from.x + (to.x - from.x) * step / 6, from.y + (to.y - from.y) * step / 6});
        send(EventType::leftMouseUp, to);
        desktop.runFor(0.5);
        if (!reportEnd)
            return;
        manager->hoverService->onUserDragEnd();
        desktop.runFor(1);
    }
    /// Starts the order repair as its callers do and, while its follow-up waits, shows every
    /// section (as the browse window that classified the icons does), so the follow-up can measure.
    void repairWithEverythingShown(const std::string& reason) {
        logs->clear();
        platform::spawn(
            [](std::shared_ptr<MenuBarManager> m, std::string why) {
                return m->alwaysHiddenPinWorkflow().repairAlwaysHiddenSeparatorOrder(why, true);
            },
            manager, reason);
        desktop.runFor(0.1);
        showAll();
        desktop.runFor(1.5);
    }
    /// Every section shown, as long as the person stays at the menu bar (no rehide meanwhile).
    void showAll() {
        manager->hidingService->cancelRehide();
        auto shown = platform::spawn([](std::shared_ptr<HidingService> h) { return h->showAll(); },
                                     manager->hidingService);
        EXPECT_TRUE(desktop.runUntil([&] { return shown.isDone(); }, 10));
        desktop.runFor(0.5);
    }
};

// Within 1.5 s after a move settled, a scheduled enforcement is not even scheduled.
TEST_F(PinScenarioTest, NoEnforcementIsScheduledWithinTheSettleWindowOfAMove) {
    start();
    auto moved = platform::spawn(zoneMove, manager, app(kDropSync),
                                 MenuBarZoneMoveRequest::hiddenToAlwaysHidden);
    ASSERT_TRUE(desktop.runUntil([&] { return moved.isDone(); }, 60));
    logs->clear();
    manager->alwaysHiddenPinWorkflow().scheduleAlwaysHiddenPinEnforcement("settle", std::nullopt,
                                                                          0.5);
    EXPECT_TRUE(logged(kPin,
                       "Always-hidden pin enforcement skipped during post-move settle "
                       "window (settle)"));
    desktop.runFor(2);
    EXPECT_TRUE(loggedStarting(kPin, "Always-hidden pin audit").empty());
    EXPECT_TRUE(loggedStarting(kPin, "Always-hidden pin enforcement audited").empty());
}

TEST_F(PinScenarioTest, APinnedIconStaysInAlwaysHiddenAcrossRelaunchesSleepAndADisplayChange) {
    start();
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    ASSERT_TRUE(move(kDropSync, MenuBarZoneMoveRequest::hiddenToAlwaysHidden));
    EXPECT_THAT(pins(), ElementsAre(pinOf(kDropSync)));
    expectInAlwaysHidden(kDropSync, "after the move");

    relaunch();
    expectInAlwaysHidden(kDropSync, "after the program's relaunch");
    expectOwnItemsHealthy("after the program's relaunch");

    relaunchOwnerOf(kDropSync);
    expectInAlwaysHidden(kDropSync, "after its owner's relaunch");

    desktop.desktop().sleep();
    desktop.runFor(5);
    desktop.desktop().wake();
    desktop.runFor(6);
    expectInAlwaysHidden(kDropSync, "after a sleep");

    platform::desktop::ScreenSpec external;
    external.displayID = 7;
    external.frame = {1512, 0, 1920, 1080};
    ASSERT_TRUE(desktop.desktop().addScreen(external));
    desktop.runFor(6);
    expectInAlwaysHidden(kDropSync, "after a display was added");
    EXPECT_THAT(pins(), ElementsAre(pinOf(kDropSync)));
    expectHiddenZoneOffScreen("at the end");
}

// A pinned icon's move to Visible: while every drag is ignored the icon stays where it stood and
// keeps its pin (at no moment of the move is it gone); once a drag lands the pin goes.
TEST_F(PinScenarioTest, AFailedMoveToVisibleKeepsTheIconsPin) {
    using platform::events::EventTapLocation;
    start();
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    manager->alwaysHiddenPinWorkflow().pin(app(kDropSync));
    ASSERT_THAT(pins(), ElementsAre(pinOf(kDropSync)));

    input->ignoreCommandDragsOf(item(kDropSync),
                                {EventTapLocation::hid, EventTapLocation::session});
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, false)));
    bool pinnedThroughout = true;
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            pinnedThroughout = pinnedThroughout && pins() == std::vector{pinOf(kDropSync)};
            return !manager->moveTaskCoordinator().isMoveRunning();
        },
        60));
    EXPECT_TRUE(pinnedThroughout);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    EXPECT_THAT(pins(), ElementsAre(pinOf(kDropSync)));

    input->ignoreCommandDragsOf(item(kDropSync), {});
    desktop.runFor(2);  // past the settle window
    EXPECT_EQ(moveStandard(kDropSync, false), true);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "visible");
    EXPECT_THAT(pins(), IsEmpty());
    EXPECT_TRUE(logged("MenuBarStandardIconMoveWorkflow",
                       "Cleared stale always-hidden pin after successful move-to-visible"));
}

// The status items on the display above the laptop, clear of any camera housing (the
// always-hidden separator stands far left, Always Hidden is empty): a person's drag out of Always
// Hidden moves that separator left without bringing it next to a housing.
class PinsAboveTheLaptopTest : public PinScenarioTest {
  protected:
    PinsAboveTheLaptopTest() : PinScenarioTest(arrangedDefaultDesktop("display-above.json")) {}
};

// The enforcement's checks in order, each judged by what the audit then says and by the
// desktop (it never drags): malformed pins are dropped from the store, a launch scopes the pins
// to its application, and a pin the hide-all-other allow-list names is left out.
TEST_F(PinsAboveTheLaptopTest, TheEnforcementChecksAndAuditsWithoutMovingAnything) {
    start();
    ASSERT_TRUE(move(kKeyVault, MenuBarZoneMoveRequest::hiddenToAlwaysHidden));
    showAll();  // the audit measures the always-hidden separator, which only shows then
    const std::size_t dropsBefore = drops().size();
    const std::string keyVault = pinOf(kKeyVault);  // in Always Hidden
    const std::string dropSync = pinOf(kDropSync);  // in Hidden
    manager->settings.modify([&](TovelinSettings& s) {
        s.alwaysHiddenPinnedItemIds = {"bad::statusItem:x", dropSync, keyVault};
    });
    auto enforce = [&](std::string reason, std::optional<std::string> bundle) {
        auto task = platform::spawn(
            [](std::shared_ptr<MenuBarManager> m, std::string why,
               std::optional<std::string> launched) {
                return m->alwaysHiddenPinWorkflow().enforceAlwaysHiddenPinsFor(why, launched);
            },
            manager, reason, bundle);
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 10));
        return task.result().value_or(true);
    };
    logs->clear();
    EXPECT_FALSE(enforce("test", std::nullopt));
    EXPECT_TRUE(logged(kPin, "Removing 1 unparseable pin IDs"));
    EXPECT_THAT(pins(), ElementsAre(dropSync, keyVault));
    auto stored = PersistenceService::shared()->loadSettings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->alwaysHiddenPinnedItemIds, pins());
    EXPECT_TRUE(logged(kPin,
                       "Always-hidden pin audit found 1 pinned item(s) outside Always Hidden "
                       "without moving the cursor (test)"));

    EXPECT_TRUE(enforce("didLaunch:com.example.keyvault", "com.example.keyvault"));
    EXPECT_FALSE(enforce("didLaunch:com.example.dropsync", "com.example.dropsync"));

    manager->settings.modify([&](TovelinSettings& s) {
        s.hideAllOtherMenuBarItems = true;
        s.hideAllOtherVisibleItemIds = {"com.example.dropsync"};
    });
    logs->clear();
    EXPECT_TRUE(enforce("exempt", std::nullopt));
    EXPECT_TRUE(logged(kPin,
                       "Always-hidden pin enforcement audited without physical moves (exempt); "
                       "explicit user or automation move required for cursor-moving repair"));
    EXPECT_EQ(drops().size(), dropsBefore);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
}

// A person drags DropSync into Always Hidden and out again to Visible: once each drag ends the
// icon is pinned, then unpinned; a drag end within 1.5 s of a move leaves the pins alone.
TEST_F(PinsAboveTheLaptopTest, ThePinsFollowAPersonsOwnCommandDrags) {
    start();
    showAll();
    const platform::Rect ahSeparator = desktop.desktop().toEventRect(
        desktop.info(manager->alwaysHiddenSeparatorItem()->desktopItem()).frame);
    personDrags(item(kDropSync), {ahSeparator.minX() - 6, ahSeparator.center().y});
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "alwaysHidden");
    EXPECT_EQ(zoneName(scannedZoneShowingAll(kDropSync)), "alwaysHidden");
    EXPECT_THAT(pins(), ElementsAre(pinOf(kDropSync)));
    EXPECT_TRUE(logged(kPin, "reconcilePins: auto-pinned <private>"));
    EXPECT_TRUE(logged(kPin, "reconcilePins: 1 pinned, 0 unpinned"));

    // Out again, just left of our main icon: far more than 20 points right of the boundary.
    logs->clear();
    showAll();
    const platform::Rect main =
        desktop.desktop().toEventRect(desktop.info(manager->mainStatusItem()->desktopItem()).frame);
    personDrags(item(kDropSync), {main.minX() - 4, main.center().y});
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "visible");
    EXPECT_EQ(zoneName(scannedZoneShowingAll(kDropSync)), "visible");
    EXPECT_THAT(pins(), IsEmpty());
    EXPECT_TRUE(logged(kPin, "reconcilePins: auto-unpinned <private>"));
    EXPECT_TRUE(logged(kPin, "reconcilePins: 0 pinned, 1 unpinned"));

    // A drag end just after a move settled: nothing changes.
    auto moved = platform::spawn(zoneMove, manager, app(kKeyVault),
                                 MenuBarZoneMoveRequest::hiddenToAlwaysHidden);
    ASSERT_TRUE(desktop.runUntil([&] { return moved.isDone(); }, 60));
    ASSERT_EQ(moved.result(), true);
    EXPECT_THAT(pins(), ElementsAre(pinOf(kKeyVault)));
    logs->clear();
    manager->hoverService->onUserDragEnd();
    desktop.runFor(1);
    EXPECT_TRUE(logged(kPin, "reconcilePins: skipped during post-move settle window"));
    EXPECT_THAT(pins(), ElementsAre(pinOf(kKeyVault)));
}

// A person drags the always-hidden separator right of the separator: the repair rebuilds it at its
// seed (far left on this display) and the follow-up audits the pins against the new boundary; a
// second misorder within 5 s is left alone (silently), one after that is repaired again.
TEST_F(PinsAboveTheLaptopTest, AnAlwaysHiddenSeparatorRightOfTheSeparatorIsRebuiltAtItsSeed) {
    start();
    ASSERT_TRUE(move(kKeyVault, MenuBarZoneMoveRequest::hiddenToAlwaysHidden));
    ASSERT_THAT(pins(), ElementsAre(pinOf(kKeyVault)));
    auto dragSeparatorRight = [&] {
        showAll();
        const platform::Rect main = desktop.desktop().toEventRect(
            desktop.info(manager->mainStatusItem()->desktopItem()).frame);
        personDrags(manager->alwaysHiddenSeparatorItem()->desktopItem(),
                    {main.minX() - 4, main.center().y}, false);
        const auto separator = desktop.info(manager->separatorItem()->desktopItem()).frame;
        const auto alwaysHidden =
            desktop.info(manager->alwaysHiddenSeparatorItem()->desktopItem()).frame;
        EXPECT_GT(alwaysHidden.minX(), separator.maxX());
    };

    dragSeparatorRight();
    const auto first = manager->alwaysHiddenSeparatorItem();
    repairWithEverythingShown("classification");
    ASSERT_NE(manager->alwaysHiddenSeparatorItem(), first);
    EXPECT_EQ(loggedStarting(kPin, "Always-hidden separator misordered").size(), 1u);
    EXPECT_TRUE(loggedStarting(kPin, "Always-hidden separator still misordered").empty());
    // Rebuilt at its seed, left of every icon: KeyVault stands in Hidden now, and the follow-up's
    // audit says so (it never moves anything).
    const auto rebuilt = desktop.info(manager->alwaysHiddenSeparatorItem()->desktopItem()).frame;
    EXPECT_LT(rebuilt.maxX(), info(kKeyVault).frame.minX());
    EXPECT_EQ(zoneName(desktopZone(kKeyVault)), "hidden");
    EXPECT_TRUE(logged(kPin,
                       "Always-hidden pin audit found 1 pinned item(s) outside Always Hidden "
                       "without moving the cursor (post-repair-classification)"));
    EXPECT_THAT(pins(), ElementsAre(pinOf(kKeyVault)));
    // Seeded for the display that carries the status items (no housing there: far left), never
    // for the laptop's housing.
    EXPECT_FALSE(logs->messages("StatusBarPositionRecoveryStore").empty());
    for (const std::string& line : logs->messages("StatusBarPositionRecoveryStore")) {
        if (line.starts_with("Seeding AH separator position")) {
            EXPECT_EQ(line, "Seeding AH separator position (1000000.000000)");
        }
    }

    // Within 5 s of that repair: nothing, not even a log line.
    dragSeparatorRight();
    const auto second = manager->alwaysHiddenSeparatorItem();
    repairWithEverythingShown("classification");
    EXPECT_EQ(manager->alwaysHiddenSeparatorItem(), second);
    EXPECT_TRUE(loggedStarting(kPin, "Always-hidden separator misordered").empty());

    desktop.runFor(3);
    repairWithEverythingShown("position-validation-screenParametersChanged");
    EXPECT_NE(manager->alwaysHiddenSeparatorItem(), second);
    EXPECT_EQ(loggedStarting(kPin, "Always-hidden separator misordered").size(), 1u);
    expectOwnItemsHealthy("after the repairs");
}

// On the notched laptop the always-hidden separator stands beside the housing's right side (the
// icons' stored positions put it there): that is where Always Hidden and Hidden meet, no wrong
// order. The repair leaves it and every icon where they are.
TEST_F(PinScenarioTest, ASeparatorBesideTheHousingIsWhereTheSectionsMeetAndIsLeftAlone) {
    StatusBarController::setPreferredPosition(
        482, StatusBarController::alwaysHiddenSeparatorAutosaveName());
    start();
    manager->alwaysHiddenPinWorkflow().pin(app(kKeyVault));
    showAll();
    const auto first = manager->alwaysHiddenSeparatorItem();
    const auto before = readMenuBar(desktop.desktop()).sections();
    ASSERT_EQ(before.at(kKeyVault), Section::alwaysHidden);
    repairWithEverythingShown("classification");
    desktop.runFor(2);
    EXPECT_EQ(manager->alwaysHiddenSeparatorItem(), first);
    EXPECT_TRUE(loggedStarting(kPin, "Always-hidden separator misordered").empty());
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), before);
}

// A newer repair retires the follow-up of an older one still waiting: only the newer follow-up
// goes on to its hard step and schedules the pin audit. The separator stored left of every pixel
// position (an older version's) stays left of the always-hidden separator's seed, so the order
// stays wrong after each rebuild.
TEST_F(PinScenarioTest, ANewerRepairRetiresTheOlderFollowUp) {
    start();
    StatusBarController::setPreferredPosition(2'000'000,
                                              StatusBarController::separatorAutosaveName());
    manager->recreateStatusItemsFromPersistedLayout("test", nullptr, false);
    desktop.runFor(1);
    manager->alwaysHiddenPinWorkflow().pin(app(kKeyVault));
    showAll();
    logs->clear();
    auto repair = [&](std::string reason) {
        platform::spawn(
            [](std::shared_ptr<MenuBarManager> m, std::string why) {
                return m->alwaysHiddenPinWorkflow().repairAlwaysHiddenSeparatorOrder(why, true);
            },
            manager, reason);
    };
    repair("first");
    desktop.runFor(0.1);
    ASSERT_EQ(loggedStarting(kPin, "Always-hidden separator misordered").size(), 1u);
    manager->lastAlwaysHiddenRepairAt.reset();  // past the rate limit at once
    // The rebuilt separator is measurable once every section is shown again; the first
    // follow-up is still waiting then.
    platform::spawn([](std::shared_ptr<HidingService> h) { return h->showAll(); },
                    manager->hidingService);
    desktop.runFor(0.1);
    repair("second");
    desktop.runFor(0.1);
    showAll();
    desktop.runFor(3);
    EXPECT_EQ(loggedStarting(kPin, "Always-hidden separator misordered").size(), 2u);
    EXPECT_EQ(loggedStarting(kPin, "Always-hidden separator still misordered after repair").size(),
              1u);
    // The enforcement each follow-up schedules names its repair (it stands down here until the
    // recovered items are healthy, and says so).
    std::vector<std::string> first, second;
    for (const auto& entry : logs->allEntries()) {
        if (entry.composedMessage.find("-first") != std::string::npos &&
            entry.composedMessage.find("repairing (first)") == std::string::npos)
            first.push_back(entry.composedMessage);
        if (entry.composedMessage.find("(post-hard-recovery-second") != std::string::npos)
            second.push_back(entry.composedMessage);
    }
    EXPECT_THAT(first, IsEmpty());
    EXPECT_EQ(second.size(), 1u);
}

}  // namespace
}  // namespace tovelin::test
