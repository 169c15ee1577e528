#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"

#include <cmath>

#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarStatusItemRecoveryWorkflow"};

/// The window's frame when the item has one on a screen and it is a plausible status item there.
std::optional<platform::Rect> plausibleWindowFrame(
    const std::shared_ptr<platform::appkit::StatusItem>& item) {
    if (!item)
        return std::nullopt;
    auto button = item->button();
    auto window = button ? button->window() : nullptr;
    if (!window)
        return std::nullopt;
    auto screen = window->screen();
    platform::Rect frame = window->frame();
    if (!screen || !MenuBarManager::isPlausibleStatusItemFrame(frame, screen->frame()))
        return std::nullopt;
    return frame;
}

StatusItemGeometryConfidence confidenceOf(const StatusItemHealthSnapshot& s) {
    using Confidence = StatusItemGeometryConfidence;
    if (s.structure == StatusItemStructure::missingItems ||
        s.structure == StatusItemStructure::invisibleItems)
        return Confidence::missing;
    if (s.structure == StatusItemStructure::unattachedWindows)
        return Confidence::stale;
    if (!s.separatorOriginX || !s.mainLeftEdgeX)
        return Confidence::missing;
    if (std::isfinite(*s.separatorOriginX) && std::isfinite(*s.mainLeftEdgeX) &&
        (*s.separatorOriginX >= *s.mainLeftEdgeX || !passesGeometryDriftTest(s)))
        return Confidence::stale;
    if (s.separatorAnchorSource != MenuBarAnchorSource::live)
        return s.hidingPhase == StatusItemHidingPhase::hidden ? Confidence::cached
                                                              : Confidence::stale;
    switch (s.mainAnchorSource) {
        case MenuBarAnchorSource::live:
            return Confidence::live;
        case MenuBarAnchorSource::missing:
            return Confidence::missing;
        default:
            return Confidence::cached;
    }
}

}  // namespace

StatusItemHealthSnapshot MenuBarStatusItemRecoveryWorkflow::statusItemHealthSnapshot(
    std::optional<bool> requestFlag) {
    StatusItemHealthSnapshot s;
    s.requestFlag = requestFlag;
    auto main = manager.mainStatusItem();
    auto separator = manager.separatorItem();
    auto alwaysHidden = manager.alwaysHiddenSeparatorItem();
    if (main)
        s.mainItemVisible = main->isVisible();
    if (separator)
        s.separatorVisible = separator->isVisible();
    if (alwaysHidden)
        s.alwaysHiddenSeparatorVisible = alwaysHidden->isVisible();

    HidingState state = manager.hidingService->state.get();
    s.hidingPhase =
        (manager.hidingService->isAnimating.get() || manager.hidingService->isTransitioning.get())
            ? StatusItemHidingPhase::transitioning
        : state == HidingState::hidden ? StatusItemHidingPhase::hidden
                                       : StatusItemHidingPhase::expanded;
    auto mainFrame = plausibleWindowFrame(main);
    // A hiding separator is 10000 points long: its window says nothing, its cache stands in.
    bool separatorAttached =
        plausibleWindowFrame(separator).has_value() || (separator && state == HidingState::hidden);
    s.windowsValid = main && separator && mainFrame && separatorAttached;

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
    s.offMenuBar = !s.windowsValid && main && !mainFrame;

    MenuBarGeometryResolver& resolver = manager.geometryResolver();
    s.separatorOriginX = resolver.getSeparatorOriginX(false);
    s.separatorAnchorSource = resolver.separatorAnchorSource();
    s.mainLeftEdgeX = resolver.getMainStatusItemLeftEdgeX();
    s.mainAnchorSource = resolver.mainStatusItemAnchorSource();
    s.alwaysHiddenRightEdgeX = resolver.getAlwaysHiddenSeparatorBoundaryX();

    auto screen = manager.statusItemScreenResolver().resolveScreen(main, separator);
    if (screen) {
        s.screenWidth = screen->frame().width();
        if (auto right = screen->auxiliaryTopRightArea())
            s.notchRightEdgeX = right->minX();
        if (mainFrame)
            s.mainRightGap = screen->frame().maxX() - mainFrame->minX();
    }
    s.persistedMainPosition = StatusBarController::persistedMainPixelPosition();
    s.geometryConfidence = confidenceOf(s);

    if (manager.statusItemBootstrapPhase == MenuBarBootstrapPhase::awaitingAnchor &&
        s.structure == StatusItemStructure::ready &&
        s.separatorAnchorSource == MenuBarAnchorSource::live &&
        s.mainAnchorSource == MenuBarAnchorSource::live) {
        manager.statusItemBootstrapPhase = MenuBarBootstrapPhase::steady;
        kLog.info("Status-item bootstrap resolved (main=%{public}s, separator=%{public}s)", "live",
                  "live");
    }
    s.bootstrapPhase = manager.statusItemBootstrapPhase;
    s.hasAlwaysHiddenSeparator = alwaysHidden != nullptr;
    s.moveInProgress = manager.activeMoveTask.valid() && !manager.activeMoveTask.isDone() &&
                       !manager.activeMoveTask.isCancelled();
    s.hasScreens = !platform::appkit::Screen::screens().empty();
    s.browseActivity = SearchWindowController::shared()->isBrowseSessionActive
                           ? StatusItemBrowseActivity::sessionActive
                           : StatusItemBrowseActivity::idle;
    return s;
}

void MenuBarStatusItemRecoveryWorkflow::schedulePositionValidation(
    MenuBarOperationCoordinator::PositionValidationContext context, int attempt) {
    ++manager.positionValidationGeneration;
    kLog.debug("Scheduled status-item position validation (%{public}s, attempt %{public}ld)",
               rawValue(context), attempt);
}

void MenuBarStatusItemRecoveryWorkflow::performStatusItemRecovery(
    StatusItemRecoveryAction action, const std::string& reason,
    std::optional<MenuBarOperationCoordinator::PositionValidationContext> context, int attempt,
    std::int64_t expectedGeneration, bool ignoreGeneration) {
    if (!ignoreGeneration && expectedGeneration != manager.positionValidationGeneration)
        return;
    using Kind = StatusItemRecoveryAction::Kind;
    switch (action.kind) {
        case Kind::none:
            manager.pendingRecoveryHideRestore = false;
            return;
        case Kind::recreateWithReanchor:
        case Kind::recreateFromPersistedLayout:
        case Kind::recycleAutosaveNames:
            ++manager.positionValidationGeneration;
            manager.recreateStatusItemsFromPersistedLayout(
                reason, nullptr, action.kind == Kind::recreateWithReanchor);
            if (context)
                schedulePositionValidation(*context, attempt + 1);
            return;
        case Kind::giveUp:
        case Kind::markHealthy:
        case Kind::waitForLiveAnchor:
            return;
    }
}

void MenuBarStatusItemRecoveryWorkflow::markBootstrapAwaitingAnchor(const std::string& reason) {
    if (manager.statusItemBootstrapPhase != MenuBarBootstrapPhase::awaitingAnchor)
        kLog.info("Status-item bootstrap awaiting live anchor (%{public}s)", reason);
    manager.statusItemBootstrapPhase = MenuBarBootstrapPhase::awaitingAnchor;
}

bool MenuBarStatusItemRecoveryWorkflow::isWakeVisibleAllowListReplayPending(platform::Date now) {
    if (!pendingWakeVisibleAllowListReplayUntil)
        return false;
    if (now > *pendingWakeVisibleAllowListReplayUntil) {
        pendingWakeVisibleAllowListReplayUntil.reset();
        return false;
    }
    return true;
}

void MenuBarStatusItemRecoveryWorkflow::markWakeVisibleAllowListReplayPending(
    const std::string& reason, platform::Date now, bool deferRestore) {
    pendingWakeVisibleAllowListReplayUntil = now + platform::seconds(kWakeAllowListReplayWindow);
    if (deferRestore)
        pendingDeferredWakeRestoreReason = reason;
}

}  // namespace tovelin
