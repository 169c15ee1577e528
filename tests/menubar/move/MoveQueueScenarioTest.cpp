// One Command-drag at a time, on the desktop: the gate refuses a second move while one runs (a
// cancelled one included, until it has stopped and taken its shield down), a queued move waits for
// the running one, a drag whose events stall past the watchdog is released and the next drag waits
// for its body, and the always-hidden separator is awaited in both forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/runtime/Threads.h"
#include "settings/PersistenceService.h"
#include "support/DesktopTruth.h"

namespace tovelin::test {
namespace {

using platform::events::EventType;
using ::testing::Each;

platform::Async<bool> queued(std::shared_ptr<MenuBarManager> manager,
                             MenuBarStandardIconMoveWorkflow::Request request) {
    bool moved = co_await manager->moveQueueWorkflow().moveAfterActiveMove(std::move(request));
    co_return moved;
}

class MoveQueueScenarioTest : public MoveScenarioTest {
  protected:
    /// The clock's centre in event coordinates: a press there lifts nothing.
    std::optional<platform::Point> clockCentre() {
        for (const auto& item : desktop.desktop().statusItems())
            if (item.fixed && item.onScreen)
                return desktop.desktop().toEventPoint(item.frame.center());
        return std::nullopt;
    }
    /// A Command-drag of the drag service on its own thread, from `from` to `to` (event
    /// coordinates), putting the pointer back at `pointer` (AppKit coordinates).
    platform::Task<bool> dragInBackground(platform::Point from, platform::Point to,
                                          platform::Point pointer, bool stillAtStart = true) {
        return platform::background([from, to, pointer = desktop.desktop().toEventPoint(pointer),
                                     stillAtStart] {
            AccessibilityMenuBarDragService service(*AccessibilityService::shared());
            return service.performCmdDrag(AccessibilityMenuBarDragService::Tap::hid, from, to,
                                          pointer, [stillAtStart](double) { return stillAtStart; });
        });
    }
    /// The Command presses and every release, in posting order: a second press before the first
    /// release would be two drags interleaved.
    void expectDragsOneAtATime() {
        int open = 0;
        for (const auto& p : input->postedEvents()) {
            if (p.event.type == EventType::leftMouseDown &&
                (p.event.flags & platform::events::flag::command)) {
                EXPECT_EQ(open, 0) << "a press at " << p.at.time_since_epoch().count()
                                   << " s while a drag was open";
                ++open;
            }
            if (p.event.type == EventType::leftMouseUp)
                open = 0;
        }
    }
};

TEST_F(MoveQueueScenarioTest, ASecondMoveIsRefusedAndAQueuedOneWaits) {
    start();
    auto second = standardRequest(kQuickNote, false);
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, false)));
    platform::Task<bool> first = manager->activeMoveTask;
    EXPECT_FALSE(manager->standardIconMoveWorkflow().moveIcon(second));
    EXPECT_TRUE(logged("MenuBarMoveQueueWorkflow",
                       "⚠️ moveIcon rejected: another move is in progress"));
    auto waiting = platform::spawn(queued, manager, second);
    ASSERT_TRUE(desktop.runUntil([&] { return waiting.isDone(); }, 30));
    EXPECT_EQ(first.result(), true);
    EXPECT_EQ(waiting.result(), true);
    desktop.runFor(0.5);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "visible");
    EXPECT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
    expectDragsOneAtATime();
    EXPECT_FALSE(manager->activeMoveTask.valid());
}

// A move cancelled in the middle of its drag still holds the door: a second move asked at once is
// refused, a queued one waits; the cancelled move drags no more, takes its shield down and ends
// false; the two never drag at the same time.
TEST_F(MoveQueueScenarioTest, ACancelledMoveHoldsTheDoorUntilItHasStopped) {
    start();
    auto second = standardRequest(kQuickNote, false);
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, false)));
    platform::Task<bool> cancelled = manager->activeMoveTask;
    auto pressed = [&] {
        for (const auto& p : input->postedEvents())
            if (p.event.type == EventType::leftMouseDown)
                return true;
        return false;
    };
    ASSERT_TRUE(desktop.runUntil(pressed));
    cancelled.cancel();
    EXPECT_FALSE(manager->standardIconMoveWorkflow().moveIcon(second));
    EXPECT_TRUE(logged("MenuBarMoveQueueWorkflow",
                       "⚠️ moveIcon rejected: another move is in progress"));
    auto waiting = platform::spawn(queued, manager, second);
    ASSERT_TRUE(desktop.runUntil([&] { return waiting.isDone(); }, 30));
    EXPECT_EQ(cancelled.result(), false);
    EXPECT_EQ(waiting.result(), true);
    desktop.runFor(0.5);
    expectDragsOneAtATime();
    // One drag each: the cancelled move did not go on to its retries.
    EXPECT_EQ(drops().size(), 2u);
    EXPECT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_EQ(input->cursorHideBalance(), 0);
}

// The mouse-down of the first drag stalls for 3 s: the watchdog releases the button after 2 s and
// the move goes on to its retry, which waits for the stalled body to end. The cursor is shown as
// often as it was hidden and the pointer is back where it was.
TEST_F(MoveQueueScenarioTest, TheWatchdogReleasesAStalledDragAndTheRetryWaitsForIt) {
    start();
    const platform::Point pointer = desktop.desktop().pointerLocation();
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, false)));
    input->stallPost(2, platform::seconds(3));  // the first drag's mouse-down
    EXPECT_EQ(runMove(true), true);
    EXPECT_FALSE(loggedStarting("AccessibilityMenuBarDragService",
                                "🔧 performCmdDrag(hid): semaphore timed out — forcing mouseUp")
                     .empty());
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "visible");
    EXPECT_EQ(zoneName(scannedZone(kDropSync)), "visible");
    expectDragsOneAtATime();
    EXPECT_EQ(input->cursorHideBalance(), 0);
    EXPECT_EQ(desktop.desktop().pointerLocation(), pointer);
    EXPECT_FALSE(desktop.desktop().draggedStatusItem());
}

// Drags that end without a drop put the pointer back where the person had it, cursor shown and
// nothing held:
// - the pointer's move to the drag's start stalls past the watchdog and lands after the watchdog
//   put the pointer back; the body then ends without pressing and puts it back once more (no
//   later drag of the move is left to do it when this was its last);
// - the icon meant left the drag's start before the press (a neighbour left the bar): the body
//   presses nothing, and the pointer it moved to the start goes back.
TEST_F(MoveQueueScenarioTest, ADragThatEndsWithoutPressingPutsThePointerBack) {
    struct Case {
        const char* name;
        bool stallFirstPost;
        bool iconStillAtStart;
    };
    const Case cases[] = {{"the first post lands after the watchdog", true, true},
                          {"the icon left the drag's start", false, false}};
    start();
    const platform::Point pointer = desktop.desktop().pointerLocation();
    // A press on the clock lifts nothing: only the pointer's way matters here.
    const std::optional<platform::Point> clock = clockCentre();
    ASSERT_TRUE(clock);
    const platform::Point from = *clock;
    const platform::Point to{from.x - 60, from.y};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stallFirstPost)
            input->stallPost(1, platform::seconds(3));  // the move to the drag's start
        auto dragging = dragInBackground(from, to, pointer, c.iconStillAtStart);
        ASSERT_TRUE(desktop.runUntil([&] { return dragging.isDone(); }));
        EXPECT_EQ(dragging.result(), false);
        desktop.runFor(2);  // a stalled body ends
        EXPECT_EQ(desktop.desktop().pointerLocation(), pointer);
        EXPECT_EQ(input->cursorHideBalance(), 0);
        EXPECT_FALSE(desktop.desktop().draggedStatusItem());
    }
}

// A drag step stalls past the watchdog and lands later, taking the pointer off for a moment before
// the late body puts it back: a move that reads the pointer then takes the person's position, not
// the step's, or it would put the pointer back where our drag had left it.
TEST_F(MoveQueueScenarioTest, APointerReadWhileALateDragStillPostsIsThePersons) {
    start();
    const platform::Point pointer = desktop.desktop().pointerLocation();
    const std::optional<platform::Point> clock = clockCentre();
    ASSERT_TRUE(clock);
    const platform::Point from = *clock;
    const platform::Point to{from.x - 200, from.y};
    input->stallPost(5, platform::seconds(3));  // a step of the drag
    auto dragging = dragInBackground(from, to, pointer);
    ASSERT_TRUE(desktop.runUntil([&] { return dragging.isDone(); }));
    ASSERT_EQ(desktop.desktop().pointerLocation(), pointer);
    ASSERT_TRUE(
        desktop.runUntil([&] { return desktop.desktop().pointerLocation() != pointer; }, 3));
    EXPECT_EQ(AccessibilityMenuBarDragService::currentPointerEventLocation(),
              desktop.desktop().toEventPoint(pointer));
    desktop.runFor(2);
    EXPECT_EQ(desktop.desktop().pointerLocation(), pointer);
    EXPECT_EQ(AccessibilityMenuBarDragService::currentPointerEventLocation(),
              desktop.desktop().toEventPoint(pointer));
}

TEST_F(MoveQueueScenarioTest, TheAlwaysHiddenSeparatorIsAwaitedInBothForms) {
    start();
    MenuBarMoveQueueWorkflow& queue = manager->moveQueueWorkflow();
    ASSERT_FALSE(manager->settings.peek().alwaysHiddenSectionEnabled);
    EXPECT_FALSE(queue.waitForAlwaysHiddenSeparator("moveIconAlwaysHidden", false, 12));
    EXPECT_FALSE(loggedStarting("MenuBarMoveQueueWorkflow",
                                "🔧 moveIconAlwaysHidden: always-hidden section is off")
                     .empty());
    EXPECT_EQ(manager->alwaysHiddenSeparatorItem(), nullptr);

    auto awaited = platform::spawn(
        [](std::shared_ptr<MenuBarManager> m) -> platform::Async<bool> {
            bool ready = co_await m->moveQueueWorkflow().waitForAlwaysHiddenSeparatorAsync(
                "moveIconAlwaysHidden", true, 12);
            co_return ready;
        },
        manager);
    ASSERT_TRUE(desktop.runUntil([&] { return awaited.isDone(); }));
    EXPECT_EQ(awaited.result(), true);
    EXPECT_TRUE(manager->settings.peek().alwaysHiddenSectionEnabled);
    EXPECT_TRUE(PersistenceService::shared()->loadSettings()->alwaysHiddenSectionEnabled);
    ASSERT_NE(manager->alwaysHiddenSeparatorItem(), nullptr);
    EXPECT_TRUE(desktop.info(manager->alwaysHiddenSeparatorItem()->desktopItem()).inMenuBar);
    // The blocking form finds it at once and keeps the main loop serving meanwhile.
    EXPECT_TRUE(queue.waitForAlwaysHiddenSeparator("moveIconAlwaysHidden", true, 12));
}

// A move to Visible of the widest icon under the camera housing: our separator, lengthened for a
// moment, slides it out from under the housing, and every drag picks up that icon alone, so no
// other icon changes section; the separator is back at its length and no reason is left behind.
// A setting changed while the separator is lengthened (the divider's style applies its length)
// cuts the road short neither.
class AnIconUnderTheHousingTest : public MoveQueueScenarioTest,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(AnIconUnderTheHousingTest, SlidesOutAndOnlyItMoves) {
    const bool settingChangedOnTheRoad = GetParam();
    start();
    auto expected = readMenuBar(desktop.desktop()).sections();
    ASSERT_EQ(expected.at("com.example.focustimer.timer"), Section::hidden);
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(
        standardRequest("com.example.focustimer.timer", false)));
    platform::Task<bool> task = manager->activeMoveTask;
    if (settingChangedOnTheRoad) {
        ASSERT_TRUE(desktop.runUntil([&] {
            const double length = manager->hidingService->delimiterItem()->length();
            return length > HidingService::kSeparatorShownLength &&
                   length < HidingService::kHiddenLength;
        }));
        manager->settings.modify([](TovelinSettings& s) { s.autoRehide = !s.autoRehide; });
    }
    ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 60));
    desktop.runFor(1);
    EXPECT_EQ(task.result(), true);
    expected["com.example.focustimer.timer"] = Section::visible;
    EXPECT_EQ(readMenuBar(desktop.desktop()).sections(), expected);
    ASSERT_FALSE(drops().empty());
    for (const auto& drop : drops())
        EXPECT_EQ(drop.item, item("com.example.focustimer.timer"));
    EXPECT_FALSE(AccessibilityMenuBarMoveFailureStore::shared()->consume());
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_EQ(manager->hidingService->delimiterItem()->length(), HidingService::kHiddenLength);
}

INSTANTIATE_TEST_SUITE_P(Road, AnIconUnderTheHousingTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ASettingChangedOnTheWay" : "Undisturbed");
});

}  // namespace
}  // namespace tovelin::test
