#pragma once
// Carries the manager from its creation to a running menu-bar application: loads and migrates the
// settings, defers everything visible to a moment after launch, then creates the status items,
// observers, appearance overlay, triggers, hotkeys and hover callbacks in a fixed order and handles
// the first launch. It re-applies, after every save, what needs more than a property change, and
// holds the hover service's callbacks that turn pointer gestures into reveal, toggle and hide
// requests.
//
// Created by the manager on first use; holds it by a plain reference. Delayed work and the hover
// callbacks hold the manager weakly and do nothing once it is gone. Main thread.
#include <string>

#include "triggers/HoverService.h"

namespace tovelin {

class MenuBarManager;
struct TovelinSettings;

class MenuBarLifecycleWorkflow {
  public:
    static constexpr const char* kPassiveRevealMigrationKey =
        "Tovelin_PassiveRevealDefaultsMigration_v1";
    static constexpr const char* kStatusItemDelayVariable = "TOVELIN_STATUSITEM_DELAY_MS";

    explicit MenuBarLifecycleWorkflow(MenuBarManager& manager) : manager(manager) {}

    /// Loads the settings, runs the one-time migration, publishes the record, seeds the observer
    /// workflow with it and applies the Dock-icon policy.
    void setupInitialState();
    /// Turns hover and scroll reveal off once, for records that predate the passive defaults.
    void migratePassiveRevealDefaults();
    /// Enqueues the deferred set-up after the environment's delay or the system's default.
    void scheduleDeferredUISetup();
    /// The delay of the deferred set-up in seconds: the environment's milliseconds when they
    /// parse (negative ones as 0), else 0.1 s before macOS 26 and 0.35 s from it on.
    static double deferredSetupDelay();
    /// The status items, spacers, observers, overlay, triggers, hotkeys, hover, first-launch
    /// handling, update setting and cache warm-up, in that order.
    void performDeferredUISetup();
    void configureHoverService();
    void applyFirstLaunchDefaults();
    /// After every save: hotkeys, hover, and the hide-all-other enforcement scheduled or dropped.
    void settingsDidChange();
    /// Restarts the script trigger when it is on (so a changed path or interval takes effect),
    /// else stops it.
    void applyScriptTriggerSetting(const TovelinSettings& settings);

    /// A gesture's report (a main-thread task): nothing while the status menu is open; hover
    /// reveals; click and non-directional scroll toggle with `gestureToggles` (when hides are
    /// allowed), else reveal; a directional scroll down hides, up reveals; a Command-drag reveals
    /// and pins the reveal.
    void handleGestureTrigger(HoverService::TriggerReason reason);
    /// Unless the status menu is open: the pins reconciled, the reveal unpinned, the rehide armed.
    void handleUserDragEnd();
    /// Arms the rehide unless the status menu is open, the reveal is pinned, auto-rehide is off or
    /// the external-monitor policy forbids hiding.
    void handlePointerLeftMenuBar();

    MenuBarManager& manager;
};

}  // namespace tovelin
