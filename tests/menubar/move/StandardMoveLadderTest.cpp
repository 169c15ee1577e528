// Each rung of the standard move's ladder, reached through the desktop: the first drag at the HID
// tap, the fresh-geometry recheck of a Visible move, the retry at the session tap, the last drag
// with every section shown, the classification fallback, the drift re-resolution and the
// separator recovery. Each move is judged by the desktop's packing and by a fresh scan, takes its
// shield down exactly once and tells the browse views once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/desktop/InputWorld.h"
#include "platform/runtime/Clock.h"

namespace tovelin::test {
namespace {

using platform::events::EventTapLocation;
using platform::events::EventType;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

platform::Async<void> showIcons(std::shared_ptr<HidingService> hiding) {
    co_await hiding->show();
}

class StandardMoveLadderTest : public MoveScenarioTest {
  protected:
    /// Started, with DropSync moved to Visible and the logs and drops of that move forgotten.
    void startWithDropSyncVisible() {
        start();
        ASSERT_EQ(moveStandard(kDropSync, false), true);
        ASSERT_EQ(zoneName(desktopZone(kDropSync)), "visible");
        logs->clear();
    }
    void showAllIcons() {
        auto task = platform::spawn(showIcons, manager->hidingService);
        ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }));
        desktop.runFor(0.5);
    }
    /// The taps of the Command presses posted since the test began.
    std::vector<EventTapLocation> pressTaps() {
        std::vector<EventTapLocation> taps;
        for (const auto& posted : input->postedEvents()) {
            if (posted.event.type == EventType::leftMouseDown &&
                (posted.event.flags & platform::events::flag::command))
                taps.push_back(posted.tap);
        }
        return taps;
    }
    std::size_t teardowns() {
        auto all = steps();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), "teardown"));
    }
    void expectJudged(const std::string& icon, const std::string& zone) {
        EXPECT_EQ(zoneName(desktopZone(icon)), zone);
        EXPECT_EQ(zoneName(scannedZone(icon)), zone);
        EXPECT_EQ(teardowns(), 1u);
        EXPECT_EQ(input->cursorHideBalance(), 0);
        EXPECT_FALSE(desktop.desktop().draggedStatusItem());
    }
};

TEST_F(StandardMoveLadderTest, FirstDragAtTheHidTapMovesToHidden) {
    startWithDropSyncVisible();
    const std::size_t before =
        posted(MenuBarMoveTaskCoordinator::kIconsDidChangeNotification).size();
    const std::size_t presses = pressTaps().size();
    EXPECT_EQ(moveStandard(kDropSync, true), true);
    expectJudged(kDropSync, "hidden");
    EXPECT_THAT(steps(), ElementsAre("shield", "identity", "targets", "lane-checks",
                                     "first-attempt(hid)", "verdict", "completion", "teardown"));
    std::vector<EventTapLocation> taps = pressTaps();
    EXPECT_THAT(std::vector(taps.begin() + static_cast<long>(presses), taps.end()),
                ElementsAre(EventTapLocation::hid));
    EXPECT_EQ(posted(MenuBarMoveTaskCoordinator::kIconsDidChangeNotification).size(), before + 1);
    EXPECT_TRUE(logged("MenuBarStandardIconMoveWorkflow",
                       "Capturing regular Hidden move snapshot before re-hide"));
    EXPECT_TRUE(posted(MenuBarStandardIconMoveWorkflow::kVisibleLaneCrowdingNotification).size() ==
                1);  // only the move to Visible of the set-up
}

// The drop lands right of the separator and pushes it left: judged against the separator read
// before the drag the icon seems to have missed its lane; fresh geometry accepts it.
TEST_F(StandardMoveLadderTest, TheFreshGeometryRecheckAcceptsAVisibleMove) {
    start();
    EXPECT_EQ(moveStandard(kDropSync, false), true);
    expectJudged(kDropSync, "visible");
    EXPECT_THAT(steps(),
                ElementsAre("shield", "identity", "targets", "lane-checks", "first-attempt(hid)",
                            "fresh-geometry-recheck", "verdict", "completion", "teardown"));
    auto crowding = posted(MenuBarStandardIconMoveWorkflow::kVisibleLaneCrowdingNotification);
    ASSERT_EQ(crowding.size(), 1u);
    EXPECT_EQ(crowding[0]["bundleID"], "com.example.dropsync");
    EXPECT_EQ(crowding[0]["menuExtraID"], kDropSync);
    EXPECT_TRUE(crowding[0]["separatorRightEdgeX"].is_number());
    EXPECT_TRUE(crowding[0]["visibleBoundaryX"].is_number());
    EXPECT_FALSE(crowding[0]->contains("statusItemIndex"));
    EXPECT_EQ(posted(MenuBarMoveTaskCoordinator::kIconMoveDidFinishNotification).size(), 1u);
}

TEST_F(StandardMoveLadderTest, TheRetryAtTheSessionTapFollowsAnIgnoredHidDrag) {
    startWithDropSyncVisible();
    const std::size_t presses = pressTaps().size();
    const std::size_t dropsBefore = drops().size();
    input->ignoreCommandDragsOf(item(kDropSync), {EventTapLocation::hid});
    EXPECT_EQ(moveStandard(kDropSync, true), true);
    expectJudged(kDropSync, "hidden");
    EXPECT_THAT(steps(),
                ElementsAre("shield", "identity", "targets", "lane-checks", "first-attempt(hid)",
                            "standard-retry(session)", "verdict", "completion", "teardown"));
    std::vector<EventTapLocation> taps = pressTaps();
    EXPECT_THAT(std::vector(taps.begin() + static_cast<long>(presses), taps.end()),
                ElementsAre(EventTapLocation::hid, EventTapLocation::session));
    EXPECT_EQ(drops().size(), dropsBefore + 1);
    // The retry waits 0.2 s after the failed attempt's verification.
    auto events = input->postedEvents();
    auto ignoredUp = std::find_if(events.rbegin(), events.rend(), [](const auto& p) {
        return p.event.type == EventType::leftMouseUp && p.tap == EventTapLocation::hid;
    });
    auto retryDown = std::find_if(events.rbegin(), events.rend(), [](const auto& p) {
        return p.event.type == EventType::leftMouseDown && p.tap == EventTapLocation::session;
    });
    ASSERT_NE(ignoredUp, events.rend());
    ASSERT_NE(retryDown, events.rend());
    EXPECT_GE((retryDown->at - ignoredUp->at).count(), 0.2);
}

// The standard retry fails too; the last drag is made with every section shown. A Hidden move
// from shown icons raises the shield only now; a Visible move from hidden icons had it up already.
struct ShieldFallback {
    const char* name;
    bool toHidden;
    const char* announced;
};

class ShieldFallbackTest : public StandardMoveLadderTest,
                           public ::testing::WithParamInterface<ShieldFallback> {};

TEST_P(ShieldFallbackTest, TakesTheLastDrag) {
    const ShieldFallback& row = GetParam();
    if (row.toHidden) {
        startWithDropSyncVisible();
        showAllIcons();
    } else {
        // A Visible lane wider than the gap between our two items: a drop lands inside it.
        start();
        ASSERT_EQ(moveStandard("com.example.quicknote.menu", false), true);
        ASSERT_EQ(moveStandard("com.example.safetunnel.vpn", false), true);
        logs->clear();
    }
    const std::size_t showAlls = posted(HidingService::hiddenSectionShowAllNotification).size();
    input->ignoreCommandDragsOf(item(kDropSync),
                                {EventTapLocation::hid, EventTapLocation::session});
    ASSERT_TRUE(
        manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, row.toHidden)));
    ASSERT_TRUE(
        desktop.runUntil([&] { return logged("MenuBarStandardIconMoveWorkflow", row.announced); }));
    input->ignoreCommandDragsOf(item(kDropSync), {});  // the last drag gets through
    EXPECT_EQ(runMove(true), true);
    expectJudged(kDropSync, row.toHidden ? "hidden" : "visible");
    EXPECT_THAT(steps(), Contains("shield-fallback(session)"));
    EXPECT_THAT(steps(), Not(Contains("classification-fallback")));
    EXPECT_TRUE(logged("MenuBarStandardIconMoveWorkflow", "Shield fallback returned: true"));
    EXPECT_EQ(posted(HidingService::hiddenSectionShowAllNotification).size(), showAlls + 1);
    EXPECT_EQ(manager->hidingService->state.get(),
              row.toHidden ? HidingState::expanded : HidingState::hidden);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, ShieldFallbackTest,
    ::testing::Values(
        ShieldFallback{"ToHiddenFromShownIcons", true,
                       "Hidden move still failed after standard retry - forcing showAll shield "
                       "fallback"},
        ShieldFallback{"ToVisibleUnderTheShield", false,
                       "Visible move still failed after standard retry while already using "
                       "showAll shield - refreshing move targets once more"}),
    [](const auto& info) { return std::string(info.param.name); });

// A request made from an older look at the bar (the hide-all-other rule's second pass asks its
// first pass's moves again) for an icon that already stands in the section asked: nothing is
// dragged, the move succeeds, and its shield comes down once. A drag aimed at the lane's edge from
// inside the lane could let go past the separator, into the section the icon was asked to leave.
struct InPlace {
    const char* name;
    bool toHidden;
    const char* zone;
};

void PrintTo(const InPlace& row, std::ostream* out) {
    *out << row.name;
}

class InPlaceTest : public StandardMoveLadderTest, public ::testing::WithParamInterface<InPlace> {};

TEST_P(InPlaceTest, DragsNothing) {
    const InPlace& row = GetParam();
    if (row.toHidden) {
        start();
        logs->clear();
    } else {
        startWithDropSyncVisible();
    }
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), row.zone);
    const std::size_t presses = pressTaps().size();
    const std::size_t dropsBefore = drops().size();
    EXPECT_EQ(moveStandard(kDropSync, row.toHidden), true);
    expectJudged(kDropSync, row.zone);
    EXPECT_THAT(steps(), ElementsAre("shield", "identity", "targets", "lane-checks",
                                     "already-in-place", "completion", "teardown"));
    EXPECT_EQ(pressTaps().size(), presses);
    EXPECT_EQ(drops().size(), dropsBefore);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
}

INSTANTIATE_TEST_SUITE_P(Sections, InPlaceTest,
                         ::testing::Values(InPlace{"HiddenToHidden", true, "hidden"},
                                           InPlace{"VisibleToVisible", false, "visible"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every drop lands one slot right of where it was aimed: right of our main icon, still in Visible
// but outside the lane each drag aims at. Only the fresh classification sees the move done.
TEST_F(StandardMoveLadderTest, TheClassificationFallbackAcceptsAnIconInItsZone) {
    start();
    desktop.desktop().setDropSlotOffset(-1);
    EXPECT_EQ(moveStandard(kDropSync, false), true);
    expectJudged(kDropSync, "visible");
    EXPECT_THAT(
        steps(),
        ElementsAre("shield", "identity", "targets", "lane-checks", "first-attempt(hid)",
                    "fresh-geometry-recheck", "standard-retry(session)", "shield-fallback(session)",
                    "classification-fallback", "verdict", "completion", "teardown"));
    EXPECT_TRUE(logged("MenuBarStandardIconMoveWorkflow",
                       "Move accepted after classification verification (visible)"));
    const double mainLeft = desktop.info(manager->mainStatusItem()->desktopItem()).frame.minX();
    EXPECT_GT(info(kDropSync).frame.minX(), mainLeft);  // right of our main icon
}

// Our main icon was dragged left of the separator: the lane a move to Visible aims at, between
// the separator and the main icon, is inverted. The move is refused before any drag, and the
// sections it showed are hidden again.
TEST_F(StandardMoveLadderTest, AnInvertedVisibleLaneAbortsBeforeAnyDragAndRestores) {
    start();
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, false)));
    // While the shield's sections are out, before the targets are read.
    ASSERT_TRUE(desktop.runUntil([&] { return !steps().empty(); }));
    desktop.runFor(0.2);
    ASSERT_EQ(steps(), std::vector<std::string>{"shield"});
    auto& world = desktop.desktop();
    const auto main = manager->mainStatusItem()->desktopItem();
    const platform::Rect separator = desktop.info(manager->separatorItem()->desktopItem()).frame;
    ASSERT_TRUE(
        world.pickUpStatusItem(main, world.toEventPoint(desktop.info(main).frame.center())));
    ASSERT_TRUE(
        world.dropStatusItem(main, world.toEventPoint({separator.minX() - 2, separator.midY()}))
            .moved);
    const std::size_t dropsBefore = drops().size();

    EXPECT_EQ(runMove(true), false);
    EXPECT_THAT(steps(), ElementsAre("shield", "identity", "targets", "lane-checks", "teardown"));
    EXPECT_TRUE(logged("MenuBarStandardIconMoveWorkflow",
                       "Missing visible boundary for move-to-visible - ABORTING"));
    EXPECT_EQ(drops().size(), dropsBefore);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_EQ(input->cursorHideBalance(), 0);
}

// StatMon shows two icons; a request that names only the owner cannot be tied to one of them: the
// move is refused before any drag and its shield comes down.
TEST_F(StandardMoveLadderTest, AnAmbiguousIdentityIsRefusedBeforeAnyDrag) {
    start();
    MenuBarStandardIconMoveWorkflow::Request request;
    request.bundleID = "com.example.statmon";
    request.toHidden = false;
    EXPECT_EQ(runMove(manager->standardIconMoveWorkflow().moveIcon(request)), false);
    EXPECT_THAT(steps(), ElementsAre("shield", "identity", "teardown"));
    EXPECT_TRUE(logged("MenuBarStandardIconMoveWorkflow",
                       "Refusing ambiguous move target for <private>; exact identity could not be "
                       "proven"));
    EXPECT_TRUE(drops().empty());
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectHiddenZoneOffScreen("after the refusal");
    // A refused move before any drag neither tells the browse views of moved icons nor posts the
    // crowding notification.
    EXPECT_TRUE(posted(MenuBarMoveTaskCoordinator::kIconsDidChangeNotification).empty());
    EXPECT_TRUE(posted(MenuBarStandardIconMoveWorkflow::kVisibleLaneCrowdingNotification).empty());
}

// A wide icon appears next to the system items after the move was asked for: our separator now
// stands more than 140 points left of where the move saw it, and the targets are resolved again
// with every section shown.
TEST_F(StandardMoveLadderTest, TheDriftReResolutionFollowsASeparatorThatMovedAway) {
    startWithDropSyncVisible();
    showAllIcons();
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, true)));
    launchWithIcon("com.example.widebar", "com.example.widebar.meter", 200);
    EXPECT_EQ(runMove(true), true);
    expectJudged(kDropSync, "hidden");
    EXPECT_THAT(steps(), Contains("drift-re-resolution"));
    EXPECT_EQ(
        loggedStarting("MenuBarStandardIconMoveWorkflow", "Hidden move target drifted too far left")
            .size(),
        1u);
}

// The separator's window is stretched behind the program's back after the move was asked for: no
// live separator frame, no target; the status items are recreated and the move goes on.
TEST_F(StandardMoveLadderTest, TheSeparatorRecoveryRecreatesTheItemsAndGoesOn) {
    startWithDropSyncVisible();
    showAllIcons();
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, true)));
    const auto oldSeparator = manager->separatorItem();
    desktop.desktop().setLength(oldSeparator->desktopItem(), 10000);
    EXPECT_EQ(runMove(true), true);
    EXPECT_THAT(steps(), Contains("separator-recovery"));
    EXPECT_TRUE(logged("MenuBarStandardIconMoveWorkflow",
                       "Recovered live separator after status-item recreation; continuing move"));
    EXPECT_NE(manager->separatorItem(), oldSeparator);
    desktop.runFor(3);  // the recovery's follow-up validation
    expectJudged(kDropSync, "hidden");
    expectOwnItemsHealthy("after the recovery");
}

// Two of the laptop's icons, DropSync and QuickNote, both moved to Visible: nothing stands in
// Hidden.
class TwoVisibleIconsTest : public MoveScenarioTest {
  protected:
    TwoVisibleIconsTest() : MoveScenarioTest(twoIcons()) {}
    static platform::desktop::Scenario twoIcons() {
        platform::desktop::Scenario s = defaultDesktopWithoutTopBarHost();
        std::erase_if(s.menuBar, [](const platform::desktop::StatusItemSpec& item) {
            const std::string id = item.identifier.value_or("");
            return !item.fixed && id != kDropSync && id != kQuickNote;
        });
        return s;
    }
    void startWithBothVisible() {
        start();
        for (const char* icon : {kDropSync, kQuickNote}) {
            if (desktopZone(icon) != Zone::visible) {
                ASSERT_EQ(moveStandard(icon, false), true);
            }
        }
        ASSERT_EQ(zoneName(desktopZone(kDropSync)), "visible");
        ASSERT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
        logs->clear();
    }
    /// The one of the two next to our separator, and the one right of it.
    std::pair<std::string, std::string> leftAndRight() {
        const bool dropSyncLeft = info(kDropSync).frame.minX() < info(kQuickNote).frame.minX();
        return dropSyncLeft ? std::pair<std::string, std::string>{kDropSync, kQuickNote}
                            : std::pair<std::string, std::string>{kQuickNote, kDropSync};
    }
};

// The drop into the empty Hidden section takes the separator's place, and the separator moves
// aside by the icon's width: measured against where the separator stood before it, the icon
// seems to stand right of it. The move is done at that drop; a retry dragged the icon again, and
// a drop let go a slot late carried it back to Visible.
TEST_F(TwoVisibleIconsTest, AMoveIntoAnEmptyHiddenSectionIsDoneAtTheFirstDrop) {
    ASSERT_NO_FATAL_FAILURE(startWithBothVisible());
    const std::size_t dropsBefore = drops().size();

    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kQuickNote, true)));
    platform::Task<bool> task = manager->activeMoveTask;
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            // Every drop after the first lands one slot right of where it was aimed.
            if (drops().size() > dropsBefore)
                desktop.desktop().setDropSlotOffset(-1);
            return task.isDone();
        },
        30));
    desktop.desktop().setDropSlotOffset(0);
    desktop.runFor(0.5);
    EXPECT_EQ(task.result(), true);
    EXPECT_EQ(zoneName(desktopZone(kQuickNote)), "hidden");
    EXPECT_EQ(zoneName(scannedZone(kQuickNote)), "hidden");
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "visible");
    EXPECT_EQ(drops().size(), dropsBefore + 1);
    EXPECT_THAT(steps(), Not(Contains("standard-retry(session)")));
}

// The right one of the two is off the bar (its application hid it) while the move of the left one
// reads the bar; it comes back between the check of the drag's start and the press, which the
// menu bar takes late: the icons shifted, and the press lifts the one that came back. It does not
// follow the pointer as the icon meant would, so the press is let go where it began; the retry
// moves the icon meant, and the other stays in Visible.
TEST_F(TwoVisibleIconsTest, APressThatLiftsAnIconComingBackLetsItGo) {
    ASSERT_NO_FATAL_FAILURE(startWithBothVisible());
    const auto [moved, cameBack] = leftAndRight();
    const platform::desktop::ItemId away = item(cameBack);
    desktop.desktop().setVisible(away, false);
    desktop.runFor(1);
    const std::size_t postsBefore = input->postedEvents().size();
    // The mouse-down, the move's second post, reaches the menu bar half a second late.
    input->stallPost(2, platform::seconds(0.5));
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(moved, true)));
    platform::Task<bool> task = manager->activeMoveTask;
    std::optional<platform::Instant> pointerMovedAt;
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            if (!pointerMovedAt && input->postedEvents().size() > postsBefore)
                pointerMovedAt = platform::now();
            if (pointerMovedAt && platform::now() >= *pointerMovedAt + platform::seconds(0.25))
                desktop.desktop().setVisible(away, true);
            return task.isDone();
        },
        30));
    input->clearPostStalls();
    desktop.runFor(0.5);
    EXPECT_EQ(task.result(), true);
    EXPECT_EQ(zoneName(desktopZone(moved)), "hidden");
    EXPECT_EQ(zoneName(desktopZone(cameBack)), "visible");
    EXPECT_TRUE(loggedStarting("AccessibilityMenuBarDragService",
                               "🔧 performCmdDrag(hid): the press lifted another item")
                    .size() == 1);
}

// The icon right of the one moved grows by a few points between the move's first look at the bar
// and its press: the icon meant slides left by as much, but still holds the press point, and the
// press lifts it. Refused, a press with no retry behind it (a start's take-back of a move cut
// short) left the icon in the section the cut-short move had carried it to.
TEST_F(TwoVisibleIconsTest, AnIconSlidAFewPointsBeforeThePressIsStillPressed) {
    ASSERT_NO_FATAL_FAILURE(startWithBothVisible());
    const auto [moved, grows] = leftAndRight();
    const platform::desktop::ItemId growing = item(grows);
    const double width = info(grows).frame.width();
    const std::size_t postsBefore = input->postedEvents().size();
    const std::size_t dropsBefore = drops().size();
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(moved, true)));
    platform::Task<bool> task = manager->activeMoveTask;
    bool grown = false;
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            // The pointer went to the drag's start: the press comes a moment later.
            if (!grown && input->postedEvents().size() > postsBefore) {
                grown = true;
                desktop.desktop().setLength(growing, width + 6);
            }
            return task.isDone();
        },
        30));
    ASSERT_TRUE(grown);
    EXPECT_EQ(task.result(), true);
    EXPECT_EQ(zoneName(desktopZone(moved)), "hidden");
    EXPECT_EQ(zoneName(desktopZone(grows)), "visible");
    EXPECT_TRUE(loggedStarting("AccessibilityMenuBarDragService",
                               "🔧 performCmdDrag(hid): the item meant no longer stands")
                    .empty());
    EXPECT_EQ(drops().size(), dropsBefore + 1);
}

}  // namespace
}  // namespace tovelin::test
