// The move task coordinator around a body of the test's own (a headless manager over the
// recording stand-ins): the queued pin change settled by the outcome, the unpin fallback, the
// busy mark and its notification, the settle stamp, the dropped warm-up; and the move gate's log
// line for each of its refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ManagerTestSupport.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Mutation = MenuBarMoveTaskCoordinator::QueuedAlwaysHiddenMutation;

/// A body that waits a moment, optionally cancels its own task, and answers.
platform::Async<bool> body(MenuBarManager& manager, bool answer, bool cancelItself) {
    // The pause keeps the task running long enough for a test to look at the state in the middle
    // of a move.
    bool slept = co_await platform::sleep(platform::seconds(0.1));
    (void)slept;
    // Cancelling after the pause still lets the body return its answer, which gives the case of a
    // success reported by a cancelled task.
    if (cancelItself)
        manager.activeMoveTask.cancel();
    co_return answer;
}

class MoveCoordinatorTest : public ManagerTest {
  protected:
    MoveCoordinatorTest() {
        makeManager();
        (void)manager->statusItemRecoveryWorkflow();  // the recording stand-in the gate asks
    }
    // Replaces the whole pin list, so each table row starts from its own pins and not from what
    // the row before left.
    void setPins(std::vector<std::string> ids) {
        manager->settings.modify([&](TovelinSettings& s) { s.alwaysHiddenPinnedItemIds = ids; });
    }
    /// Runs one move with this body and mutation; its task's value.
    std::optional<bool> run(std::optional<Mutation> mutation, bool answer,
                            bool cancelItself = false, std::function<void()> during = {}) {
        MenuBarMoveTaskCoordinator& coordinator = manager->moveTaskCoordinator();
        EXPECT_TRUE(coordinator.startMoveTask(
            "moveIcon", mutation,
            [answer, cancelItself](MenuBarManager& m) { return body(m, answer, cancelItself); }));
        // A copy of the task is kept because the coordinator clears activeMoveTask when the move
        // ends, and the result is still to be read after that.
        platform::Task<bool> task = manager->activeMoveTask;
        EXPECT_TRUE(coordinator.isMoveRunning());
        if (during) {
            // At 0.05 s the body is halfway through its 0.1 s pause, so the callback is sure to
            // see the move under way.
            desktop.runFor(0.05);
            during();
        }
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }));
        return task.result();
    }
};

TEST_F(MoveCoordinatorTest, TheQueuedPinChangeFollowsTheOutcome) {
    // The pin list before the move and the one expected after it, for one kind of queued change
    // and one outcome. For a pin that fails, the list goes from the one pin to empty.
    struct Row {
        const char* name;
        Mutation::Kind kind;
        bool answer;
        bool cancelled;
        std::vector<std::string> before, after;
    };
    const std::vector<std::string> pinned{"com.x::axid:A"};
    const Row rows[] = {
        {"a pin after success", Mutation::Kind::pin, true, false, {}, pinned},
        {"a pin after failure becomes an unpin", Mutation::Kind::pin, false, false, pinned, {}},
        {"a pin after a success in a cancelled task becomes an unpin",
         Mutation::Kind::pin,
         true,
         true,
         pinned,
         {}},
        {"an unpin after success", Mutation::Kind::unpin, true, false, pinned, {}},
        {"an unpin after failure pins again", Mutation::Kind::unpin, false, false, pinned, pinned},
        // Nobody can read where the icon stands (it is no icon of the desktop's): the pins stay
        // as the move found them.
        {"an unpin after failure adds no pin the icon did not have",
         Mutation::Kind::unpin,
         false,
         false,
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setPins(row.before);
        // Bundle com.x with identifier A is the icon whose pin is written "com.x::axid:A", the one
        // entry the rows use.
        auto result = run(Mutation{row.kind, "com.x", std::string("A"), std::nullopt}, row.answer,
                          row.cancelled);
        // The task's value is true only if the body succeeded and the task was not cancelled: in
        // the third row the body answers true and the result must still be false.
        EXPECT_EQ(result, row.answer && !row.cancelled);
        EXPECT_EQ(manager->settings.peek().alwaysHiddenPinnedItemIds, row.after);
        // The coordinator must be free again after each outcome, failure and cancellation
        // included, or the next row could not start its move.
        EXPECT_FALSE(manager->moveTaskCoordinator().isMoveRunning());
        EXPECT_FALSE(manager->activeMoveTask.valid());
    }
}

TEST_F(MoveCoordinatorTest, UnpinFallsBackToTheOwnerButKeepsItsOtherIconsPinsAndControlCenter) {
    // One direct call to the unpin step, with no move around it. The field removed is true exactly
    // in the rows where the list changes.
    struct Row {
        const char* name;
        std::vector<std::string> before;
        std::string bundle;
        std::optional<std::string> identifier;
        bool removed;
        std::vector<std::string> after;
    };
    // In the second row no pin names A. The pin by status item index could be the same icon under
    // another identity, so it goes; axid:B names a different icon of the same owner, so it stays.
    // The third row has only such a sibling, and nothing is removed.
    const Row rows[] = {
        {"the exact pin", {"com.x::axid:A", "com.y"}, "com.x", "A", true, {"com.y"}},
        {"no exact pin: the owner's pins of the icon under another identity go",
         {"com.x::statusItem:2", "com.x::axid:B"},
         "com.x",
         "A",
         true,
         {"com.x::axid:B"}},
        {"a sibling's pin stays", {"com.x::axid:B"}, "com.x", "A", false, {"com.x::axid:B"}},
        {"no identifier: every pin of the owner goes",
         {"com.x::axid:B", "com.x::statusItem:1"},
         "com.x",
         std::nullopt,
         true,
         {}},
        {"Control Center is never unpinned by its bundle",
         {"com.apple.controlcenter::axid:B"},
         "com.apple.controlcenter",
         "A",
         false,
         {"com.apple.controlcenter::axid:B"}},
        {"nothing pinned", {"com.y"}, "com.x", "A", false, {"com.y"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setPins(row.before);
        EXPECT_EQ(
            manager->moveTaskCoordinator().unpinAfterMove(row.bundle, row.identifier, std::nullopt),
            row.removed);
        EXPECT_EQ(manager->settings.peek().alwaysHiddenPinnedItemIds, row.after);
    }
}

TEST_F(MoveCoordinatorTest, TheFinishTellsTheBrowseWindowOnlyWhileItWasMarkedBusy) {
    int finished = 0;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        MenuBarMoveTaskCoordinator::kIconMoveDidFinishNotification, nullptr,
        platform::NotificationQueue::posting, [&](const platform::Notification&) { ++finished; });
    auto browse = SearchWindowController::shared();
    // The callback runs in mid-move and finds the mark already set by the coordinator. The move
    // then fails, and the notification must still come once and the mark be cleared.
    EXPECT_EQ(run(std::nullopt, false, false, [&] { EXPECT_TRUE(browse->isMoveInProgress); }),
              false);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(browse->isMoveInProgress);
    ASSERT_TRUE(manager->lastManualZoneMoveSettledAt);  // stamped after a failed move too
    // Here the mark is taken away during the move, so the finish has nobody to tell: the count
    // stays at 1 although this move succeeds.
    EXPECT_EQ(run(std::nullopt, true, false, [&] { browse->isMoveInProgress = false; }), true);
    EXPECT_EQ(finished, 1);
}

TEST_F(MoveCoordinatorTest, AWarmUpAskedForDuringTheMoveIsDropped) {
    auto service = AccessibilityService::shared();
    run(std::nullopt, true, false, [&] {
        // The running move holds the suppression at depth 1, so the request below is only noted as
        // a deferred reason and starts no warm-up.
        EXPECT_EQ(service->menuBarCacheWarmupSuppressionDepth, 1);
        service->invalidateMenuBarItemCaches(AccessibilityService::CacheWarmupReason::reveal);
        EXPECT_TRUE(service->deferredMenuBarCacheWarmupReason);
    });
    // The end of the move must give the suppression back, or later warm-ups would stay blocked.
    // The noted reason is cleared and no task exists, so the request was dropped and not merely
    // run late.
    EXPECT_EQ(service->menuBarCacheWarmupSuppressionDepth, 0);
    EXPECT_FALSE(service->deferredMenuBarCacheWarmupReason);
    EXPECT_FALSE(service->menuBarCacheWarmupTask);
}

TEST_F(MoveCoordinatorTest, TheGateLogsEachRefusalWithTheOperation) {
    // Each edit spoils one thing in an otherwise healthy snapshot, so the expected line can come
    // from that one condition alone.
    struct Row {
        std::function<void(StatusItemHealthSnapshot&)> edit;
        const char* line;
    };
    const Row rows[] = {
        {[](auto& s) { s.hidingPhase = StatusItemHidingPhase::transitioning; },
         "🔧 reorderIcon skipped — hiding service busy"},
        {[](auto& s) { s.structure = StatusItemStructure::missingItems; },
         "🔧 reorderIcon skipped — status items are not in a ready structural state"},
        {[](auto& s) { s.bootstrapPhase = MenuBarBootstrapPhase::awaitingAnchor; },
         "🔧 reorderIcon skipped — status-item bootstrap still awaiting anchor"},
        {[](auto& s) { s.moveInProgress = true; },
         "⚠️ reorderIcon rejected: another move is in progress"},
        {[](auto& s) { s.hasAlwaysHiddenSeparator = false; },
         "🔧 reorderIcon: always-hidden separator unavailable"},
        {[](auto& s) { s.hasScreens = false; }, "🔧 reorderIcon: no screens available — aborting"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        logs->clear();
        StatusItemHealthSnapshot snapshot = healthySnapshot();
        // Set before the edit because the gate is asked below for a move that needs this
        // separator; only the row that clears it again may be refused for lacking it.
        snapshot.hasAlwaysHiddenSeparator = true;
        row.edit(snapshot);
        fakes.recovery->snapshots = {snapshot};
        EXPECT_FALSE(manager->moveQueueWorkflow().canStartMove("reorderIcon", true, false));
        // Exactly one line is allowed: the gate must stop at the refusal and neither log it twice
        // nor go on to report another condition.
        EXPECT_THAT(logLines("MenuBarMoveQueueWorkflow"), ElementsAre(row.line));
    }
    logs->clear();
    // The counterpart to the refusals: a healthy snapshot and a move that does not need the
    // always-hidden separator pass, and passing logs nothing.
    fakes.recovery->snapshots = {healthySnapshot()};
    EXPECT_TRUE(manager->moveQueueWorkflow().canStartMove("reorderIcon", false, false));
    EXPECT_THAT(logLines("MenuBarMoveQueueWorkflow"), IsEmpty());
    // The gate hands the source identity's precision to the snapshot it judges.
    EXPECT_EQ(fakes.recovery->snapshotsTaken, 7);
}

}  // namespace
}  // namespace tovelin::test
