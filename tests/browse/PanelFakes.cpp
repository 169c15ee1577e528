/*
 * Replaces the manager's move queue and reorder workflow with recorders, and lets a test delay the
 * real search service's answers. The test and both recorders share one RecordedMoves, whose
 * settings are read at each request, so they can be changed between moves. Both kinds of rescan
 * draw on one queue of delays and one counter.
 */
#include "PanelFakes.h"

#include "app/MenuBarManager.h"
#include "platform/runtime/Task.h"

namespace tovelin::test {

namespace {

// Stands for a move under way. The sleep's own result is ignored, so the answer is `moved` however
// the sleep ended.
platform::Async<bool> endMove(double seconds, bool moved) {
    bool slept = co_await platform::sleep(platform::seconds(seconds));
    (void)slept;
    co_return moved;
}

class RecordingMoveQueue : public MenuBarMoveQueueWorkflow {
  public:
    RecordingMoveQueue(MenuBarManager& manager, std::shared_ptr<RecordedMoves> moves)
        : MenuBarMoveQueueWorkflow(manager), moves_(std::move(moves)) {}

    platform::Async<std::optional<platform::Task<bool>>> enqueueZoneMove(
        RunningApp app, MenuBarZoneMoveRequest request, MenuBarPhysicalMoveOrigin origin) override {
        // Recorded before the refusal check, so refused requests are listed too. A refusal gives
        // no task, unlike an accepted move whose task ends in false.
        moves_->zoneMoves.push_back({app.uniqueId(), request, origin});
        if (moves_->refuses)
            co_return std::nullopt;
        co_return platform::spawn(endMove, moves_->moveTime, moves_->moves);
    }

  private:
    std::shared_ptr<RecordedMoves> moves_;
};

class RecordingReorder : public MenuBarIconReorderWorkflow {
  public:
    RecordingReorder(MenuBarManager& manager, std::shared_ptr<RecordedMoves> moves)
        : MenuBarIconReorderWorkflow(manager), moves_(std::move(moves)) {}

    bool reorderIcon(const Request& request) override {
        moves_->reorders.push_back(request);
        if (moves_->refuses)
            return false;
        // The return value tells only whether the move was accepted; its outcome comes from the
        // task left here. A refusal leaves the old task in place.
        manager.activeMoveTask = platform::spawn(endMove, moves_->moveTime, moves_->moves);
        return true;
    }

  private:
    std::shared_ptr<RecordedMoves> moves_;
};

}  // namespace

// With delays {0, 2} the first rescan answers at once, the second waits two seconds and the third
// does not wait.
double CountingSearchService::nextDelay() {
    ++refreshes;
    if (delays.empty())
        return 0;
    const double d = delays.front();
    delays.pop_front();
    return d;
}

platform::Async<std::vector<RunningApp>> CountingSearchService::refreshMenuBarApps() {
    const double delay = nextDelay();
    // Scanned before the sleep, so the answer is already old when it arrives.
    std::vector<RunningApp> apps = co_await SearchService::refreshMenuBarApps();
    if (delay > 0) {
        bool slept = co_await platform::sleep(platform::seconds(delay));
        (void)slept;
        if (lateExtra)
            apps.push_back(*lateExtra);
    }
    co_return apps;
}

platform::Async<SearchClassifiedApps>
CountingSearchService::refreshClassifiedAppsFromKnownOwners() {
    const double delay = nextDelay();
    SearchClassifiedApps classified =
        co_await SearchService::refreshClassifiedAppsFromKnownOwners();
    if (delay > 0) {
        bool slept = co_await platform::sleep(platform::seconds(delay));
        (void)slept;
        // Added to both zones, so the late icon shows whichever of the two is looked at.
        if (lateExtra) {
            classified.hidden.push_back(*lateExtra);
            classified.visible.push_back(*lateExtra);
        }
    }
    co_return classified;
}

void standInForMoves(MenuBarManagerServices& services, std::shared_ptr<RecordedMoves> moves) {
    // Captured by value, so each workflow built shares ownership of the same record.
    services.moveQueueWorkflow = [moves](MenuBarManager& m) {
        return std::make_unique<RecordingMoveQueue>(m, moves);
    };
    services.iconReorderWorkflow = [moves](MenuBarManager& m) {
        return std::make_unique<RecordingReorder>(m, moves);
    };
}

}  // namespace tovelin::test
