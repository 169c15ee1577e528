/*
 * Turns a zone move into a started move task, and makes sure beforehand that the always-hidden
 * separator is there when the move needs it. Visible/Hidden moves and the move from Always Hidden
 * to Hidden go straight to their workflow; the other three first wait for the separator, then pass
 * the gate. A workflow reports a start with a bool and leaves its task in the manager's
 * `activeMoveTask`, so that shared field must be read right after the start, before anything
 * suspends. Coroutines here hold a strong reference to the manager for as long as they run.
 */
#include "menubar/move/MenuBarMoveQueueWorkflow.h"

#include <algorithm>

#include "app/MenuBarManager.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarMoveQueueWorkflowLog{"com.tovelin.app", "MenuBarMoveQueueWorkflow"};

using Verdict = MenuBarOperationCoordinator::MoveGateVerdict;

// In seconds. A pause follows each failed update, the last one included, so 12 attempts take about
// 12 × 0.05 = 0.6 s before the wait gives up.
constexpr double kSeparatorPause = 0.05;

// Picks the requests that `enqueueZoneMove` sends through the separator wait and the gate.
// `alwaysHiddenToHidden` is not among them and is dispatched at once.
bool touchesAlwaysHiddenThroughMove(MenuBarZoneMoveRequest request) {
    return request == MenuBarZoneMoveRequest::visibleToAlwaysHidden ||
           request == MenuBarZoneMoveRequest::hiddenToAlwaysHidden ||
           request == MenuBarZoneMoveRequest::alwaysHiddenToVisible;
}

}  // namespace

MenuBarStandardIconMoveWorkflow::Request MenuBarMoveQueueWorkflow::standardRequest(
    const RunningApp& app, bool toHidden, MenuBarPhysicalMoveOrigin origin) {
    MenuBarStandardIconMoveWorkflow::Request request;
    request.bundleID = app.bundleId;
    request.menuExtraId = app.menuExtraIdentifier;
    request.statusItemIndex = app.statusItemIndex;
    request.preferredCenterX = app.centerX();
    request.toHidden = toHidden;
    request.clearAlwaysHiddenPinAfterMove = true;
    request.physicalMoveOrigin = origin;
    return request;
}

MenuBarAlwaysHiddenIconMoveWorkflow::Request MenuBarMoveQueueWorkflow::alwaysHiddenRequest(
    const RunningApp& app, MenuBarPhysicalMoveOrigin origin) {
    // Filled by position, so the order must match the field order of the request struct.
    return {app.bundleId, app.menuExtraIdentifier, app.statusItemIndex, app.centerX(), origin};
}

bool MenuBarMoveQueueWorkflow::isImpreciseIdentity(const std::optional<std::string>& menuExtraId,
                                                   std::optional<std::int64_t> statusItemIndex) {
    // An empty identifier counts as none, while index 0 is a real index: "" with 0 is precise, ""
    // with -1 is imprecise.
    const bool hasIdentifier = menuExtraId && !menuExtraId->empty();
    const bool hasIndex = statusItemIndex && *statusItemIndex >= 0;
    return !hasIdentifier && !hasIndex;
}

bool MenuBarMoveQueueWorkflow::canStartMove(std::string_view operation,
                                            bool requiresAlwaysHiddenSeparator,
                                            bool impreciseSourceIdentity) {
    // The snapshot is taken anew on each call, so the verdict holds for this moment and must be
    // asked again after any suspension.
    StatusItemHealthSnapshot snapshot =
        manager.statusItemRecoveryWorkflow().statusItemHealthSnapshot(impreciseSourceIdentity);
    const Verdict verdict =
        MenuBarOperationCoordinator::moveGateVerdict(snapshot, requiresAlwaysHiddenSeparator);
    // There is no default case: a verdict without a case here would still be refused by the final
    // return, but without a log line.
    switch (verdict) {
        case Verdict::ok:
            return true;
        case Verdict::hidingBusy:
            kMenuBarMoveQueueWorkflowLog.error("🔧 %{public}s skipped — hiding service busy",
                                               operation);
            break;
        case Verdict::structureNotReady:
            kMenuBarMoveQueueWorkflowLog.error(
                "🔧 %{public}s skipped — status items are not in a ready structural state",
                operation);
            break;
        case Verdict::awaitingAnchor:
            kMenuBarMoveQueueWorkflowLog.error(
                "🔧 %{public}s skipped — status-item bootstrap still awaiting anchor", operation);
            break;
        case Verdict::moveInProgress:
            kMenuBarMoveQueueWorkflowLog.error(
                "⚠️ %{public}s rejected: another move is in progress", operation);
            break;
        case Verdict::alwaysHiddenSeparatorUnavailable:
            kMenuBarMoveQueueWorkflowLog.error("🔧 %{public}s: always-hidden separator unavailable",
                                               operation);
            break;
        case Verdict::noScreens:
            kMenuBarMoveQueueWorkflowLog.error("🔧 %{public}s: no screens available — aborting",
                                               operation);
            break;
    }
    return false;
}

// ---- Zone moves ---------------------------------------------------------------------------------

std::optional<platform::Task<bool>> MenuBarMoveQueueWorkflow::startedTask(bool started) const {
    // Both conditions count: a refused start may leave an earlier move's task in `activeMoveTask`,
    // and handing that out would report another move's outcome as this one's.
    if (!started || !manager.activeMoveTask.valid())
        return std::nullopt;
    return manager.activeMoveTask;
}

std::optional<platform::Task<bool>> MenuBarMoveQueueWorkflow::dispatchZoneMove(
    const RunningApp& app, MenuBarZoneMoveRequest request, MenuBarPhysicalMoveOrigin origin) {
    // Direct callers can pass any request, so the cases that `enqueueZoneMove` handles itself are
    // covered too. The last flag of `moveIconAlwaysHidden` is false here; it is true just where
    // `enqueueZoneMove` has already waited and passed the gate.
    switch (request) {
        case MenuBarZoneMoveRequest::visibleToHidden:
        case MenuBarZoneMoveRequest::hiddenToVisible:
            return startedTask(manager.standardIconMoveWorkflow().moveIcon(
                standardRequest(app, request == MenuBarZoneMoveRequest::visibleToHidden, origin)));
        case MenuBarZoneMoveRequest::visibleToAlwaysHidden:
        case MenuBarZoneMoveRequest::hiddenToAlwaysHidden:
            return startedTask(manager.alwaysHiddenIconMoveWorkflow().moveIconAlwaysHidden(
                alwaysHiddenRequest(app, origin), true, false));
        case MenuBarZoneMoveRequest::alwaysHiddenToVisible:
            return startedTask(manager.alwaysHiddenIconMoveWorkflow().moveIconAlwaysHidden(
                alwaysHiddenRequest(app, origin), false, false));
        case MenuBarZoneMoveRequest::alwaysHiddenToHidden:
            return startedTask(
                manager.alwaysHiddenIconMoveWorkflow().moveIconFromAlwaysHiddenToHidden(
                    alwaysHiddenRequest(app, origin)));
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return std::nullopt;
}

platform::Async<std::optional<platform::Task<bool>>> MenuBarMoveQueueWorkflow::enqueueZoneMove(
    RunningApp app, MenuBarZoneMoveRequest request, MenuBarPhysicalMoveOrigin origin) {
    // Keeps the manager, and with it this workflow, alive across the wait below.
    // `shared_from_this` requires that a `shared_ptr` already owns the manager.
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    if (!touchesAlwaysHiddenThroughMove(request))
        co_return dispatchZoneMove(app, request, origin);
    // Three requests remain at this point, and two of them move into Always Hidden. The flag also
    // decides whether the wait may switch the section on: `alwaysHiddenToVisible` gives false, so
    // with the section off the wait ends at once and the setting stays as it is.
    const bool intoAlwaysHidden = request != MenuBarZoneMoveRequest::alwaysHiddenToVisible;
    bool ready = co_await waitForAlwaysHiddenSeparatorAsync(
        "moveIconAlwaysHidden", intoAlwaysHidden, kAlwaysHiddenSeparatorAttempts);
    (void)ready;  // the gate decides
    const bool imprecise = isImpreciseIdentity(app.menuExtraIdentifier, app.statusItemIndex);
    // Asked after the wait, not before it, because other main-loop work can run during the pauses
    // and may have started a move or changed the status items.
    if (!canStartMove("moveIconAlwaysHidden", true, imprecise))
        co_return std::nullopt;
    co_return startedTask(owner->alwaysHiddenIconMoveWorkflow().moveIconAlwaysHidden(
        alwaysHiddenRequest(app, origin), intoAlwaysHidden, true));
}

// The request is taken by value so that it outlives the caller's copy while this coroutine is
// suspended.
platform::Async<bool> MenuBarMoveQueueWorkflow::moveAfterActiveMove(
    MenuBarAlwaysHiddenIconMoveWorkflow::Request request, bool toAlwaysHidden) {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    if (owner->activeMoveTask.valid()) {
        // Awaits a local copy, because `activeMoveTask` can be replaced while this is suspended.
        // The earlier move's outcome is dropped: its failure does not stop this move.
        platform::Task<bool> running = owner->activeMoveTask;
        bool earlier = co_await running;
        (void)earlier;
    }
    const bool started = owner->alwaysHiddenIconMoveWorkflow().moveIconAlwaysHidden(
        std::move(request), toAlwaysHidden, false);
    if (!started || !owner->activeMoveTask.valid())
        co_return false;
    platform::Task<bool> task = owner->activeMoveTask;
    bool moved = co_await task;
    co_return moved;
}

// As the overload above, but the direction travels inside the request (`toHidden`), so no separate
// flag is needed.
platform::Async<bool> MenuBarMoveQueueWorkflow::moveAfterActiveMove(
    MenuBarStandardIconMoveWorkflow::Request request) {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    if (owner->activeMoveTask.valid()) {
        platform::Task<bool> running = owner->activeMoveTask;
        bool earlier = co_await running;
        (void)earlier;
    }
    const bool started = owner->standardIconMoveWorkflow().moveIcon(std::move(request));
    if (!started || !owner->activeMoveTask.valid())
        co_return false;
    platform::Task<bool> task = owner->activeMoveTask;
    bool moved = co_await task;
    co_return moved;
}

// ---- The always-hidden separator ----------------------------------------------------------------

bool MenuBarMoveQueueWorkflow::enableAlwaysHiddenSectionIfNeeded(const std::string& operation,
                                                                 bool enableIfNeeded) {
    // The change is saved at once and is not undone if the separator then fails to appear.
    if (enableIfNeeded && !manager.settings.peek().alwaysHiddenSectionEnabled) {
        manager.settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
        manager.saveSettings();
    }
    // Reads the setting again after the possible change, so one check covers both a section that
    // was already on and one just switched on.
    if (!manager.settings.peek().alwaysHiddenSectionEnabled) {
        kMenuBarMoveQueueWorkflowLog.error(
            "🔧 %{public}s: always-hidden section is off (requested=%{bool,public}d)", operation,
            enableIfNeeded);
        return false;
    }
    return true;
}

// Attempts 1 to 3 pass false and attempt 4 is the first to pass true, about 0.15 s into the wait.
// Success is judged by the item the manager then holds.
bool MenuBarMoveQueueWorkflow::updateAlwaysHiddenSeparator(int attempt) {
    manager.updateAlwaysHiddenSeparator(attempt > 3);
    return manager.alwaysHiddenSeparatorItem() != nullptr;
}

// Because the main loop runs inside this call, other handlers can change the manager's state
// before it returns; callers must not rely on what they read earlier.
bool MenuBarMoveQueueWorkflow::waitForAlwaysHiddenSeparator(const std::string& operation,
                                                            bool enableIfNeeded, int maxAttempts) {
    if (!enableAlwaysHiddenSectionIfNeeded(operation, enableIfNeeded))
        return false;
    // Zero or a negative maximum still gives one attempt.
    const int attempts = std::max(maxAttempts, 1);
    for (int n = 1; n <= attempts; ++n) {
        // The update comes before the pause, so a separator that is already there costs no delay.
        if (updateAlwaysHiddenSeparator(n)) {
            if (n > 1)
                kMenuBarMoveQueueWorkflowLog.info(
                    "🔧 %{public}s: always-hidden separator became ready after %ld attempts",
                    operation, static_cast<long>(n));
            return true;
        }
        // The main loop keeps serving events meanwhile.
        platform::mainLoop().runFor(platform::seconds(kSeparatorPause));
    }
    kMenuBarMoveQueueWorkflowLog.error(
        "🔧 %{public}s: always-hidden separator unavailable after wait", operation);
    return false;
}

// Takes the operation name by value, unlike the blocking form, since the text is still needed for
// logging after a suspension.
platform::Async<bool> MenuBarMoveQueueWorkflow::waitForAlwaysHiddenSeparatorAsync(
    std::string operation, bool enableIfNeeded, int maxAttempts) {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    if (!enableAlwaysHiddenSectionIfNeeded(operation, enableIfNeeded))
        co_return false;
    const int attempts = std::max(maxAttempts, 1);
    for (int n = 1; n <= attempts; ++n) {
        if (updateAlwaysHiddenSeparator(n)) {
            if (n > 1)
                kMenuBarMoveQueueWorkflowLog.info(
                    "🔧 %{public}s: always-hidden separator became ready after %ld async attempts",
                    operation, static_cast<long>(n));
            co_return true;
        }
        // The wait is bounded by the number of attempts, not by time: cancelled pauses still use
        // up attempts, so it can end sooner than 0.6 s.
        bool slept = co_await platform::sleep(platform::seconds(kSeparatorPause));
        (void)slept;  // a cancelled pause ends early; the wait goes on
    }
    kMenuBarMoveQueueWorkflowLog.error(
        "🔧 %{public}s: always-hidden separator unavailable after async wait", operation);
    co_return false;
}

}  // namespace tovelin
