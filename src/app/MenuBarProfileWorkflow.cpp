/*
 * Applies, captures and repairs menu bar state for the manager: saved profiles, the layout restore
 * point and the visible status items. Trigger actions pass a repeat and re-entry check and end in
 * `applySavedProfile`, which loads the profile and lets `applyProfile` write the icon, the stored
 * positions and the merged settings, in that order. Restoring either a profile or the restore
 * point compares the stored positions before and after, and hands the result to
 * `recoverStatusItemsForManualRestore`. The coroutines reveal the icons, wait for the own items to
 * settle, warm the separator cache and only then judge a health snapshot. They share the manager's
 * settings, hiding service and geometry resolver, and check that the manager still exists after
 * suspensions that are followed by further use of it.
 */
#include "app/MenuBarProfileWorkflow.h"

#include "app/MenuBarManager.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "settings/JsonFields.h"
#include "settings/PersistenceService.h"

namespace tovelin {

namespace {

/// The stored positions the status bar creates the own items from.
std::vector<std::optional<double>> ownItemPositions() {
    // Main item, separator and always-hidden separator, in that order. Callers compare two whole
    // vectors, so a position that appears or disappears counts as a change just as a moved one
    // does.
    return {StatusBarController::storedPosition(StatusBarController::mainAutosaveName()),
            StatusBarController::storedPosition(StatusBarController::separatorAutosaveName()),
            StatusBarController::storedPosition(
                StatusBarController::alwaysHiddenSeparatorAutosaveName())};
}

const platform::Logger kMenuBarProfileWorkflowLog{"com.tovelin.app", "MenuBarProfileWorkflow"};

}  // namespace

// ---- Triggers and profiles ------------------------------------------------------------------

std::string MenuBarProfileWorkflow::deduplicationKey(const std::string& reason,
                                                     const platform::Uuid& profileID) {
    // The reason is part of the key, so the same profile requested for two different reasons gives
    // two keys and neither request counts as a repeat of the other.
    return reason + "|" + profileID.uuidString();
}

// Whenever a profile was asked for but cannot be applied, the fallback is to show the hidden
// icons, so the trigger still has a visible effect. Requests dropped as repeats or re-entries do
// nothing at all.
void MenuBarProfileWorkflow::performTriggerAction(TovelinSettings::TriggerAction action,
                                                  std::optional<platform::Uuid> profileID,
                                                  const std::string& reason) {
    // This action ignores a profile id even when one is given, and it bypasses the repeat check
    // below.
    if (action == TovelinSettings::TriggerAction::showIcons) {
        manager.visibilityWorkflow().showHiddenItems();
        return;
    }
    if (!profileID) {
        kMenuBarProfileWorkflowLog.error(
            "Trigger %{public}s requested profile action with no profile id; showing icons "
            "instead",
            reason);
        manager.visibilityWorkflow().showHiddenItems();
        return;
    }
    std::string key = deduplicationKey(reason, *profileID);
    platform::Date started = platform::mainLoop().wallNow();
    // The window runs from the start of the last attempt with the same key, not from its end. An
    // entry whose window has passed is simply overwritten further down.
    if (auto last = triggerProfileApplicationKeys.find(key);
        last != triggerProfileApplicationKeys.end() &&
        started.timeIntervalSince(last->second) < kTriggerDeduplicationWindow) {
        kMenuBarProfileWorkflowLog.info(
            "Skipping duplicate trigger profile application reason=%{public}s", reason);
        return;
    }
    // This guard goes by profile id alone. It stops an application of the profile from starting
    // inside another one of the same profile, even under a different reason, which the time window
    // would let through.
    if (!activeTriggerProfileIds.insert(*profileID).second) {
        kMenuBarProfileWorkflowLog.info(
            "Skipping reentrant trigger profile application reason=%{public}s", reason);
        return;
    }
    // Recorded before the attempt, so a failed application also opens the window: a repeat within
    // it is skipped and does not show the icons a second time.
    triggerProfileApplicationKeys[key] = started;
    // Both keep flags are true here: a profile applied by a trigger leaves the current trigger
    // rules in force and cannot drop the authentication requirement.
    if (!applySavedProfile(*profileID, true, true, reason))
        manager.visibilityWorkflow().showHiddenItems();
    // Must run after success and failure alike; an id left in the set would block every later
    // trigger for that profile.
    activeTriggerProfileIds.erase(*profileID);
}

// A load failure gives an empty list, so a caller can tell it from having no profiles only by the
// log.
std::vector<TovelinProfile> MenuBarProfileWorkflow::listProfiles() {
    auto profiles = manager.fileStore()->loadProfiles();
    if (!profiles) {
        kMenuBarProfileWorkflowLog.error("Failed to list profiles: %{public}s",
                                         profiles.error().description());
        return {};
    }
    return *profiles;
}

platform::Result<void> MenuBarProfileWorkflow::saveCurrentAsProfile(const std::string& name) {
    auto store = manager.fileStore();
    TovelinProfile profile;
    profile.name = name;
    profile.settings = manager.settings.get();
    profile.layoutSnapshot = StatusBarController::captureLayoutSnapshot();
    TovelinCustomIconSnapshot icon;
    // When the icon file cannot be read, the snapshot is still stored, but without bytes.
    // `applyProfile` takes that as "no custom icon" and deletes the current one, which differs
    // from a profile that has no icon snapshot.
    if (auto bytes = platform::FileSystem::current()->readFile(store->customIconPath()))
        icon.pngData = Data(bytes->begin(), bytes->end());
    profile.customIconSnapshot = icon;
    profile.createdAt = platform::mainLoop().wallNow();
    profile.modifiedAt = profile.createdAt;
    return store->saveProfile(profile);
}

// Nothing is changed until the file has been read and parsed completely, so false means the
// current state is untouched. True means the profile was loaded and applied; an icon that could
// not be written is only logged and does not turn the result into false.
bool MenuBarProfileWorkflow::applySavedProfile(const platform::Uuid& profileID,
                                               bool keepTriggerRules, bool keepAuthRequirement,
                                               const std::string& reason) {
    auto store = manager.fileStore();
    auto files = platform::FileSystem::current();
    std::string path = store->profilePath(profileID);
    platform::Result<TovelinProfile> profile = [&]() -> platform::Result<TovelinProfile> {
        // Checked separately so that a missing profile is reported as `profileNotFound` and not as
        // a general read error.
        if (!files->fileExists(path))
            return platform::fail(
                PersistenceError{PersistenceError::Code::profileNotFound}.error());
        auto bytes = files->readFile(path);
        if (!bytes)
            return platform::fail(bytes.error());
        auto json = parseJson(*bytes);
        if (!json)
            return platform::fail(json.error());
        return TovelinProfile::fromJson(*json, DateStyle::secondsSinceReferenceDate);
    }();
    if (!profile) {
        kMenuBarProfileWorkflowLog.error("Failed to apply profile %{public}s: %{public}s",
                                         profileID.uuidString(), profile.error().description());
        return false;
    }
    applyProfile(*profile, keepTriggerRules, keepAuthRequirement, reason);
    return true;
}

// Works only on its arguments. It starts from the profile's settings and puts back what must
// survive from the current ones. Example without `keepTriggerRules`: the profile enables script B
// while the current settings hold script A, disabled. The result is A, disabled, with the current
// interval, and `scriptTriggerKept` is true. Had both named A, the profile's enabled state and
// interval would apply.
MenuBarProfileWorkflow::AppliedSettings MenuBarProfileWorkflow::settingsToApply(
    const TovelinSettings& profileSettings, const TovelinSettings& current, bool keepTriggerRules,
    bool keepAuthRequirement) {
    AppliedSettings applied{profileSettings, false};
    TovelinSettings& next = applied.settings;
    if (keepTriggerRules) {
        next = next.copyTriggerSettings(current);
    } else if (next.scriptTriggerEnabled && next.scriptTriggerPath != current.scriptTriggerPath) {
        // A profile (an imported one too) must not switch on a program the user never chose here.
        next.scriptTriggerEnabled = current.scriptTriggerEnabled;
        next.scriptTriggerPath = current.scriptTriggerPath;
        next.scriptTriggerInterval = current.scriptTriggerInterval;
        applied.scriptTriggerKept = true;
    }
    // With the flag set, the requirement can only be tightened: a profile may switch it on, but
    // one saved without it does not switch it off. Without the flag the profile's value stands.
    if (keepAuthRequirement && current.requireAuthToShowHiddenIcons)
        next.requireAuthToShowHiddenIcons = true;
    // These four fields record what has happened in this installation, not a preference. Taken
    // from the profile, they would bring back old onboarding and wizard states and replace the
    // present restore point with the one from the time of saving.
    next.hasCompletedOnboarding = current.hasCompletedOnboarding;
    next.hasCompletedHealthWizard = current.hasCompletedHealthWizard;
    next.layoutRescueRestorePoint = current.layoutRescueRestorePoint;
    next.layoutRescueRestorePointCreatedAt = current.layoutRescueRestorePointCreatedAt;
    return applied;
}

void MenuBarProfileWorkflow::applyProfile(const TovelinProfile& profile, bool keepTriggerRules,
                                          bool keepAuthRequirement, const std::string& reason) {
    auto store = manager.fileStore();
    // Three cases: no snapshot leaves the icon file alone, a snapshot with bytes overwrites it,
    // and a snapshot without bytes deletes it.
    if (profile.customIconSnapshot) {
        if (const auto& png = profile.customIconSnapshot->pngData) {
            (void)platform::FileSystem::current()->createDirectory(store->appSupportDirectory());
            auto written = platform::FileSystem::current()->writeFile(
                store->customIconPath(),
                std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
            // A failed write does not stop the application; the layout and settings below are
            // still applied.
            if (!written) {
                kMenuBarProfileWorkflowLog.error(
                    "Failed to apply custom icon snapshot for profile %{public}s: %{public}s",
                    profile.name, written.error().description());
            }
        } else {
            store->deleteCustomIcon();
        }
    }
    // Has to be read before the snapshot is applied. Comparing the stored values before and after
    // means that a snapshot equal to the present layout, or a profile without one, counts as no
    // change.
    const auto positionsBefore = ownItemPositions();
    if (profile.layoutSnapshot)
        StatusBarController::applyLayoutSnapshot(*profile.layoutSnapshot);
    const bool positionsChanged = ownItemPositions() != positionsBefore;

    // The current settings must be read before the assignment below, since the merge takes the
    // values to keep from them.
    AppliedSettings applied = settingsToApply(profile.settings, manager.settings.get(),
                                              keepTriggerRules, keepAuthRequirement);
    if (applied.scriptTriggerKept) {
        kMenuBarProfileWorkflowLog.error(
            "Profile %{public}s names another script for the script trigger; the current "
            "script trigger was kept (reason=%{public}s)",
            profile.name, reason);
    }
    // The observer's pass for this assignment runs on a later loop turn and ends in a save too;
    // the direct call below does not wait for it.
    manager.settings.set(applied.settings);
    manager.saveSettings();
    // Without a status bar controller there are no items to recover yet. The stored positions are
    // already in place for when the status bar creates them.
    if (manager.statusBarControllerStorage)
        recoverStatusItemsForManualRestore(positionsChanged);
    manager.scheduleVisibilityIntentReplay("profile-" + reason);
    kMenuBarProfileWorkflowLog.info("Applied profile %{public}s reason=%{public}s", profile.name,
                                    reason);
}

// Decides whether restored positions call for touching the live status items. The snapshot is
// taken afresh, and a hidden bar whose cached geometry counts as healthy is classified as `none`,
// not by the general classifier.
void MenuBarProfileWorkflow::recoverStatusItemsForManualRestore(bool positionsChanged) {
    MenuBarStatusItemRecoveryWorkflow& recovery = manager.statusItemRecoveryWorkflow();
    StatusItemHealthSnapshot snapshot = recovery.statusItemHealthSnapshot();
    StatusItemGeometryClass fresh = isHiddenCachedHealthy(snapshot)
                                        ? StatusItemGeometryClass::none
                                        : classifyStatusItemGeometry(snapshot);
    // Both conditions are needed. Healthy items with unchanged positions are left alone, but
    // healthy items whose stored positions changed still go through recovery, or they would stay
    // at their old places.
    if (fresh == StatusItemGeometryClass::none && !positionsChanged) {
        kMenuBarProfileWorkflowLog.info(
            "Layout restore kept the healthy status items where they stand");
        return;
    }
    // The current validation generation is passed along, so it has to be read here at the moment
    // of the call and not remembered from earlier.
    recovery.performStatusItemRecovery(
        StatusItemRecoveryAction::manualLayoutRestore(fresh), "manual-layout-restore",
        MenuBarOperationCoordinator::PositionValidationContext::manualLayoutRestore, 0,
        manager.positionValidationGeneration, true);
}

// ---- Layout mode, restore point and health repair ------------------------------------------

bool MenuBarProfileWorkflow::canSaveLayout(const StatusItemHealthSnapshot& s) {
    // Both anchors must be live, while the overall confidence may also be cached. Example: cached
    // confidence with two live anchors passes, but live confidence with a separator anchor from
    // another source does not. `performHealthRepair` uses the same test as its definition of
    // healthy.
    return s.structure == StatusItemStructure::ready && s.windowsValid && !s.housingOverflow &&
           s.separatorAnchorSource == MenuBarAnchorSource::live &&
           s.mainAnchorSource == MenuBarAnchorSource::live &&
           (s.geometryConfidence == StatusItemGeometryConfidence::live ||
            s.geometryConfidence == StatusItemGeometryConfidence::cached);
}

// Meant for a snapshot that `canSaveLayout` refused. The causes are tested from the most basic up,
// so the last message is left for housing overflow or insufficient geometry confidence.
std::string MenuBarProfileWorkflow::layoutSaveBlockedMessage(const StatusItemHealthSnapshot& s) {
    if (s.structure != StatusItemStructure::ready || !s.windowsValid)
        return "Tovelin cannot save this layout yet because macOS has not attached its menu bar "
               "items. Run Arrange Now, then try again.";
    if (s.separatorAnchorSource != MenuBarAnchorSource::live ||
        s.mainAnchorSource != MenuBarAnchorSource::live)
        return "Tovelin cannot save this layout yet because macOS has not provided trustworthy "
               "menu bar positions. Run Arrange Now, then try again.";
    return "Tovelin cannot save this layout yet because its menu bar positions need checking. Run "
           "Arrange Now, then try again.";
}

// Judges the layout as it stands, without revealing or waiting for anything. A refusal leaves an
// earlier restore point and its date in place.
bool MenuBarProfileWorkflow::createLayoutRescueRestorePoint(const std::string& reason) {
    StatusItemHealthSnapshot snapshot =
        manager.statusItemRecoveryWorkflow().statusItemHealthSnapshot();
    if (!canSaveLayout(snapshot)) {
        kMenuBarProfileWorkflowLog.error(
            "Layout rescue restore point skipped for unhealthy snapshot reason=%{public}s "
            "geometry=%{public}s structure=%{public}s",
            reason, rawValue(snapshot.geometryConfidence), rawValue(snapshot.structure));
        return false;
    }
    TovelinLayoutSnapshot layout = StatusBarController::captureLayoutSnapshot();
    // The layout and its date change in one modification, so observers do not see a new layout
    // with an old date.
    manager.settings.modify([&](TovelinSettings& s) {
        s.layoutRescueRestorePoint = layout;
        s.layoutRescueRestorePointCreatedAt = platform::mainLoop().wallNow();
    });
    manager.saveSettings();
    kMenuBarProfileWorkflowLog.info("Created layout rescue restore point reason=%{public}s",
                                    reason);
    return true;
}

// Tries the present state first and reveals the icons only if that fails. The reason is taken by
// value because the coroutine can outlive the caller's string.
platform::Async<bool> MenuBarProfileWorkflow::createLayoutRescueRestorePointFromLiveLayout(
    std::string reason) {
    if (createLayoutRescueRestorePoint(reason))
        co_return true;
    // Revealing can only help when the section is hidden. In any other state the refusal stands,
    // and no repair is attempted here.
    if (manager.hidingService->state.get() != HidingState::hidden)
        co_return false;
    // The manager can be destroyed during any `co_await`, and `manager` is a plain reference. Each
    // check of this pointer must therefore come before the next use of the manager.
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    bool visible = co_await makeIconsVisible(reason);
    if (weak.expired() || !visible)
        co_return false;
    co_await MenuBarStatusItemRecoveryWorkflow::awaitOwnItemsSettled(weak);
    if (weak.expired())
        co_return false;
    co_await manager.geometryResolver().warmSeparatorCache(24);
    if (weak.expired())
        co_return false;
    (void)manager.geometryResolver().getMainStatusItemLeftEdgeX();
    (void)manager.geometryResolver().getSeparatorRightEdgeX(false);
    // The edge reads above discard their values, so they matter only for what they leave behind in
    // the resolver and must stay ahead of this second attempt and its snapshot.
    const bool saved = createLayoutRescueRestorePoint(reason);
    // The section was hidden on entry, so it is hidden again whether or not the save succeeded.
    // Nothing touches the manager after this wait, so no further check is needed.
    co_await manager.hidingService->hide();
    co_return saved;
}

// Restores positions only; the other settings keep their present values and the restore point
// remains, so it can be used again. True means the positions were applied, not that the status
// items have finished recovering.
bool MenuBarProfileWorkflow::restoreLayoutRescueRestorePoint(const std::string& reason) {
    auto point = manager.settings.peek().layoutRescueRestorePoint;
    if (!point) {
        kMenuBarProfileWorkflowLog.error(
            "Layout rescue restore requested without a restore point reason=%{public}s", reason);
        return false;
    }
    const auto positionsBefore = ownItemPositions();
    StatusBarController::applyLayoutSnapshot(*point);
    const bool positionsChanged = ownItemPositions() != positionsBefore;
    manager.saveSettings();
    if (manager.statusBarControllerStorage)
        recoverStatusItemsForManualRestore(positionsChanged);
    kMenuBarProfileWorkflowLog.info("Restored layout rescue restore point reason=%{public}s",
                                    reason);
    return true;
}

// Gives true once the icons have been shown, and false when authentication is refused, already in
// progress, or the manager is gone.
platform::Async<bool> MenuBarProfileWorkflow::revealHiddenIconsForRepair(std::string reason) {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    if (!manager.settings.peek().requireAuthToShowHiddenIcons) {
        // A pending rehide is cancelled before showing; otherwise it could hide the icons again in
        // the middle of the repair.
        manager.hidingService->cancelRehide();
        co_await manager.hidingService->show();
        co_return true;
    }
    // Only one prompt runs at a time. A second caller gets false at once and does not wait for the
    // first one's answer.
    if (manager.isAuthenticating)
        co_return false;
    manager.isAuthenticating = true;
    bool granted =
        co_await manager.visibilityWorkflow().authenticate("Repair hidden menu bar icons");
    // From here a strong reference is held, which keeps the manager alive through `show` below.
    auto owner = weak.lock();
    if (!owner)
        co_return false;
    // Cleared before the answer is looked at, so a refusal does not leave later requests blocked.
    owner->isAuthenticating = false;
    if (!granted) {
        kMenuBarProfileWorkflowLog.info(
            "Health repair hidden-icon reveal blocked by auth reason=%{public}s", reason);
        co_return false;
    }
    owner->hidingService->cancelRehide();
    co_await owner->hidingService->show();
    co_return true;
}

// Icons that are already expanded need no prompt, even when authentication is required. This path
// does not cancel a pending rehide, which `performHealthRepair` does itself at its start.
platform::Async<bool> MenuBarProfileWorkflow::makeIconsVisible(std::string reason) {
    if (manager.hidingService->state.get() == HidingState::expanded)
        co_return true;
    bool revealed = co_await revealHiddenIconsForRepair(reason);
    co_return revealed;
}

namespace {}  // namespace

// Besides building the text, this marks an allow-list replay as pending, so it is called once per
// repair and the result is kept. Example: reason "x" gives "repair-x" normally, and
// "healthy-validation-wake-resume-manual-repair-x" while the allow list is active.
std::string MenuBarProfileWorkflow::repairReplayReason(const std::string& reason) {
    if (manager.isHideAllOtherAllowListActive()) {
        manager.markHideAllOtherAllowListReplayPending("manual-repair-" + reason, false);
        return "healthy-validation-wake-resume-manual-repair-" + reason;
    }
    return "repair-" + reason;
}

// Reveals the icons, applies at most one corrective step, then checks repeatedly until the
// snapshot is healthy or the checks run out. A default snapshot is returned if the manager
// disappears; otherwise the result is a real reading, which may still be unhealthy.
platform::Async<StatusItemHealthSnapshot> MenuBarProfileWorkflow::performHealthRepair(
    std::string reason) {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    MenuBarStatusItemRecoveryWorkflow& recovery = manager.statusItemRecoveryWorkflow();
    manager.hidingService->cancelRehide();
    // The dormancy deadline and the flap history are cleared first, so this repair starts without
    // the record of earlier recoveries.
    recovery.recoveryDormantUntil.reset();
    recovery.visibilityFlapDetector = {};
    std::string replayReason = repairReplayReason(reason);

    bool visible = co_await makeIconsVisible(reason);
    if (weak.expired())
        co_return StatusItemHealthSnapshot{};
    // Without permission to reveal the icons no correction is tried, and the caller gets the state
    // as it is.
    if (!visible)
        co_return recovery.statusItemHealthSnapshot();
    co_await MenuBarStatusItemRecoveryWorkflow::awaitOwnItemsSettled(weak);
    if (weak.expired())
        co_return StatusItemHealthSnapshot{};
    co_await manager.geometryResolver().warmSeparatorCache(24);
    if (weak.expired())
        co_return StatusItemHealthSnapshot{};

    MenuBarGeometryResolver& resolver = manager.geometryResolver();
    (void)resolver.getMainStatusItemLeftEdgeX();
    (void)resolver.getSeparatorRightEdgeX(false);
    StatusItemHealthSnapshot first = recovery.statusItemHealthSnapshot();
    // This test must come first: `canSaveLayout` also refuses an overflowing snapshot, so in the
    // other order such items would go to the general recovery. A healthy first snapshot takes
    // neither branch and is confirmed by the loop.
    if (first.housingOverflow) {
        // Items the housing covers are mended by moving the separator, not by a recreation of
        // the same positions.
        bool cleared = co_await recovery.clearCameraHousing("health-repair-" + reason);
        (void)cleared;
        if (weak.expired())
            co_return StatusItemHealthSnapshot{};
    } else if (!canSaveLayout(first) && manager.statusBarControllerStorage) {
        recoverStatusItemsForManualRestore();
    }

    // Counts from 1 and pauses only between checks: a limit of 3 would give up to three checks
    // with two pauses.
    for (int check = 1;; ++check) {
        // The icons may have been hidden again by the correction or during the pause, so each
        // round makes sure they are visible before measuring. This can ask for authentication
        // again, and a refusal ends the repair.
        visible = co_await makeIconsVisible(reason);
        if (weak.expired())
            co_return StatusItemHealthSnapshot{};
        if (!visible)
            co_return recovery.statusItemHealthSnapshot();
        co_await MenuBarStatusItemRecoveryWorkflow::awaitOwnItemsSettled(weak);
        if (weak.expired())
            co_return StatusItemHealthSnapshot{};
        co_await manager.geometryResolver().warmSeparatorCache(4);
        if (weak.expired())
            co_return StatusItemHealthSnapshot{};
        (void)resolver.getMainStatusItemLeftEdgeX();
        (void)resolver.getSeparatorRightEdgeX(false);
        StatusItemHealthSnapshot snapshot = recovery.statusItemHealthSnapshot();
        if (canSaveLayout(snapshot)) {
            kMenuBarProfileWorkflowLog.info(
                "Health repair reached healthy snapshot after %{public}ld check(s) "
                "reason=%{public}s",
                check, reason);
            manager.scheduleVisibilityIntentReplay(replayReason);
            co_return snapshot;
        }
        // After the last check a fresh snapshot is logged and returned. The visibility replay is
        // scheduled here too, as on success, so the intended visibility is still reapplied after
        // an unsuccessful repair.
        if (check >= kHealthRepairChecks) {
            StatusItemHealthSnapshot last = recovery.statusItemHealthSnapshot();
            kMenuBarProfileWorkflowLog.error(
                "Health repair still needs attention reason=%{public}s geometry=%{public}s "
                "structure=%{public}s",
                reason, rawValue(last.geometryConfidence), rawValue(last.structure));
            manager.scheduleVisibilityIntentReplay(replayReason);
            co_return last;
        }
        bool slept = co_await platform::sleep(platform::seconds(kHealthRepairPause));
        (void)slept;  // a cancelled pause does not end the checks
        if (weak.expired())
            co_return StatusItemHealthSnapshot{};
    }
}

// Starts the repair and returns at once; the resulting snapshot is dropped. The lambda captures
// nothing and takes its data as parameters, because those are copied into the coroutine's frame
// while captures would vanish with the lambda object.
void MenuBarProfileWorkflow::arrangeNow(const std::string& reason) {
    platform::spawn(
        [](std::weak_ptr<MenuBarManager> weak, std::string why) -> platform::Async<void> {
            // The strong reference lasts for the whole repair, so a repair started here keeps the
            // manager alive until it ends.
            auto manager = weak.lock();
            if (!manager)
                co_return;
            StatusItemHealthSnapshot ignored =
                co_await manager->profileWorkflow().performHealthRepair(why);
            (void)ignored;
        },
        manager.weak_from_this(), "arrange-now-" + reason);
}

// Gives a snapshot only when the mode really changes to live. An unchanged mode or a change to
// another mode gives `nullopt`, so choosing live again does not start another repair.
platform::Async<std::optional<StatusItemHealthSnapshot>> MenuBarProfileWorkflow::setLayoutMode(
    TovelinSettings::LayoutMode mode, std::string reason) {
    if (mode == manager.settings.peek().layoutMode)
        co_return std::nullopt;
    // The new mode is set and saved before the repair starts, so it stays in force whatever the
    // repair achieves.
    manager.settings.modify([mode](TovelinSettings& s) { s.layoutMode = mode; });
    manager.saveSettings();
    if (mode != TovelinSettings::LayoutMode::live)
        co_return std::nullopt;
    StatusItemHealthSnapshot snapshot = co_await performHealthRepair("layout-mode-live-" + reason);
    co_return snapshot;
}

}  // namespace tovelin
