#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"

#include <utility>

#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/scan/ZoneClassification.h"
#include "menubar/statusitems/ApplicationMenuFrame.h"
#include "menubar/statusitems/DeviceOwnerAuthentication.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/VisibilityPolicyRules.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "platform/system/Workspace.h"
#include "triggers/HoverService.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarVisibilityWorkflowLog{"com.tovelin.app",
                                                     "MenuBarVisibilityWorkflow"};

using platform::appkit::Application;
using platform::appkit::ApplicationActivationPolicy;

/// The pauses of the policy hold before each reassertion after the first.
constexpr double kDockPolicyHoldPauses[] = {0.15, 0.85, 2.0, 3.0};
constexpr double kOverlapCheckDelay = 0.14;
/// How often a hide that waits looks again between two moves of a series.
constexpr double kSeriesPollInterval = 0.1;

platform::Async<void> revealForAutomation(std::weak_ptr<MenuBarManager> weak) {
    bool revealed = co_await MenuBarVisibilityWorkflow::showHiddenItemsAfterRunningMoves(
        std::move(weak), MenuBarRevealTrigger::automation, "Reveal");
    (void)revealed;
}

platform::Async<void> hideNow(std::weak_ptr<MenuBarManager> weak, std::uint64_t revealsBefore) {
    co_await MenuBarVisibilityWorkflow::waitForRunningMoves(weak, "Hide");
    auto manager = weak.lock();
    if (!manager)
        co_return;
    // A reveal asked after this hide, whose own wait ended first, has shown the icons: the later
    // request is the one that holds.
    if (manager->visibilityWorkflow().revealRequests != revealsBefore) {
        kMenuBarVisibilityWorkflowLog.info("Hide dropped: a reveal was asked for after it");
        co_return;
    }
    manager->isRevealPinned.set(false);
    manager->hidingService->cancelRehide();
    co_await manager->hidingService->hide();
}

/// The warm-up whose answers refresh the geometry cache that later moves and clicks rely on.
platform::Async<void> warmSeparatorGeometry(MenuBarManager& manager) {
    co_await manager.geometryResolver().warmSeparatorCache(16);
    (void)manager.geometryResolver().getSeparatorOriginX(true);
    (void)manager.geometryResolver().getSeparatorRightEdgeX(true);
}

bool ownKeyWindowShown() {
    auto app = Application::shared();
    if (!app->isActive())
        return false;
    for (const auto& window : app->windows()) {
        if (window->isVisible() && window->isKeyWindow() && !window->isMiniaturized())
            return true;
    }
    return false;
}

platform::Async<void> overlapCheckAfterDelay(std::weak_ptr<MenuBarManager> weak) {
    co_await platform::sleep(platform::seconds(kOverlapCheckDelay));
    if (platform::isCancelled())
        co_return;
    auto manager = weak.lock();
    if (!manager)
        co_return;
    co_await manager->visibilityWorkflow().evaluateAppMenuOverlap();
}

platform::Async<void> dockPolicyHold(std::weak_ptr<MenuBarManager> weak) {
    for (double pause : kDockPolicyHoldPauses) {
        bool slept = co_await platform::sleep(platform::seconds(pause));
        if (!slept || platform::isCancelled())
            co_return;
        auto manager = weak.lock();
        if (!manager || !manager->isAppMenuSuppressed || manager->settings.peek().showDockIcon)
            co_return;
        manager->visibilityWorkflow().reassertAccessoryPolicy("suppressionHold");
    }
}

const char* policyText(ApplicationActivationPolicy policy) {
    switch (policy) {
        case ApplicationActivationPolicy::regular:
            return "regular";
        case ApplicationActivationPolicy::accessory:
            return "accessory";
        case ApplicationActivationPolicy::prohibited:
            return "prohibited";
    }
    return "unknown";
}

}  // namespace

void MenuBarVisibilityWorkflow::showHiddenItems() {
    kMenuBarVisibilityWorkflowLog.info("showHiddenItems() requested");
    platform::spawn(revealForAutomation, manager.weak_from_this());
}

void MenuBarVisibilityWorkflow::hideHiddenItems() {
    kMenuBarVisibilityWorkflowLog.info("hideHiddenItems() requested");
    ++hideRequests;
    platform::spawn(hideNow, manager.weak_from_this(), revealRequests);
}

platform::Async<void> MenuBarVisibilityWorkflow::waitForRunningMoves(
    std::weak_ptr<MenuBarManager> weak, const char* request) {
    // A move shows every section under its shield and reads the separators as it drags: hidden
    // under it, the move loses its targets and the icon stays where it was. The hide comes after
    // the last move of what is under way: the next one too when it follows at once, and the whole
    // of a series of moves, whose put-back would otherwise show again what the hide hid between
    // two of them.
    bool logged = false;
    for (;;) {
        auto manager = weak.lock();
        if (!manager)
            co_return;
        const MenuBarMoveTaskCoordinator& coordinator = manager->moveTaskCoordinator();
        platform::Task<bool> running = manager->activeMoveTask;
        const bool moving = coordinator.isMoveRunning() && running.valid() && !running.isDone();
        if (!moving && !coordinator.isMoveSeriesRunning())
            co_return;
        if (!std::exchange(logged, true))
            kMenuBarVisibilityWorkflowLog.info("%{public}s waits for the icon move under way",
                                               request);
        manager.reset();
        if (moving) {
            bool moved = co_await running;
            (void)moved;
        } else {
            bool slept = co_await platform::sleep(platform::seconds(kSeriesPollInterval));
            if (!slept)
                co_return;
        }
    }
}

platform::Async<bool> MenuBarVisibilityWorkflow::showHiddenItemsAfterRunningMoves(
    std::weak_ptr<MenuBarManager> weak, MenuBarRevealTrigger trigger, const char* request,
    bool alreadyAuthenticated) {
    // A move puts back at its end what its shield found, and a series of moves puts back the
    // sections as they were when it began: a reveal made under either is hidden again a moment
    // later. It comes after them, as a hide does.
    std::uint64_t hidesBefore = 0;
    if (auto asking = weak.lock()) {
        ++asking->visibilityWorkflow().revealRequests;
        hidesBefore = asking->visibilityWorkflow().hideRequests;
    }
    co_await waitForRunningMoves(weak, request);
    auto manager = weak.lock();
    if (!manager)
        co_return false;
    MenuBarVisibilityWorkflow& visibility = manager->visibilityWorkflow();
    // A hide asked after this reveal, whose own wait ended first, has hidden the icons: the later
    // request is the one that holds.
    if (visibility.hideRequests != hidesBefore) {
        kMenuBarVisibilityWorkflowLog.info("%{public}s dropped: a hide was asked for after it",
                                           request);
        co_return false;
    }
    bool revealed = alreadyAuthenticated
                        ? co_await visibility.showHiddenItemsNowAfterAuthentication(trigger)
                        : co_await visibility.showHiddenItemsNow(trigger);
    co_return revealed;
}

platform::Async<bool> MenuBarVisibilityWorkflow::showHiddenItemsNow(MenuBarRevealTrigger trigger) {
    // Held across the suspensions: the prompt, the show and the warm-up.
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    HidingService& hiding = *owner->hidingService;
    if (owner->shouldSkipHideForExternalMonitor()) {
        bool wasHidden = hiding.state.get() == HidingState::hidden;
        if (wasHidden) {
            if (owner->settings.peek().requireAuthToShowHiddenIcons) {
                if (!co_await passRevealGate(*owner))
                    co_return false;
            }
            owner->lastMenuBarRevealTrigger = trigger;
            hiding.cancelRehide();  // armed while hidden, it would fall due in the warm-up
            co_await hiding.show();
        }
        co_await warmSeparatorGeometry(*owner);
        hiding.cancelRehide();
        co_return wasHidden;
    }
    if (owner->settings.peek().requireAuthToShowHiddenIcons) {
        if (!co_await passRevealGate(*owner))
            co_return false;
    }
    if (trigger == MenuBarRevealTrigger::settingsButton) {
        owner->isRevealPinned.set(true);
        hiding.cancelRehide();
    }
    bool wasHidden = hiding.state.get() == HidingState::hidden;
    if (wasHidden) {
        owner->lastMenuBarRevealTrigger = trigger;
        // A rehide still pending was armed while the icons were hidden (the pointer leaving the
        // bar arms one whatever the state): it belongs to no reveal. Left armed, it falls due
        // while the warm-up below waits for the separator's live frame and hides at once what
        // this reveal shows; the reveal's own rehide is armed after the warm-up.
        hiding.cancelRehide();
    }
    // A move's own reveal is its shield, which its teardown takes back; any other is asked for by
    // the person or a request, and the start-up's first hide must not take it back.
    if (owner->isSettlingStartup && trigger != MenuBarRevealTrigger::findIcon)
        owner->revealAskedWhileSettlingStartup = true;
    co_await hiding.show();
    co_await warmSeparatorGeometry(*owner);
    const TovelinSettings& settings = owner->settings.peek();
    if (revealArmsRehide(trigger, settings.autoRehide, owner->isRevealPinned.get(),
                         owner->shouldSkipHideForExternalMonitor()))
        hiding.scheduleRehide(settings.rehideDelay);
    co_return wasHidden;
}

platform::Async<bool> MenuBarVisibilityWorkflow::showHiddenItemsNowAfterAuthentication(
    MenuBarRevealTrigger trigger) {
    // The gate runs before the reveal's first suspension, so nothing else can take the pass.
    revealAlreadyAuthenticated = true;
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    auto reveal = showHiddenItemsNow(trigger);
    bool revealed = co_await reveal;
    if (auto owner = weak.lock())
        owner->visibilityWorkflow().revealAlreadyAuthenticated = false;
    co_return revealed;
}

platform::Async<void> MenuBarVisibilityWorkflow::toggleHiddenItems(MenuBarRevealTrigger trigger) {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    HidingService& hiding = *owner->hidingService;
    HidingState state = hiding.state.get();
    bool authRequired = owner->settings.peek().requireAuthToShowHiddenIcons;
    kMenuBarVisibilityWorkflowLog.info(
        "toggleHiddenItems() called - state: %s, authSetting: %{bool}d", rawValue(state),
        authRequired);
    if (state == HidingState::expanded && owner->shouldSkipHideForExternalMonitor())
        kMenuBarVisibilityWorkflowLog.info(
            "toggleHiddenItems(): external monitor policy active, honoring explicit user toggle");
    if (state == HidingState::hidden) {
        if (authRequired) {
            if (owner->isAuthenticating) {
                kMenuBarVisibilityWorkflowLog.info(
                    "Auth already in progress, skipping duplicate prompt");
                co_return;
            }
            owner->isAuthenticating = true;
            kMenuBarVisibilityWorkflowLog.info("Auth required to show hidden icons, prompting...");
            bool granted = co_await authenticate(kAuthenticationReason);
            owner->isAuthenticating = false;
            if (!granted) {
                kMenuBarVisibilityWorkflowLog.info("Auth failed or cancelled, aborting toggle");
                co_return;
            }
        }
        owner->lastMenuBarRevealTrigger = trigger;
    }
    if (state == HidingState::expanded)
        ++hideRequests;
    if (state == HidingState::expanded && owner->moveTaskCoordinator().areMovesUnderWay()) {
        // What the person sees shown is a move's shield: the toggle hides, once the move is over
        // (its teardown may already have hidden the icons again).
        std::weak_ptr<MenuBarManager> weak = owner;
        const std::uint64_t revealsBefore = revealRequests;
        owner.reset();
        co_await waitForRunningMoves(weak, "Hide");
        owner = weak.lock();
        if (!owner)
            co_return;
        // A reveal asked after this toggle (a per-icon hotkey), whose own wait ended first, has
        // shown the icons: the later request is the one that holds.
        if (owner->visibilityWorkflow().revealRequests != revealsBefore) {
            kMenuBarVisibilityWorkflowLog.info("Hide dropped: a reveal was asked for after it");
            co_return;
        }
        co_await owner->hidingService->hide();
    } else {
        co_await hiding.toggle();
    }
    HidingService& after = *owner->hidingService;
    HidingState now = after.state.get();
    kMenuBarVisibilityWorkflowLog.info("hidingService.toggle() completed, new state: %s",
                                       rawValue(now));
    if (now == HidingState::hidden) {
        owner->isRevealPinned.set(false);
        after.cancelRehide();
        co_return;
    }
    const TovelinSettings& settings = owner->settings.peek();
    if (settings.autoRehide && !owner->isRevealPinned.get() &&
        !owner->shouldSkipHideForExternalMonitor())
        after.scheduleRehide(settings.rehideDelay);
}

platform::Async<bool> MenuBarVisibilityWorkflow::passRevealGate(MenuBarManager& owner) {
    if (std::exchange(revealAlreadyAuthenticated, false))
        co_return true;
    if (owner.isAuthenticating)
        co_return false;
    owner.isAuthenticating = true;
    bool granted = co_await authenticate(kAuthenticationReason);
    owner.isAuthenticating = false;
    co_return granted;
}

platform::Async<bool> MenuBarVisibilityWorkflow::authenticate(std::string reason) {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    AuthenticationLockout lockout = checkAuthenticationLockout(
        owner->failedAuthAttempts, owner->lastFailedAuthTime, platform::mainLoop().wallNow(),
        owner->maxFailedAttempts, owner->lockoutDuration);
    switch (lockout.verdict) {
        case AuthenticationLockout::Verdict::refuse:
            kMenuBarVisibilityWorkflowLog.error(
                "Auth rate limited: %ld failed attempts, %lds remaining", owner->failedAuthAttempts,
                lockout.remainingSeconds);
            co_return false;
        case AuthenticationLockout::Verdict::resetAndPrompt:
            owner->failedAuthAttempts = 0;
            owner->lastFailedAuthTime.reset();
            break;
        case AuthenticationLockout::Verdict::prompt:
            break;
    }
    bool success = co_await evaluateDeviceOwnerAuthentication(std::move(reason));
    if (success) {
        owner->failedAuthAttempts = 0;
        owner->lastFailedAuthTime.reset();
        co_return true;
    }
    ++owner->failedAuthAttempts;
    owner->lastFailedAuthTime = platform::mainLoop().wallNow();
    kMenuBarVisibilityWorkflowLog.info("Auth failed, attempt %ld/%ld", owner->failedAuthAttempts,
                                       owner->maxFailedAttempts);
    co_return false;
}

std::string MenuBarVisibilityWorkflow::hideBlockingReason() {
    auto browse = SearchWindowController::shared();
    HideBlockingInputs inputs;
    // Between two moves of a series the sections are still the series' to put back.
    inputs.moveInProgress =
        browse->isMoveInProgress || manager.moveTaskCoordinator().isMoveSeriesRunning();
    inputs.browseSessionActive = browse->isBrowseSessionActive;
    inputs.browseWindowVisible = browse->isWindowVisible();
    inputs.statusMenuOpen = manager.isMenuOpen.get();
    inputs.hoverSuspended = manager.hoverService && manager.hoverService->isSuspended;
    // The pointer and the screens are read only when the earlier reasons leave it to them.
    if (!inputs.moveInProgress && !inputs.browseSessionActive && !inputs.browseWindowVisible &&
        !inputs.statusMenuOpen && !inputs.hoverSuspended) {
        inputs.ownKeyWindowShown = ownKeyWindowShown();
        inputs.pointer = platform::appkit::Event::mouseLocation();
        for (const auto& screen : platform::appkit::Screen::screens())
            inputs.screenFrames.push_back(screen.frame());
    }
    return tovelin::hideBlockingReason(inputs);
}

void MenuBarVisibilityWorkflow::scheduleSearchRehide(double after) {
    if (!manager.settings.peek().autoRehide) {
        kMenuBarVisibilityWorkflowLog.debug(
            "Search rehide skipped because auto-rehide is disabled");
        return;
    }
    if (manager.shouldSkipHideForExternalMonitor())
        return;
    auto browse = SearchWindowController::shared();
    if (browse->isBrowseSessionActive || browse->isWindowVisible()) {
        kMenuBarVisibilityWorkflowLog.debug("Search rehide deferred while Browse Icons is visible");
        return;
    }
    manager.hidingService->scheduleRehide(after);
}

// ---- Application-menu suppression ------------------------------------------------------------

void MenuBarVisibilityWorkflow::updateAppMenuSuppression() {
    // Our own activation, which takes the menus off the bar for a move's way back, reports itself
    // here too: the way back gives the menus back when its drags are done.
    if (manager.appMenusHeldOffForMove)
        return;
    manager.appMenuSuppressionTask.cancel();
    manager.appMenuSuppressionTask = {};
    const TovelinSettings& settings = manager.settings.peek();
    std::optional<std::string> endReason = appMenuSuppressionEndReason(
        settings.hideApplicationMenusOnInlineReveal, settings.showDockIcon,
        AccessibilityService::shared()->isGranted.get(), manager.hidingService->state.get(),
        manager.lastMenuBarRevealTrigger);
    if (endReason) {
        restoreApplicationMenus(*endReason);
        return;
    }
    if (manager.isAppMenuSuppressed)
        return;
    manager.appMenuSuppressionTask =
        platform::spawn(overlapCheckAfterDelay, manager.weak_from_this());
}

platform::Async<void> MenuBarVisibilityWorkflow::evaluateAppMenuOverlap() {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    if (owner->hidingService->state.get() != HidingState::expanded) {
        restoreApplicationMenus("sectionHidden");
        co_return;
    }
    std::optional<platform::Rect> menuFrame = frontmostApplicationMenuFrame();
    if (!menuFrame)
        co_return;
    std::optional<double> leftmost = co_await leftmostRevealedIconX();
    if (!leftmost)
        co_return;
    if (revealedIconsOverlapMenus(*leftmost, *menuFrame))
        suppressApplicationMenus();
}

std::optional<platform::Rect> MenuBarVisibilityWorkflow::frontmostApplicationMenuFrame() {
    return tovelin::frontmostApplicationMenuFrame();
}

platform::Async<std::optional<double>> MenuBarVisibilityWorkflow::leftmostRevealedIconX() {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    std::vector<MenuBarItemPosition> items =
        co_await AccessibilityService::shared()->refreshMenuBarItems();
    MenuBarGeometryResolver& resolver = owner->geometryResolver();
    SearchMenuBarZoneClassificationContext context;
    if (auto separatorX = resolver.getSeparatorOriginX(false))
        context.positions = {*separatorX, resolver.getAlwaysHiddenSeparatorOriginX()};
    context.hidingState = owner->hidingService->state.get();
    context.hasAlwaysHiddenSeparator = owner->alwaysHiddenSeparatorItem() != nullptr;
    SearchClassifiedApps classified =
        classifyItems(filterItemsForZoneClassification(items), context);
    co_return tovelin::leftmostRevealedIconX(classified);
}

void MenuBarVisibilityWorkflow::suppressApplicationMenus() {
    if (manager.isAppMenuSuppressed || manager.settings.peek().showDockIcon)
        return;
    manager.appToReactivateAfterSuppression =
        platform::system::Workspace::shared().frontmostApplication();
    manager.isAppMenuSuppressed = true;
    Application::shared()->activate(true);
    startAppMenuDockPolicyHold();
    kMenuBarVisibilityWorkflowLog.info("Temporarily hid application menus due to overlap");
}

void MenuBarVisibilityWorkflow::startAppMenuDockPolicyHold() {
    manager.appMenuDockPolicyTask.cancel();
    manager.appMenuDockPolicyTask = {};
    if (!manager.isAppMenuSuppressed || manager.settings.peek().showDockIcon)
        return;
    reassertAccessoryPolicy("suppressionStarted");
    manager.appMenuDockPolicyTask = platform::spawn(dockPolicyHold, manager.weak_from_this());
}

void MenuBarVisibilityWorkflow::reassertAccessoryPolicy(const std::string& reason) {
    if (!manager.isAppMenuSuppressed || manager.settings.peek().showDockIcon)
        return;
    auto app = Application::shared();
    ApplicationActivationPolicy policy = app->activationPolicy();
    bool hasBadge = app->dockTile().badgeLabel.has_value();
    if (policy != ApplicationActivationPolicy::accessory || hasBadge)
        kMenuBarVisibilityWorkflowLog.error(
            "Reasserting accessory policy during app-menu suppression (%{public}s, "
            "policy=%{public}s, badge=%{bool,public}d)",
            reason, policyText(policy), hasBadge);
    app->dockTile().badgeLabel.reset();
    if (policy != ApplicationActivationPolicy::accessory)
        app->setActivationPolicy(ApplicationActivationPolicy::accessory);
}

void MenuBarVisibilityWorkflow::restoreApplicationMenus(const std::string& reason) {
    manager.appMenuSuppressionTask.cancel();
    manager.appMenuSuppressionTask = {};
    manager.appMenuDockPolicyTask.cancel();
    manager.appMenuDockPolicyTask = {};
    if (!manager.isAppMenuSuppressed)
        return;
    manager.isAppMenuSuppressed = false;
    std::optional<platform::appkit::RunningApplication> remembered =
        std::move(manager.appToReactivateAfterSuppression);
    manager.appToReactivateAfterSuppression.reset();
    auto front = platform::system::Workspace::shared().frontmostApplication();
    int self = platform::appkit::RunningApplication::current().processIdentifier();
    bool weAreFront = !front || front->processIdentifier() == self;
    auto app = Application::shared();
    if (remembered && remembered->processIdentifier() != self && weAreFront &&
        !remembered->isTerminated()) {
        remembered->activate();
    } else if (weAreFront) {
        app->deactivate();
    }
    if (!manager.settings.peek().showDockIcon)
        app->setActivationPolicy(ApplicationActivationPolicy::accessory);
    kMenuBarVisibilityWorkflowLog.info("Restored application menus (%{public}s)", reason);
}

}  // namespace tovelin
