#pragma once
// The central manager: the one object of the running application through which every subsystem
// reaches every other. It holds what the views observe (`hidingState`, `settings`,
// `isRevealPinned`, `isMenuOpen`), the reveal-authentication counters, the program's own status
// items, the one running icon move and the enforcement and repair tasks, the process's services,
// and sixteen workflow objects that it creates on first use. Views and automation change settings
// only by assigning `settings`; the observer workflow applies each assignment and saves it.
//
// Lifetime and threads. `MenuBarManager::shared()` creates the one instance on first access
// (through the registry) and it lives for the process; `make()` builds one for a test with the
// services it wants to stand in for. Everything runs on the main thread: the workflow accessors,
// the status-bar-controller accessor and the published properties are not synchronized. Later
// work runs as main-loop tasks held in the task properties below; a task holds the manager weakly
// and stale work is dropped by the generation stamps (`positionValidationGeneration`,
// `alwaysHiddenSeparatorRepairGeneration`), never by locks. Workflows hold the manager by a plain
// reference: the manager owns them and outlives them.
//
// Start-up. The initializer creates the services in a fixed order; in a headless environment (a
// test host or continuous integration, unless "TOVELIN_UI_TESTING" is set) it stops there, with
// default settings and no status items. Otherwise the lifecycle workflow loads the settings and
// schedules the deferred set-up, which creates the status items a moment after launch. Until then
// the operations that act on the status items do nothing.
//
// The static members at the end are the numeric rules about the geometry of the own status items
// and the icons next to them: pure, callable from anywhere on the main thread, in AppKit screen
// points (x to the right, y up; a screen's menu bar lies at its maximum y).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/MenuBarManagerServices.h"
#include "menubar/move/MenuBarBootstrapPhase.h"
#include "menubar/move/MenuBarOperationCoordinator.h"
#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "menubar/statusitems/HidingState.h"
#include "menubar/statusitems/MenuBarRevealTrigger.h"
#include "menubar/statusitems/StatusItemScreenResolver.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/appkit/StatusItem.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Published.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

namespace platform::appkit {
class Menu;
class TrackingArea;
}  // namespace platform::appkit

class MenuBarGeometryCache;
class MenuBarGeometryResolver;
class PersistenceService;
class PersistenceServiceProtocol;
class SettingsController;
struct StatusItemHealthSnapshot;

class HidingService;
class StatusBarController;
class TriggerService;
class IconHotkeysService;
class MenuBarAppearanceService;
class NetworkTriggerService;
class FocusModeService;
class ScheduleTriggerService;
class ScriptTriggerService;
class HoverService;
class UpdateService;
class MenuBarMoveTargetResolver;
class MenuBarMoveTaskCoordinator;
class MenuBarMoveQueueWorkflow;
class MenuBarStatusItemSetupWorkflow;
class MenuBarStatusItemRecoveryWorkflow;
class MenuBarVisibilityWorkflow;
class MenuBarObserverWorkflow;
class MenuBarLifecycleWorkflow;
class MenuBarActionWorkflow;
class MenuBarHideAllOtherWorkflow;
class MenuBarProfileWorkflow;
class MenuBarIconReorderWorkflow;
class MenuBarStandardIconMoveWorkflow;
class MenuBarAlwaysHiddenIconMoveWorkflow;
class MenuBarAlwaysHiddenPinWorkflow;

class MenuBarManager : public platform::ObservableObject,
                       public MenuBarStatusItemSource,
                       public std::enable_shared_from_this<MenuBarManager> {
  public:
    /// The process's manager, created on first access with the shared persistence service.
    static std::shared_ptr<MenuBarManager> shared();
    /// A manager over `persistence`, using `injectedStatusBarController` instead of creating one
    /// when given, and the stand-ins of `services`.
    static std::shared_ptr<MenuBarManager> make(
        std::shared_ptr<PersistenceServiceProtocol> persistence,
        std::shared_ptr<StatusBarController> injectedStatusBarController = nullptr,
        MenuBarManagerServices services = {});

    /// A test host or continuous integration, where the user interface is not set up.
    static bool isHeadlessEnvironment();

    ~MenuBarManager() override;
    MenuBarManager(const MenuBarManager&) = delete;
    MenuBarManager& operator=(const MenuBarManager&) = delete;

    // ---- Observed state ------------------------------------------------------------------
    /// Mirror of the hiding service's state, kept in step by the observer workflow.
    platform::Published<HidingState> hidingState{this, HidingState::expanded};
    /// The live settings record; every assignment is applied and saved by the observer workflow.
    platform::Published<TovelinSettings> settings{this, TovelinSettings{}};
    /// Auto-rehide must not hide the icons (a Command-drag in the menu bar, a pinned reveal).
    platform::Published<bool> isRevealPinned{this, false};
    /// The status menu is open; pointer gestures are ignored meanwhile.
    platform::Published<bool> isMenuOpen{this, false};

    // ---- Visibility policy state ---------------------------------------------------------
    bool isAuthenticating = false;
    platform::Task<void> appMenuSuppressionTask;
    platform::Task<void> appMenuDockPolicyTask;
    bool isAppMenuSuppressed = false;
    /// A failed move's way back holds the front application's menus off the bar while it drags
    /// an icon they cover: the reveal's own overlap check leaves that suppression alone.
    bool appMenusHeldOffForMove = false;
    std::optional<platform::appkit::RunningApplication> appToReactivateAfterSuppression;
    bool pendingExplicitStatusMenuRightClick = false;
    MenuBarRevealTrigger lastMenuBarRevealTrigger = MenuBarRevealTrigger::automation;

    // ---- Recovery, authentication and moves ----------------------------------------------
    /// Advanced by every new position validation, and by sleep, wake and the start of a display
    /// reconfiguration; a validation whose stamp is no longer current stops.
    std::int64_t positionValidationGeneration = 0;
    bool isExecutingStatusItemRecovery = false;
    std::optional<platform::Date> lastUnexpectedVisibilityRecoveryAt;
    int failedAuthAttempts = 0;
    std::optional<platform::Date> lastFailedAuthTime;
    const int maxFailedAttempts = 5;
    const double lockoutDuration = 30.0;
    /// The one running icon move; its value says whether the move succeeded.
    platform::Task<bool> activeMoveTask;
    std::optional<platform::Date> lastManualZoneMoveSettledAt;
    platform::Task<void> alwaysHiddenPinEnforcementTask;
    platform::Task<void> hideAllOtherRuleEnforcementTask;
    platform::Task<void> visibilityIntentReplayTask;
    platform::Task<void> alwaysHiddenSeparatorRepairFollowUpTask;
    std::int64_t alwaysHiddenSeparatorRepairGeneration = 0;
    std::optional<platform::Date> lastAlwaysHiddenRepairAt;
    bool isRepairingAlwaysHiddenSeparator = false;
    /// Installed on the main icon's button by the status-item set-up, owned here.
    std::shared_ptr<platform::appkit::TrackingArea> mainStatusItemHoverTrackingArea;

    // ---- Services ------------------------------------------------------------------------
    const std::shared_ptr<HidingService> hidingService;
    const std::shared_ptr<PersistenceServiceProtocol> persistenceService;
    const std::shared_ptr<SettingsController> settingsController;
    const std::shared_ptr<TriggerService> triggerService;
    const std::shared_ptr<IconHotkeysService> iconHotkeysService;
    const std::shared_ptr<MenuBarAppearanceService> appearanceService;
    const std::shared_ptr<NetworkTriggerService> networkTriggerService;
    const std::shared_ptr<FocusModeService> focusModeService;
    const std::shared_ptr<ScheduleTriggerService> scheduleTriggerService;
    const std::shared_ptr<ScriptTriggerService> scriptTriggerService;
    const std::shared_ptr<HoverService> hoverService;
    const std::shared_ptr<UpdateService> updateService;
    const std::shared_ptr<StatusBarController> injectedStatusBarController;
    /// The controller once obtained; read directly by those who must not create it.
    std::shared_ptr<StatusBarController> statusBarControllerStorage;
    /// Last good positions of the own separators and main icon.
    const std::shared_ptr<MenuBarGeometryCache> geometryCache;

    /// The hidden state is to be restored once a status-item recovery has settled.
    bool pendingRecoveryHideRestore = false;
    MenuBarBootstrapPhase statusItemBootstrapPhase = MenuBarBootstrapPhase::steady;
    /// From the launch until its first hide is decided (own items created, anchors resolved, the
    /// icons hidden or left shown): what the bar shows before then is no layout of the user's, so
    /// the script commands that read or move icons wait for it.
    bool isSettlingStartup = false;
    /// A reveal the person or a request asked for while the start-up settled: the first hide
    /// leaves the icons shown, to the reveal's own auto-rehide.
    bool revealAskedWhileSettlingStartup = false;
    /// Recreations of the own items (a profile's layout, a recovery) whose geometry warm-up has
    /// not ended: until then they stand where the window server first put them.
    int recreatedItemsWarming = 0;
    /// Built by the status-item set-up.
    std::shared_ptr<platform::appkit::Menu> statusMenu;

    // ---- Own status items (copies of the status bar controller's) -----------------------
    std::shared_ptr<platform::appkit::StatusItem> mainStatusItem() const override {
        return mainStatusItem_;
    }
    std::shared_ptr<platform::appkit::StatusItem> separatorItem() const override {
        return separatorItem_;
    }
    std::shared_ptr<platform::appkit::StatusItem> alwaysHiddenSeparatorItem() const override {
        return alwaysHiddenSeparatorItem_;
    }
    void setMainStatusItem(std::shared_ptr<platform::appkit::StatusItem> item) {
        mainStatusItem_ = std::move(item);
    }
    void setSeparatorItem(std::shared_ptr<platform::appkit::StatusItem> item) {
        separatorItem_ = std::move(item);
    }
    /// Observers of the manager hear when the separator comes or goes.
    void setAlwaysHiddenSeparatorItem(std::shared_ptr<platform::appkit::StatusItem> item) {
        if (item == alwaysHiddenSeparatorItem_)
            return;
        objectWillChange().emit();
        alwaysHiddenSeparatorItem_ = std::move(item);
    }
    /// Which screen shows the own status items.
    StatusItemScreenResolver& statusItemScreenResolver() const override {
        return statusItemScreenResolver_;
    }

    /// The stored controller, else the injected one, else a new one (which puts the main icon
    /// and the separator into the menu bar); created at most once.
    StatusBarController& statusBarController();

    // ---- Workflows, each created on first use --------------------------------------------
    MenuBarGeometryResolver& geometryResolver();
    MenuBarMoveTargetResolver& moveTargetResolver();
    MenuBarMoveTaskCoordinator& moveTaskCoordinator();
    MenuBarMoveQueueWorkflow& moveQueueWorkflow();
    MenuBarStatusItemSetupWorkflow& statusItemSetupWorkflow();
    MenuBarStatusItemRecoveryWorkflow& statusItemRecoveryWorkflow();
    MenuBarVisibilityWorkflow& visibilityWorkflow();
    MenuBarObserverWorkflow& observerWorkflow();
    MenuBarLifecycleWorkflow& lifecycleWorkflow();
    MenuBarActionWorkflow& actionWorkflow();
    MenuBarHideAllOtherWorkflow& hideAllOtherWorkflow();
    MenuBarProfileWorkflow& profileWorkflow();
    MenuBarIconReorderWorkflow& iconReorderWorkflow();
    MenuBarStandardIconMoveWorkflow& standardIconMoveWorkflow();
    MenuBarAlwaysHiddenIconMoveWorkflow& alwaysHiddenIconMoveWorkflow();
    MenuBarAlwaysHiddenPinWorkflow& alwaysHiddenPinWorkflow();

    // ---- The main icon's tracking area -------------------------------------------------------
    /// A pointer that enters the main icon starts the hover dwell timer (when hover reveal is on
    /// and the hover service is not suspended); one that leaves it cancels the timer. Areas whose
    /// user information has no "role" of "mainStatusItem", and no area at all, change nothing.
    void mouseEntered(const platform::appkit::TrackingArea* area);
    void mouseExited(const platform::appkit::TrackingArea* area);

    // ---- Settings ------------------------------------------------------------------------
    /// Copies `settings` into the settings controller, saves (a failure is logged there) and
    /// runs the lifecycle's follow-ups. Every change made outside the observed record calls it.
    void saveSettings();
    /// As saveSettings, but a write error goes to the caller and the follow-ups then do not run.
    platform::Result<void> saveSettingsThrowing();
    /// "Reset to Defaults": the default record (completion flags and restore point kept), system
    /// spacing back to its default, the own items recreated from a fresh layout, spacers,
    /// appearance and hotkeys re-applied.
    void resetToDefaults();
    /// Carries the gesture settings into the hover service and starts or stops its monitor.
    void updateHoverService();
    /// Cancels the rehide when auto-rehide went off; starts it when it went on while the icons
    /// are shown and nothing holds them.
    void applyAutoRehideSettingChange(const TovelinSettings& previous,
                                      const TovelinSettings& current);

    /// The persistence service's files (profiles, the custom icon): the manager's own service
    /// when it keeps them, else the shared one.
    std::shared_ptr<PersistenceService> fileStore() const;

    // ---- Own status items ----------------------------------------------------------------
    void updateSpacers();
    /// The divider's style and the length it gives the separator; asked while a move runs,
    /// applied once the move ends (`dividerStyleAfterMove`).
    void updateDividerStyle();
    bool dividerStyleAfterMove = false;
    void updateMainIconStyle();
    void refreshMainStatusItemImage();
    void clearStatusItemMenus();
    bool isAlwaysHiddenSectionAvailable() const;
    void refreshAlwaysHiddenSeparator();
    /// With `forceRecreateWhenMissing`, a separator the controller failed to create is removed,
    /// reseeded and created once more.
    void updateAlwaysHiddenSeparator(bool forceRecreateWhenMissing);
    /// `prepare` runs between the removal of the own items and their recreation.
    void recreateStatusItemsFromPersistedLayout(const std::string& reason,
                                                std::function<void()> prepare, bool reanchor);

    // ---- Screen and policy ---------------------------------------------------------------
    /// "disableOnExternalMonitor" is on and the status items' screen is unknown or external.
    bool shouldSkipHideForExternalMonitor();
    /// Keeps the icons shown while the status items are on an external display. When revealing
    /// would need the authentication the settings require, the icons stay hidden instead.
    void enforceExternalMonitorVisibilityPolicy(const std::string& reason);
    bool statusItemScreenHasNotch();

    // ---- Geometry ------------------------------------------------------------------------
    /// Clears the separator geometry cache, except for an event that is not a system event while
    /// the icons are hidden and the cache still fits the screen.
    void invalidateSeparatorGeometryCache(const std::string& reason);
    static bool isSystemEventGeometryReason(const std::string& reason);
    /// After a structural recovery: caches dropped, geometry warmed, anchors checked, the hidden
    /// state restored when asked, the overlay repositioned.
    platform::Async<void> warmGeometryCachesAfterStructuralRecovery(bool restoreHiddenState);

    // ---- Visibility-intent replay --------------------------------------------------------
    /// Whether the always-hidden pins and the hide-all-other rule may be enforced now: not
    /// during recovery dormancy or a running recovery, and only with healthy anchors. Logs why
    /// it refuses.
    bool canEnforceVisibilityIntent(const std::string& reason);
    /// Starts (replacing) the replay of the pins and the hide-all-other rule, or, when there is
    /// nothing to replay, only re-arms auto-rehide.
    void scheduleVisibilityIntentReplay(const std::string& reason);
    void cancelPendingWakeVisibleAllowListReplay(const std::string& reason);
    void cancelVisibilityIntentReplay(const std::string& reason);
    bool alwaysHiddenAnchorsUnhealthy();

    // ---- Hidden-state restore and the wake window (the status items' share) ---------------
    bool isHideAllOtherAllowListActive();
    void rearmAutoRehideAfterRecoveryReplay(const std::string& reason);
    void restoreHiddenStateAfterRecoveryWarmup(const StatusItemHealthSnapshot& snapshot);
    /// (physical moves permitted, their origin): (true, systemWakeRecovery) or (false, none).
    std::pair<bool, std::optional<MenuBarPhysicalMoveOrigin>>
    shouldDowngradeVisibilityReplayToAudit(const std::string& reason);
    void restoreHiddenStateAfterFailedIntentReplay(const std::string& reason);
    void markHideAllOtherAllowListReplayPending(const std::string& reason, bool onlyWhileHidden);
    void reapplyHiddenStateAfterHealthyValidation(const std::string& reason);
    void clearExpiredWakeVisibleAllowListReplay();
    static std::string wakeAwareValidationReason(const std::string& reason, bool wakePending);
    static bool hasLiveStatusItemAnchors(const StatusItemHealthSnapshot& snapshot);

    // ---- Geometry rules of the own status items ------------------------------------------
    /// How long a status-item position validation waits before it looks, in seconds.
    static double positionValidationTiming(
        MenuBarOperationCoordinator::PositionValidationContext context, bool retry);

    /// Could this window frame be a status item in that screen's menu bar.
    static bool isPlausibleStatusItemFrame(const platform::Rect& frame,
                                           const std::optional<platform::Rect>& screenFrame);

    /// The screen frame to judge a status-item window against: the preferred one when given,
    /// else the first candidate the frame is plausible on.
    static std::optional<platform::Rect> screenFrameContaining(
        const std::optional<platform::Rect>& preferred,
        const std::vector<platform::Rect>& candidates, const platform::Rect& windowFrame);

    /// The separator's right edge to use as the boundary of the Visible lane.
    static std::optional<double> separatorRightEdge(std::optional<double> candidate,
                                                    std::optional<double> separatorX);

    /// Whether a wide icon must not be moved into a Hidden lane too narrow to take it.
    static bool shouldBlockHiddenMoveForWideIcon(double iconWidth, double hiddenLaneWidth);

  private:
    MenuBarManager(std::shared_ptr<PersistenceServiceProtocol> persistence,
                   std::shared_ptr<StatusBarController> injectedStatusBarController,
                   MenuBarManagerServices services);
    /// Steps after the object exists: the start message, the headless test, the set-up.
    void completeInitialization();
    /// Hides the icons again without moving anything (the replay's and recovery's restore).
    void reapplyHiddenState();
    /// The main icon's button: no title, the image of the controller's current style.
    void showMainIconImage();
    /// Hands the always-hidden separator (or none) to the hiding service.
    void attachAlwaysHiddenSeparator();
    /// The replay task's body: holds the manager weakly, re-checked after every suspension.
    static platform::Async<void> runReplay(std::weak_ptr<MenuBarManager> weak,
                                           std::string baseReason, bool pinsActive,
                                           bool hideAllOther);

    MenuBarManagerServices services_;
    std::shared_ptr<platform::appkit::StatusItem> mainStatusItem_;
    std::shared_ptr<platform::appkit::StatusItem> separatorItem_;
    std::shared_ptr<platform::appkit::StatusItem> alwaysHiddenSeparatorItem_;
    mutable StatusItemScreenResolver statusItemScreenResolver_;

    std::unique_ptr<MenuBarGeometryResolver> geometryResolver_;
    std::unique_ptr<MenuBarMoveTargetResolver> moveTargetResolver_;
    std::unique_ptr<MenuBarMoveTaskCoordinator> moveTaskCoordinator_;
    std::unique_ptr<MenuBarMoveQueueWorkflow> moveQueueWorkflow_;
    std::unique_ptr<MenuBarStatusItemSetupWorkflow> statusItemSetupWorkflow_;
    std::unique_ptr<MenuBarStatusItemRecoveryWorkflow> statusItemRecoveryWorkflow_;
    std::unique_ptr<MenuBarVisibilityWorkflow> visibilityWorkflow_;
    std::unique_ptr<MenuBarObserverWorkflow> observerWorkflow_;
    std::unique_ptr<MenuBarLifecycleWorkflow> lifecycleWorkflow_;
    std::unique_ptr<MenuBarActionWorkflow> actionWorkflow_;
    std::unique_ptr<MenuBarHideAllOtherWorkflow> hideAllOtherWorkflow_;
    std::unique_ptr<MenuBarProfileWorkflow> profileWorkflow_;
    std::unique_ptr<MenuBarIconReorderWorkflow> iconReorderWorkflow_;
    std::unique_ptr<MenuBarStandardIconMoveWorkflow> standardIconMoveWorkflow_;
    std::unique_ptr<MenuBarAlwaysHiddenIconMoveWorkflow> alwaysHiddenIconMoveWorkflow_;
    std::unique_ptr<MenuBarAlwaysHiddenPinWorkflow> alwaysHiddenPinWorkflow_;
};

}  // namespace tovelin
