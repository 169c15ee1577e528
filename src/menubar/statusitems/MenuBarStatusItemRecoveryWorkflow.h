#pragma once
// Validation and repair of the program's own status items: the health snapshot every repair,
// re-hide and move decision starts from; the position validation scheduled after start-up and
// after every disturbance of the menu bar; the executor of recovery actions (recreating the items
// from their persisted layout or under new autosave names); the stand-down when macOS flaps the
// items' visibility; and the wake window in which the hide-all-other allow-list is replayed.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. The operations the manager calls are virtual so that tests can stand in for the workflow;
// the validation ladder, the full geometry judgements and the flap stand-down join it with the
// status items. Main thread.
#include <optional>
#include <string>
#include <vector>

#include "menubar/move/MenuBarOperationCoordinator.h"
#include "menubar/statusitems/StatusItemHealth.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "menubar/statusitems/StatusItemRecoveryDecision.h"
#include "platform/runtime/Time.h"

namespace tovelin {

class MenuBarManager;

class MenuBarStatusItemRecoveryWorkflow {
  public:
    /// Length of the wake window of the hide-all-other allow-list replay.
    static constexpr double kWakeAllowListReplayWindow = 45;

    explicit MenuBarStatusItemRecoveryWorkflow(MenuBarManager& manager) : manager(manager) {}
    virtual ~MenuBarStatusItemRecoveryWorkflow() = default;

    /// The health of the own items now. `requestFlag` is carried for the move gate.
    virtual StatusItemHealthSnapshot statusItemHealthSnapshot(
        std::optional<bool> requestFlag = std::nullopt);
    /// Advances the manager's `positionValidationGeneration` and starts a validation stamped with
    /// it (every earlier one becomes stale); returns at once.
    virtual void schedulePositionValidation(
        MenuBarOperationCoordinator::PositionValidationContext context, int attempt);
    /// Runs a recovery action unless `expectedGeneration` is stale (and `ignoreGeneration` off).
    virtual void performStatusItemRecovery(
        StatusItemRecoveryAction action, const std::string& reason,
        std::optional<MenuBarOperationCoordinator::PositionValidationContext> context, int attempt,
        std::int64_t expectedGeneration, bool ignoreGeneration);
    /// The own items were (re)created: moves wait for a snapshot with live anchors.
    virtual void markBootstrapAwaitingAnchor(const std::string& reason);
    /// True while `now` is not after the window's end; forgets a window that has passed.
    virtual bool isWakeVisibleAllowListReplayPending(platform::Date now);
    /// Opens the 45 s wake window, remembering the reason as the deferred wake restore when asked.
    virtual void markWakeVisibleAllowListReplayPending(const std::string& reason,
                                                       platform::Date now, bool deferRestore);

    MenuBarManager& manager;
    MenuBarVisibilityFlapDetector visibilityFlapDetector;
    std::optional<platform::Date> recoveryDormantUntil;
    std::optional<std::string> pendingDeferredWakeRestoreReason;
    std::optional<platform::Date> pendingWakeVisibleAllowListReplayUntil;
};

}  // namespace tovelin
