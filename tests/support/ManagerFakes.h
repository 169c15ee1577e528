#pragma once
// Recording stand-ins for everything the central manager calls outside its own workflows: the
// trigger, hover, appearance and hotkey services, the status-item workflows, the move engine's
// pin and hide-all-other workflows, and the single instances it reaches (onboarding, the health
// check, the browse window, the event tracker). Every call lands as one line in a shared trace, in
// call order, so a test asserts orders, reasons and arguments as a list of texts:
//
//     ManagerFakes fakes;
//     auto manager = MenuBarManager::make(persistence, nullptr, fakes.services());
//     ... EXPECT_THAT(fakes.trace->lines, ElementsAre("network.startMonitoring", ...));
//
// Results the manager waits for (a health snapshot, an enforcement's answer, an authentication)
// are scripted on the fake. Main thread.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MenuBarManager.h"
#include "automation/EventTracker.h"
#include "automation/HealthWizardController.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/statusitems/MenuBarActionWorkflow.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "onboarding/OnboardingController.h"
#include "settingsui/MenuBarAppearanceService.h"
#include "triggers/FocusModeService.h"
#include "triggers/HoverService.h"
#include "triggers/IconHotkeysService.h"
#include "triggers/NetworkTriggerService.h"
#include "triggers/ScheduleTriggerService.h"
#include "triggers/ScriptTriggerService.h"
#include "triggers/TriggerService.h"

namespace tovelin::test {

struct CallTrace {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
    /// The lines so far, leaving the trace empty.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    /// The lines that begin with `prefix`, in order.
    std::vector<std::string> starting(const std::string& prefix) const;
};
using Trace = std::shared_ptr<CallTrace>;

/// A snapshot the health test passes: items ready and attached, both anchors and the geometry
/// live, screens present.
StatusItemHealthSnapshot healthySnapshot();

class RecordingTriggerService : public TriggerService {
  public:
    explicit RecordingTriggerService(Trace trace) : trace(std::move(trace)) {}
    void startBatteryMonitor() override;
    void stopBatteryMonitor() override;
    Trace trace;
};

/// One fake for the three monitoring triggers, named in the trace by `name`.
template <class Base>
class RecordingMonitor : public Base {
  public:
    RecordingMonitor(Trace trace, std::string name)
        : trace(std::move(trace)), name(std::move(name)) {}
    void startMonitoring() override {
        trace->add(name + ".startMonitoring");
        Base::startMonitoring();
    }
    void stopMonitoring() override {
        trace->add(name + ".stopMonitoring");
        Base::stopMonitoring();
    }
    Trace trace;
    std::string name;
};

/// Records starts and stops and keeps its own running flag; it never runs a script.
class RecordingScriptTriggerService : public ScriptTriggerService {
  public:
    explicit RecordingScriptTriggerService(Trace trace) : trace(std::move(trace)) {}
    void start() override;
    void stop() override;
    bool isRunning() const override { return running; }
    Trace trace;
    bool running = false;
};

/// Keeps the real switches and timer (so the monitor's state can be read) and records the
/// monitor's starts and stops and the hover delay.
class RecordingHoverService : public HoverService {
  public:
    explicit RecordingHoverService(Trace trace) : trace(std::move(trace)) {}
    void setHoverDelay(double seconds) override;
    void startMonitoring() override;
    void stopMonitoring() override;
    void startHoverTimer(TriggerReason reason) override;
    void cancelHoverTimer() override;
    Trace trace;
};

class RecordingIconHotkeysService : public IconHotkeysService {
  public:
    explicit RecordingIconHotkeysService(Trace trace) : trace(std::move(trace)) {}
    void registerHotkeys(const TovelinSettings& settings) override;
    Trace trace;
};

class RecordingAppearanceService : public MenuBarAppearanceService {
  public:
    explicit RecordingAppearanceService(Trace trace) : trace(std::move(trace)) {}
    void updateAppearance(const MenuBarAppearanceSettings& settings) override;
    void repositionOverlay() override;
    void scheduleOverlayRefreshes() override;
    Trace trace;
};

class RecordingVisibilityWorkflow : public MenuBarVisibilityWorkflow {
  public:
    RecordingVisibilityWorkflow(MenuBarManager& manager, Trace trace)
        : MenuBarVisibilityWorkflow(manager), trace(std::move(trace)) {}
    void showHiddenItems() override;
    void hideHiddenItems() override;
    platform::Async<bool> showHiddenItemsNow(MenuBarRevealTrigger trigger) override;
    platform::Async<void> toggleHiddenItems(MenuBarRevealTrigger trigger) override;
    platform::Async<bool> authenticate(std::string reason) override;
    void restoreApplicationMenus(const std::string& reason) override;
    void updateAppMenuSuppression() override;
    Trace trace;
    /// The answers of authenticate(); false once they run out.
    std::deque<bool> authenticationAnswers;
    /// The answers of showHiddenItemsNow(); true once they run out.
    std::deque<bool> showNowAnswers;
    /// Called inside showHiddenItems, as a trigger's nested request would be.
    std::function<void()> onShowHiddenItems;
};

class RecordingSetupWorkflow : public MenuBarStatusItemSetupWorkflow {
  public:
    RecordingSetupWorkflow(MenuBarManager& manager, Trace trace)
        : MenuBarStatusItemSetupWorkflow(manager), trace(std::move(trace)) {}
    void setupStatusItems() override;
    void observeStatusItemVisibility() override;
    void applyMainIconVisibility() override;
    Trace trace;
};

/// Answers the scripted snapshots (the last one stays); keeps the real wake-window logic.
class RecordingRecoveryWorkflow : public MenuBarStatusItemRecoveryWorkflow {
  public:
    RecordingRecoveryWorkflow(MenuBarManager& manager, Trace trace)
        : MenuBarStatusItemRecoveryWorkflow(manager), trace(std::move(trace)) {}
    StatusItemHealthSnapshot statusItemHealthSnapshot(std::optional<bool> requestFlag) override;
    void schedulePositionValidation(MenuBarOperationCoordinator::PositionValidationContext context,
                                    int attempt) override;
    void performStatusItemRecovery(
        StatusItemRecoveryAction action, const std::string& reason,
        std::optional<MenuBarOperationCoordinator::PositionValidationContext> context, int attempt,
        std::int64_t expectedGeneration, bool ignoreGeneration) override;
    Trace trace;
    std::deque<StatusItemHealthSnapshot> snapshots{healthySnapshot()};
    int snapshotsTaken = 0;
};

class RecordingActionWorkflow : public MenuBarActionWorkflow {
  public:
    RecordingActionWorkflow(MenuBarManager& manager, Trace trace)
        : MenuBarActionWorkflow(manager), trace(std::move(trace)) {}
    void applyAutomaticUpdateCheckSetting() override;
    Trace trace;
};

/// Answers true unless told otherwise; records every enforcement with its reason and mode.
class RecordingHideAllOtherWorkflow : public MenuBarHideAllOtherWorkflow {
  public:
    RecordingHideAllOtherWorkflow(MenuBarManager& manager, Trace trace)
        : MenuBarHideAllOtherWorkflow(manager), trace(std::move(trace)) {}
    platform::Async<bool> enforceHideAllOtherRule(
        std::string reason, bool physicalMovesPermitted,
        std::optional<MenuBarPhysicalMoveOrigin> origin) override;
    void scheduleHideAllOtherEnforcement(std::string reason, std::optional<std::string> bundleID,
                                         double delay) override;
    Trace trace;
    std::function<bool(const std::string& reason)> answer = [](const std::string&) { return true; };
};

class RecordingPinWorkflow : public MenuBarAlwaysHiddenPinWorkflow {
  public:
    RecordingPinWorkflow(MenuBarManager& manager, Trace trace)
        : MenuBarAlwaysHiddenPinWorkflow(manager), trace(std::move(trace)) {}
    platform::Async<bool> enforceAlwaysHiddenPins(
        std::string reason, std::optional<MenuBarPhysicalMoveOrigin> origin) override;
    void scheduleAlwaysHiddenPinEnforcement(std::string reason, std::optional<std::string> bundleID,
                                            double delay) override;
    platform::Async<void> reconcilePins() override;
    Trace trace;
    std::function<bool(const std::string& reason)> answer = [](const std::string&) { return true; };
};

class RecordingOnboardingController : public OnboardingController {
  public:
    explicit RecordingOnboardingController(Trace trace) : trace(std::move(trace)) {}
    void show() override;
    Trace trace;
};

class RecordingHealthWizardController : public HealthWizardController {
  public:
    explicit RecordingHealthWizardController(Trace trace) : trace(std::move(trace)) {}
    void showIfNeeded() override;
    Trace trace;
};

/// Records the requests to show or toggle the browse window and answers as a window would
/// (shown in the last mode asked for; a toggle in that mode dismisses it); builds no window.
class RecordingSearchWindowController : public SearchWindowController {
  public:
    struct ShowRequest {
        std::optional<Mode> mode;
        std::optional<std::string> searchText;
        ShowAuthorization authorization = ShowAuthorization::askWhenHidden;
    };
    void show(std::optional<Mode> mode, std::optional<std::string> searchText,
              ShowAuthorization authorization = ShowAuthorization::askWhenHidden) override;
    void toggle(std::optional<Mode> mode = std::nullopt) override;
    bool isWindowVisible() const override { return shownMode.has_value(); }

    std::optional<ShowRequest> lastShowRequest;
    int showCount = 0;
    int toggleCount = 0;
    /// The mode of the window shown; none while it is not shown.
    std::optional<Mode> shownMode;
};

class RecordingEventTracker : public EventTracker {
  public:
    explicit RecordingEventTracker(Trace trace) : trace(std::move(trace)) {}
    platform::Async<void> trackEvent(std::string event, std::optional<std::string> targetVersion,
                                     std::optional<std::string> targetBuild) override;
    Trace trace;
};

/// Every stand-in, sharing one trace. `services()` hands the manager the ones it creates;
/// `installSingletons()` puts the single instances in the registry.
struct ManagerFakes {
    ManagerFakes();

    MenuBarManagerServices services();
    void installSingletons();

    Trace trace = std::make_shared<CallTrace>();
    std::shared_ptr<RecordingTriggerService> triggerService;
    std::shared_ptr<RecordingMonitor<NetworkTriggerService>> networkTriggerService;
    std::shared_ptr<RecordingMonitor<FocusModeService>> focusModeService;
    std::shared_ptr<RecordingMonitor<ScheduleTriggerService>> scheduleTriggerService;
    std::shared_ptr<RecordingScriptTriggerService> scriptTriggerService;
    std::shared_ptr<RecordingHoverService> hoverService;
    std::shared_ptr<RecordingIconHotkeysService> iconHotkeysService;
    std::shared_ptr<RecordingAppearanceService> appearanceService;
    std::shared_ptr<RecordingOnboardingController> onboarding;
    std::shared_ptr<RecordingHealthWizardController> healthWizard;
    std::shared_ptr<RecordingSearchWindowController> searchWindow;
    std::shared_ptr<RecordingEventTracker> eventTracker;

    /// The workflows, once the manager made them.
    RecordingVisibilityWorkflow* visibility = nullptr;
    RecordingSetupWorkflow* setup = nullptr;
    RecordingRecoveryWorkflow* recovery = nullptr;
    RecordingActionWorkflow* action = nullptr;
    RecordingHideAllOtherWorkflow* hideAllOther = nullptr;
    RecordingPinWorkflow* pins = nullptr;
};

}  // namespace tovelin::test
