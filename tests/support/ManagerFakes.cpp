/*
 * Provides recording doubles for the services and workflows the manager calls, and hands them over
 * through factories. Nearly every override first adds a line to one shared trace. Some then run
 * the real base method, so its state stays readable, while others stop there or answer from a
 * script the test has set. The search window is the exception, keeping counters and its last
 * request instead of trace lines. A test creates the fakes, passes services() to the manager, and
 * then reads the trace or the workflow pointers that the factories fill in.
 */
#include "support/ManagerFakes.h"

#include <fmt/core.h>

#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/runtime/Registry.h"

namespace tovelin::test {

namespace {

// An absent value and one that holds the text "none" read the same in the trace.
std::string text(const std::optional<std::string>& value) {
    return value ? *value : "none";
}

// The explicit std::string gives both arms of the conditional one type to settle on.
std::string text(const std::optional<MenuBarPhysicalMoveOrigin>& origin) {
    return origin ? std::string(rawValue(*origin)) : "none";
}

// Pass a real bool here: a string literal would also pick this overload, because pointer to bool
// is a standard conversion and beats building an optional, and it would print "true".
std::string text(bool value) {
    return value ? "true" : "false";
}

}  // namespace

// Copies the matches and leaves the trace as it was, unlike take(). The match is by characters,
// not by whole names: "hover.start" finds both "hover.startMonitoring" and
// "hover.startHoverTimer(...)", and an empty prefix returns every line.
std::vector<std::string> CallTrace::starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (line.starts_with(prefix))
            out.push_back(line);
    }
    return out;
}

// The separator's origin at 1100 lies left of the main item's edge at 1200, so the two are in
// order with 100 points between them. Fields not set here keep the struct's own defaults. A
// recovery fake starts with this snapshot as its only scripted answer.
StatusItemHealthSnapshot healthySnapshot() {
    StatusItemHealthSnapshot s;
    s.structure = StatusItemStructure::ready;
    s.windowsValid = true;
    s.separatorAnchorSource = MenuBarAnchorSource::live;
    s.mainAnchorSource = MenuBarAnchorSource::live;
    s.geometryConfidence = StatusItemGeometryConfidence::live;
    s.hasScreens = true;
    s.separatorOriginX = 1100;
    s.mainLeftEdgeX = 1200;
    return s;
}

// The line goes in before the base call, so whatever the real start adds to the trace comes after
// it. Repeated starts are recorded too, since nothing checks the current state.
void RecordingTriggerService::startBatteryMonitor() {
    trace->add("battery.start");
    TriggerService::startBatteryMonitor();
}

void RecordingTriggerService::stopBatteryMonitor() {
    trace->add("battery.stop");
    TriggerService::stopBatteryMonitor();
}

// The base start is not called; isRunning() reads the flag set here, so the manager sees a started
// service without a script behind it.
void RecordingScriptTriggerService::start() {
    trace->add("script.start");
    running = true;
}

void RecordingScriptTriggerService::stop() {
    trace->add("script.stop");
    running = false;
}

// The number is printed in its shortest form, so a delay of 0.25 reads "hover.delay(0.25)".
void RecordingHoverService::setHoverDelay(double seconds) {
    trace->add(fmt::format("hover.delay({})", seconds));
    HoverService::setHoverDelay(seconds);
}

// Only a real change from stopped to monitoring leaves a line, so redundant starts don't clutter
// the asserted order. The state is read before the base call, which may change it; the base runs
// either way.
void RecordingHoverService::startMonitoring() {
    if (!isMonitoring())
        trace->add("hover.startMonitoring");
    HoverService::startMonitoring();
}

// Mirrors the start: stopping a monitor that isn't running adds no line but still reaches the
// base.
void RecordingHoverService::stopMonitoring() {
    if (isMonitoring())
        trace->add("hover.stopMonitoring");
    HoverService::stopMonitoring();
}

// Every request is recorded, even when a timer is already pending, unlike the cancel below.
void RecordingHoverService::startHoverTimer(TriggerReason reason) {
    trace->add("hover.startHoverTimer(" + reason.description() + ")");
    HoverService::startHoverTimer(reason);
}

// A cancel with nothing pending is silent. The pending state has to be asked first, so that the
// line tells what the call found and not what it left.
void RecordingHoverService::cancelHoverTimer() {
    if (hasPendingHoverTimer())
        trace->add("hover.cancelHoverTimer");
    HoverService::cancelHoverTimer();
}

void RecordingIconHotkeysService::registerHotkeys(const TovelinSettings& settings) {
    trace->add("hotkeys.register");
    IconHotkeysService::registerHotkeys(settings);
}

// The real update runs after the line, whereas the two overlay methods below record the request
// and do nothing more.
void RecordingAppearanceService::updateAppearance(const MenuBarAppearanceSettings& settings) {
    trace->add("appearance.update");
    MenuBarAppearanceService::updateAppearance(settings);
}

void RecordingAppearanceService::repositionOverlay() {
    trace->add("appearance.reposition");
}

void RecordingAppearanceService::scheduleOverlayRefreshes() {
    trace->add("appearance.scheduleRefreshes");
}

// The line is added before the callback, so anything a nested request records follows it. The
// callback is optional, and the check matters because calling an empty std::function throws.
void RecordingVisibilityWorkflow::showHiddenItems() {
    trace->add("visibility.showHiddenItems");
    if (onShowHiddenItems)
        onShowHiddenItems();
}

void RecordingVisibilityWorkflow::hideHiddenItems() {
    trace->add("visibility.hideHiddenItems");
}

platform::Async<bool> RecordingVisibilityWorkflow::showHiddenItemsNow(
    MenuBarRevealTrigger trigger) {
    trace->add(fmt::format("visibility.showHiddenItemsNow({})", rawValue(trigger)));
    // Scripted answers are used up from the front. With {false} queued, the first call answers
    // false and the second finds the queue empty and answers true.
    bool answer = true;
    if (!showNowAnswers.empty()) {
        answer = showNowAnswers.front();
        showNowAnswers.pop_front();
    }
    co_return answer;
}

platform::Async<void> RecordingVisibilityWorkflow::toggleHiddenItems(MenuBarRevealTrigger trigger) {
    trace->add(fmt::format("visibility.toggleHiddenItems({})", rawValue(trigger)));
    co_return;
}

platform::Async<bool> RecordingVisibilityWorkflow::authenticate(std::string reason) {
    trace->add("visibility.authenticate(" + reason + ")");
    // The fallback is the opposite of the one in showHiddenItemsNow: a test that needs
    // authentication to succeed has to queue a true for each call.
    bool answer = false;
    if (!authenticationAnswers.empty()) {
        answer = authenticationAnswers.front();
        authenticationAnswers.pop_front();
    }
    co_return answer;
}

void RecordingVisibilityWorkflow::restoreApplicationMenus(const std::string& reason) {
    trace->add("visibility.restoreApplicationMenus(" + reason + ")");
}

void RecordingVisibilityWorkflow::updateAppMenuSuppression() {
    trace->add("visibility.updateAppMenuSuppression");
}

void RecordingSetupWorkflow::setupStatusItems() {
    trace->add("setup.setupStatusItems");
}

void RecordingSetupWorkflow::observeStatusItemVisibility() {
    trace->add("setup.observeStatusItemVisibility");
}

// The one method of this fake that also runs the real workflow; the two above stop at the trace.
void RecordingSetupWorkflow::applyMainIconVisibility() {
    trace->add("setup.applyMainIconVisibility");
    MenuBarStatusItemSetupWorkflow::applyMainIconVisibility();
}

// The front is copied before it may be popped, and the last snapshot is never removed: a queue of
// A, B answers A, B, B and so on. The queue must hold at least one entry, because front() on an
// empty deque is undefined, so a test that clears it has to push a new one. The caller's flag
// overwrites whatever requestFlag the scripted snapshot carried.
StatusItemHealthSnapshot RecordingRecoveryWorkflow::statusItemHealthSnapshot(
    std::optional<bool> requestFlag) {
    ++snapshotsTaken;
    StatusItemHealthSnapshot s = snapshots.front();
    if (snapshots.size() > 1)
        snapshots.pop_front();
    s.requestFlag = requestFlag;
    return s;
}

// The real scheduling still follows the line, so its later effects can show up in the trace as
// well.
void RecordingRecoveryWorkflow::schedulePositionValidation(
    MenuBarOperationCoordinator::PositionValidationContext context, int attempt) {
    trace->add(
        fmt::format("recovery.schedulePositionValidation({},{})", rawValue(context), attempt));
    MenuBarStatusItemRecoveryWorkflow::schedulePositionValidation(context, attempt);
}

// Recovery is recorded but not carried out. The expected generation is left unnamed and out of the
// line, so a test can't assert it from the trace.
void RecordingRecoveryWorkflow::performStatusItemRecovery(
    StatusItemRecoveryAction action, const std::string& reason,
    std::optional<MenuBarOperationCoordinator::PositionValidationContext> context, int attempt,
    std::int64_t, bool ignoreGeneration) {
    // Indexed by the numeric value of the action's kind, so the names must stay in the enum's
    // order and cover values 0 to 6. A kind inserted in the enum needs its name at the same place
    // here, or later kinds print wrongly.
    static const char* kinds[] = {"none",
                                  "recreateWithReanchor",
                                  "recreateFromPersistedLayout",
                                  "recycleAutosaveNames",
                                  "giveUp",
                                  "markHealthy",
                                  "waitForLiveAnchor"};
    trace->add(fmt::format("recovery.perform({},{},{},{},{},ignore={})",
                           kinds[static_cast<int>(action.kind)], rawValue(action.geometryClass),
                           reason, context ? std::string(rawValue(*context)) : "none", attempt,
                           text(ignoreGeneration)));
}

void RecordingActionWorkflow::applyAutomaticUpdateCheckSetting() {
    trace->add("action.applyAutomaticUpdateCheckSetting");
}

platform::Async<bool> RecordingHideAllOtherWorkflow::enforceHideAllOtherRule(
    std::string reason, bool physicalMovesPermitted,
    std::optional<MenuBarPhysicalMoveOrigin> origin) {
    // For the reason "wake" with moves permitted and no origin this reads
    // "hideAllOther.enforce(wake,true,none)".
    trace->add(fmt::format("hideAllOther.enforce({},{},{})", reason, text(physicalMovesPermitted),
                           text(origin)));
    // The answer is chosen after the line is recorded and may depend on the reason, so a test can
    // fail one enforcement and pass the others. A replacement must be callable, not an empty
    // function.
    co_return answer(reason);
}

// The delay is only printed. No timer starts, so no enforcement follows from this call.
void RecordingHideAllOtherWorkflow::scheduleHideAllOtherEnforcement(
    std::string reason, std::optional<std::string> bundleID, double delay) {
    trace->add(fmt::format("hideAllOther.schedule({},{},{})", reason, text(bundleID), delay));
}

platform::Async<bool> RecordingPinWorkflow::enforceAlwaysHiddenPins(
    std::string reason, std::optional<MenuBarPhysicalMoveOrigin> origin) {
    trace->add(fmt::format("pins.enforce({},{})", reason, text(origin)));
    co_return answer(reason);
}

// As with the hide-all-other schedule, the request ends at the trace line and never leads to
// enforceAlwaysHiddenPins.
void RecordingPinWorkflow::scheduleAlwaysHiddenPinEnforcement(std::string reason,
                                                              std::optional<std::string> bundleID,
                                                              double delay) {
    trace->add(fmt::format("pins.schedule({},{},{})", reason, text(bundleID), delay));
}

platform::Async<void> RecordingPinWorkflow::reconcilePins() {
    trace->add("pins.reconcile");
    co_return;
}

void RecordingOnboardingController::show() {
    trace->add("onboarding.show");
}

// The request keeps the mode as it was given, possibly none, while shownMode falls back to
// findIcon, so a test can tell a default from an explicit choice.
void RecordingSearchWindowController::show(std::optional<Mode> mode,
                                           std::optional<std::string> searchText,
                                           ShowAuthorization authorization) {
    ++showCount;
    lastShowRequest = ShowRequest{mode, std::move(searchText), authorization};
    shownMode = mode.value_or(Mode::findIcon);
    isBrowseSessionActive = true;
}

// A shown window is dismissed whatever mode is passed. Neither branch touches showCount or
// lastShowRequest, which belong to show() alone.
void RecordingSearchWindowController::toggle(std::optional<Mode> mode) {
    ++toggleCount;
    if (shownMode) {
        shownMode.reset();
        isBrowseSessionActive = false;
        return;
    }
    shownMode = mode.value_or(Mode::findIcon);
    isBrowseSessionActive = true;
}

void RecordingHealthWizardController::showIfNeeded() {
    trace->add("healthWizard.showIfNeeded");
}

// An event "launch" with target version "2.1" and no build reads "event(launch,2.1,none)". Nothing
// is sent.
platform::Async<void> RecordingEventTracker::trackEvent(std::string event,
                                                        std::optional<std::string> targetVersion,
                                                        std::optional<std::string> targetBuild) {
    trace->add(fmt::format("event({},{},{})", event, text(targetVersion), text(targetBuild)));
    co_return;
}

// The trace is declared first in the struct, so it exists before the initializers here copy it;
// moving it below the services would hand them a pointer not yet constructed.
ManagerFakes::ManagerFakes()
    : triggerService(std::make_shared<RecordingTriggerService>(trace)),
      networkTriggerService(
          std::make_shared<RecordingMonitor<NetworkTriggerService>>(trace, "network")),
      focusModeService(std::make_shared<RecordingMonitor<FocusModeService>>(trace, "focus")),
      scheduleTriggerService(
          std::make_shared<RecordingMonitor<ScheduleTriggerService>>(trace, "schedule")),
      scriptTriggerService(std::make_shared<RecordingScriptTriggerService>(trace)),
      hoverService(std::make_shared<RecordingHoverService>(trace)),
      iconHotkeysService(std::make_shared<RecordingIconHotkeysService>(trace)),
      appearanceService(std::make_shared<RecordingAppearanceService>(trace)),
      onboarding(std::make_shared<RecordingOnboardingController>(trace)),
      healthWizard(std::make_shared<RecordingHealthWizardController>(trace)),
      searchWindow(std::make_shared<RecordingSearchWindowController>()),
      eventTracker(std::make_shared<RecordingEventTracker>(trace)) {}

// The base type is named explicitly so that each fake is registered under the type the program
// looks up. TestDesktop resets the registry when it starts or restarts, so this has to run after
// that.
void ManagerFakes::installSingletons() {
    platform::Registry::install<IconHotkeysService>(iconHotkeysService);
    platform::Registry::install<OnboardingController>(onboarding);
    platform::Registry::install<HealthWizardController>(healthWizard);
    platform::Registry::install<SearchWindowController>(searchWindow);
    platform::Registry::install<EventTracker>(eventTracker);
}

// The factories capture this, so the fakes must stay at the same address and outlive every call to
// them. The shared services already exist, and each factory returns the same object each time.
MenuBarManagerServices ManagerFakes::services() {
    installSingletons();
    MenuBarManagerServices s;
    Trace t = trace;
    s.triggerService = [this, t] {
        // Marks when the manager asked for the service, not when it was constructed.
        t->add("make.triggerService");
        return triggerService;
    };
    s.appearanceService = [this, t] {
        t->add("make.appearanceService");
        return appearanceService;
    };
    s.networkTriggerService = [this, t] {
        t->add("make.networkTriggerService");
        return networkTriggerService;
    };
    s.focusModeService = [this, t] {
        t->add("make.focusModeService");
        return focusModeService;
    };
    s.scheduleTriggerService = [this, t] {
        t->add("make.scheduleTriggerService");
        return scheduleTriggerService;
    };
    s.scriptTriggerService = [this, t] {
        t->add("make.scriptTriggerService");
        return scriptTriggerService;
    };
    s.hoverService = [this, t] {
        t->add("make.hoverService");
        return hoverService;
    };
    // Ownership goes to the caller, and the raw pointer is a view for the test: it is taken before
    // the return moves the workflow out, dangles once the owner destroys it, and is overwritten if
    // a second manager is made. The other workflow factories work the same way.
    s.visibilityWorkflow = [this, t](MenuBarManager& m) {
        auto w = std::make_unique<RecordingVisibilityWorkflow>(m, t);
        visibility = w.get();
        return w;
    };
    s.statusItemSetupWorkflow = [this, t](MenuBarManager& m) {
        auto w = std::make_unique<RecordingSetupWorkflow>(m, t);
        setup = w.get();
        return w;
    };
    s.statusItemRecoveryWorkflow = [this, t](MenuBarManager& m) {
        auto w = std::make_unique<RecordingRecoveryWorkflow>(m, t);
        recovery = w.get();
        return w;
    };
    s.actionWorkflow = [this, t](MenuBarManager& m) {
        auto w = std::make_unique<RecordingActionWorkflow>(m, t);
        action = w.get();
        return w;
    };
    s.hideAllOtherWorkflow = [this, t](MenuBarManager& m) {
        auto w = std::make_unique<RecordingHideAllOtherWorkflow>(m, t);
        hideAllOther = w.get();
        return w;
    };
    s.alwaysHiddenPinWorkflow = [this, t](MenuBarManager& m) {
        auto w = std::make_unique<RecordingPinWorkflow>(m, t);
        pins = w.get();
        return w;
    };
    return s;
}

}  // namespace tovelin::test
