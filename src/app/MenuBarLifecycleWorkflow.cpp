/*
 * Brings the application up in two stages and turns pointer gestures into reveals and hides. The
 * first stage settles the settings record; the second, posted to the main loop after a delay,
 * builds the status items and starts the services that depend on them. isFirstLaunchOfInstall
 * links the two: the first stage sets it and the second reads it. Gestures come back through
 * callbacks installed on the hover service, and each one starts a task that locks the manager
 * again and judges by the state it finds then.
 */
#include "app/MenuBarLifecycleWorkflow.h"

#include <cmath>
#include <cstdlib>

#include "app/MenuBarManager.h"
#include "app/MenuBarObserverWorkflow.h"
#include "automation/HealthWizardController.h"
#include "import/BartenderImportService.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarActionWorkflow.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "onboarding/OnboardingController.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/MainLoop.h"
#include "platform/system/LoginItem.h"
#include "settings/SettingsController.h"
#include "settingsui/MenuBarAppearanceService.h"
#include "triggers/FocusModeService.h"
#include "triggers/IconHotkeysService.h"
#include "triggers/NetworkTriggerService.h"
#include "triggers/ScheduleTriggerService.h"
#include "triggers/ScriptTriggerService.h"
#include "triggers/TriggerService.h"
#include "uikit/system/VellActivationPolicy.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarLifecycleWorkflowLog{"com.tovelin.app", "MenuBarLifecycleWorkflow"};

/// The whole text as a decimal number; none for anything else.
std::optional<double> parseDecimal(const std::string& text) {
    // Empty text needs its own test: strtod would consume nothing, its end pointer would equal the
    // end of the text, and the check below would accept it as 0.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "350ms" leaves the end pointer short
    // of the text's end and is refused. "inf", "nan" and an overflowing number do parse, and the
    // finite check refuses those.
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

using Reason = HoverService::TriggerReason;

// The weak pointer comes by value because a coroutine keeps copies of its parameters but not of
// what a reference points to. Once locked, the strong pointer keeps the manager alive until the
// awaited reveal is done.
platform::Async<void> showForGesture(std::weak_ptr<MenuBarManager> weak,
                                     MenuBarRevealTrigger trigger) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    bool revealed = co_await manager->visibilityWorkflow().showHiddenItemsNow(trigger);
    (void)revealed;
}

platform::Async<void> toggleForGesture(std::weak_ptr<MenuBarManager> weak,
                                       MenuBarRevealTrigger trigger) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    co_await manager->visibilityWorkflow().toggleHiddenItems(trigger);
}

platform::Async<void> hoverTriggerTask(std::weak_ptr<MenuBarManager> weak, Reason reason) {
    auto manager = weak.lock();
    if (!manager)
        co_return;
    if (manager->isMenuOpen.get()) {
        kMenuBarLifecycleWorkflowLog.debug("Ignoring hover trigger while status menu is open");
        co_return;
    }
    kMenuBarLifecycleWorkflowLog.debug("Hover trigger received: %s", reason.description());
    const TovelinSettings settings = manager->settings.get();
    // True when hiding is forbidden on the present screen. A toggle might hide, so under the
    // policy click and scroll fall through to a plain reveal.
    bool policy = manager->shouldSkipHideForExternalMonitor();
    switch (reason.kind) {
        case Reason::Kind::userDrag: {
            bool revealed = co_await manager->visibilityWorkflow().showHiddenItemsNow(
                MenuBarRevealTrigger::userDrag);
            (void)revealed;
            manager->isRevealPinned.set(true);  // pinned whatever the reveal answered
            co_return;
        }
        case Reason::Kind::click:
            if (settings.gestureToggles && !policy) {
                // The toggle runs as a task of its own with its own lock on the manager, so this
                // one ends without waiting for it.
                platform::spawn(toggleForGesture, weak, MenuBarRevealTrigger::click);
                co_return;
            }
            co_await showForGesture(weak, MenuBarRevealTrigger::click);
            co_return;
        case Reason::Kind::hover:
            co_await showForGesture(weak, MenuBarRevealTrigger::hover);
            co_return;
        case Reason::Kind::scroll:
            if (settings.useDirectionalScroll) {
                // Only a downward scroll hides, and under the policy it does nothing; whatever
                // else the direction holds goes on to the reveal below.
                if (reason.direction == HoverService::ScrollDirection::down) {
                    if (!policy)
                        manager->visibilityWorkflow().hideHiddenItems();
                    co_return;
                }
                co_await showForGesture(weak, MenuBarRevealTrigger::scroll);
                co_return;
            }
            if (settings.gestureToggles && !policy) {
                platform::spawn(toggleForGesture, weak, MenuBarRevealTrigger::scroll);
                co_return;
            }
            co_await showForGesture(weak, MenuBarRevealTrigger::scroll);
            co_return;
    }
}

platform::Async<void> userDragEndTask(std::weak_ptr<MenuBarManager> weak) {
    auto manager = weak.lock();
    if (!manager || manager->isMenuOpen.get())
        co_return;
    // The reveal stays pinned while the pins are reconciled, so a pointer that leaves the menu bar
    // meanwhile cannot arm the rehide through leaveMenuBar. The pin is dropped only afterwards.
    co_await manager->alwaysHiddenPinWorkflow().reconcilePins();
    manager->isRevealPinned.set(false);
    // Read after the wait, so a delay or switch changed during the reconciliation already counts.
    const TovelinSettings& settings = manager->settings.peek();
    if (settings.autoRehide && !manager->shouldSkipHideForExternalMonitor())
        manager->hidingService->scheduleRehide(settings.rehideDelay);
}

void leaveMenuBar(MenuBarManager& manager) {
    const TovelinSettings& settings = manager.settings.peek();
    if (!manager.isMenuOpen.get() && settings.autoRehide && !manager.isRevealPinned.get() &&
        !manager.shouldSkipHideForExternalMonitor())
        manager.hidingService->scheduleRehide(settings.rehideDelay);
}

}  // namespace

// The order matters: the migration and the first-launch defaults edit the controller's record, and
// only then is it copied to the manager. Published earlier, the manager's copy would lack those
// edits, and the next saveSettings would write the older values back over them.
void MenuBarLifecycleWorkflow::setupInitialState() {
    manager.settingsController->load();
    migratePassiveRevealDefaults();
    applyFirstLaunchSettings();
    manager.settings.set(manager.settingsController->settings.get());
    manager.observerWorkflow().previousObservedSettings = manager.settings.get();
    VellActivationPolicy::apply(manager.settings.peek().showDockIcon);
}

void MenuBarLifecycleWorkflow::migratePassiveRevealDefaults() {
    platform::UserDefaults defaults = platform::UserDefaults::standard();
    // A missing flag counts as not yet migrated. The flag is set at the end even when nothing had
    // to change, so someone who turns hover or scroll reveal on later keeps it at the next launch.
    if (defaults.boolean(kPassiveRevealMigrationKey).value_or(false))
        return;
    const TovelinSettings& stored = manager.settingsController->settings.peek();
    if (stored.showOnHover || stored.showOnScroll) {
        manager.settingsController->settings.modify([](TovelinSettings& s) {
            s.showOnHover = false;
            s.showOnScroll = false;
        });
        manager.settingsController->save();
        kMenuBarLifecycleWorkflowLog.info(
            "Disabled passive hover/scroll reveal defaults during one-time migration");
    }
    (void)defaults.set(kPassiveRevealMigrationKey, platform::PropertyList(true));
}

// The variable is in milliseconds and the result in seconds: "500" gives 0.5, "0" and "-20" give
// 0, and "fast" does not parse and falls back to the delay for the system version.
double MenuBarLifecycleWorkflow::deferredSetupDelay() {
    auto context = platform::ProcessContext::current();
    if (auto text = context->environmentValue(kStatusItemDelayVariable)) {
        if (auto milliseconds = parseDecimal(*text))
            return *milliseconds > 0 ? *milliseconds / 1000 : 0;
    }
    return context->operatingSystemVersion.majorVersion < 26 ? 0.1 : 0.35;
}

void MenuBarLifecycleWorkflow::scheduleDeferredUISetup() {
    // The posted closure holds a weak pointer, so a manager released during the delay is not kept
    // alive by it and the set-up is skipped.
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    platform::mainLoop().postAfter(platform::seconds(deferredSetupDelay()), [weak] {
        if (auto strong = weak.lock())
            strong->lifecycleWorkflow().performDeferredUISetup();
    });
}

void MenuBarLifecycleWorkflow::performDeferredUISetup() {
    kMenuBarLifecycleWorkflowLog.info("Starting deferred UI setup");
    std::shared_ptr<MenuBarManager> self = manager.shared_from_this();
    // One copy decides which monitors start below, so all these switches are read from the same
    // moment, while the appearance and the hotkeys take the manager's current record.
    const TovelinSettings settings = manager.settings.get();
    // Comes before the spacers, because updateSpacers returns without doing anything as long as no
    // status bar controller exists.
    manager.statusItemSetupWorkflow().setupStatusItems();
    manager.updateSpacers();
    manager.observerWorkflow().setupObservers();
    manager.appearanceService->updateAppearance(manager.settings.peek().menuBarAppearance);

    // Here and for the services below, the manager is assigned before the monitor starts, so a
    // trigger that fires at once already finds it. The assignment is made even when the setting is
    // off, which leaves the service ready to be started later.
    manager.triggerService->menuBarManager = self;
    if (settings.showOnLowBattery)
        manager.triggerService->startBatteryMonitor();
    manager.iconHotkeysService->menuBarManager = self;
    manager.iconHotkeysService->registerHotkeys(manager.settings.peek());
    manager.networkTriggerService->menuBarManager = self;
    if (settings.showOnNetworkChange)
        manager.networkTriggerService->startMonitoring();
    manager.focusModeService->menuBarManager = self;
    if (settings.showOnFocusModeChange)
        manager.focusModeService->startMonitoring();
    manager.scheduleTriggerService->menuBarManager = self;
    if (settings.showOnSchedule)
        manager.scheduleTriggerService->startMonitoring();
    manager.scriptTriggerService->menuBarManager = self;
    if (settings.scriptTriggerEnabled)
        manager.scriptTriggerService->start();

    configureHoverService();
    applyFirstLaunchDefaults();
    manager.actionWorkflow().applyAutomaticUpdateCheckSetting();
    AccessibilityService::shared()->warmUpMenuBarCache(
        AccessibilityService::CacheWarmupReason::launch);
    kMenuBarLifecycleWorkflowLog.info("Deferred UI setup complete");
}

// The callbacks are stored in the hover service, which the manager owns. Capturing a strong
// pointer would make the two keep each other alive, hence the weak one.
void MenuBarLifecycleWorkflow::configureHoverService() {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    HoverService& hover = *manager.hoverService;
    hover.onTrigger = [weak](Reason reason) {
        if (auto strong = weak.lock())
            strong->lifecycleWorkflow().handleGestureTrigger(reason);
    };
    hover.onUserDragEnd = [weak] {
        if (auto strong = weak.lock())
            strong->lifecycleWorkflow().handleUserDragEnd();
    };
    hover.onLeaveMenuBar = [weak] {
        if (auto strong = weak.lock())
            strong->lifecycleWorkflow().handlePointerLeftMenuBar();
    };
    // Comes last, since it may start the monitor: a gesture reported before the callbacks were in
    // place would be lost.
    manager.updateHoverService();
}

// Only starts a task, so the hover service gets control back without waiting for a reveal. The
// task takes a weak pointer and finds out for itself whether the manager still exists.
void MenuBarLifecycleWorkflow::handleGestureTrigger(HoverService::TriggerReason reason) {
    platform::spawn(hoverTriggerTask, manager.weak_from_this(), reason);
}

void MenuBarLifecycleWorkflow::handleUserDragEnd() {
    platform::spawn(userDragEndTask, manager.weak_from_this());
}

void MenuBarLifecycleWorkflow::handlePointerLeftMenuBar() {
    platform::spawn(
        [](std::weak_ptr<MenuBarManager> weak) {
            if (auto strong = weak.lock())
                leaveMenuBar(*strong);
        },
        manager.weak_from_this());
}

// Either sign of an earlier launch is enough to leave the settings alone: a finished onboarding in
// the record, or the flag in the user defaults. Someone who closed the onboarding unfinished
// therefore does not get the defaults a second time.
void MenuBarLifecycleWorkflow::applyFirstLaunchSettings() {
    platform::UserDefaults defaults = platform::UserDefaults::standard();
    if (manager.settingsController->settings.peek().hasCompletedOnboarding ||
        defaults.boolean(StatusBarController::kFirstLaunchDefaultsKey).value_or(false))
        return;
    isFirstLaunchOfInstall = true;
    // Decided before the smart defaults are saved: the start-up position rules read the settings
    // file as a fresh install's (none yet) or a first launch's.
    if (StatusBarController::shouldForceAnchorOnLaunch())
        StatusBarController::forceAnchorSeeds();
    // Writes the five fields that make up the defaults and leaves the rest of the record, such as
    // the click setting, as loaded.
    manager.settingsController->settings.modify([](TovelinSettings& s) {
        s.autoRehide = true;
        s.rehideDelay = 5.0;
        s.showOnHover = false;
        s.showOnScroll = false;
        s.showOnUserDrag = true;
    });
    // Saved before the flag is set: a launch cut short between the two steps applies the defaults
    // again next time instead of skipping them.
    manager.settingsController->save();
    (void)defaults.set(StatusBarController::kFirstLaunchDefaultsKey, platform::PropertyList(true));
}

// Chooses at most one window. With the onboarding finished, the health wizard is offered if it is
// still open, and otherwise nothing happens; with it unfinished, the onboarding is shown again at
// each launch, but the login item is registered only on the first.
void MenuBarLifecycleWorkflow::applyFirstLaunchDefaults() {
    const TovelinSettings& settings = manager.settings.peek();
    if (settings.hasCompletedOnboarding) {
        if (!settings.hasCompletedHealthWizard) {
            platform::mainLoop().postAfter(
                platform::seconds(1), [] { HealthWizardController::shared()->showIfNeeded(); });
        }
        return;
    }
    if (isFirstLaunchOfInstall) {
        if (BartenderImportService::isCanonicalAppInstall()) {
            (void)platform::system::LoginItem::current()->registerItem();  // a failure is ignored
            kMenuBarLifecycleWorkflowLog.info(
                "Applied Smart defaults for first-launch onboarding (incl. launch at login)");
        } else {
            kMenuBarLifecycleWorkflowLog.error(
                "Skipping launch-at-login auto-register for non-canonical app path: %{public}s",
                platform::ProcessContext::current()->mainBundle.bundlePath);
        }
    }
    platform::mainLoop().postAfter(platform::seconds(1),
                                   [] { OnboardingController::shared()->show(); });
}

// Runs after a save, so it has to bear being repeated with unchanged values: hotkeys and hover are
// simply given the current record again, and the enforcement is scheduled half a second ahead
// rather than run at once.
void MenuBarLifecycleWorkflow::settingsDidChange() {
    manager.iconHotkeysService->registerHotkeys(manager.settings.peek());
    manager.updateHoverService();
    if (manager.settings.peek().hideAllOtherMenuBarItems) {
        manager.hideAllOtherWorkflow().scheduleHideAllOtherEnforcement("settingsChanged",
                                                                       std::nullopt, 0.5);
    } else {
        // Cancelling stops an enforcement still waiting from a time when the setting was on; the
        // empty handle then replaces the cancelled one.
        manager.hideAllOtherRuleEnforcementTask.cancel();
        manager.hideAllOtherRuleEnforcementTask = {};
    }
}

void MenuBarLifecycleWorkflow::applyScriptTriggerSetting(const TovelinSettings& settings) {
    ScriptTriggerService& script = *manager.scriptTriggerService;
    if (!settings.scriptTriggerEnabled) {
        script.stop();
        return;
    }
    // A running script is stopped first, because the start is what makes it take up a changed path
    // or interval.
    if (script.isRunning())
        script.stop();
    script.start();
}

}  // namespace tovelin
