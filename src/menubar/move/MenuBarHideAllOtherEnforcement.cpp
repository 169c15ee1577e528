// The hide-all-other rule's physical enforcement: every section shown, every non-exempt icon
// dragged to its side of the rule in up to two passes (icons outside the allow-list first), the
// hidden state put back, and the result verified from fresh positions in up to two more passes.
// Each move is an ordinary move of the move engine, made after the running one.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveSteps.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/StatusItemPositionFollower.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarHideAllOtherEnforcementLog{"com.tovelin.app",
                                                          "MenuBarHideAllOtherWorkflow"};

using HideWorkflow = MenuBarHideAllOtherWorkflow;
using HideZone = HideWorkflow::HideAllOtherZone;

constexpr double kArmedPeriod = 30;

/// The move the rule asks of an icon in a zone.
enum class Move { none, toHidden, toVisible, outOfAlwaysHidden };

Move moveFor(bool allowListed, HideZone zone) {
    if (!allowListed)
        return zone == HideZone::visible ? Move::toHidden : Move::none;
    switch (zone) {
        case HideZone::hidden:
            return Move::toVisible;
        case HideZone::alwaysHidden:
            return Move::outOfAlwaysHidden;
        case HideZone::visible:
            return Move::none;
    }
    return Move::none;
}

/// Whether the scan named the icon only by its owner while the allow-list names an icon of that
/// owner more finely: an owner that does not answer Accessibility gives its icons without their
/// identifiers, so an allow-listed icon of it reads like any other of its icons.
bool identityTooCoarse(const RunningApp& app, const std::set<std::string>& allowList) {
    if (app.uniqueId() != app.bundleId)
        return false;
    const std::string finer = app.bundleId + "::";
    auto it = allowList.lower_bound(finer);
    return it != allowList.end() && it->starts_with(finer);
}

/// The move the rule asks of a scanned icon in a zone: one it cannot tell from an allow-listed
/// icon stays where it stands, rather than leave Visible on a guess.
Move moveOf(const RunningApp& app, const std::set<std::string>& allowList, HideZone zone) {
    const bool allowListed = HideWorkflow::isAllowListed(app, allowList);
    if (!allowListed && identityTooCoarse(app, allowList))
        return Move::none;
    return moveFor(allowListed, zone);
}

/// The icons that are not allow-listed first, then the allow-listed ones, each in scan order.
std::vector<MenuBarItemPosition> ordered(std::vector<MenuBarItemPosition> items,
                                         const std::set<std::string>& allowList) {
    std::stable_partition(items.begin(), items.end(), [&](const MenuBarItemPosition& item) {
        return !HideWorkflow::isAllowListed(item.app, allowList);
    });
    return items;
}

bool concerns(const MenuBarItemPosition& item, const std::optional<std::string>& launched) {
    if (launched && item.app.bundleId != *launched)
        return false;
    return !HideWorkflow::isExemptFromHideAllOther(item.app.bundleId, item.app.menuExtraIdentifier,
                                                   item.app.name);
}

bool moveRunning(const std::weak_ptr<MenuBarManager>& weak) {
    std::shared_ptr<MenuBarManager> manager = weak.lock();
    return manager && manager->activeMoveTask.valid() && !manager->activeMoveTask.isDone();
}

/// Waits until no move runs (another caller's, the person's among them).
platform::Async<void> awaitIdleMoveEngine(const std::weak_ptr<MenuBarManager>& weak) {
    for (;;) {
        std::shared_ptr<MenuBarManager> manager = weak.lock();
        if (!manager)
            co_return;
        platform::Task<bool> running = manager->activeMoveTask;
        if (!running.valid() || running.isDone())
            co_return;
        // The manager is held only for each step: a process that ends meanwhile ends this too.
        manager.reset();
        bool earlier = co_await running;
        (void)earlier;
    }
}

/// What an icon needs now, judged from a fresh scan and fresh separator positions; not found
/// when the scan no longer lists it (the move planned for it is then made as planned). Without a
/// live always-hidden boundary Always Hidden cannot be told from Hidden: that an icon needs a
/// move still shows, but not which of the two it needs.
struct Rejudged {
    bool found = false;
    RunningApp app;
    Move move = Move::none;
    HideZone zone = HideZone::visible;
    bool boundaryLive = false;
};

/// Our separator's live right edge (else its origin) and the live always-hidden boundary, which
/// the rule's zones are read against after a move; none once the manager is gone.
struct LiveEdges {
    std::optional<double> separator;
    std::optional<double> boundary;
};
std::optional<LiveEdges> liveEdges(const std::weak_ptr<MenuBarManager>& weak) {
    std::shared_ptr<MenuBarManager> manager = weak.lock();
    if (!manager)
        return std::nullopt;
    MenuBarGeometryResolver& geometry = manager->geometryResolver();
    LiveEdges edges;
    edges.separator = geometry.getSeparatorRightEdgeX(true);
    if (!edges.separator)
        edges.separator = geometry.getSeparatorOriginX(true);
    edges.boundary = geometry.liveAlwaysHiddenSeparatorBoundaryX(false);
    return edges;
}

platform::Async<Rejudged> rejudge(std::weak_ptr<MenuBarManager> weak, const RunningApp& planned,
                                  const std::set<std::string>& allowList, double separatorX) {
    const std::optional<LiveEdges> edges = liveEdges(weak);
    if (!edges)
        co_return Rejudged{};
    const std::optional<double>& separator = edges->separator;
    const std::optional<double>& boundary = edges->boundary;
    const std::string identity = planned.uniqueId();
    std::vector<MenuBarItemPosition> items =
        co_await AccessibilityService::shared()->refreshMenuBarItems();
    for (const MenuBarItemPosition& item : items) {
        if (item.app.uniqueId() != identity)
            continue;
        const HideZone where = HideWorkflow::zone(item, separator.value_or(separatorX), boundary);
        co_return Rejudged{true, item.app,
                           moveFor(HideWorkflow::isAllowListed(item.app, allowList), where), where,
                           boundary.has_value()};
    }
    co_return Rejudged{};
}

/// The rule's move itself, after the running one; its verified outcome.
platform::Async<bool> startMove(std::weak_ptr<MenuBarManager> weak, RunningApp app, Move move,
                                MenuBarPhysicalMoveOrigin origin) {
    std::shared_ptr<MenuBarManager> manager = weak.lock();
    if (!manager)
        co_return false;
    MenuBarMoveQueueWorkflow& queue = manager->moveQueueWorkflow();
    if (move == Move::outOfAlwaysHidden) {
        bool moved = co_await queue.moveAfterActiveMove(
            MenuBarMoveQueueWorkflow::alwaysHiddenRequest(app, origin), false);
        co_return moved;
    }
    bool moved = co_await queue.moveAfterActiveMove(
        MenuBarMoveQueueWorkflow::standardRequest(app, move == Move::toHidden, origin));
    co_return moved;
}

/// When the zones a move is planned from were read: how many moves had started then, and how
/// many the rule has made since, and how many Command presses another hand had made in a menu
/// bar (none when the menu bar is not watched). Any other move begun since, and any drag of the
/// person's own hand, may have moved an icon the plan still places where it stood (the person's
/// move of it above all).
struct ReadMark {
    std::uint64_t movesStarted = 0;
    std::uint64_t rulesOwn = 0;
    std::optional<std::uint64_t> othersPresses;
};

ReadMark readMarkOf(MenuBarManager& manager) {
    return {manager.moveTaskCoordinator().movesStarted(), 0,
            manager.statusItemSetupWorkflow().positionFollower.othersCommandPressesSeen()};
}

std::optional<ReadMark> readMarkNow(const std::weak_ptr<MenuBarManager>& weak) {
    std::shared_ptr<MenuBarManager> manager = weak.lock();
    if (!manager)
        return std::nullopt;
    return readMarkOf(*manager);
}

bool othersMovedSince(const std::weak_ptr<MenuBarManager>& weak, const ReadMark& mark) {
    const std::optional<ReadMark> now = readMarkNow(weak);
    return !now || now->movesStarted != mark.movesStarted + mark.rulesOwn ||
           now->othersPresses != mark.othersPresses;
}

/// One move after the running one; its verified outcome (a failure once the manager is gone). The
/// move holds the manager while it runs. A move that has to wait for another one, or that another
/// move or a drag of another hand came before since `mark` (a move of the person's that has
/// already ended among them), is judged again when its turn comes, from where the icon stands then:
/// the other move may have been the person's move of this very icon, and the person's newer word
/// wins. An icon that now stands where the rule wants it is left alone (a success), a move still
/// needed starts from where the icon stands now, and the zone found replaces the recorded one
/// (given), so that the next pass does not plan the move again from what the icon's place was
/// before.
platform::Async<bool> perform(std::weak_ptr<MenuBarManager> weak, RunningApp app, Move move,
                              MenuBarPhysicalMoveOrigin origin,
                              const std::set<std::string>& allowList, double separatorX,
                              std::map<std::string, HideZone>* recorded, ReadMark& mark) {
    bool judgedAfresh = false;
    while (!judgedAfresh && (moveRunning(weak) || othersMovedSince(weak, mark))) {
        co_await awaitIdleMoveEngine(weak);
        const std::optional<ReadMark> before = readMarkNow(weak);
        if (!before)
            co_return false;
        Rejudged now = co_await rejudge(weak, app, allowList, separatorX);
        // A move or a drag that began during the scan may move this icon too: judged again after
        // it.
        if (moveRunning(weak) || othersMovedSince(weak, *before))
            continue;
        judgedAfresh = true;
        if (!now.found)
            break;
        if (recorded && (now.boundaryLive || now.move == Move::none))
            (*recorded)[app.uniqueId()] = now.zone;
        if (now.move == Move::none) {
            kMenuBarHideAllOtherEnforcementLog.info(
                "Hide-all-other move of %{private}s not needed any more: the icon already "
                "stands where the rule wants it",
                app.uniqueId());
            co_return !weak.expired();
        }
        app = now.app;
        if (now.boundaryLive)
            move = now.move;
    }
    const std::optional<ReadMark> before = readMarkNow(weak);
    const bool moved = co_await startMove(weak, app, move, origin);
    // The one move begun meanwhile is the rule's own only when it was made; any other leaves the
    // rest of the plan to be judged again.
    const std::optional<ReadMark> after = readMarkNow(weak);
    if (before && after && moved && after->movesStarted == before->movesStarted + 1)
        ++mark.rulesOwn;
    co_return moved;
}

/// The person switched the rule off while it was being enforced: nothing is left to do, and no
/// further icon is dragged by a rule that no longer holds.
bool switchedOff(const std::weak_ptr<MenuBarManager>& weak) {
    auto manager = weak.lock();
    return manager && !manager->settings.peek().hideAllOtherMenuBarItems;
}

/// The sections go back only once no move is under way: a move that began during the
/// enforcement's waits (the person's, or one queued by another caller) revealed every section for
/// its own drags, and taking the reveal away under it would collapse Always Hidden beneath the
/// drag and its put-back.
platform::Async<void> putBack(std::weak_ptr<MenuBarManager> weak, bool wasHidden) {
    if (moveRunning(weak))
        kMenuBarHideAllOtherEnforcementLog.info(
            "Hide-all-other enforcement waits for the running move before restoring the hidden "
            "state");
    co_await awaitIdleMoveEngine(weak);
    std::shared_ptr<MenuBarManager> manager = weak.lock();
    if (!manager)
        co_return;
    co_await manager->hidingService->restoreFromShowAll();
    if (wasHidden)
        co_await manager->hidingService->hide();
}

}  // namespace

platform::Async<bool> MenuBarHideAllOtherWorkflow::enforcePhysically(
    Measurements measurements, std::string reason, std::optional<std::string> launchedBundleID,
    MenuBarPhysicalMoveOrigin origin) {
    // The enforcement may take a while (up to four moves for every icon): it holds the manager
    // only for each step, so that an ended process ends it (a step of it once the manager is
    // gone is a failure, and nothing of this workflow is touched after that).
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    const std::set<std::string>& allowList = measurements.allowList;
    // The hidden state put back is the one found here: a hide asked while the moves go on waits
    // for the whole series, so that the put-back does not show again what it hid between two.
    const auto series = manager.moveTaskCoordinator().beginMoveSeries();
    const bool wasHidden = manager.hidingService->state.get() == HidingState::hidden;

    // Marked before the scan: a move that starts during it may change what it reads.
    ReadMark planRead = readMarkOf(manager);
    // The zones recorded here are judged against the separator just measured live: positions the
    // cache kept from a moment the bar was still settling (a start's pre-warm, read while the
    // other applications' icons slid into place) would put icons in sections they never left.
    service->invalidateMenuBarItemPositionCache();
    std::vector<MenuBarItemPosition> first = co_await service->refreshMenuBarItems();
    if (weak.expired())
        co_return false;
    if (origin == MenuBarPhysicalMoveOrigin::systemWakeRecovery) {
        std::size_t candidates = 0;
        for (const MenuBarItemPosition& item : first)
            candidates += concerns(item, launchedBundleID) ? 1 : 0;
        service->automaticMoveGate.arm(automaticMoveBudget(candidates), platform::wallNow(),
                                       kArmedPeriod);
    }
    std::map<std::string, HideZone> recorded;
    for (const MenuBarItemPosition& item : first)
        recorded[item.app.uniqueId()] =
            zone(item, measurements.separatorX, measurements.alwaysHiddenBoundaryX);
    if (auto owner = weak.lock())
        co_await owner->hidingService->showAll();
    co_await MenuBarMoveSteps::pause(0.3);

    std::set<std::string> firstFailures;
    bool ruleOff = false;
    for (int pass = 1; pass <= 2; ++pass) {
        if (weak.expired())
            co_return false;
        if (platform::isCancelled()) {
            co_await putBack(weak, wasHidden);
            co_return false;
        }
        std::vector<MenuBarItemPosition> items = co_await service->refreshMenuBarItems();
        std::set<std::string> handled;
        bool attempted = false;
        for (const MenuBarItemPosition& item : ordered(items, allowList)) {
            if (weak.expired())
                co_return false;
            if (platform::isCancelled())
                break;
            if (launchedBundleID && item.app.bundleId != *launchedBundleID)
                continue;
            const std::string identity = item.app.uniqueId();
            if (!handled.insert(identity).second)
                continue;
            if (!concerns(item, launchedBundleID))
                continue;
            auto found = recorded.find(identity);
            const HideZone where =
                found != recorded.end()
                    ? found->second
                    : zone(item, measurements.separatorX, measurements.alwaysHiddenBoundaryX);
            const Move move = moveOf(item.app, allowList, where);
            if (move == Move::none)
                continue;
            if (switchedOff(weak)) {
                ruleOff = true;
                break;
            }
            attempted = true;
            bool moved = co_await perform(weak, item.app, move, origin, allowList,
                                          measurements.separatorX, &recorded, planRead);
            if (moved)
                firstFailures.erase(identity);
            else
                firstFailures.insert(identity);
            co_await MenuBarMoveSteps::pause(0.2);
        }
        if (ruleOff || !attempted || pass == 2)
            break;
        co_await MenuBarMoveSteps::pause(0.25);
    }

    co_await putBack(weak, wasHidden);
    if (ruleOff) {
        kMenuBarHideAllOtherEnforcementLog.info(
            "Hide-all-other enforcement stopped: the rule was switched off (%{public}s)", reason);
        co_return true;
    }
    co_await MenuBarMoveSteps::pause(0.25);

    std::set<std::string> verifyFailures;
    for (int pass = 1; pass <= 2; ++pass) {
        const std::optional<LiveEdges> edges = liveEdges(weak);
        if (!edges)
            co_return false;
        const std::optional<double>& separator = edges->separator;
        const std::optional<double>& boundary = edges->boundary;
        const double separatorX = separator.value_or(measurements.separatorX);
        std::optional<ReadMark> passRead = readMarkNow(weak);
        if (!passRead)
            co_return false;
        std::vector<MenuBarItemPosition> items = co_await service->refreshMenuBarItems();
        bool attempted = false;
        for (const MenuBarItemPosition& item : ordered(items, allowList)) {
            if (weak.expired())
                co_return false;
            if (!concerns(item, launchedBundleID))
                continue;
            const std::string identity = item.app.uniqueId();
            const Move move = moveOf(item.app, allowList, zone(item, separatorX, boundary));
            if (move == Move::none) {
                verifyFailures.erase(identity);
                continue;
            }
            if (switchedOff(weak)) {
                kMenuBarHideAllOtherEnforcementLog.info(
                    "Hide-all-other enforcement stopped: the rule was switched off (%{public}s)",
                    reason);
                co_return true;
            }
            attempted = true;
            bool moved = co_await perform(weak, item.app, move, origin, allowList,
                                          measurements.separatorX, nullptr, *passRead);
            if (moved)
                verifyFailures.erase(identity);
            else
                verifyFailures.insert(identity);
            co_await MenuBarMoveSteps::pause(0.15);
        }
        if (!attempted || pass == 2)
            break;
        co_await MenuBarMoveSteps::pause(0.25);
    }

    std::set<std::string> failures = firstFailures;
    failures.insert(verifyFailures.begin(), verifyFailures.end());
    if (weak.expired())
        co_return false;
    lastFailedMoves = failures;
    if (!failures.empty()) {
        kMenuBarHideAllOtherEnforcementLog.error(
            "Hide-all-other enforcement incomplete (%{public}s, failedMoves=%{public}ld)", reason,
            static_cast<long>(failures.size()));
        co_return false;
    }
    co_return !platform::isCancelled();
}

}  // namespace tovelin
