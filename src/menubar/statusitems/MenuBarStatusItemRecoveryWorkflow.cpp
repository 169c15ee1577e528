/*
 * Judges whether the application's own status items stand soundly on the menu bar and repairs them
 * when they do not. A snapshot gathers window, geometry and visibility facts; a delayed validation
 * task takes several snapshots and either finishes with a healthy layout or hands a decision to
 * the executor, which recreates the items and schedules the next validation with a higher attempt
 * number. The manager's generation counter ties these together: scheduling or executing raises it,
 * and a task holding an older number stops. Tasks hold the manager weakly and must lock it again
 * after a pause. Repeated flips between healthy and unhealthy put validation to sleep for a while.
 */
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"

#include <cmath>

#include "app/MenuBarManager.h"
#include "app/SettingsWindowPresenter.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/MenuBarGeometryCache.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "menubar/statusitems/StatusItemScreenResolver.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarStatusItemRecoveryWorkflowLog{"com.tovelin.app",
                                                             "MenuBarStatusItemRecoveryWorkflow"};

using Context = MenuBarOperationCoordinator::PositionValidationContext;
using Kind = StatusItemRecoveryAction::Kind;
using ItemPointer = std::shared_ptr<platform::appkit::StatusItem>;

// The two fields are optional separately: an item can have a window frame while no screen is found
// for it, so callers test both before relating one to the other.
struct ItemWindow {
    std::optional<platform::Rect> frame;
    std::optional<platform::appkit::Screen> screen;
};

// An item, button or window that is absent gives two empty fields, which lets callers pass a null
// item without a check of their own.
ItemWindow windowOf(const ItemPointer& item) {
    auto button = item ? item->button() : nullptr;
    auto window = button ? button->window() : nullptr;
    if (!window)
        return {};
    return {window->frame(), StatusItemScreenResolver::itemScreen(item)};
}

std::optional<platform::Rect> screenFrameOf(const ItemWindow& window) {
    if (!window.screen)
        return std::nullopt;
    return window.screen->frame();
}

}  // namespace

// ---- Snapshot ----------------------------------------------------------------------------------

bool MenuBarStatusItemRecoveryWorkflow::statusItemWindowsValid(
    const ItemPointer& main, const ItemPointer& separator,
    std::optional<double> persistedMainPosition) {
    // The tests run from direct evidence to inference: both items must exist and the main icon
    // must be on the bar, then the separator may pass by its own window, by the end of its
    // stretched window, or last by the order of positions.
    if (!main || !separator)
        return false;
    if (!StatusBarController::isItemOnMenuBar(main))
        return false;
    if (StatusBarController::isItemOnMenuBar(separator))
        return true;
    // A hiding separator is 10000 points long: its window reaches far past the screen's left edge
    // while its right end stays where the separator stands. That end on the menu bar is an
    // attached separator; only its position is unknown (from the cache, if anywhere).
    if (manager.hidingService->state.get() == HidingState::hidden) {
        // For example, on a screen from x 0 to 1440 with its top at 900, a separator ending at
        // 1200 begins near -8800. Its right end lies within -8 to 1448, so it passes if its top is
        // within 50 points of 900.
        ItemWindow window = windowOf(separator);
        if (window.frame && window.screen) {
            platform::Rect screen = window.screen->frame();
            if (window.frame->maxX() >= screen.minX() - 8 &&
                window.frame->maxX() <= screen.maxX() + 8 &&
                std::abs(screen.maxY() - window.frame->maxY()) <= 50)
                return true;
        }
    }
    // The last resort, reached when the separator's window proves nothing. The edges may come from
    // the resolver's cache, and hasValidSeparatorOrder decides whether they put the two items in a
    // believable order.
    MenuBarGeometryResolver& resolver = manager.geometryResolver();
    StatusItemPositionReadback readback;
    readback.hidingState = manager.hidingService->state.get();
    readback.mainOnMenuBar = true;
    readback.separatorVisible = separator->isVisible();
    readback.separatorOriginX = resolver.getSeparatorOriginX(false);
    readback.mainLeftEdgeX = resolver.getMainStatusItemLeftEdgeX();
    ItemWindow mainWindow = windowOf(main);
    // The screen resolver stands in when the main icon's window has no screen. That fallback
    // supplies the width and housing edge only; the gap below is measured solely against the
    // window's own screen.
    auto screen = mainWindow.screen
                      ? mainWindow.screen
                      : manager.statusItemScreenResolver().resolveScreen(main, separator);
    // The gap runs from the main icon's left edge to the screen's right end, so it includes the
    // icon's width: a left edge at 1300 on a screen ending at 1440 gives 140. An implausible frame
    // leaves it empty rather than feeding a false distance into the order test.
    if (mainWindow.frame && mainWindow.screen &&
        MenuBarManager::isPlausibleStatusItemFrame(*mainWindow.frame, mainWindow.screen->frame()))
        readback.mainRightGap = mainWindow.screen->frame().maxX() - mainWindow.frame->minX();
    if (screen) {
        readback.screenWidth = screen->frame().width();
        // AppKit reports this area only on a screen with a camera housing; its left edge is where
        // the housing ends. On other screens the field stays empty.
        if (auto right = screen->auxiliaryTopRightArea())
            readback.notchRightEdgeX = right->minX();
    }
    readback.persistedMainPosition = persistedMainPosition;
    return StatusBarController::hasValidSeparatorOrder(readback);
}

StatusItemHealthSnapshot MenuBarStatusItemRecoveryWorkflow::statusItemHealthSnapshot(
    std::optional<bool> requestFlag) {
    // Taking a snapshot is more than reading: it stores the resolved bootstrap phase back into the
    // manager. The order of the steps matters too, since structure, confidence and overflow are
    // derived from fields filled in earlier.
    StatusItemHealthSnapshot s;
    s.requestFlag = requestFlag;
    StatusBarController* controller = manager.statusBarControllerStorage.get();
    ItemPointer main = manager.mainStatusItem();
    ItemPointer separator = manager.separatorItem();
    // The manager's own pointers come first; the controller's fill in for either one that is
    // missing, so an item the controller already holds is not reported as missing.
    if (!main && controller)
        main = controller->mainItem;
    if (!separator && controller)
        separator = controller->separatorItem;
    ItemPointer alwaysHidden = manager.alwaysHiddenSeparatorItem();

    MenuBarGeometryResolver& resolver = manager.geometryResolver();
    std::optional<platform::Rect> liveSeparator = resolver.liveSeparatorFrame();
    std::optional<platform::Rect> liveAlwaysHidden = resolver.liveAlwaysHiddenSeparatorFrame();
    // Kept apart from the snapshot's edge, which may be a cached boundary or an estimate. Only
    // this live value goes into the misorder test below, so a guess cannot trigger a repair.
    std::optional<double> liveAlwaysHiddenRight;
    if (liveAlwaysHidden) {
        liveAlwaysHiddenRight = liveAlwaysHidden->maxX();
        s.alwaysHiddenRightEdgeX = liveAlwaysHiddenRight;
    } else if (auto boundary = resolver.getAlwaysHiddenSeparatorBoundaryX()) {
        s.alwaysHiddenRightEdgeX = boundary;
    } else if (auto origin = resolver.getAlwaysHiddenSeparatorOriginX()) {
        // With only a left edge known, the right edge is estimated 20 points further on: an origin
        // of 600 gives 620.
        s.alwaysHiddenRightEdgeX = *origin + 20;
    }
    // Launches since the main icon's position was stored may have carried it away from that
    // distance: what the drift is weighed against is where the bar last put it.
    s.persistedMainPosition = StatusBarController::mainPositionForDriftTest();
    // Must precede both the off-menu-bar test, which runs only for invalid windows, and the choice
    // of structure further down.
    s.windowsValid = statusItemWindowsValid(main, separator, s.persistedMainPosition);
    // The visibility fields stay empty for an absent item. Empty is not the same as false: the
    // structure test below counts only an explicit false as invisible.
    if (main)
        s.mainItemVisible = main->isVisible();
    if (separator)
        s.separatorVisible = separator->isVisible();
    if (alwaysHidden)
        s.alwaysHiddenSeparatorVisible = alwaysHidden->isVisible();

    ItemWindow mainWindow = windowOf(main);
    ItemWindow separatorWindow = windowOf(separator);
    if (!s.windowsValid) {
        // One item off the bar is enough. Windows already found valid skip this, so a stretched
        // separator that was accepted above is not then reported as off the bar.
        s.offMenuBar =
            (main && StatusBarController::isItemFrameOffMenuBar(main->isVisible(), mainWindow.frame,
                                                                screenFrameOf(mainWindow))) ||
            (separator &&
             StatusBarController::isItemFrameOffMenuBar(
                 separator->isVisible(), separatorWindow.frame, screenFrameOf(separatorWindow)));
    }
    s.separatorOriginX = resolver.getSeparatorOriginX(false);
    s.separatorAnchorSource = resolver.separatorAnchorSource();
    s.mainLeftEdgeX = resolver.getMainStatusItemLeftEdgeX();
    s.mainAnchorSource = resolver.mainStatusItemAnchorSource();

    auto screen = mainWindow.screen
                      ? mainWindow.screen
                      : manager.statusItemScreenResolver().resolveScreen(main, separator);
    if (mainWindow.frame && mainWindow.screen &&
        MenuBarManager::isPlausibleStatusItemFrame(*mainWindow.frame, mainWindow.screen->frame()))
        s.mainRightGap = mainWindow.screen->frame().maxX() - mainWindow.frame->minX();
    if (screen) {
        s.screenWidth = screen->frame().width();
        if (auto right = screen->auxiliaryTopRightArea())
            s.notchRightEdgeX = right->minX();
    }

    // The first matching case wins: a missing item outranks an invisible one, and that outranks an
    // unattached window. An invisible always-hidden separator counts only while its section is
    // available.
    if (!main || !separator) {
        s.structure = StatusItemStructure::missingItems;
    } else if ((s.mainItemVisible && !*s.mainItemVisible) ||
               (s.separatorVisible && !*s.separatorVisible) ||
               (manager.isAlwaysHiddenSectionAvailable() && s.alwaysHiddenSeparatorVisible &&
                !*s.alwaysHiddenSeparatorVisible)) {
        s.structure = StatusItemStructure::invisibleItems;
    } else {
        s.structure =
            s.windowsValid ? StatusItemStructure::ready : StatusItemStructure::unattachedWindows;
    }
    HidingState state = manager.hidingService->state.get();
    // A running animation or transition takes precedence over the state, so a bar on its way to
    // hidden reads as transitioning and not yet as hidden.
    s.hidingPhase =
        (manager.hidingService->isAnimating.get() || manager.hidingService->isTransitioning.get())
            ? StatusItemHidingPhase::transitioning
        : state == HidingState::hidden ? StatusItemHidingPhase::hidden
                                       : StatusItemHidingPhase::expanded;
    s.hasAlwaysHiddenSeparator = alwaysHidden != nullptr;
    // Both edges passed here are live frames or empty. The confidence computed next takes the
    // result into account.
    bool misordered = isAlwaysHiddenSeparatorMisordered(
        s, liveSeparator ? std::optional<double>(liveSeparator->minX()) : std::nullopt,
        liveAlwaysHiddenRight);
    s.geometryConfidence = geometryConfidence(s, state, misordered);

    BootstrapResolution bootstrap = resolveBootstrapPhase(
        manager.statusItemBootstrapPhase, s.structure, s.separatorAnchorSource, s.mainAnchorSource);
    // Writing the phase back makes the snapshot itself the step that ends the wait begun by
    // markBootstrapAwaitingAnchor. The message appears only on the snapshot in which that happens.
    manager.statusItemBootstrapPhase = bootstrap.phase;
    if (bootstrap.resolvedNow)
        kMenuBarStatusItemRecoveryWorkflowLog.info(
            "Status-item bootstrap resolved (main=%{public}s, separator=%{public}s)", "live",
            "live");
    s.bootstrapPhase = bootstrap.phase;

    auto browse = SearchWindowController::shared();
    s.browseActivity = browse->isMoveInProgress        ? StatusItemBrowseActivity::moveInProgress
                       : browse->isBrowseSessionActive ? StatusItemBrowseActivity::sessionActive
                                                       : StatusItemBrowseActivity::idle;
    // A cancelled move still counts until its own finish: it may be taking its shield down.
    s.moveInProgress = manager.moveTaskCoordinator().isMoveRunning();
    s.hasScreens = !platform::appkit::Screen::screens().empty();
    // The overflow is looked at only when the structure is ready; in all other cases it is false,
    // so false does not prove that the housing covers nothing.
    s.housingOverflow = s.structure == StatusItemStructure::ready && housingOverflowNow();
    return s;
}

// Reads the live frames anew instead of using the edges in the snapshot. Without a live frame for
// the always-hidden separator the order cannot be judged and counts as correct, which also covers
// a bar that has no such separator.
bool MenuBarStatusItemRecoveryWorkflow::checkAlwaysHiddenSeparatorOrder(
    const StatusItemHealthSnapshot& snapshot) {
    MenuBarGeometryResolver& resolver = manager.geometryResolver();
    std::optional<platform::Rect> alwaysHidden = resolver.liveAlwaysHiddenSeparatorFrame();
    if (!alwaysHidden)
        return false;
    std::optional<platform::Rect> separator = resolver.liveSeparatorFrame();
    return isAlwaysHiddenSeparatorMisordered(
        snapshot, separator ? std::optional<double>(separator->minX()) : std::nullopt,
        alwaysHidden->maxX());
}

void MenuBarStatusItemRecoveryWorkflow::markBootstrapAwaitingAnchor(const std::string& reason) {
    // Logged only on entering the phase, so repeated calls while still waiting stay silent.
    if (manager.statusItemBootstrapPhase != MenuBarBootstrapPhase::awaitingAnchor)
        kMenuBarStatusItemRecoveryWorkflowLog.info(
            "Status-item bootstrap awaiting live anchor (%{public}s)", reason);
    manager.statusItemBootstrapPhase = MenuBarBootstrapPhase::awaitingAnchor;
}

// ---- Validation --------------------------------------------------------------------------------

void MenuBarStatusItemRecoveryWorkflow::schedulePositionValidation(Context context, int attempt) {
    // Raising the counter cancels any earlier validation without touching its task: if one holds 4
    // and this call makes it 5, the older task sees the mismatch at its next check and returns.
    // The latest request therefore wins.
    std::int64_t generation = ++manager.positionValidationGeneration;
    kMenuBarStatusItemRecoveryWorkflowLog.debug(
        "Scheduled status-item position validation (%{public}s, attempt %{public}ld)",
        rawValue(context), attempt);
    platform::spawn(runPositionValidation, manager.weak_from_this(), context, attempt, generation);
}

// Waits, then runs a number of checks that depends on the context. A healthy check completes the
// work and returns; misorder, bad geometry or a running move uses up the check and goes round
// again. Leaving the loop means no check succeeded, and the code after it chooses a recovery.
platform::Async<void> MenuBarStatusItemRecoveryWorkflow::runPositionValidation(
    std::weak_ptr<MenuBarManager> weak, Context context, int attempt, std::int64_t generation) {
    std::string contextText(rawValue(context));
    // A cancelled sleep counts as completed.
    co_await platform::sleep(
        platform::seconds(MenuBarManager::positionValidationTiming(context, attempt > 0)));
    // Locked only after the first wait, so a scheduled validation does not keep the manager alive;
    // if it is gone there is nothing to validate.
    auto manager = weak.lock();
    if (!manager)
        co_return;
    MenuBarStatusItemRecoveryWorkflow& self = manager->statusItemRecoveryWorkflow();
    if (generation != manager->positionValidationGeneration) {
        kMenuBarStatusItemRecoveryWorkflowLog.debug(
            "Skipping stale status item validation task for %{public}s", contextText);
        co_return;
    }
    // While recovery stands down, a validation does nothing unless the person asked for a layout
    // restore or the time is up. The detector is reset together with the deadline, as the old
    // transitions would otherwise count towards standing down again at once.
    if (self.recoveryDormantUntil) {
        if (context == Context::manualLayoutRestore ||
            platform::mainLoop().wallNow() >= *self.recoveryDormantUntil) {
            self.recoveryDormantUntil.reset();
            self.visibilityFlapDetector.reset();
        } else {
            kMenuBarStatusItemRecoveryWorkflowLog.error(
                "Status item validation dormant (visibility flap) — skipping %{public}s",
                contextText);
            co_return;
        }
    }
    const int checks = validationCheckCount(context);
    StatusItemHealthSnapshot last;
    bool lastMisordered = false;
    for (int check = 1; check <= checks; ++check) {
        if (check > 1) {
            manager.reset();  // a pause keeps nothing alive
            co_await platform::sleep(platform::seconds(validationCheckPause(context)));
            manager = weak.lock();
            if (!manager)
                co_return;
        }
        // Repeated on each round because a newer validation may have been scheduled, or a recovery
        // executed, during the pause.
        if (generation != manager->positionValidationGeneration) {
            kMenuBarStatusItemRecoveryWorkflowLog.debug(
                "Aborting stale status item validation retry for %{public}s", contextText);
            co_return;
        }
        MenuBarStatusItemRecoveryWorkflow& recovery = manager->statusItemRecoveryWorkflow();
        last = recovery.statusItemHealthSnapshot();
        // A hidden bar known only from the cache can still be healthy. It is let through first,
        // since classifying it by its missing live geometry would start a recovery on a sound
        // layout.
        StatusItemGeometryClass geometryClass = isHiddenCachedHealthy(last)
                                                    ? StatusItemGeometryClass::none
                                                    : classifyStatusItemGeometry(last);
        lastMisordered = recovery.checkAlwaysHiddenSeparatorOrder(last);
        // Recorded on each check, good or bad, because flapping is measured by the changes between
        // the two. The misorder result is not part of what is recorded.
        recovery.visibilityFlapDetector.record(geometryClass == StatusItemGeometryClass::none,
                                               platform::mainLoop().wallNow());
        if (recovery.visibilityFlapDetector.isFlapping(platform::mainLoop().wallNow(),
                                                       kFlapTransitions, kFlapWindow)) {
            // Standing down also drops the owed hidden-state restore and returns without
            // scheduling anything, so this task does not go on recreating items that the system
            // keeps hiding.
            recovery.recoveryDormantUntil =
                platform::mainLoop().wallNow() + platform::seconds(kFlapDormancy);
            manager->pendingRecoveryHideRestore = false;
            kMenuBarStatusItemRecoveryWorkflowLog.error(
                "macOS appears to be flapping status-item visibility — standing down recovery for "
                "%{public}lds. If Tovelin's icons are missing, check System Settings > Menu Bar > "
                "Allow in Menu Bar for Tovelin.",
                static_cast<long>(kFlapDormancy));
            co_return;
        }
        // A running move shows every section and drags icons across both separators: the frames
        // are not settled, and a repair now would re-seed the boundary under the move's feet and
        // carry other icons between Always Hidden and Hidden. The order is judged once it ends.
        if (lastMisordered && last.moveInProgress) {
            kMenuBarStatusItemRecoveryWorkflowLog.debug(
                "Status item validation: always-hidden order not judged while a move runs");
            continue;
        }
        if (lastMisordered) {
            logAlwaysHiddenMisorder(last, "Status item validation");
            // The repair uses up this check. The next one takes a new snapshot and judges the
            // result, so success is not assumed here.
            co_await manager->alwaysHiddenPinWorkflow().repairAlwaysHiddenSeparatorOrder(
                validationReason("position-validation-", context),
                keepsExplicitPositionsInOrderRepair(context));
            manager = weak.lock();
            if (!manager)
                co_return;
            continue;
        }
        // Bad geometry is only logged at this point. Waiting for further checks gives windows that
        // are still settling time to attach before any item is recreated.
        if (geometryClass != StatusItemGeometryClass::none) {
            logGeometryClass(geometryClass, last, "Status item validation");
            continue;
        }
        // A running move's shield spreads every section across the bar and its drag carries an
        // icon across it: what stands under the housing then is not the layout. Judged once the
        // move ends.
        if (last.housingOverflow && last.moveInProgress) {
            kMenuBarStatusItemRecoveryWorkflowLog.debug(
                "Status item validation: the camera housing not judged while a move runs");
            continue;
        }
        // Healthy, but the camera housing covers what should be in sight: mended before the
        // layout is backed up and the hidden state re-applied.
        if (last.housingOverflow) {
            bool cleared = co_await recovery.clearCameraHousing(
                validationReason("position-validation-", context));
            (void)cleared;
            manager = weak.lock();
            if (!manager)
                co_return;
            // Clearing the housing can move icons, so the earlier snapshot no longer describes the
            // bar; the backup below must work from a new one.
            last = manager->statusItemRecoveryWorkflow().statusItemHealthSnapshot();
        }
        // A few reads of a bar that may still move: an icon its owner hides for a moment and
        // shows again (or one still sliding to its slot) may have been away from under the
        // housing just then, and nothing else judges it once it is back. Judged again once the
        // bar has stood still for a second.
        manager->statusItemRecoveryWorkflow().scheduleHousingCheck(
            validationReason("position-validation-", context));
        MenuBarStatusItemRecoveryWorkflow& healthy = manager->statusItemRecoveryWorkflow();
        // The layout is judged sound on the screen that carries the items now (a display that
        // went or came while we ran moved them there): their stored positions order them on
        // that width, and the next start must not take it for a width that changed behind our
        // backs and reseed them.
        if (auto screen = manager->statusItemScreenResolver().resolveScreen(
                manager->mainStatusItem(), manager->separatorItem()))
            StatusBarController::setCalibratedScreenWidth(screen->frame().width());
        // Up to six tries with 0.15 s between them, so five pauses or 0.75 s at most spent
        // sleeping. Failure is logged and does not stop the rest: a sound layout still gets its
        // hidden state back.
        bool backedUp = co_await healthy.ensureCurrentWidthBackup(last, 6, 0.15);
        manager = weak.lock();
        if (!manager)
            co_return;
        if (!backedUp)
            kMenuBarStatusItemRecoveryWorkflowLog.error(
                "Status item validation reached a healthy layout without a current-width backup "
                "for %{public}s",
                contextText);
        // A move the end of the last process cut short, that the start left while the items
        // needed recovery: the items are sound now.
        if (manager->statusItemSetupWorkflow().cutShortMove) {
            co_await manager->statusItemSetupWorkflow().takeBackCutShortMove();
            manager = weak.lock();
            if (!manager)
                co_return;
        }
        std::string reason = validationReason("healthy-validation-", context);
        // The hidden state comes before the replay. If it has to be deferred, the pending flag is
        // already set when the replay is scheduled, ready for the failure fallback to find.
        manager->reapplyHiddenStateAfterHealthyValidation(reason);
        manager->scheduleVisibilityIntentReplay(reason);
        if (check >= 2)
            kMenuBarStatusItemRecoveryWorkflowLog.info(
                "Status item position validation recovered after %{public}ld checks", check);
        co_return;
    }
    // The awaits inside the last check also leave room for a newer request, so the generation is
    // compared once more before anything is escalated.
    if (generation != manager->positionValidationGeneration) {
        kMenuBarStatusItemRecoveryWorkflowLog.debug(
            "Skipping stale recovery escalation for %{public}s", contextText);
        co_return;
    }
    MenuBarStatusItemRecoveryWorkflow& recovery = manager->statusItemRecoveryWorkflow();
    if (lastMisordered && last.moveInProgress) {
        kMenuBarStatusItemRecoveryWorkflowLog.info(
            "Status item validation ended while a move runs; the always-hidden order is left to "
            "the next validation (%{public}s)",
            contextText);
        co_return;
    }
    if (lastMisordered) {
        kMenuBarStatusItemRecoveryWorkflowLog.error(
            "Always-hidden separator remained misordered after %{public}ld checks — triggering "
            "persisted-layout recovery",
            checks);
        // The generation is passed along so that the executor can refuse the action if it is out
        // of date. A misorder takes this path before the geometry decision below and does not
        // reach it.
        recovery.performStatusItemRecovery(
            alwaysHiddenMisorderDecision(context, attempt),
            validationReason("always-hidden-position-validation-", context), context, attempt,
            generation, false);
        co_return;
    }
    StatusItemRecoveryAction action = statusItemRecoveryDecision(last, context, attempt);
    // Opens the allow-list replay window before the items are recreated, and only if the bar is
    // hidden, so the replay that follows a successful recovery can find it pending.
    if (isRuntimeAttachmentLoss(last, context, action))
        manager->markHideAllOtherAllowListReplayPending(
            validationReason("runtime-attachment-loss-", context), true);
    // This switch only chooses the message; the action itself is carried out after it, whichever
    // kind it is.
    switch (action.kind) {
        case Kind::waitForLiveAnchor:
            kMenuBarStatusItemRecoveryWorkflowLog.error(
                "Status item validation is still waiting for a live anchor after %{public}ld "
                "checks for %{public}s — retrying before recovery escalation",
                checks, contextText);
            break;
        case Kind::giveUp:
            kMenuBarStatusItemRecoveryWorkflowLog.error(
                "Status item validation stopped after %{public}ld checks for %{public}s without "
                "autosave recovery",
                checks, contextText);
            break;
        default:
            kMenuBarStatusItemRecoveryWorkflowLog.error(
                "Status item remained off-menu-bar after %{public}ld checks — triggering autosave "
                "recovery",
                checks);
            break;
    }
    recovery.performStatusItemRecovery(action, validationReason("position-validation-", context),
                                       context, attempt, generation, false);
    // The executor returns from a wait without scheduling a follow-up, whereas its recreating
    // actions schedule their own. The retry is therefore made here, and only for this kind;
    // attempt 0 becomes 1, which also selects the timing for repeats.
    if (action.kind == Kind::waitForLiveAnchor)
        recovery.schedulePositionValidation(context, attempt + 1);
}

platform::Async<bool> MenuBarStatusItemRecoveryWorkflow::ensureCurrentWidthBackup(
    StatusItemHealthSnapshot snapshot, int attempts, double interval) {
    // The workflow belongs to a manager that may go away during the pauses below. After a pause
    // the screen is looked up through this weak pointer, and a lost manager simply yields no
    // screen.
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    auto screenNow = [&]() -> std::optional<platform::appkit::Screen> {
        auto owner = weak.lock();
        if (!owner)
            return std::nullopt;
        return owner->statusItemScreenResolver().resolveScreen(owner->mainStatusItem(),
                                                               owner->separatorItem());
    };
    // Without usable anchors nothing new is captured, since that could store a broken layout. The
    // answer is then whether a safe backup for this width already exists.
    if (!hasUsableAnchors(snapshot)) {
        kMenuBarStatusItemRecoveryWorkflowLog.error(
            "Skipping current-width backup capture until live status-item anchors are available "
            "(structure=%{public}s, valid=%{bool,public}d, main=%{public}s, separator=%{public}s)",
            rawValue(snapshot.structure), snapshot.windowsValid,
            rawValue(snapshot.mainAnchorSource), rawValue(snapshot.separatorAnchorSource));
        co_return StatusBarController::hasSafeCurrentWidthBackup(screenNow());
    }
    // The backup holds stored positions, not x coordinates: a stored position is what AppKit
    // writes, the distance from the screen's right end to the item's right edge. The hidden
    // form's edges are converted so (a left edge would count the item's own width in).
    std::optional<double> overrideMain;
    // With a screen ending at 1440, a main icon whose right edge is at 1300 is stored as 140, and
    // a separator whose right edge is at 1250 as 190.
    std::optional<double> overrideSeparator;
    auto screen = screenNow();
    // The overrides apply only when the bar is hidden and the separator is known from the cache.
    // They are set as a pair or not at all; when empty, the capture gets no positions from here.
    if (screen && snapshot.hidingPhase == StatusItemHidingPhase::hidden &&
        snapshot.geometryConfidence == StatusItemGeometryConfidence::cached &&
        snapshot.separatorAnchorSource == MenuBarAnchorSource::cached && snapshot.mainLeftEdgeX &&
        snapshot.separatorOriginX) {
        ItemWindow mainWindow = windowOf(manager.mainStatusItem());
        std::optional<double> separatorRight =
            manager.geometryResolver().getSeparatorRightEdgeX(false);
        if (mainWindow.frame && separatorRight) {
            overrideMain = screen->frame().maxX() - mainWindow.frame->maxX();
            overrideSeparator = screen->frame().maxX() - *separatorRight;
        }
    }
    // The first try runs at once and only later ones sleep, looking up the screen again each time
    // because the items may have moved to another display. Either a new capture or an existing
    // safe backup ends the loop.
    for (int tried = 0; tried < attempts; ++tried) {
        if (tried > 0) {
            co_await platform::sleep(platform::seconds(interval));
            screen = screenNow();
        }
        if (StatusBarController::captureCurrentWidthBackup(screen, overrideMain,
                                                           overrideSeparator) ||
            StatusBarController::hasSafeCurrentWidthBackup(screen))
            co_return true;
    }
    // One last look with the current screen after the tries are used up, so a backup written in
    // the meantime still counts.
    co_return StatusBarController::hasSafeCurrentWidthBackup(screenNow());
}

// ---- The executor ------------------------------------------------------------------------------

void MenuBarStatusItemRecoveryWorkflow::performStatusItemRecovery(
    StatusItemRecoveryAction action, const std::string& reason, std::optional<Context> context,
    int attempt, std::int64_t expectedGeneration, bool ignoreGeneration) {
    // A caller that passes ignoreGeneration acts regardless of newer requests. For the others an
    // outdated decision is dropped here, before it can change any state.
    if (!ignoreGeneration && expectedGeneration != manager.positionValidationGeneration) {
        kMenuBarStatusItemRecoveryWorkflowLog.debug(
            "Skipping stale status item recovery action for %{public}s (expected generation "
            "%{public}ld, current %{public}ld)",
            reason, expectedGeneration, manager.positionValidationGeneration);
        return;
    }
    auto resolvedScreen = [this] {
        return manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                manager.separatorItem());
    };
    // The first switch settles the actions that recreate nothing, each clearing the owed
    // hidden-state restore and returning. The three recreating kinds leave it and share the
    // preparation below.
    switch (action.kind) {
        case Kind::none:
            manager.pendingRecoveryHideRestore = false;
            return;
        case Kind::markHealthy:
            manager.pendingRecoveryHideRestore = false;
            (void)StatusBarController::captureCurrentWidthBackup(resolvedScreen(), std::nullopt,
                                                                 std::nullopt);
            return;
        case Kind::waitForLiveAnchor:
            manager.pendingRecoveryHideRestore = false;
            kMenuBarStatusItemRecoveryWorkflowLog.error(
                "Waiting for a live status-item anchor before running %{public}s recovery", reason);
            return;
        case Kind::giveUp: {
            manager.pendingRecoveryHideRestore = false;
            kMenuBarStatusItemRecoveryWorkflowLog.error(
                "Status item recovery stopped after %{public}ld attempt(s) for %{public}s; last "
                "reason=%{public}s",
                attempt, reason, rawValue(action.geometryClass));
            // Taken afresh because the decision may rest on an older look; the fallback at startup
            // depends on whether the items are off the bar right now.
            StatusItemHealthSnapshot fresh = statusItemHealthSnapshot();
            // Opening a window is kept for repeated failure: at attempt 1 after a manual layout
            // restore it opens, at attempt 0 it does not. After startup the items must also be off
            // the bar. An action without a geometry class, or a call without a context, does not
            // open it.
            bool healthFallback = action.geometryClass != StatusItemGeometryClass::none &&
                                  attempt >= 1 &&
                                  (context == Context::manualLayoutRestore ||
                                   (context == Context::startupFollowUp && fresh.offMenuBar));
            if (healthFallback) {
                kMenuBarStatusItemRecoveryWorkflowLog.error(
                    "Opening Health fallback after unrecoverable status-item recovery failure for "
                    "%{public}s",
                    reason);
                auto app = platform::appkit::Application::shared();
                // The policy becomes regular before activation and before the window opens, so
                // that the application has a Dock icon and can come to the front with its
                // settings.
                app->setActivationPolicy(platform::appkit::ApplicationActivationPolicy::regular);
                app->activate(true);
                openSettingsWindow(SettingsView::SettingsTab::health);
            }
            return;
        }
        case Kind::recreateWithReanchor:
        case Kind::recreateFromPersistedLayout:
        case Kind::recycleAutosaveNames:
            break;
    }
    // Recreating items runs callbacks that may lead back here. A nested call is refused, since it
    // would replace the items while the outer one is still working on them.
    if (manager.isExecutingStatusItemRecovery) {
        kMenuBarStatusItemRecoveryWorkflowLog.error(
            "Skipping overlapping status item recovery action for %{public}s", reason);
        return;
    }
    // Notes that a hidden bar is to be hidden again once the new items are sound. It comes after
    // the overlap check, so a refused call does not disturb the note made by the running one.
    manager.pendingRecoveryHideRestore =
        manager.hidingService->state.get() == HidingState::hidden &&
        !manager.shouldSkipHideForExternalMonitor();
    manager.isExecutingStatusItemRecovery = true;
    // Makes validations already under way stale, as they would judge items that are about to be
    // replaced. The validation scheduled at the end raises the number again and takes over.
    ++manager.positionValidationGeneration;
    // Resolved while the old items still exist, then used for every step below, so the stored
    // positions and the new items are worked out for the same screen.
    auto screen = resolvedScreen();
    // Stored positions that still hold the person's arrangement are replayed as they stand: a
    // reset or a re-anchoring towards the launch-safe pair would carry icons between sections
    // (the system holding our main icon off a full bar, a main icon pushed left by icons launched
    // right of it), and so would a fresh seed of the always-hidden separator over a usable
    // position of its own. Only where nothing usable is stored, or the width really changed,
    // does a recovery start from the safe baseline.
    // A main icon stored left of the separator (a person's drop that landed there while the bar
    // moved under it) breaks only the order of our two items, not the arrangement: the separator
    // bounds the sections.
    StatusBarController::restoreStoredOrder();
    // Read after the stored order has been restored, because that repair can turn positions that
    // looked unusable into a layout that holds.
    const bool layoutHolds = StatusBarController::storedLayoutHolds(screen);
    // The always-hidden separator gets a new position only if its section is available and either
    // the layout as a whole does not hold or it has no usable position of its own.
    bool seedAlwaysHidden =
        manager.isAlwaysHiddenSectionAvailable() &&
        !(layoutHolds && StatusBarController::usableAlwaysHiddenSeparatorPosition());
    // A layout that holds rules this out. Otherwise it is chosen for startup, for changed screens,
    // or for any reason that begins with "startup-", even when no context is given.
    bool launchSafe = !layoutHolds && (context == Context::startupFollowUp ||
                                       context == Context::screenParametersChanged ||
                                       reason.starts_with("startup-"));
    switch (action.kind) {
        case Kind::recreateWithReanchor: {
            StatusItemGeometryClass cls = action.geometryClass;
            bool lateContext = !context || *context == Context::activeSpaceChanged ||
                               *context == Context::wakeResume ||
                               *context == Context::manualLayoutRestore;
            // A class of none re-anchors in any context. Missing coordinates or invalid geometry
            // do so only in a late context, and a call without a context counts as late: missing
            // coordinates after a wake re-anchor, the same finding in the startup follow-up does
            // not. Other classes go on to the two branches below.
            bool reanchor = cls == StatusItemGeometryClass::none ||
                            ((cls == StatusItemGeometryClass::missingCoordinates ||
                              cls == StatusItemGeometryClass::invalidGeometry) &&
                             lateContext && !reason.starts_with("startup-"));
            if (reanchor) {
                StatusBarController::applyStartupPositionRecovery(seedAlwaysHidden, screen,
                                                                  !launchSafe);
                // The cached edges belong to the old items. They are dropped before the new ones
                // are made, so that no later reading mixes the two.
                manager.geometryCache->invalidateAll();
                manager.recreateStatusItemsFromPersistedLayout(reason, nullptr, launchSafe);
            } else if (layoutHolds) {
                kMenuBarStatusItemRecoveryWorkflowLog.info(
                    "Status item recovery keeps the stored layout (%{public}s): recreating the "
                    "items from it instead of resetting it",
                    reason);
                manager.geometryCache->invalidateAll();
                // The system wrote that it holds the main icon off the bar under its name; the
                // item made again under that name would read it and come back hidden.
                manager.recreateStatusItemsFromPersistedLayout(
                    reason, [] { StatusBarController::clearVisibilityOverrides(); }, false);
            } else {
                // Reached when neither re-anchoring applies nor the stored layout holds. The
                // closure copies its values, and the recreation is asked to be launch-safe
                // whatever was computed above.
                manager.geometryCache->invalidateAll();
                manager.recreateStatusItemsFromPersistedLayout(
                    reason,
                    [seedAlwaysHidden, screen] {
                        StatusBarController::resetPersistentStatusItemState(seedAlwaysHidden,
                                                                            screen, true);
                    },
                    true);
            }
            break;
        }
        // Adjusts no positions beyond the order restored above: the items are made again from what
        // is stored.
        case Kind::recreateFromPersistedLayout:
            manager.recreateStatusItemsFromPersistedLayout(reason, nullptr, launchSafe);
            break;
        case Kind::recycleAutosaveNames:
            // AppKit keeps an item's position and visibility under its autosave name, so moving to
            // the next names leaves behind whatever was written under the old ones. The new pair
            // is then handed to the registered callback; without a controller nothing is
            // recreated.
            manager.geometryCache->invalidateAll();
            if (StatusBarController* controller = manager.statusBarControllerStorage.get()) {
                auto [main, separator] =
                    controller->recreateItemsWithNextAutosaveVersion(screen, launchSafe);
                if (controller->onItemsRecreated)
                    controller->onItemsRecreated(main, separator);
            }
            break;
        default:
            break;
    }
    // The result is judged by a new validation, and the raised attempt number lets the next
    // decision take the earlier try into account. A call without a context gets no follow-up from
    // here.
    if (context)
        schedulePositionValidation(*context, attempt + 1);
    manager.isExecutingStatusItemRecovery = false;
}

// ---- The wake window ---------------------------------------------------------------------------

bool MenuBarStatusItemRecoveryWorkflow::isWakeVisibleAllowListReplayPending(platform::Date at) {
    // Asking is also what ends the window: a query after the deadline clears it, while one made
    // exactly at the deadline still counts as pending. The deferred restore reason is left as it
    // is.
    if (!pendingWakeVisibleAllowListReplayUntil)
        return false;
    if (at > *pendingWakeVisibleAllowListReplayUntil) {
        pendingWakeVisibleAllowListReplayUntil.reset();
        return false;
    }
    return true;
}

void MenuBarStatusItemRecoveryWorkflow::markWakeVisibleAllowListReplayPending(
    const std::string& reason, platform::Date at, bool deferRestore) {
    // Marking again replaces the deadline, so the window runs from the latest mark. Without
    // deferRestore an earlier deferred reason stays in place and is not overwritten.
    pendingWakeVisibleAllowListReplayUntil = at + platform::seconds(kWakeAllowListReplayWindow);
    if (deferRestore)
        pendingDeferredWakeRestoreReason = reason;
    kMenuBarStatusItemRecoveryWorkflowLog.info(
        "Marked wake visible allow-list replay pending (%{public}s)", reason);
}

}  // namespace tovelin
