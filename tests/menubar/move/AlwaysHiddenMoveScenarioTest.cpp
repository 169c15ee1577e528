// Moves across the always-hidden separator on the desktop, asked for as the browse views ask
// (`enqueueZoneMove`): into Always Hidden, out to Visible, from Always Hidden to Hidden. Each is
// judged by the desktop's packing and by a fresh scan, the pin it settles, its shield and waits;
// the failures keep the pins matching where the icon stayed; guarded moves ask once or only look;
// the geometry repair gives up after three separator re-creations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "menubar/move/MenuBarIconReorderWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/system/LocalAuthentication.h"
#include "support/DesktopTruth.h"

namespace tovelin::test {
namespace {

using platform::events::EventTapLocation;
using platform::events::EventType;
using platform::system::AuthenticationOutcome;
using platform::system::LocalAuthentication;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// With the always-hidden section on and its separator where an earlier arrangement left it (482
// points from the right edge), the default desktop's icons stand: DropSync, QuickNote,
// SafeTunnel, Weatherly, ClipKeep in Hidden; StatMon … KeyVault, DayPeek in Always Hidden (with
// every section shown, the second StatMon to Lingo stand under the camera housing).
class AlwaysHiddenMoveScenarioTest : public MoveScenarioTest {
  protected:
    // The laptop's icons around the camera housing as the moves below are written: without the
    // top-bar host's room.
    AlwaysHiddenMoveScenarioTest()
        : MoveScenarioTest(defaultDesktopWithoutTopBarHost(), storedSettingsWithAlwaysHidden()) {
        StatusBarController::setPreferredPosition(
            482, StatusBarController::alwaysHiddenSeparatorAutosaveName());
    }

    /// The zone move of the icon as the browse views ask for it; none when it did not start.
    std::optional<bool> enqueue(
        const std::string& identifier, MenuBarZoneMoveRequest request,
        MenuBarPhysicalMoveOrigin origin = MenuBarPhysicalMoveOrigin::explicitUserAction) {
        auto task = platform::spawn(enqueued, manager, app(identifier), request, origin);
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 60));
        desktop.runFor(0.5);
        return task.result().value_or(std::nullopt);
    }
    std::vector<std::string> pins() { return manager->settings.peek().alwaysHiddenPinnedItemIds; }
    std::string pinOf(const std::string& identifier) { return app(identifier).uniqueId(); }
    /// Seconds from `since` to the first Command press after it.
    double pauseBeforeTheFirstPress(platform::Instant since) {
        for (const auto& p : input->postedEvents()) {
            if (p.at >= since && p.event.type == EventType::leftMouseDown &&
                (p.event.flags & platform::events::flag::command))
                return (p.at - since).count();
        }
        return -1;
    }
    void expectHiddenAgain() {
        EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
        expectHiddenZoneOffScreen("after the move");
        EXPECT_EQ(input->cursorHideBalance(), 0);
        EXPECT_FALSE(desktop.desktop().draggedStatusItem());
    }
};

TEST_F(AlwaysHiddenMoveScenarioTest, IntoAlwaysHiddenOutToVisibleAndOnToHidden) {
    start();
    ASSERT_NE(manager->alwaysHiddenSeparatorItem(), nullptr);
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    ASSERT_EQ(zoneName(desktopZone(kStatMon)), "alwaysHidden");
    ASSERT_EQ(zoneName(desktopZone(kKeyVault)), "alwaysHidden");
    const platform::Point pointer = desktop.desktop().pointerLocation();

    // In: shown all, 0.3 s, one drag at the HID tap; the identity pinned.
    platform::Instant asked = desktop.loop().now();
    EXPECT_EQ(enqueue(kDropSync, MenuBarZoneMoveRequest::hiddenToAlwaysHidden), true);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "alwaysHidden");
    EXPECT_EQ(zoneName(scannedZoneShowingAll(kDropSync)), "alwaysHidden");
    EXPECT_THAT(pins(), ElementsAre(pinOf(kDropSync)));
    EXPECT_GE(pauseBeforeTheFirstPress(asked), 0.3);
    expectHiddenAgain();
    logs->clear();

    // Out to Visible: the pin goes, 1.5 s under the shield, the crowding notification.
    const std::size_t crowding =
        posted(MenuBarStandardIconMoveWorkflow::kVisibleLaneCrowdingNotification).size();
    asked = desktop.loop().now();
    EXPECT_EQ(enqueue(kStatMon, MenuBarZoneMoveRequest::alwaysHiddenToVisible), true);
    EXPECT_EQ(zoneName(desktopZone(kStatMon)), "visible");
    EXPECT_EQ(zoneName(scannedZoneShowingAll(kStatMon)), "visible");
    EXPECT_EQ(posted(MenuBarStandardIconMoveWorkflow::kVisibleLaneCrowdingNotification).size(),
              crowding + 1);
    auto last = posted(MenuBarStandardIconMoveWorkflow::kVisibleLaneCrowdingNotification).back();
    EXPECT_EQ(last["menuExtraID"], kStatMon);
    EXPECT_GE(pauseBeforeTheFirstPress(asked), 1.5);
    expectHiddenAgain();
    logs->clear();

    // From Always Hidden to Hidden: unpinned, the positions kept fresh after the re-hide.
    asked = desktop.loop().now();
    EXPECT_EQ(enqueue(kKeyVault, MenuBarZoneMoveRequest::alwaysHiddenToHidden), true);
    EXPECT_EQ(zoneName(desktopZone(kKeyVault)), "hidden");
    EXPECT_EQ(zoneName(scannedZoneShowingAll(kKeyVault)), "hidden");
    EXPECT_TRUE(logged("MenuBarAlwaysHiddenIconMoveWorkflow",
                       "Capturing AH-to-Hidden move snapshot before re-hide"));
    EXPECT_GE(pauseBeforeTheFirstPress(asked), 1.5);
    expectHiddenAgain();

    EXPECT_THAT(pins(), ElementsAre(pinOf(kDropSync)));
    EXPECT_EQ(desktop.desktop().pointerLocation(), pointer);
    expectOwnItemsHealthy("after the three moves");
}

// The always-hidden separator stands right next to the separator: the Hidden section holds no
// icon. A move of a Visible icon into Hidden whose first drop lands one slot left lets it go left
// of the always-hidden separator, which the icon's crossing pushes right by its width: judged
// against the separators as they stood before the drag, the icon seems to be in the hidden lane.
// The move reads the section the icon stands in, counts the drop as failed and takes its retry.
TEST_F(AlwaysHiddenMoveScenarioTest, ADropLetGoInAlwaysHiddenIsNoMoveIntoAnEmptyHidden) {
    StatusBarController::setPreferredPosition(180, StatusBarController::mainAutosaveName());
    StatusBarController::setPreferredPosition(400, StatusBarController::separatorAutosaveName());
    StatusBarController::setPreferredPosition(
        405, StatusBarController::alwaysHiddenSeparatorAutosaveName());
    start();
    // Wider than twice the always-hidden separator: let go in its slot, its centre stands right
    // of where that separator's right edge was.
    constexpr const char* kBattery = "com.apple.menuextra.battery";
    ASSERT_EQ(zoneName(desktopZone(kBattery)), "visible");
    ASSERT_EQ(zoneName(desktopZone("com.example.weatherly.temp")), "alwaysHidden");
    const std::size_t dropsBefore = drops().size();
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kBattery, true)));
    platform::Task<bool> task = manager->activeMoveTask;
    ASSERT_TRUE(runWithFirstDropOff(task, 1));
    desktop.runFor(0.5);
    EXPECT_EQ(task.result(), true);
    EXPECT_EQ(zoneName(desktopZone(kBattery)), "hidden");
    EXPECT_EQ(zoneName(scannedZoneShowingAll(kBattery)), "hidden");
    EXPECT_TRUE(logged("MenuBarStandardIconMoveWorkflow",
                       "Move of <private> let go in the Always Hidden section, not the Hidden "
                       "section; counted as failed"));
    EXPECT_GE(drops().size(), dropsBefore + 2);
    expectHiddenAgain();
}

// The icons shown (outside a showAll the always-hidden separator stands at the blocking length,
// its window ending where Always Hidden meets Hidden): a reorder of a section's second icon left
// of its first whose drop lands past the section's left end is seen to have crossed by that end,
// and the icon is put back. Judged by every icon's section, before and after.
//
// Beside the camera housing: with our separators stored at 575 and 900, Visible reaches from the
// right end to the second StatMon, just right of the housing, and the separator stands under the
// housing's right end. A reorder of DayPeek (made wide) right of FocusTimer, Hidden's right-most
// icon, whose drop lands one slot right lets it go past the separator, into Visible under the
// housing, where no press picks it up; its retry's drop point is then under the housing too. The
// way back takes it out from under the housing to Hidden.
struct CrossingReorder {
    Section section;
    /// Moved to Visible first, so that the section holds icons a drag can name.
    std::vector<const char*> madeVisible;
    /// How far left of the aimed slot the drop lands (negative: right): past ClipKeep, which no
    /// identifier names, or past the separator.
    int slotsLeft;
    /// The stored positions of our separator and always-hidden separator, when the row sets them.
    std::optional<std::pair<double, double>> separators = std::nullopt;
    /// An icon its owner makes wider (its length) once the program runs.
    std::optional<std::pair<const char*, double>> widened = std::nullopt;
    /// The icon placed right of another, when the row names them; else the section's second icon
    /// goes left of its first.
    const char* source = nullptr;
    const char* target = nullptr;
};

class AReorderShowingTheIcons : public AlwaysHiddenMoveScenarioTest,
                                public ::testing::WithParamInterface<CrossingReorder> {};

TEST_P(AReorderShowingTheIcons, WhoseDropCrossedASeparatorChangesNoSection) {
    const CrossingReorder& row = GetParam();
    if (row.separators) {
        StatusBarController::setPreferredPosition(row.separators->first,
                                                  StatusBarController::separatorAutosaveName());
        StatusBarController::setPreferredPosition(
            row.separators->second, StatusBarController::alwaysHiddenSeparatorAutosaveName());
    }
    start();
    if (row.widened) {
        desktop.desktop().setLength(item(row.widened->first), row.widened->second);
        desktop.runFor(1);
    }
    for (const char* icon : row.madeVisible)
        ASSERT_EQ(moveStandard(icon, false), true) << icon;
    auto shown = platform::spawn(
        [](std::shared_ptr<HidingService> h) -> platform::Async<void> { co_await h->show(); },
        manager->hidingService);
    ASSERT_TRUE(desktop.runUntil([&] { return shown.isDone(); }, 5));
    desktop.runFor(1);
    const MenuBarTruth truth = readMenuBar(desktop.desktop());
    std::vector<const IconTruth*> icons;
    for (const IconTruth& icon : truth.icons)
        if (icon.section == row.section && icon.onScreen && !icon.underHousing &&
            icon.name.find('|') == std::string::npos)
            icons.push_back(&icon);
    std::sort(icons.begin(), icons.end(),
              [](auto* a, auto* b) { return a->frame.minX() < b->frame.minX(); });
    std::string source = row.source ? row.source : "";
    std::string target = row.target ? row.target : "";
    if (!row.source) {
        ASSERT_GE(icons.size(), 2u);
        source = icons[1]->name;
        target = icons[0]->name;
    }
    const auto before = truth.sections();
    // Our main icon, as the desktop shows it: a way back that slides icons with it gives it back
    // its length and its place.
    const platform::desktop::ItemId main = manager->mainStatusItem()->desktopItem();
    auto mainFrame = [&] {
        for (const platform::desktop::StatusItemInfo& each :
             desktop.desktopPointer()->statusItems())
            if (each.id == main)
                return each.frame;
        return platform::Rect{};
    };
    const platform::Rect mainBefore = mainFrame();

    ASSERT_TRUE(
        manager->iconReorderWorkflow().reorderIcon(MenuBarIconReorderWorkflow::Request::between(
            app(source), app(target), row.source != nullptr,
            MenuBarPhysicalMoveOrigin::explicitUserAction)));
    platform::Task<bool> task = manager->activeMoveTask;
    ASSERT_TRUE(runWithFirstDropOff(task, row.slotsLeft));
    // Judged when the reorder answers, before a later repair of the housing could mend the bar.
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), before) << source;
    desktop.runFor(0.5);
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), before) << source;
    EXPECT_EQ(mainFrame(), mainBefore);
    EXPECT_EQ(input->cursorHideBalance(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, AReorderShowingTheIcons,
    ::testing::Values(CrossingReorder{Section::visible,
                                      {"com.apple.menuextra.battery", "com.apple.menuextra.wifi"},
                                      1},
                      CrossingReorder{Section::hidden, {}, 2},
                      CrossingReorder{Section::hidden,
                                      {},
                                      -1,
                                      std::pair{575.0, 900.0},
                                      std::pair{"com.example.daypeek.today", 45.0},
                                      "com.example.daypeek.today",
                                      "com.example.focustimer.timer"}),
    [](const auto& info) {
        return std::string(sectionName(info.param.section)) +
               (info.param.source ? "BesideTheHousing" : "");
    });

// Every drag ignored: the move fails after its retry and its classification, and the pins match
// the zone the icon stayed in — a failed move in leaves no pin, a failed move out pins the icon
// (also when it was not pinned before), and a failed move out of an icon that no longer stood in
// Always Hidden (a request from an older look at the bar) pins nothing.
TEST_F(AlwaysHiddenMoveScenarioTest, AFailedMoveLeavesThePinWhereTheIconStayed) {
    start();
    for (const char* icon : {kDropSync, kStatMon})
        input->ignoreCommandDragsOf(item(icon), {EventTapLocation::hid, EventTapLocation::session});
    EXPECT_EQ(enqueue(kDropSync, MenuBarZoneMoveRequest::hiddenToAlwaysHidden), false);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    EXPECT_THAT(pins(), IsEmpty());
    EXPECT_TRUE(
        logged("MenuBarAlwaysHiddenIconMoveWorkflow", "Always-hidden retry returned: false"));

    EXPECT_EQ(enqueue(kStatMon, MenuBarZoneMoveRequest::alwaysHiddenToVisible), false);
    EXPECT_EQ(zoneName(desktopZone(kStatMon)), "alwaysHidden");
    EXPECT_THAT(pins(), ElementsAre(pinOf(kStatMon)));
    expectHiddenAgain();

    EXPECT_EQ(enqueue(kDropSync, MenuBarZoneMoveRequest::alwaysHiddenToVisible), false);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    EXPECT_THAT(pins(), ElementsAre(pinOf(kStatMon)));
    expectHiddenAgain();
    EXPECT_TRUE(drops().empty());
}

// The first drag's mouse-down stalls for 3 s: the watchdog releases the button after 2 s, the
// retry waits for the stalled body and lands the icon. The pin is settled by the time the move
// reports, not once the stalled drag's events have all been posted.
TEST_F(AlwaysHiddenMoveScenarioTest, AMoveInWhoseDragStalledPinsTheIconWhenItReports) {
    start();
    input->stallPost(2, platform::seconds(3));
    auto task = platform::spawn(enqueued, manager, app(kDropSync),
                                MenuBarZoneMoveRequest::hiddenToAlwaysHidden,
                                MenuBarPhysicalMoveOrigin::explicitUserAction);
    ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 60));
    EXPECT_EQ(task.result(), std::optional<bool>(true));
    EXPECT_THAT(pins(), ElementsAre(pinOf(kDropSync)));
    EXPECT_FALSE(loggedStarting("AccessibilityMenuBarDragService",
                                "🔧 performCmdDrag(hid): semaphore timed out — forcing mouseUp")
                     .empty());
    desktop.runFor(4.5);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "alwaysHidden");
    EXPECT_THAT(pins(), ElementsAre(pinOf(kDropSync)));
    expectHiddenAgain();
}

// ClipKeep's owner gives it no identifier and LegacyTray exists only as a window: the second
// never has an Accessibility frame, so it never counts as on screen; the always-hidden separator is
// recreated three times, each time on the position it held (no icon changes section), and the move
// gives up before any drag.
TEST_F(AlwaysHiddenMoveScenarioTest, TheGeometryRepairGivesUpAfterThreeSeparatorRecreations) {
    start();
    MenuBarAlwaysHiddenIconMoveWorkflow::Request request{
        "com.example.legacytray", std::nullopt, std::nullopt, std::nullopt,
        MenuBarPhysicalMoveOrigin::explicitUserAction};
    const auto before = manager->alwaysHiddenSeparatorItem();
    const std::string name = StatusBarController::alwaysHiddenSeparatorAutosaveName();
    const auto held = StatusBarController::storedPosition(name);
    const std::string dropSync = zoneName(desktopZone(kDropSync));
    const std::string statMon = zoneName(desktopZone(kStatMon));
    EXPECT_EQ(runMove(manager->alwaysHiddenIconMoveWorkflow().moveIconAlwaysHidden(request, false,
                                                                                   false)),
              false);
    std::vector<std::string> expected;
    for (int n = 1; n <= 3; ++n) {
        expected.push_back(
            "Always-hidden move geometry is not live after showAll; recreating AH separator "
            "before retry " +
            std::to_string(n));
        expected.push_back(
            "Outbound always-hidden source stayed off-screen after AH separator repair attempt " +
            std::to_string(n));
    }
    expected.push_back(
        "Always-hidden move geometry stayed unavailable after repeated AH separator repair; "
        "aborting move before drag");
    std::vector<std::string> lines;
    for (const auto& line : logs->messages("MenuBarAlwaysHiddenIconMoveWorkflow"))
        if (line.starts_with("Always-hidden move geometry") ||
            line.starts_with("Outbound always-hidden"))
            lines.push_back(line);
    EXPECT_EQ(lines, expected);
    EXPECT_NE(manager->alwaysHiddenSeparatorItem(), before);
    EXPECT_EQ(StatusBarController::storedPosition(name), held);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), dropSync);
    EXPECT_EQ(zoneName(desktopZone(kStatMon)), statMon);
    EXPECT_TRUE(drops().empty());
    expectHiddenAgain();
    expectOwnItemsHealthy("after the repairs");
}

// The status items on the display above the laptop: the always-hidden separator was seeded for
// that display (no housing: far left), not for the laptop's housing, and each re-creation of the
// geometry repair puts it back there, on its own position.
class AlwaysHiddenMoveAboveTheLaptopTest : public MoveScenarioTest {
  protected:
    AlwaysHiddenMoveAboveTheLaptopTest()
        : MoveScenarioTest(arrangedDefaultDesktop("display-above.json"),
                           storedSettingsWithAlwaysHidden()) {}
};

TEST_F(AlwaysHiddenMoveAboveTheLaptopTest, TheGeometryRepairSeedsForTheStatusItemsDisplay) {
    start();
    MenuBarAlwaysHiddenIconMoveWorkflow::Request request{
        "com.example.legacytray", std::nullopt, std::nullopt, std::nullopt,
        MenuBarPhysicalMoveOrigin::explicitUserAction};
    logs->clear();
    EXPECT_EQ(runMove(manager->alwaysHiddenIconMoveWorkflow().moveIconAlwaysHidden(request, false,
                                                                                   false)),
              false);
    for (const std::string& line : logs->messages("StatusBarPositionRecoveryStore")) {
        if (line.starts_with("Seeding AH separator position")) {
            EXPECT_EQ(line, "Seeding AH separator position (1000000.000000)");
        }
    }
    const auto moves = logs->messages("MenuBarAlwaysHiddenIconMoveWorkflow");
    EXPECT_GE(std::count(moves.begin(), moves.end(),
                         "Recreating the AH separator at its own position (1000000.000000)"),
              3);
    EXPECT_EQ(StatusBarController::storedPosition(
                  StatusBarController::alwaysHiddenSeparatorAutosaveName()),
              StatusBarController::kFarLeftSeed);
    EXPECT_TRUE(drops().empty());
}

struct GuardedAlwaysHidden {
    const char* name;
    MenuBarZoneMoveRequest request;
    const char* icon;
    MenuBarPhysicalMoveOrigin origin;
    std::optional<AuthenticationOutcome> answer;
    std::optional<bool> moved;
    const char* zoneAfter;
};

class GuardedAlwaysHiddenMoveTest : public AlwaysHiddenMoveScenarioTest,
                                    public ::testing::WithParamInterface<GuardedAlwaysHidden> {};

// With the icons hidden and authentication required, every direction asks once before its
// shield; a refusal shows nothing and drags nothing; an automatic move has nobody to ask and only
// looks.
TEST_P(GuardedAlwaysHiddenMoveTest, AsksOnceBeforeAnyShield) {
    const GuardedAlwaysHidden& row = GetParam();
    start();
    manager->settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    manager->saveSettings();
    desktop.runFor(0.5);
    const std::size_t promptsBefore = LocalAuthentication::current()->history().size();
    if (row.answer)
        LocalAuthentication::current()->push({*row.answer, platform::seconds(1)});
    EXPECT_EQ(enqueue(row.icon, row.request, row.origin), row.moved);
    const std::size_t prompts = LocalAuthentication::current()->history().size() - promptsBefore;
    EXPECT_EQ(prompts, row.answer ? 1u : 0u);
    const bool revealed = row.answer == AuthenticationOutcome::success;
    EXPECT_EQ(posted(HidingService::hiddenSectionShowAllNotification).empty(), !revealed);
    EXPECT_EQ(drops().empty(), !revealed);
    EXPECT_EQ(zoneName(desktopZone(row.icon)), row.zoneAfter);
    expectHiddenAgain();
}

INSTANTIATE_TEST_SUITE_P(
    Directions, GuardedAlwaysHiddenMoveTest,
    ::testing::Values(
        GuardedAlwaysHidden{"IntoRefused", MenuBarZoneMoveRequest::hiddenToAlwaysHidden, kDropSync,
                            MenuBarPhysicalMoveOrigin::explicitUserAction,
                            AuthenticationOutcome::cancel, false, "hidden"},
        GuardedAlwaysHidden{"IntoGranted", MenuBarZoneMoveRequest::hiddenToAlwaysHidden, kDropSync,
                            MenuBarPhysicalMoveOrigin::explicitUserAction,
                            AuthenticationOutcome::success, true, "alwaysHidden"},
        GuardedAlwaysHidden{"OutToVisibleRefused", MenuBarZoneMoveRequest::alwaysHiddenToVisible,
                            kStatMon, MenuBarPhysicalMoveOrigin::appleScriptUserAction,
                            AuthenticationOutcome::failure, false, "alwaysHidden"},
        GuardedAlwaysHidden{"ToHiddenGranted", MenuBarZoneMoveRequest::alwaysHiddenToHidden,
                            kKeyVault, MenuBarPhysicalMoveOrigin::explicitUserAction,
                            AuthenticationOutcome::success, true, "hidden"},
        GuardedAlwaysHidden{
            "ToHiddenAfterWakeNobodyToAsk", MenuBarZoneMoveRequest::alwaysHiddenToHidden, kKeyVault,
            MenuBarPhysicalMoveOrigin::systemWakeRecovery, std::nullopt, false, "alwaysHidden"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::test
