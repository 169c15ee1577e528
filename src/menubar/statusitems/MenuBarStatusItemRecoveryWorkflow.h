#pragma once
// Validation and repair of the program's own status items: the health snapshot every repair,
// re-hide and move decision starts from (taking one may end the status-item bootstrap phase); the
// position validation scheduled after start-up and after every disturbance of the menu bar (a
// first delay, then up to six checks 0.5 s apart, four 0.25 s apart for a manual restore, then the
// escalation ladder of StatusItemRecoveryDecision.h); the executor of recovery actions (waiting
// for a live anchor, recreating the items from their persisted layout with or without
// re-anchoring, recycling the autosave names, giving up with the Health tab for start-up and
// manual restores); the stand-down for 300 s when macOS flaps the items' visibility; the
// current-width backup once the layout is healthy; and the 45 s wake window in which the
// hide-all-other allow-list is replayed.
//
// Stale work is dropped by the manager's `positionValidationGeneration`: every scheduling and
// every structural action advances it, so only the newest validation survives; overlapping
// structural actions are refused through `isExecutingStatusItemRecovery`.
//
// Created by the manager on first use and kept for its life; it holds the manager without owning
// it. The operations the manager calls are virtual so that tests can stand in for the workflow.
// Main thread; validation tasks hold the manager weakly.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "menubar/move/MenuBarOperationCoordinator.h"
#include "menubar/statusitems/StatusItemHealth.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "menubar/statusitems/StatusItemRecoveryDecision.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"

namespace tovelin {

class MenuBarManager;

class MenuBarStatusItemRecoveryWorkflow {
  public:
    /// Length of the wake window of the hide-all-other allow-list replay.
    static constexpr double kWakeAllowListReplayWindow = 45;
    /// Validation stands down this long once the items' health flaps.
    static constexpr double kFlapDormancy = 300;
    static constexpr int kFlapTransitions = 4;
    static constexpr double kFlapWindow = 10;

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

    /// The main icon is on the menu bar, and so is the separator or the positions show it in
    /// order (a hiding separator is 10000 points long and lies off it).
    bool statusItemWindowsValid(const std::shared_ptr<platform::appkit::StatusItem>& main,
                                const std::shared_ptr<platform::appkit::StatusItem>& separator,
                                std::optional<double> persistedMainPosition);
    /// The always-hidden order test over freshly read live frames; false without a live
    /// always-hidden frame.
    bool checkAlwaysHiddenSeparatorOrder(const StatusItemHealthSnapshot& snapshot);
    /// Captures the current-width position backup (six attempts 0.15 s apart); true when a safe
    /// one exists afterwards.
    platform::Async<bool> ensureCurrentWidthBackup(StatusItemHealthSnapshot snapshot, int attempts,
                                                   double interval);
    /// Whether the camera housing of the items' screen now covers the main icon, the separator
    /// or another application's icon of the Visible section (read from the window list).
    bool housingOverflowNow();
    /// Mends a housing overflow: the main icon back at its anchor when the housing covers it,
    /// then the separator recreated at the left-most stored position that keeps it, and every
    /// icon right of it, clear of the housing (a search over positions, each tried on the bar:
    /// the positions other icons are ordered by are theirs, not ours to read). The icons it
    /// passes go into the Hidden section; they were out of sight under the housing. No try
    /// while hidden goes right of an icon in sight clear of the housing unless a try left of it
    /// failed; where no place clears the housing without carrying such an icon into Hidden, the
    /// separator goes back where it stood and the log says so. True when nothing is covered
    /// afterwards.
    platform::Async<bool> clearCameraHousing(std::string reason);
    /// An icon came into the menu bar or left it (`reason` says which): a second after the last
    /// such change, once the bar has settled, the housing is judged again and, where it covers
    /// what should be in sight, mended (`clearCameraHousing`, which says so in the log). A move or
    /// a recovery under way puts the judgement off until it has ended.
    void scheduleHousingCheck(std::string reason);
    /// Waits until the main icon's and the separator's frames stop moving (two reads 50 ms apart
    /// agree), at most 1.5 s: judged while they slide, a healthy layout looks detached.
    static platform::Async<void> awaitOwnItemsSettled(std::weak_ptr<MenuBarManager> weak);
    /// The validation task's body.
    static platform::Async<void> runPositionValidation(
        std::weak_ptr<MenuBarManager> weak,
        MenuBarOperationCoordinator::PositionValidationContext context, int attempt,
        std::int64_t generation);

    MenuBarManager& manager;
    MenuBarVisibilityFlapDetector visibilityFlapDetector;
    std::optional<platform::Date> recoveryDormantUntil;
    std::optional<std::string> pendingDeferredWakeRestoreReason;
    std::optional<platform::Date> pendingWakeVisibleAllowListReplayUntil;
    /// Advanced by every `scheduleHousingCheck`: an earlier check stands down.
    std::uint64_t housingCheckGeneration = 0;
};

}  // namespace tovelin
