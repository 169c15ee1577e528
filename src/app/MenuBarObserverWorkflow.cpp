/*
 * Turns display, workspace, application and settings events into calls on the manager and its
 * workflows. setupObservers registers handlers that hold the manager weakly and find this object
 * again through observerWorkflow() when the event arrives. The handlers for screens, Spaces,
 * sessions and wake share one path: drop the cached separator geometry, apply the external-monitor
 * policy, then schedule a position validation whose context says what kind of disturbance it was.
 * Sleep and the first half of a display change only invalidate, and leave the validation to the
 * event that follows. Between events the code relies on the last display fingerprint, the
 * resume-pending flag, the previous settings and the manager's validation generation.
 */
#include "app/MenuBarObserverWorkflow.h"

#include "app/MenuBarLifecycleWorkflow.h"
#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryCache.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarActionWorkflow.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/system/Workspace.h"
#include "settingsui/MenuBarAppearanceService.h"
#include "triggers/FocusModeService.h"
#include "triggers/NetworkTriggerService.h"
#include "triggers/ScheduleTriggerService.h"
#include "triggers/TriggerService.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarObserverWorkflowLog{"com.tovelin.app", "MenuBarObserverWorkflow"};

using Context = MenuBarOperationCoordinator::PositionValidationContext;
using platform::NotificationQueue;
using platform::system::Workspace;

/// A display change moves every icon of the bar, to another screen's coordinates when the screen
/// carrying the bar changes: icon positions read before it name places that are gone, and a scan
/// answered from them within the cache's lifetime would judge every icon by where it no longer
/// stands (the hide-all-other rule then took every icon for a Visible one).
void forgetIconPositionsOfTheOldScreens() {
    AccessibilityService::shared()->invalidateMenuBarItemPositionCache();
}

// Empty in two cases: the notification carries no application, or the application has no bundle
// identifier. The callers differ on it: the two launch handlers for pins and hide-all-other do
// nothing, the housing check writes "?", and an activation counts as that of another application.
std::optional<std::string> applicationIdentifier(const platform::Notification& notification) {
    auto application = Workspace::applicationFrom(notification);
    return application ? application->bundleIdentifier() : std::nullopt;
}

/// An observer that reaches the workflow through the manager, doing nothing once it is gone.
platform::NotificationHandler forward(
    std::weak_ptr<MenuBarManager> weak,
    void (MenuBarObserverWorkflow::*handler)(const platform::Notification&)) {
    // The workflow is looked up at delivery and not captured, so the closure holds no reference
    // that could dangle. The locked pointer also keeps the manager alive until the handler
    // returns.
    return [weak, handler](const platform::Notification& notification) {
        if (auto manager = weak.lock())
            (manager->observerWorkflow().*handler)(notification);
    };
}

// The variant for handlers that do not look at the notification. The function object is copied
// into the closure, so a temporary lambda may be passed.
platform::NotificationHandler forward(std::weak_ptr<MenuBarManager> weak,
                                      std::function<void(MenuBarObserverWorkflow&)> handler) {
    return [weak, handler](const platform::Notification&) {
        if (auto manager = weak.lock())
            handler(manager->observerWorkflow());
    };
}

}  // namespace

// ---- Pure rules -----------------------------------------------------------------------------

MenuBarObserverWorkflow::DisplayReaction MenuBarObserverWorkflow::displayReaction(
    std::uint32_t flags, bool resumePendingAfterDisable) {
    // The order of the tests decides when several bits are set: a report with both the begin bit
    // and a relevant change only invalidates, because the new layout is not in place yet.
    // Disabling likewise wins over a relevant change in the same report.
    if (flags & DisplayFlags::beginConfiguration)
        return DisplayReaction::invalidateOnBegin;
    if (flags & DisplayFlags::disabled)
        return DisplayReaction::invalidateOnDisable;
    if (flags & DisplayFlags::relevantChanges) {
        // A display that comes back does not need to carry the enabled bit: after an earlier
        // disable, a relevant change alone counts as a wake. With neither the bit nor a pending
        // resume, the same report is an ordinary screen change.
        return (flags & DisplayFlags::enabled) || resumePendingAfterDisable
                   ? DisplayReaction::wake
                   : DisplayReaction::screenChange;
    }
    // Reached when no tested bit is set; the caller then leaves the caches, the generation and the
    // resume flag as they are.
    return DisplayReaction::none;
}

// Returns the validation context and the fingerprint to remember for the next comparison. It reads
// and writes no member, so the caller has to store the second value.
std::pair<Context, std::string> MenuBarObserverWorkflow::screenChangeContext(
    const std::string& current, const std::string& last) {
    // Without screens the old fingerprint is kept, so that the same screens coming back are
    // recognised. With last "A", the reports "no-screens", "A", "B" give wakeResume, wakeResume,
    // screenParametersChanged; storing "no-screens" would turn the second into a screen change.
    if (current == "no-screens")
        return {Context::wakeResume, last};
    return {current == last ? Context::wakeResume : Context::screenParametersChanged, current};
}

// Not a plain query: it stores the fingerprint it compared with. Call it once per event, since a
// second call for the same layout finds both fingerprints equal and answers wakeResume. This also
// happens when one change is reported by both the screen notification and the display callback:
// whichever is handled first gets screenParametersChanged.
MenuBarObserverWorkflow::Context MenuBarObserverWorkflow::classifyScreenChange() {
    auto [context, remembered] = screenChangeContext(
        MenuBarGeometryCache::screenConfigurationFingerprint(), lastObservedDisplayFingerprint);
    lastObservedDisplayFingerprint = remembered;
    return context;
}

// ---- Installation ---------------------------------------------------------------------------

MenuBarObserverWorkflow::~MenuBarObserverWorkflow() {
    // The flag is set after a registration without error, so a failed one is not handed back for
    // removal.
    if (displayReconfigurationObserverInstalled)
        platform::system::removeDisplayReconfigurationCallback(displayRegistration_);
}

// Needs a manager already owned by a shared_ptr: inside its constructor weak_from_this() would be
// empty, and the handlers would silently do nothing. Call it once, because the lists are appended
// to without a check and a second call would have notifications handled twice.
void MenuBarObserverWorkflow::setupObservers() {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    // Copies the service's state into the manager's own hidingState and then redraws the main
    // icon, in that order, so that a redraw reading the copy finds the new state.
    // handleApplicationActivated reads the service directly instead of this copy.
    subscriptions.push_back(manager.hidingService->state.subscribe(
        [weak](const HidingState& state) {
            if (auto strong = weak.lock()) {
                strong->hidingState.set(state);
                strong->refreshMainStatusItemImage();
            }
        },
        {.replayCurrent = false, .delivery = platform::Delivery::mainLoop}));
    subscriptions.push_back(manager.settings.subscribe(
        [weak](const TovelinSettings& settings) {
            if (auto strong = weak.lock())
                strong->observerWorkflow().handleSettingsChange(settings);
        },
        {.replayCurrent = false, .delivery = platform::Delivery::mainLoop}));

    // Workspace notifications are posted to the workspace's own center; an observer on the default
    // center would not receive them.
    observers.push_back(Workspace::shared().notificationCenter().addObserver(
        Workspace::didActivateApplicationNotification, nullptr, NotificationQueue::main,
        forward(weak, &MenuBarObserverWorkflow::handleApplicationActivated)));
    auto& center = platform::NotificationCenter::defaultCenter();
    // The shown and hidden handlers are a pair: showing the section re-evaluates the suppression
    // of the application menus, hiding it gives the menus back.
    observers.push_back(
        center.addObserver("Tovelin.hiddenSectionShown", nullptr, NotificationQueue::main,
                           forward(weak, [](MenuBarObserverWorkflow& workflow) {
                               workflow.manager.updateDividerStyle();
                               workflow.manager.visibilityWorkflow().updateAppMenuSuppression();
                           })));
    observers.push_back(center.addObserver(
        "Tovelin.hiddenSectionHidden", nullptr, NotificationQueue::main,
        forward(weak, [](MenuBarObserverWorkflow& workflow) {
            workflow.manager.updateDividerStyle();
            workflow.manager.visibilityWorkflow().restoreApplicationMenus("sectionHidden");
        })));
    setupSystemObservers();
    setupApplicationLaunchObservers();
}

void MenuBarObserverWorkflow::setupSystemObservers() {
    // Recorded before the screen observers are installed, so that the first report is compared
    // with the screens present now. Otherwise a first report with unchanged screens could pass for
    // a screen change.
    lastObservedDisplayFingerprint = MenuBarGeometryCache::screenConfigurationFingerprint();
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::Screen::didChangeScreenParametersNotification, nullptr,
        NotificationQueue::main,
        forward(weak, [](MenuBarObserverWorkflow& w) { w.handleScreenParametersChanged(); })));
    auto& workspace = Workspace::shared().notificationCenter();
    // The by-reference capture is fine because this helper is used within the function alone; what
    // the notification center keeps is the closure from forward, with its own copies.
    auto observe = [&](const char* name, std::function<void(MenuBarObserverWorkflow&)> handler) {
        observers.push_back(
            workspace.addObserver(name, nullptr, NotificationQueue::main, forward(weak, handler)));
    };
    // System sleep and display sleep are separate notifications, and one sleep can bring both.
    // handleSleep then runs twice, which moves the generation on by two and otherwise repeats the
    // same invalidation.
    observe(Workspace::willSleepNotification, [](MenuBarObserverWorkflow& w) {
        w.handleSleep("willSleep",
                      "System will sleep - cancelled pending position validation and refreshed "
                      "cached separator policy");
    });
    observe(Workspace::screensDidSleepNotification, [](MenuBarObserverWorkflow& w) {
        w.handleSleep("screensDidSleep",
                      "Screens did sleep - cancelled pending position validation and refreshed "
                      "cached separator policy");
    });
    observe(Workspace::activeSpaceDidChangeNotification,
            [](MenuBarObserverWorkflow& w) { w.handleActiveSpaceChanged(); });
    // As with sleep, one wake can arrive as both notifications, and as a display report too; each
    // run replaces the generation of the one before and schedules its own validation.
    observe(Workspace::didWakeNotification,
            [](MenuBarObserverWorkflow& w) { w.handleWake("System did wake"); });
    observe(Workspace::screensDidWakeNotification,
            [](MenuBarObserverWorkflow& w) { w.handleWake("Screens did wake"); });
    observe(Workspace::sessionDidBecomeActiveNotification,
            [](MenuBarObserverWorkflow& w) { w.handleSessionDidBecomeActive(); });
    installDisplayReconfigurationObserver();
}

// A launch reaches three independent handlers: pins, hide-all-other and the housing check. Each
// tests its own conditions, so switching off one rule does not hold back the others.
void MenuBarObserverWorkflow::setupApplicationLaunchObservers() {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    auto& workspace = Workspace::shared().notificationCenter();
    observers.push_back(workspace.addObserver(
        Workspace::didLaunchApplicationNotification, nullptr, NotificationQueue::main,
        forward(weak, &MenuBarObserverWorkflow::handleApplicationLaunchedForPins)));
    observers.push_back(workspace.addObserver(
        Workspace::didLaunchApplicationNotification, nullptr, NotificationQueue::main,
        forward(weak, &MenuBarObserverWorkflow::handleApplicationLaunchedForHideAllOther)));
    // An icon that arrives takes its place next to the system items and pushes the icons left of
    // it towards the camera housing; one that leaves lets them slide right, under it.
    for (const char* name : {Workspace::didLaunchApplicationNotification,
                             Workspace::didTerminateApplicationNotification})
        observers.push_back(workspace.addObserver(
            name, nullptr, NotificationQueue::main,
            forward(weak, &MenuBarObserverWorkflow::handleMenuBarIconsChanged)));
}

void MenuBarObserverWorkflow::handleMenuBarIconsChanged(
    const platform::Notification& notification) {
    // A missing identifier does not end the handler, since the neighbouring icons shift whichever
    // application came or went. The reason reads for example "icon-arrived:com.example.app", or
    // "icon-left:?" without an identifier; a notification other than a launch counts as a
    // departure.
    auto identifier = applicationIdentifier(notification);
    manager.statusItemRecoveryWorkflow().scheduleHousingCheck(
        std::string(notification.name == Workspace::didLaunchApplicationNotification
                        ? "icon-arrived:"
                        : "icon-left:") +
        identifier.value_or("?"));
}

void MenuBarObserverWorkflow::installDisplayReconfigurationObserver() {
    // A repeated call after success does nothing, while a failed attempt leaves the flag clear, so
    // that a later call may try again.
    if (displayReconfigurationObserverInstalled)
        return;
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    // Runs on a thread of the window server; the report goes to the main loop as a task.
    auto callback = [weak](std::uint32_t display, std::uint32_t flags) {
        // Tests expired() and does not lock: a strong pointer taken here could turn out to be the
        // last one, and the manager would be destroyed on this foreign thread.
        if (weak.expired())
            return;
        platform::spawn(
            [](std::weak_ptr<MenuBarManager> owner, std::uint32_t id, std::uint32_t bits) {
                // Locked again because the manager may have gone between the callback and the run
                // of this task.
                if (auto manager = owner.lock())
                    manager->observerWorkflow().handleDisplayReconfiguration(id, bits);
            },
            weak, display, flags);
    };
    displayRegistration_ = platform::system::registerDisplayReconfigurationCallback(callback);
    if (displayRegistration_.error != 0) {
        kMenuBarObserverWorkflowLog.error(
            "Failed to install CoreGraphics display reconfiguration observer: %{public}d",
            displayRegistration_.error);
        // The workflow goes on without the callback: the screen parameter notification is already
        // registered by setupSystemObservers and still reports layout changes.
        return;
    }
    displayReconfigurationObserverInstalled = true;
    kMenuBarObserverWorkflowLog.info("Installed CoreGraphics display reconfiguration observer");
}

// ---- Settings changes -----------------------------------------------------------------------

void MenuBarObserverWorkflow::handleSettingsChange(const TovelinSettings& settings) {
    // Reapplies the settings as a whole without working out what changed, so the start and stop
    // calls below are repeated for services already in the wanted state and must tolerate that.
    // The previous settings are kept aside for applyAutoRehideSettingChange, which gets the old
    // and the new values.
    const TovelinSettings previous = previousObservedSettings;
    manager.updateSpacers();
    manager.appearanceService->updateAppearance(manager.settings.peek().menuBarAppearance);
    if (settings.showOnNetworkChange)
        manager.networkTriggerService->startMonitoring();
    else
        manager.networkTriggerService->stopMonitoring();
    if (settings.showOnFocusModeChange)
        manager.focusModeService->startMonitoring();
    else
        manager.focusModeService->stopMonitoring();
    if (settings.showOnSchedule)
        manager.scheduleTriggerService->startMonitoring();
    else
        manager.scheduleTriggerService->stopMonitoring();
    manager.lifecycleWorkflow().applyScriptTriggerSetting(settings);
    if (settings.showOnLowBattery)
        manager.triggerService->startBatteryMonitor();
    else
        manager.triggerService->stopBatteryMonitor();
    manager.updateHoverService();
    manager.actionWorkflow().applyAutomaticUpdateCheckSetting();
    manager.statusItemSetupWorkflow().applyMainIconVisibility();
    manager.updateDividerStyle();
    manager.updateMainIconStyle();
    manager.refreshAlwaysHiddenSeparator();
    manager.enforceExternalMonitorVisibilityPolicy("settingsChanged");
    manager.applyAutoRehideSettingChange(previous, settings);
    // With the Dock icon on, the menus are restored whatever the state of the bar. With it off,
    // suppression is re-evaluated while the bar is expanded; when hidden there is nothing to do,
    // as the hidden-section handler has restored them.
    if (settings.showDockIcon) {
        manager.visibilityWorkflow().restoreApplicationMenus("dockIconEnabled");
    } else if (manager.hidingState.get() == HidingState::expanded) {
        manager.visibilityWorkflow().updateAppMenuSuppression();
    }
    // Overwritten after the steps above, so that the auto-rehide comparison still sees the old
    // values. The next change is compared with what is stored here.
    previousObservedSettings = settings;
    manager.saveSettings();
}

// ---- System events --------------------------------------------------------------------------

void MenuBarObserverWorkflow::handleApplicationActivated(
    const platform::Notification& notification) {
    // Read once, so both halves of the handler judge the same state: an expanded bar may get a
    // rehide, a hidden one a validation, and one activation does not lead to both.
    HidingState state = manager.hidingService->state.get();
    if (state == HidingState::expanded)
        manager.visibilityWorkflow().updateAppMenuSuppression();
    std::optional<std::string> identifier = applicationIdentifier(notification);
    bool browsing = SearchWindowController::shared()->isBrowseSessionActive;
    const std::string& own = platform::ProcessContext::current()->mainBundle.bundleIdentifier;
    // An unknown identifier on either side counts as another application.
    bool selfActivation = identifier && !own.empty() && *identifier == own;
    const TovelinSettings& settings = manager.settings.peek();
    bool policy = manager.shouldSkipHideForExternalMonitor();

    // The external-monitor policy, a pinned reveal, an open browse session or our own activation
    // each suffice to leave the bar expanded, even with both rehide settings on.
    bool scheduled = !policy && !manager.isRevealPinned.get() && !browsing && settings.autoRehide &&
                     settings.rehideOnAppChange && state == HidingState::expanded &&
                     !selfActivation;
    if (scheduled) {
        kMenuBarObserverWorkflowLog.debug("App changed - scheduling auto-hide for %{public}s",
                                          identifier.value_or("unknown"));
        manager.hidingService->scheduleRehide(0.5);
    } else if (settings.rehideOnAppChange && state == HidingState::expanded) {
        // Two of the reasons for not hiding are logged, browsing before self-activation. The
        // policy, a pinned reveal or auto-rehide being off pass without a message.
        if (browsing)
            kMenuBarObserverWorkflowLog.debug(
                "App changed - skipping auto-hide while Browse Icons is active");
        else if (selfActivation)
            kMenuBarObserverWorkflowLog.debug("App changed - ignoring Tovelin self-activation");
    }

    // Independent of the rehide settings: a hidden bar is validated even when auto-rehide is off.
    // The geometry is dropped first, so that the validation does not start from separator
    // positions cached before the activation. There is no context of its own for an activation
    // here; it goes under activeSpaceChanged.
    if (state == HidingState::hidden && !policy && !browsing && !selfActivation) {
        manager.invalidateSeparatorGeometryCache("applicationActivated");
        kMenuBarObserverWorkflowLog.debug(
            "App activated - scheduling hidden status-item validation for %{public}s",
            identifier.value_or("unknown"));
        manager.statusItemRecoveryWorkflow().schedulePositionValidation(Context::activeSpaceChanged,
                                                                        0);
        manager.rearmAutoRehideAfterRecoveryReplay("applicationActivated");
    }
}

void MenuBarObserverWorkflow::handleApplicationLaunchedForPins(
    const platform::Notification& notification) {
    auto identifier = applicationIdentifier(notification);
    // Without the always-hidden separator there is no section to put a pin into, and without an
    // identifier the launch cannot be matched with a pin.
    if (!manager.alwaysHiddenSeparatorItem() ||
        manager.settings.peek().alwaysHiddenPinnedItemIds.empty() || !identifier)
        return;
    MenuBarAlwaysHiddenPinWorkflow& pins = manager.alwaysHiddenPinWorkflow();
    // Launches of applications without a pinned item end here, so they do not set off an
    // enforcement.
    if (!pins.pinnedBundleIDs().contains(*identifier))
        return;
    pins.scheduleAlwaysHiddenPinEnforcement("didLaunch:" + *identifier, identifier, 1.0);
}

void MenuBarObserverWorkflow::handleApplicationLaunchedForHideAllOther(
    const platform::Notification& notification) {
    auto identifier = applicationIdentifier(notification);
    // No filter by application, unlike the pins: the rule concerns the items not on its list, so
    // an application it has not met before can bring an icon to be hidden.
    if (!manager.settings.peek().hideAllOtherMenuBarItems || !identifier)
        return;
    manager.hideAllOtherWorkflow().scheduleHideAllOtherEnforcement("didLaunch:" + *identifier,
                                                                   identifier, 1.0);
}

void MenuBarObserverWorkflow::handleScreenParametersChanged() {
    const std::string reason = "screenParametersChanged";
    manager.invalidateSeparatorGeometryCache(reason);
    forgetIconPositionsOfTheOldScreens();
    // Ends the running replay task, whose attempts were started for the old layout, but keeps the
    // wake allow-list window open. A wake often brings a screen change with it, and closing the
    // window here would lose the repair still owed to that wake.
    manager.cancelVisibilityIntentReplay(reason);
    kMenuBarObserverWorkflowLog.debug(
        "Screen parameters changed - refreshed cached separator policy");
    manager.enforceExternalMonitorVisibilityPolicy(reason);
    // Classified after the caches are dropped and before the validation is scheduled, which needs
    // the context. If the fingerprint is the remembered one, the event is validated as wakeResume
    // and not as a change of screens.
    Context context = classifyScreenChange();
    kMenuBarObserverWorkflowLog.debug(
        "Screen parameters changed - fingerprint=%{public}s → validating as %{public}s",
        MenuBarGeometryCache::screenConfigurationFingerprint(), rawValue(context));
    manager.statusItemRecoveryWorkflow().schedulePositionValidation(context, 0);
}

void MenuBarObserverWorkflow::handleSleep(const std::string& reason, const std::string& message) {
    // Moving the generation on is what outdates the position validations already pending; no new
    // one is scheduled until an event such as the wake.
    ++manager.positionValidationGeneration;
    manager.invalidateSeparatorGeometryCache(reason);
    // Stronger than the cancellation on a screen change: the wake window is closed along with the
    // task. handleWake marks the replay as pending afresh.
    manager.cancelPendingWakeVisibleAllowListReplay(reason);
    kMenuBarObserverWorkflowLog.debug("%{public}s", message);
}

void MenuBarObserverWorkflow::handleActiveSpaceChanged() {
    const std::string reason = "activeSpaceChanged";
    manager.invalidateSeparatorGeometryCache(reason);
    // Ends the replay task but leaves the wake window as it is. The generation and the icon
    // position cache are not touched either, in contrast to a display reconfiguration.
    manager.cancelVisibilityIntentReplay(reason);
    kMenuBarObserverWorkflowLog.debug("Active Space changed - refreshed cached separator policy");
    manager.enforceExternalMonitorVisibilityPolicy(reason);
    manager.statusItemRecoveryWorkflow().schedulePositionValidation(Context::activeSpaceChanged, 0);
    manager.rearmAutoRehideAfterRecoveryReplay(reason);
}

void MenuBarObserverWorkflow::handleWake(const std::string& label) {
    const std::string reason = "wakeResume";
    // Has to come before the validation is scheduled below; moved after it, the increment would
    // outdate the validation just requested.
    ++manager.positionValidationGeneration;
    manager.invalidateSeparatorGeometryCache(reason);
    kMenuBarObserverWorkflowLog.debug("%{public}s - refreshed cached separator policy", label);
    manager.enforceExternalMonitorVisibilityPolicy(reason);
    // Marked before the validation is scheduled, so that the work it leads to finds the replay
    // pending. canEnforceVisibilityIntent accepts less than fully live geometry only while that
    // window is open, the allow list is active and the reason is one of its wake reasons.
    manager.markHideAllOtherAllowListReplayPending(reason, true);
    manager.statusItemRecoveryWorkflow().schedulePositionValidation(Context::wakeResume, 0);
    manager.rearmAutoRehideAfterRecoveryReplay(reason);
}

void MenuBarObserverWorkflow::handleSessionDidBecomeActive() {
    const std::string reason = "sessionDidBecomeActive";
    // Handled like a change of Space, with the same validation context, except that a running
    // visibility replay is left to go on.
    manager.invalidateSeparatorGeometryCache(reason);
    kMenuBarObserverWorkflowLog.debug("Session became active - refreshed cached separator policy");
    manager.enforceExternalMonitorVisibilityPolicy(reason);
    manager.statusItemRecoveryWorkflow().schedulePositionValidation(Context::activeSpaceChanged, 0);
    manager.rearmAutoRehideAfterRecoveryReplay(reason);
}

void MenuBarObserverWorkflow::handleDisplayReconfiguration(std::uint32_t display,
                                                           std::uint32_t flags) {
    // Uses the resume flag as earlier reports left it, before the switch changes it. In a sequence
    // of disabled, then a relevant change without the enabled bit, the second report becomes a
    // wake; the same report once more is a screen change.
    const DisplayReaction reaction = displayReaction(flags, displayResumePendingAfterDisable);
    // Done at the begin report and again at the later ones, because a scan in between could fill
    // the cache again with places on the old layout.
    if (reaction != DisplayReaction::none)
        forgetIconPositionsOfTheOldScreens();
    switch (reaction) {
        case DisplayReaction::invalidateOnBegin:
            invalidatePendingValidation("displayReconfigurationBegin", display, flags);
            return;
        case DisplayReaction::invalidateOnDisable:
            // Stays set across further begin or disabled reports until a wake reaction clears it.
            // While it is set, a relevant change cannot be taken for a plain screen change.
            displayResumePendingAfterDisable = true;
            invalidatePendingValidation("displayReconfigurationDisabled", display, flags);
            return;
        case DisplayReaction::wake:
            // Cleared first, so that this disable is answered by one wake and later reports are
            // judged by their own bits.
            displayResumePendingAfterDisable = false;
            handleWake("Display reconfiguration wake");
            return;
        case DisplayReaction::screenChange: {
            const std::string reason = "screenParametersChanged";
            // The same steps as for the screen parameter notification, except that the icon
            // positions were already forgotten above.
            manager.invalidateSeparatorGeometryCache(reason);
            manager.cancelVisibilityIntentReplay(reason);
            manager.enforceExternalMonitorVisibilityPolicy(reason);
            Context context = classifyScreenChange();
            kMenuBarObserverWorkflowLog.debug(
                "Display reconfiguration changed - fingerprint=%{public}s → validating as "
                "%{public}s (display=%{public}u, flags=%{public}u)",
                MenuBarGeometryCache::screenConfigurationFingerprint(), rawValue(context), display,
                flags);
            manager.statusItemRecoveryWorkflow().schedulePositionValidation(context, 0);
            return;
        }
        // Listed instead of a default label, so that a compiler checking enum switches can point
        // out a reaction added later and not handled here.
        case DisplayReaction::none:
            return;
    }
}

void MenuBarObserverWorkflow::invalidatePendingValidation(const std::string& reason,
                                                          std::uint32_t display,
                                                          std::uint32_t flags) {
    // The same three steps as for sleep, with no validation scheduled: the layout is still
    // changing or a display has gone, and anchors read now would soon be out of date. A later
    // relevant report brings the validation.
    ++manager.positionValidationGeneration;
    manager.invalidateSeparatorGeometryCache(reason);
    manager.cancelPendingWakeVisibleAllowListReplay(reason);
    kMenuBarObserverWorkflowLog.debug(
        "Display reconfiguration invalidated pending status-item validation (%{public}s, "
        "display=%{public}u, flags=%{public}u)",
        reason, display, flags);
}

}  // namespace tovelin
