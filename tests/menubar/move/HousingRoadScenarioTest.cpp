// Moves to Visible of icons that the camera housing stands in the way of, on the default notched
// laptop with every icon hidden: a drag to Visible may only start right of the housing, so an icon
// left of it takes the road through the Hidden lane, and one under it, which no drag can pick up
// there, first slides out from under it. Each move is judged on the desktop: the icon where it was
// asked to go (or, failed, with a reason that names it and the housing) and every other icon in
// the section it stood in, then and after a relaunch (what the slide measured of our own items is
// no slot of theirs).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/foundation/FileSystem.h"
#include "platform/runtime/Clock.h"
#include "settings/PersistenceService.h"
#include "support/DesktopTruth.h"

namespace tovelin::test {
namespace {

using ::testing::HasSubstr;

// With every section shown, on the default desktop without the top-bar host's room: DayPeek and
// KeyVault stand left of the housing, LegacyTray to FocusTimer under it, the second StatMon and
// those right of it clear of it.

struct RoadCase {
    const char* name;
    /// The always-hidden separator stands where an earlier arrangement left it, 482 points from
    /// the right edge: DayPeek to the second StatMon in Always Hidden.
    bool alwaysHidden;
    const char* icon;
    bool moves;
    /// The post of the road's drag that stalls past the watchdog (0: none), which lets go of the
    /// icon mid-way: it slides back to its slot, and the road takes its retry from there.
    std::size_t stalledPost = 0;
    /// How many slots left of where it is aimed the move's first drop lands (0: where aimed).
    int firstDropOff = 0;
    /// Where the always-hidden separator stands, in points from the right edge.
    double alwaysHiddenAt = 482;
    /// Where our separator stands, in points from the right edge (0: where it starts).
    double separatorAt = 0;
    /// The disk refuses every write while the move runs: the move's record too.
    bool diskFull = false;
};

TovelinSettings settingsFor(const RoadCase& row) {
    TovelinSettings s = MoveScenarioTest::storedSettings();
    s.alwaysHiddenSectionEnabled = row.alwaysHidden;
    return s;
}

class HousingRoadTest : public MoveScenarioTest, public ::testing::WithParamInterface<RoadCase> {
  protected:
    HousingRoadTest()
        : MoveScenarioTest(defaultDesktopWithoutTopBarHost(), settingsFor(GetParam())) {
        if (GetParam().alwaysHidden)
            StatusBarController::setPreferredPosition(
                GetParam().alwaysHiddenAt,
                StatusBarController::alwaysHiddenSeparatorAutosaveName());
        if (GetParam().separatorAt > 0)
            StatusBarController::setPreferredPosition(GetParam().separatorAt,
                                                      StatusBarController::separatorAutosaveName());
    }

    /// Starts the move of `identifier` out to Visible, as the browse views ask for it from
    /// `origin` (from Always Hidden when `fromAlwaysHidden`); whether it started.
    bool startMoveToVisible(const std::string& identifier, bool fromAlwaysHidden,
                            MenuBarPhysicalMoveOrigin origin) {
        if (!fromAlwaysHidden) {
            MenuBarStandardIconMoveWorkflow::Request request = standardRequest(identifier, false);
            request.physicalMoveOrigin = origin;
            return manager->standardIconMoveWorkflow().moveIcon(request);
        }
        RunningApp icon = app(identifier);
        MenuBarAlwaysHiddenIconMoveWorkflow::Request request{
            icon.bundleId, icon.menuExtraIdentifier, icon.statusItemIndex, icon.centerX(), origin};
        return manager->alwaysHiddenIconMoveWorkflow().moveIconAlwaysHidden(request, false, false);
    }
    /// The same, run to its end.
    std::optional<bool> moveToVisible(const std::string& identifier, bool fromAlwaysHidden) {
        if (!fromAlwaysHidden)
            return moveStandard(identifier, false);
        return runMove(
            startMoveToVisible(identifier, true, MenuBarPhysicalMoveOrigin::explicitUserAction));
    }
};

TEST_P(HousingRoadTest, ReachesVisibleOrSaysWhyNamingTheIconAndTheHousing) {
    const RoadCase& row = GetParam();
    start();
    const auto before = readMenuBar(desktop.desktop()).sections();
    const std::string name = app(row.icon).uniqueId();
    ASSERT_TRUE(before.contains(row.icon));
    ASSERT_EQ(before.at(row.icon), row.alwaysHidden ? Section::alwaysHidden : Section::hidden);
    AccessibilityMenuBarMoveFailureStore::shared()->clear();
    if (row.stalledPost)
        input->stallPost(row.stalledPost, platform::seconds(2.5));
    if (row.diskFull)
        platform::FileSystem::current()->injectFault(
            PersistenceService::shared()->appSupportDirectory(), platform::FileOperation::write,
            ENOSPC);

    EXPECT_EQ(moveToVisible(row.icon, row.alwaysHidden), row.moves);
    platform::FileSystem::current()->clearFaults();
    desktop.runFor(row.stalledPost ? 3 : 1);
    const auto dropsOfTheMove = drops();
    const auto presses = commandPressLog();

    auto expected = before;
    if (row.moves)
        expected[row.icon] = Section::visible;
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), expected);
    // Another move starts before the asker reads the answer (a move of the program's own follows
    // a failed one at once): the reason given for this icon stays.
    EXPECT_EQ(moveStandard("com.example.dropsync.status", true), true);
    auto reason = AccessibilityMenuBarMoveFailureStore::shared()->consumeFailureOf(name);
    if (row.moves) {
        EXPECT_EQ(reason, std::nullopt);
    } else {
        ASSERT_TRUE(reason.has_value());
        EXPECT_THAT(*reason, HasSubstr(name));
        EXPECT_THAT(*reason, HasSubstr("camera housing"));
        for (const auto& drop : dropsOfTheMove)
            EXPECT_FALSE(drop.withCommand) << "a drop let go at x=" << drop.eventPoint.x;
        // Judged where the icon stood once the road's drag had settled: no drag starts from
        // where it only passed on its way back.
        EXPECT_LE(std::count_if(presses.begin(), presses.end(),
                                [](const std::string& e) { return e.starts_with("down:"); }),
                  1);
    }
    expectHiddenZoneOffScreen("after the move");
    EXPECT_EQ(input->cursorHideBalance(), 0);
    expected["com.example.dropsync.status"] = Section::hidden;
    relaunch();
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), expected) << "after a relaunch";
}

// The asker cancels the move (a script's deadline) once its first drag has let go: the road's,
// before the move's own drag, or the move's own, landed a slot off in a section nobody asked for.
// What the drags did is taken back, and every icon stands where it stood, then and after a
// relaunch (the road's drop keyed every icon left of the separator while it was lengthened).
class CancelledMoveTest : public HousingRoadTest {};

TEST_P(CancelledMoveTest, TakesBackWhatItsDragsDid) {
    const RoadCase& row = GetParam();
    start();
    const auto before = readMenuBar(desktop.desktop()).sections();
    const std::size_t dropsBefore = drops().size();
    desktop.desktop().setDropSlotOffset(row.firstDropOff);
    ASSERT_TRUE(startMoveToVisible(row.icon, row.alwaysHidden,
                                   row.alwaysHidden
                                       ? MenuBarPhysicalMoveOrigin::appleScriptUserAction
                                       : MenuBarPhysicalMoveOrigin::explicitUserAction));
    platform::Task<bool> move = manager->activeMoveTask;
    ASSERT_TRUE(desktop.runUntil([&] { return drops().size() > dropsBefore; }, 30));
    desktop.desktop().setDropSlotOffset(0);
    move.cancel();
    ASSERT_TRUE(desktop.runUntil([&] { return move.isDone(); }, 30));
    desktop.runFor(1);

    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), before);
    expectHiddenZoneOffScreen("after the cancelled move");
    EXPECT_EQ(input->cursorHideBalance(), 0);
    relaunch();
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), before) << "after a relaunch";
}

// A move the program makes on its own after a wake is held to the budget of automatic moves, and
// the budget runs out once the road's drag has taken the icon past the housing: the move's own
// drag is refused. The way back is not: it asks for no new arrangement, it takes back the move's
// own drag, and every icon stands where it stood, in its section and in its order, then and after
// a relaunch (an icon that stood under the housing too, where the bar lets no drop rest).
class BudgetSpentOnTheRoadTest : public HousingRoadTest {
  protected:
    /// The icons right to left.
    std::vector<std::string> order() {
        std::vector<std::string> names;
        for (const IconTruth& icon : readMenuBar(desktop.desktop()).icons)
            names.push_back(icon.name);
        return names;
    }
};

TEST_P(BudgetSpentOnTheRoadTest, TakesTheRoadBack) {
    const RoadCase& row = GetParam();
    start();
    const auto before = readMenuBar(desktop.desktop()).sections();
    const std::vector<std::string> orderBefore = order();
    const std::size_t dropsBefore = drops().size();
    AccessibilityService::shared()->automaticMoveGate.arm(1, platform::wallNow(), 30);
    const bool started = startMoveToVisible(row.icon, row.alwaysHidden,
                                            MenuBarPhysicalMoveOrigin::systemWakeRecovery);

    EXPECT_EQ(runMove(started), false);
    desktop.runFor(1);
    EXPECT_GT(drops().size(), dropsBefore) << "the road's drag ran";
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), before);
    EXPECT_EQ(order(), orderBefore);
    expectHiddenZoneOffScreen("after the move");
    EXPECT_EQ(input->cursorHideBalance(), 0);
    relaunch();
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), before) << "after a relaunch";
    EXPECT_EQ(order(), orderBefore) << "after a relaunch";
}

// The icon's owner stops answering once the road's drag has taken the icon into the Hidden lane:
// nobody can read where it stands, the move fails, and no drag may take an icon nobody can name.
// Once the owner answers again the icon goes back to the section it left, and stays there after a
// relaunch.
class OwnerHangsOnTheRoadTest : public HousingRoadTest {};

TEST_P(OwnerHangsOnTheRoadTest, TakesTheIconBackOnceItsOwnerAnswers) {
    const RoadCase& row = GetParam();
    start();
    const auto before = readMenuBar(desktop.desktop()).sections();
    const std::size_t dropsBefore = drops().size();
    ASSERT_TRUE(startMoveToVisible(row.icon, true, MenuBarPhysicalMoveOrigin::explicitUserAction));
    platform::Task<bool> move = manager->activeMoveTask;
    ASSERT_TRUE(desktop.runUntil([&] { return drops().size() > dropsBefore; }, 30));
    auto ax = platform::desktop::AccessibilityWorld::of(desktop.desktopPointer());
    const platform::desktop::Pid owner = desktop.pid(app(row.icon).bundleId);
    ax->setResponding(owner, false);
    ASSERT_TRUE(desktop.runUntil([&] { return move.isDone(); }, 900));
    EXPECT_EQ(move.result(), false);

    ax->setResponding(owner, true);
    desktop.runFor(30);
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), before);
    expectHiddenZoneOffScreen("once the owner answers");
    relaunch();
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), before) << "after a relaunch";
}

INSTANTIATE_TEST_SUITE_P(Icons, OwnerHangsOnTheRoadTest,
                         ::testing::Values(RoadCase{"AlwaysHiddenLeftOfTheHousing", true, kDayPeek,
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Icons, HousingRoadTest,
    ::testing::Values(RoadCase{"HiddenLeftOfTheHousing", false, kDayPeek, true},
                      RoadCase{"HiddenUnderTheHousing", false, kSnapIt, true},
                      // Our separator stands 400 points from the right edge, so near the housing
                      // that the Hidden lane's right end slides under it with the icon.
                      RoadCase{"HiddenUnderTheHousingsRightEnd", false,
                               "com.example.focustimer.timer", true, 0, 0, 482, 400},
                      RoadCase{"AlwaysHiddenLeftOfTheHousing", true, kDayPeek, true},
                      RoadCase{"AlwaysHiddenUnderTheHousing", true, kSnapIt, true},
                      RoadCase{"AlwaysHiddenLeftOfTheHousingWhoseRoadStalls", true, kDayPeek, true,
                               8},
                      // With the move's record refused, a stop between the road's drag and the
                      // move's own would leave the icon in Hidden: the road is not taken.
                      RoadCase{"HiddenLeftOfTheHousingWithTheDiskFull", false, kDayPeek, false, 0,
                               0, 482, 0, true},
                      RoadCase{"AlwaysHiddenLeftOfTheHousingWithTheDiskFull", true, kDayPeek, false,
                               0, 0, 482, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows whose road's drag lets go (SnapIt, under the housing, slides out with the separator
// lengthened first), and Weatherly, in Always Hidden clear of the housing with the always-hidden
// separator 380 points from the right edge, whose drop to Visible lands a slot left, in Hidden.
INSTANTIATE_TEST_SUITE_P(
    Icons, CancelledMoveTest,
    ::testing::Values(RoadCase{"HiddenLeftOfTheHousing", false, kDayPeek, true},
                      RoadCase{"HiddenUnderTheHousing", false, kSnapIt, true},
                      RoadCase{"AlwaysHiddenLeftOfTheHousing", true, kDayPeek, true},
                      RoadCase{"AlwaysHiddenUnderTheHousing", true, kSnapIt, true},
                      RoadCase{"AlwaysHiddenWhoseDropLandsASlotOff", true,
                               "com.example.weatherly.temp", true, 0, 1, 380}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows whose road takes the icon past the housing: from Hidden it stays in the Hidden lane,
// from Always Hidden it stands in Hidden until the way back.
INSTANTIATE_TEST_SUITE_P(
    Icons, BudgetSpentOnTheRoadTest,
    ::testing::Values(RoadCase{"HiddenLeftOfTheHousing", false, kDayPeek, false},
                      RoadCase{"AlwaysHiddenLeftOfTheHousing", true, kDayPeek, false},
                      RoadCase{"AlwaysHiddenUnderTheHousing", true, kSnapIt, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::test
