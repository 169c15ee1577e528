// The replay of the user's visibility intent (always-hidden pins and the hide-all-other rule)
// after a disturbance: the gate that says whether it may be enforced now, and the replay task
// that waits for healthy status items, enforces, retries a bounded number of times and finally
// re-arms auto-rehide.
#include <cmath>
#include <set>
#include <utility>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarManagerReplayLog{"com.tovelin.app", "MenuBarManager"};

constexpr int kReplayAttempts = 8;
constexpr double kFirstReplayWait = 0.9;
constexpr double kLaterReplayWait = 0.5;

}  // namespace

bool MenuBarManager::canEnforceVisibilityIntent(const std::string& reason) {
    MenuBarStatusItemRecoveryWorkflow& recovery = statusItemRecoveryWorkflow();
    if (recovery.recoveryDormantUntil &&
        *recovery.recoveryDormantUntil > platform::mainLoop().wallNow()) {
        kMenuBarManagerReplayLog.debug(
            "Visibility intent enforcement skipped during recovery dormancy (%{public}s)", reason);
        return false;
    }
    if (isExecutingStatusItemRecovery) {
        kMenuBarManagerReplayLog.debug(
            "Visibility intent enforcement skipped during status-item recovery (%{public}s)",
            reason);
        return false;
    }
    StatusItemHealthSnapshot snapshot = recovery.statusItemHealthSnapshot();
    const TovelinSettings& current = settings.peek();
    bool allowListActive =
        current.hideAllOtherMenuBarItems && !current.hideAllOtherVisibleItemIds.empty();
    bool wakePending = recovery.isWakeVisibleAllowListReplayPending(platform::mainLoop().wallNow());
    if (snapshot.structure == StatusItemStructure::ready &&
        !(hidingService->isAnimating.get() || hidingService->isTransitioning.get())) {
        if (snapshot.separatorAnchorSource == MenuBarAnchorSource::live &&
            snapshot.mainAnchorSource == MenuBarAnchorSource::live &&
            snapshot.geometryConfidence == StatusItemGeometryConfidence::live)
            return true;
        bool wakeReason = reason.starts_with("healthy-validation-wake-resume") ||
                          reason.starts_with("status-item-recreate-wake-resume");
        if (wakePending && allowListActive && wakeReason && hasLiveStatusItemAnchors(snapshot))
            return true;
    }
    kMenuBarManagerReplayLog.error(
        "Visibility intent enforcement skipped until status-item anchors are healthy "
        "(%{public}s, structure=%{public}s, geometry=%{public}s, main=%{public}s, "
        "separator=%{public}s)",
        reason, rawValue(snapshot.structure), rawValue(snapshot.geometryConfidence),
        rawValue(snapshot.mainAnchorSource), rawValue(snapshot.separatorAnchorSource));
    return false;
}

void MenuBarManager::scheduleVisibilityIntentReplay(const std::string& reason) {
    std::string baseReason = wakeAwareValidationReason(
        reason, statusItemRecoveryWorkflow().isWakeVisibleAllowListReplayPending(
                    platform::mainLoop().wallNow()));
    const TovelinSettings& current = settings.peek();
    bool pinsActive =
        !current.alwaysHiddenPinnedItemIds.empty() && isAlwaysHiddenSectionAvailable();
    bool hideAllOther = current.hideAllOtherMenuBarItems;
    if (!pinsActive && !hideAllOther) {
        rearmAutoRehideAfterRecoveryReplay(reason + "-no-visibility-intent");
        return;
    }
    visibilityIntentReplayTask.cancel();
    visibilityIntentReplayTask = platform::spawn(&MenuBarManager::runReplay, weak_from_this(),
                                                 std::move(baseReason), pinsActive, hideAllOther);
}

platform::Async<void> MenuBarManager::runReplay(std::weak_ptr<MenuBarManager> weak,
                                                std::string baseReason, bool pinsActive,
                                                bool hideAllOther) {
    // The moves the last attempt's enforcement left failed: when the next attempt fails on
    // exactly these again (an owner that hangs, an icon the notch keeps out of reach), a further
    // attempt would only repeat them, and every move the person asks meanwhile is refused.
    std::set<std::string> failedBefore;
    // The hide-all-other rule was put back with physical moves: the attempts left are the pins'.
    bool allowListPutBack = false;
    for (int attempt = 1;; ++attempt) {
        bool slept = co_await platform::sleep(
            platform::seconds(attempt == 1 ? kFirstReplayWait : kLaterReplayWait));
        (void)slept;  // a cut-short wait ends the replay below, not by itself
        if (platform::isCancelled())
            co_return;
        auto manager = weak.lock();
        if (!manager)
            co_return;
        std::string attemptReason = baseReason + "-attempt-" + std::to_string(attempt);

        bool done = false;
        if (manager->canEnforceVisibilityIntent(attemptReason)) {
            bool pinsPending = false;
            bool retry = false;
            if (pinsActive) {
                bool pinsHeld = co_await manager->alwaysHiddenPinWorkflow().enforceAlwaysHiddenPins(
                    attemptReason, std::nullopt);
                if (!pinsHeld || manager->alwaysHiddenAnchorsUnhealthy()) {
                    kMenuBarManagerReplayLog.error(
                        "Visibility intent replay waiting for healthy always-hidden "
                        "anchors (%{public}s)",
                        attemptReason);
                    pinsPending = true;
                    retry = !hideAllOther || allowListPutBack;
                } else if (!hideAllOther || allowListPutBack) {
                    done = true;
                }
            }
            if (hideAllOther && !retry && !done) {
                auto [physical, origin] =
                    manager->shouldDowngradeVisibilityReplayToAudit(attemptReason);
                // The enforcement may take many moves: it holds the manager only for each of
                // them, so that an ended process ends it, and the replay with it.
                MenuBarHideAllOtherWorkflow& rule = manager->hideAllOtherWorkflow();
                rule.lastFailedMoves.clear();
                manager.reset();
                if (weak.expired())
                    co_return;
                bool held = co_await rule.enforceHideAllOtherRule(attemptReason, physical, origin);
                manager = weak.lock();
                if (!manager)
                    co_return;
                if (!held) {
                    kMenuBarManagerReplayLog.error(
                        "Visibility intent replay waiting for hide-all-other completion "
                        "(%{public}s)",
                        attemptReason);
                    const std::set<std::string> failed = std::exchange(rule.lastFailedMoves, {});
                    if (physical && !failed.empty() && failed == failedBefore) {
                        kMenuBarManagerReplayLog.error(
                            "Visibility intent replay stopped: the same %{public}ld hide-all-other "
                            "move(s) failed again (%{public}s)",
                            static_cast<long>(failed.size()), attemptReason);
                        auto& recovery = manager->statusItemRecoveryWorkflow();
                        recovery.pendingWakeVisibleAllowListReplayUntil.reset();
                        std::string gaveUp = baseReason + "-replay-gave-up";
                        manager->restoreHiddenStateAfterFailedIntentReplay(gaveUp);
                        manager->rearmAutoRehideAfterRecoveryReplay(gaveUp);
                        co_return;
                    }
                    failedBefore = failed;
                } else {
                    if (physical) {
                        // The wake window is the allow-list's: once its enforcement has held, it
                        // closes even with pins pending, and the enforcement is not run again.
                        // The pins' audit moves nothing, and while the bar is hidden or shown the
                        // always-hidden separator has no live frame (off the screen, or 10000
                        // points long): an open window would only run the enforcement again,
                        // every section shown and hidden, about once a second until the window
                        // ran out. The pins keep the replay's eight attempts.
                        allowListPutBack = true;
                        manager->pendingRecoveryHideRestore = false;
                        auto& recovery = manager->statusItemRecoveryWorkflow();
                        recovery.pendingDeferredWakeRestoreReason.reset();
                        recovery.pendingWakeVisibleAllowListReplayUntil.reset();
                    }
                    done = !pinsPending;
                }
            }
        }
        if (done) {
            manager->rearmAutoRehideAfterRecoveryReplay(attemptReason);
            co_return;
        }

        // Retry: eight attempts, and on while the wake allow-list window stays open.
        if (attempt < kReplayAttempts)
            continue;
        auto& until = manager->statusItemRecoveryWorkflow().pendingWakeVisibleAllowListReplayUntil;
        if (until && !(platform::mainLoop().wallNow() > *until))
            continue;
        kMenuBarManagerReplayLog.error(
            "Visibility intent replay gave up after %{public}ld attempts (%{public}s)", attempt,
            baseReason);
        until.reset();
        std::string gaveUp = baseReason + "-replay-gave-up";
        manager->restoreHiddenStateAfterFailedIntentReplay(gaveUp);
        manager->rearmAutoRehideAfterRecoveryReplay(gaveUp);
        co_return;
    }
}

void MenuBarManager::cancelPendingWakeVisibleAllowListReplay(const std::string& reason) {
    visibilityIntentReplayTask.cancel();
    visibilityIntentReplayTask = {};
    statusItemRecoveryWorkflow().pendingWakeVisibleAllowListReplayUntil.reset();
    kMenuBarManagerReplayLog.info("Cancelled pending wake visible allow-list replay (%{public}s)",
                                  reason);
}

void MenuBarManager::cancelVisibilityIntentReplay(const std::string& reason) {
    visibilityIntentReplayTask.cancel();
    visibilityIntentReplayTask = {};
    kMenuBarManagerReplayLog.info(
        "Cancelled visibility intent replay task while preserving pending wake repair "
        "(%{public}s)",
        reason);
}

bool MenuBarManager::alwaysHiddenAnchorsUnhealthy() {
    const TovelinSettings& current = settings.peek();
    if (current.alwaysHiddenPinnedItemIds.empty() || !current.alwaysHiddenSectionEnabled)
        return false;
    if (!alwaysHiddenSeparatorItem_)
        return true;
    auto boundary = geometryResolver().liveAlwaysHiddenSeparatorBoundaryX(false);
    if (!boundary)
        return true;
    auto separatorFrame = geometryResolver().liveSeparatorFrame();
    if (separatorFrame && std::isfinite(*boundary)) {
        double left = separatorFrame->minX();
        return !std::isfinite(left) || *boundary >= left;
    }
    return true;
}

}  // namespace tovelin
