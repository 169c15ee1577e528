/*
 * Owns the menu bar's services, status items and workflows, and is the one place through which
 * they reach each other. Creation has two steps: the constructor builds the services, then
 * completeInitialization loads the settings and schedules the visible set-up, unless the
 * environment is headless. Workflows are built on first use and hold a reference to the manager.
 * Settings live twice, here and in the settings controller; the save methods copy this record over
 * the controller's. Methods that touch the status items test the controller's storage and do
 * nothing before the set-up has created it, and structural changes discard the shared geometry
 * cache.
 */
#include "app/MenuBarManager.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/MenuBarLifecycleWorkflow.h"
#include "app/MenuBarObserverWorkflow.h"
#include "app/MenuBarProfileWorkflow.h"
#include "app/UpdateService.h"
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/move/MenuBarIconReorderWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTargetResolver.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryCache.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarActionWorkflow.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "menubar/statusitems/VisibilityReplayRules.h"
#include "platform/appkit/StatusBarButton.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsController.h"
#include "settingsui/MenuBarAppearanceService.h"
#include "settingsui/MenuBarSpacingService.h"
#include "triggers/FocusModeService.h"
#include "triggers/HoverService.h"
#include "triggers/IconHotkeysService.h"
#include "triggers/NetworkTriggerService.h"
#include "triggers/ScheduleTriggerService.h"
#include "triggers/ScriptTriggerService.h"
#include "triggers/TriggerService.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarManagerLog{"com.tovelin.app", "MenuBarManager"};

// An empty factory stands for the standard service, so a caller of make needs to fill in only the
// ones it wants to replace.
template <class T>
std::shared_ptr<T> makeService(const MenuBarManagerServices::Make<T>& factory) {
    return factory ? factory() : std::make_shared<T>();
}

/// The workflow in `storage`, made on first use by the factory or as the standard one.
template <class T>
T& lazyWorkflow(std::unique_ptr<T>& storage, const MenuBarManagerServices::MakeWorkflow<T>& factory,
                MenuBarManager& manager) {
    // Built once and then returned unchanged, so references handed out earlier stay valid for as
    // long as the manager holds the storage. The factory is consulted on the first call only.
    if (!storage)
        storage = factory ? factory(manager) : std::make_unique<T>(manager);
    return *storage;
}

template <class T>
T& lazyWorkflow(std::unique_ptr<T>& storage, MenuBarManager& manager) {
    if (!storage)
        storage = std::make_unique<T>(manager);
    return *storage;
}

/// Rules 2 to 5 of the plausibility test: width, both horizontal edges, and the top edge.
bool fitsMenuBar(const platform::Rect& frame, const platform::Rect& screen) {
    // On a screen from x 0 to 1440 with its top at 900, a frame from x 1400 to 1430 with its top
    // at 895 fits; a top at 840 is 60 away and does not. The slack of 8 lets a frame lie slightly
    // past either side. A NaN coordinate makes a comparison false and so fails.
    return frame.width() > 0 && frame.width() < 1000 && frame.maxX() >= screen.minX() - 8 &&
           std::abs(screen.maxY() - frame.maxY()) <= 50 && frame.minX() <= screen.maxX() + 8;
}

/// The tracking area is the main icon's: its user information names that role.
bool isMainStatusItemArea(const platform::appkit::TrackingArea* area) {
    // An area without an object as user information is not the main icon's; testing this first
    // keeps the lookup below off a null or another kind of value.
    if (area == nullptr || !area->userInfo().is_object())
        return false;
    auto role = area->userInfo().find("role");
    return role != area->userInfo().end() && role->is_string() &&
           role->get<std::string>() == "mainStatusItem";
}

}  // namespace

// ---- Creation ------------------------------------------------------------------------------

std::shared_ptr<MenuBarManager> MenuBarManager::shared() {
    return platform::Registry::instance<MenuBarManager>(
        [] { return make(PersistenceService::shared()); });
}

// Set-up is split from construction because weak_from_this yields a usable pointer only once a
// shared_ptr owns the object, and the deferred set-up and the hover callbacks both depend on it.
// Work that needs such a pointer belongs in completeInitialization, not in the constructor.
std::shared_ptr<MenuBarManager> MenuBarManager::make(
    std::shared_ptr<PersistenceServiceProtocol> persistence,
    std::shared_ptr<StatusBarController> injectedStatusBarController,
    MenuBarManagerServices services) {
    std::shared_ptr<MenuBarManager> manager(new MenuBarManager(
        std::move(persistence), std::move(injectedStatusBarController), std::move(services)));
    // The overlay finds the menu bar through the manager's status items.
    manager->appearanceService->menuBarManager = manager;
    manager->completeInitialization();
    return manager;
}

// C++ initialises members in the order the class declares them, not in the order listed here.
// services_ takes over the factories by move, so it must stay declared after the members that are
// built from them.
MenuBarManager::MenuBarManager(std::shared_ptr<PersistenceServiceProtocol> persistence,
                               std::shared_ptr<StatusBarController> injected,
                               MenuBarManagerServices services)
    : hidingService(makeService(services.hidingService)),
      persistenceService(persistence),
      settingsController(std::make_shared<SettingsController>(persistence)),
      triggerService(makeService(services.triggerService)),
      iconHotkeysService(IconHotkeysService::shared()),
      appearanceService(makeService(services.appearanceService)),
      networkTriggerService(makeService(services.networkTriggerService)),
      focusModeService(makeService(services.focusModeService)),
      scheduleTriggerService(makeService(services.scheduleTriggerService)),
      scriptTriggerService(makeService(services.scriptTriggerService)),
      hoverService(makeService(services.hoverService)),
      updateService(std::make_shared<UpdateService>(*this)),
      injectedStatusBarController(std::move(injected)),
      geometryCache(std::make_shared<MenuBarGeometryCache>()),
      services_(std::move(services)) {
    // Belongs to construction, so it happens in a headless environment too, where the rest of the
    // start-up is left out.
    triggerService->startObservingAppLaunches();
}

void MenuBarManager::completeInitialization() {
    kMenuBarManagerLog.info("MenuBarManager init starting...");
    // A headless manager ends here: its services exist, but the settings are not loaded and no
    // set-up is scheduled.
    if (isHeadlessEnvironment()) {
        kMenuBarManagerLog.info("Headless environment detected - skipping UI initialization");
        return;
    }
    isSettlingStartup = true;
    lifecycleWorkflow().setupInitialState();
    lifecycleWorkflow().scheduleDeferredUISetup();
}

// Defined in this file because unique_ptr must see the complete workflow types to delete them, and
// their headers are included here.
MenuBarManager::~MenuBarManager() = default;

// The tests run from the strongest to the weakest sign. The UI-testing variable comes first, so
// interface tests get a full start-up even on a build machine that also sets CI. For the variables
// only their presence is tested, not their value.
bool MenuBarManager::isHeadlessEnvironment() {
    auto context = platform::ProcessContext::current();
    if (context->environmentValue("TOVELIN_UI_TESTING"))
        return false;
    if (context->environmentValue("CI") || context->environmentValue("GITHUB_ACTIONS"))
        return true;
    const std::string& identifier = context->mainBundle.bundleIdentifier;
    if (identifier.ends_with("Tests") || identifier.find("xctest") != std::string::npos)
        return true;
    return context->isRunningUnderTestHost;
}

// Creates the controller on first use, preferring the injected one. Code that must not bring it
// into being, such as updateSpacers, tests statusBarControllerStorage instead of calling this.
StatusBarController& MenuBarManager::statusBarController() {
    if (!statusBarControllerStorage) {
        statusBarControllerStorage = injectedStatusBarController
                                         ? injectedStatusBarController
                                         : std::make_shared<StatusBarController>();
    }
    return *statusBarControllerStorage;
}

// ---- Workflows ------------------------------------------------------------------------------

MenuBarGeometryResolver& MenuBarManager::geometryResolver() {
    // Built by hand because it takes a second argument: the geometry cache, which it shares with
    // the manager, so invalidating the cache here also affects what the resolver finds.
    if (!geometryResolver_)
        geometryResolver_ = std::make_unique<MenuBarGeometryResolver>(*this, geometryCache);
    return *geometryResolver_;
}

MenuBarMoveTargetResolver& MenuBarManager::moveTargetResolver() {
    return lazyWorkflow(moveTargetResolver_, *this);
}

MenuBarMoveTaskCoordinator& MenuBarManager::moveTaskCoordinator() {
    return lazyWorkflow(moveTaskCoordinator_, *this);
}

// Accessors that pass a member of services_ let the creator of the manager substitute the
// workflow; those that pass only the storage always build the standard type.
MenuBarMoveQueueWorkflow& MenuBarManager::moveQueueWorkflow() {
    return lazyWorkflow(moveQueueWorkflow_, services_.moveQueueWorkflow, *this);
}

MenuBarStatusItemSetupWorkflow& MenuBarManager::statusItemSetupWorkflow() {
    return lazyWorkflow(statusItemSetupWorkflow_, services_.statusItemSetupWorkflow, *this);
}

MenuBarStatusItemRecoveryWorkflow& MenuBarManager::statusItemRecoveryWorkflow() {
    return lazyWorkflow(statusItemRecoveryWorkflow_, services_.statusItemRecoveryWorkflow, *this);
}

MenuBarVisibilityWorkflow& MenuBarManager::visibilityWorkflow() {
    return lazyWorkflow(visibilityWorkflow_, services_.visibilityWorkflow, *this);
}

MenuBarObserverWorkflow& MenuBarManager::observerWorkflow() {
    return lazyWorkflow(observerWorkflow_, *this);
}

MenuBarLifecycleWorkflow& MenuBarManager::lifecycleWorkflow() {
    return lazyWorkflow(lifecycleWorkflow_, *this);
}

MenuBarActionWorkflow& MenuBarManager::actionWorkflow() {
    return lazyWorkflow(actionWorkflow_, services_.actionWorkflow, *this);
}

MenuBarHideAllOtherWorkflow& MenuBarManager::hideAllOtherWorkflow() {
    return lazyWorkflow(hideAllOtherWorkflow_, services_.hideAllOtherWorkflow, *this);
}

MenuBarProfileWorkflow& MenuBarManager::profileWorkflow() {
    return lazyWorkflow(profileWorkflow_, *this);
}

MenuBarIconReorderWorkflow& MenuBarManager::iconReorderWorkflow() {
    return lazyWorkflow(iconReorderWorkflow_, services_.iconReorderWorkflow, *this);
}

MenuBarStandardIconMoveWorkflow& MenuBarManager::standardIconMoveWorkflow() {
    return lazyWorkflow(standardIconMoveWorkflow_, *this);
}

MenuBarAlwaysHiddenIconMoveWorkflow& MenuBarManager::alwaysHiddenIconMoveWorkflow() {
    return lazyWorkflow(alwaysHiddenIconMoveWorkflow_, *this);
}

MenuBarAlwaysHiddenPinWorkflow& MenuBarManager::alwaysHiddenPinWorkflow() {
    return lazyWorkflow(alwaysHiddenPinWorkflow_, services_.alwaysHiddenPinWorkflow, *this);
}

// ---- Tracking area ---------------------------------------------------------------------------

void MenuBarManager::mouseEntered(const platform::appkit::TrackingArea* area) {
    if (!isMainStatusItemArea(area))
        return;
    // A move's drags take the pointer off the main icon and put it back where it was: coming
    // back is the program's hand, not a person resting on the icon, and a reveal then would undo
    // a hide the person asked for meanwhile.
    if (moveTaskCoordinator().isMoveRunning())
        return;
    // Starts a timer rather than a reveal, so a pointer that merely crosses the icon is stopped by
    // mouseExited before anything shows.
    if (settings.peek().showOnHover && !hoverService->isSuspended)
        hoverService->startHoverTimer(HoverService::TriggerReason::hover());
}

void MenuBarManager::mouseExited(const platform::appkit::TrackingArea* area) {
    if (!isMainStatusItemArea(area))
        return;
    // Not held back during a move, unlike the entry: cancelling a timer reveals nothing and so
    // cannot disturb one.
    hoverService->cancelHoverTimer();
}

// ---- Settings -------------------------------------------------------------------------------

void MenuBarManager::saveSettings() {
    // The manager's record replaces the controller's. A change made only to the controller's
    // record is lost here, which is why setupInitialState and resetToDefaults copy that record
    // back after editing it.
    settingsController->settings.set(settings.get());
    settingsController->save();
    lifecycleWorkflow().settingsDidChange();
}

// Differs from saveSettings in reporting the outcome: after a failed write the dependent services
// are not refreshed and the caller gets the error. The controller's record has been replaced by
// then in either case.
platform::Result<void> MenuBarManager::saveSettingsThrowing() {
    settingsController->settings.set(settings.get());
    platform::Result<void> saved = settingsController->saveThrowing();
    if (saved)
        lifecycleWorkflow().settingsDidChange();
    return saved;
}

// Works from the record outwards: the defaults are published first, so that everything below, from
// the always-hidden choice to the hotkeys, already reads them.
void MenuBarManager::resetToDefaults() {
    settingsController->reset();
    settings.set(settingsController->settings.get());
    MenuBarSpacingService::resetAllSpacing();
    MenuBarSpacingService::postRefreshNotifications();
    geometryCache->invalidateAll();
    bool seedAlwaysHidden = isAlwaysHiddenSectionAvailable();
    // Resolved while the present items still exist, since they are what the screen is found from;
    // the recreation below replaces them. The closure carries the answer along.
    auto screen = statusItemScreenResolver_.resolveScreen(mainStatusItem_, separatorItem_);
    recreateStatusItemsFromPersistedLayout(
        "reset-to-defaults",
        [seedAlwaysHidden, screen] {
            StatusBarController::resetPersistentStatusItemState(seedAlwaysHidden, screen, true);
        },
        true);
    // Recreated items need time to settle, so their place is checked by a scheduled validation,
    // under the context that has the shortest delays.
    statusItemRecoveryWorkflow().schedulePositionValidation(
        MenuBarOperationCoordinator::PositionValidationContext::manualLayoutRestore, 0);
    updateSpacers();
    appearanceService->updateAppearance(settings.peek().menuBarAppearance);
    iconHotkeysService->registerHotkeys(settings.peek());
    kMenuBarManagerLog.info("All settings reset to defaults");
}

void MenuBarManager::updateHoverService() {
    const TovelinSettings current = settings.get();
    // Despite its general name this switch receives the hover setting alone; scroll, click and
    // drag have their own.
    hoverService->setIsEnabled(current.showOnHover);
    hoverService->setScrollEnabled(current.showOnScroll);
    hoverService->setClickEnabled(current.showOnClick);
    hoverService->setUserDragEnabled(current.showOnUserDrag);
    hoverService->setTrackMouseLeave(current.autoRehide);
    hoverService->setHoverDelay(current.hoverDelay);
    // Auto-rehide by itself keeps the monitor running, because the report that the pointer left
    // the menu bar is what arms the rehide. Monitoring stops only when all five settings are off.
    if (!current.showOnHover && !current.showOnScroll && !current.showOnClick &&
        !current.showOnUserDrag && !current.autoRehide) {
        hoverService->stopMonitoring();
    } else {
        hoverService->startMonitoring();  // a running monitor stays running
    }
}

void MenuBarManager::applyAutoRehideSettingChange(const TovelinSettings& previous,
                                                  const TovelinSettings& current) {
    // Switching off cancels a hide that is already counting down; without this the icons would
    // still disappear once after the change.
    if (previous.autoRehide && !current.autoRehide) {
        hidingService->cancelRehide();
        return;
    }
    // Icons already showing when the setting comes on would otherwise stay until the next gesture,
    // since nothing else arms the timer for them.
    if (shouldStartRehideAfterAutoRehideEnabled(
            previous.autoRehide, current.autoRehide, hidingState.get(), isRevealPinned.get(),
            shouldSkipHideForExternalMonitor(), isMenuOpen.get())) {
        kMenuBarManagerLog.info(
            "Auto-rehide enabled from settings while icons are visible — starting the hide "
            "timer");
        hidingService->scheduleRehide(current.rehideDelay);
    }
}

// ---- Own status items -----------------------------------------------------------------------

void MenuBarManager::updateSpacers() {
    // Reads the storage rather than calling statusBarController(), so a settings change that
    // arrives before the set-up does not create the controller early.
    if (!statusBarControllerStorage)
        return;
    const TovelinSettings& current = settings.peek();
    statusBarControllerStorage->updateSpacers(static_cast<int>(current.spacerCount),
                                              current.spacerStyle, current.spacerWidth);
}

void MenuBarManager::updateDividerStyle() {
    // A move gives the separator lengths of its own (the road past the camera housing lengthens it
    // for a moment to slide an icon out from under the housing): the style's length, applied on
    // the way (a setting changed meanwhile), would cut the road short and drop the icon in
    // another section.
    if (moveTaskCoordinator().isMoveRunning()) {
        // Remembers that a style is still owed. The flag is cleared as soon as a call gets past
        // this test, whether or not a controller exists by then.
        dividerStyleAfterMove = true;
        return;
    }
    dividerStyleAfterMove = false;
    if (statusBarControllerStorage)
        statusBarControllerStorage->applyDividerStyle(
            settings.peek().dividerStyle, hidingService->state.get() == HidingState::hidden);
}

void MenuBarManager::updateMainIconStyle() {
    if (!statusBarControllerStorage)
        return;
    StatusBarController& controller = *statusBarControllerStorage;
    TovelinSettings::MenuBarIconStyle style = settings.peek().menuBarIconStyle;
    // The custom style needs an image from the file store and hands it to the controller together
    // with the style; the other styles get their image from the controller itself.
    if (style == TovelinSettings::MenuBarIconStyle::custom) {
        controller.applyIconStyle(style, fileStore()->loadCustomIcon());
        return;
    }
    // Set before the image is shown, because showMainIconImage asks the controller for the image
    // of its current style.
    controller.currentIconStyle = style;
    showMainIconImage();
}

void MenuBarManager::refreshMainStatusItemImage() {
    if (statusBarControllerStorage)
        showMainIconImage();
}

// The storage must already be set, and both callers test it. The item and its button are checked
// here, as either may be absent.
void MenuBarManager::showMainIconImage() {
    StatusBarController& controller = *statusBarControllerStorage;
    auto button = controller.mainItem ? controller.mainItem->button() : nullptr;
    if (!button)
        return;
    // Cleared so that text left on the button does not stand beside the image.
    button->setTitle("");
    button->setImage(controller.iconImage(controller.currentIconStyle));
}

// Custom icons are files, which the persistence interface need not offer. When the manager was
// made with another implementation, such as a substitute passed to make, the shared service is
// used instead.
std::shared_ptr<PersistenceService> MenuBarManager::fileStore() const {
    auto own = std::dynamic_pointer_cast<PersistenceService>(persistenceService);
    return own ? own : PersistenceService::shared();
}

// A missing separator is passed on as none, so the hiding service lets go of an item that no
// longer exists instead of keeping the previous one.
void MenuBarManager::attachAlwaysHiddenSeparator() {
    hidingService->setAlwaysHiddenDelimiterItem(
        alwaysHiddenSeparatorItem_ ? std::optional<DelimiterItem>(alwaysHiddenSeparatorItem_)
                                   : std::nullopt);
}

// A menu can hang on the item or on its button, so both are cleared; an item that does not exist
// yet is passed over.
void MenuBarManager::clearStatusItemMenus() {
    for (const auto& item : {mainStatusItem_, separatorItem_, alwaysHiddenSeparatorItem_}) {
        if (!item)
            continue;
        item->setMenu(nullptr);
        if (auto button = item->button())
            button->setMenu(nullptr);
    }
}

bool MenuBarManager::isAlwaysHiddenSectionAvailable() const {
    return settings.peek().alwaysHiddenSectionEnabled;
}

void MenuBarManager::refreshAlwaysHiddenSeparator() {
    if (!statusBarControllerStorage)
        return;
    // The controller decides first whether the separator exists; then the manager takes over its
    // pointer, the hiding service is given it, and visibility is observed again. In another order
    // the later steps would work with the previous item.
    statusBarControllerStorage->ensureAlwaysHiddenSeparator(isAlwaysHiddenSectionAvailable());
    setAlwaysHiddenSeparatorItem(statusBarControllerStorage->alwaysHiddenSeparatorItem);
    attachAlwaysHiddenSeparator();
    statusItemSetupWorkflow().observeStatusItemVisibility();
}

void MenuBarManager::updateAlwaysHiddenSeparator(bool forceRecreateWhenMissing) {
    if (!statusBarControllerStorage)
        return;
    refreshAlwaysHiddenSeparator();
    // Goes on only when the caller asked for it, the section is enabled and the refresh above
    // still left no separator. A section that is switched off has none by right.
    if (!forceRecreateWhenMissing || !isAlwaysHiddenSectionAvailable() ||
        alwaysHiddenSeparatorItem_)
        return;
    kMenuBarManagerLog.error("Force-recreating always-hidden separator after nil update");
    StatusBarController& controller = *statusBarControllerStorage;
    controller.ensureAlwaysHiddenSeparator(false);
    // Created for the screen it was seeded for, so that the fresh seed stays.
    auto seedScreen = StatusBarController::resolvePositionScreen(std::nullopt);
    // The seed must be written before the separator is asked for again, and both calls take the
    // same screen.
    StatusBarController::seedAlwaysHiddenSeparatorPosition(seedScreen);
    controller.ensureAlwaysHiddenSeparator(true, seedScreen);
    setAlwaysHiddenSeparatorItem(controller.alwaysHiddenSeparatorItem);
    attachAlwaysHiddenSeparator();
    // Lists of menu bar items cached before this point do not include the new separator.
    AccessibilityService::shared()->invalidateMenuBarItemCaches(
        AccessibilityService::CacheWarmupReason::structuralChange);
}

void MenuBarManager::recreateStatusItemsFromPersistedLayout(const std::string& reason,
                                                            std::function<void()> prepare,
                                                            bool reanchor) {
    // Done before the test for a controller, so remembered positions are dropped even when there
    // is nothing to recreate. In that case prepare is not run either.
    geometryCache->invalidateAll();
    if (!statusBarControllerStorage)
        return;
    StatusBarController& controller = *statusBarControllerStorage;
    // An empty prepare is replaced by a function that does nothing, because calling an empty
    // std::function throws.
    auto [main, separator] = controller.recreateItemsFromPersistedLayout(
        prepare ? prepare : [] {}, reanchor);
    // Tells the listener about the new pair, since pointers to the former items no longer describe
    // what is in the menu bar.
    if (controller.onItemsRecreated)
        controller.onItemsRecreated(main, separator);
    kMenuBarManagerLog.info("Recreated status items from persisted layout (%{public}s)", reason);
}

// ---- Screen and policy ----------------------------------------------------------------------

bool MenuBarManager::shouldSkipHideForExternalMonitor() {
    if (!settings.peek().disableOnExternalMonitor)
        return false;
    auto screen = statusItemScreenResolver_.resolveScreen(mainStatusItem_, separatorItem_);
    // An unknown screen counts as external: while the items cannot be placed, leaving the icons
    // visible is preferred to hiding them.
    return !screen || StatusItemScreenResolver::isExternalDisplay(screen);
}

void MenuBarManager::enforceExternalMonitorVisibilityPolicy(const std::string& reason) {
    if (!settings.peek().disableOnExternalMonitor || !shouldSkipHideForExternalMonitor())
        return;
    kMenuBarManagerLog.info("Enforcing external monitor visibility policy (%{public}s)", reason);
    // A pending rehide is cancelled at once, before the task gets its turn, so it cannot hide the
    // icons in between.
    hidingService->cancelRehide();
    // The lambda captures nothing and takes its values as parameters: a coroutine copies
    // parameters into its own frame, whereas captures stay in the lambda object, which may be gone
    // when the coroutine resumes.
    platform::spawn(
        [](std::weak_ptr<MenuBarManager> weak, std::string why) -> platform::Async<void> {
            auto manager = weak.lock();
            // Tested again here because the task runs later than the call: by then the icons may
            // already be showing, and there is nothing left to do.
            if (!manager || manager->hidingService->state.get() != HidingState::hidden)
                co_return;
            // Connecting a display must not reveal what the user asked to keep behind an
            // authentication: then the icons stay hidden, and the skipped reveal is logged.
            if (manager->settings.peek().requireAuthToShowHiddenIcons) {
                kMenuBarManagerLog.info(
                    "External monitor policy left hidden icons hidden: authentication is "
                    "required to show them (%{public}s)",
                    why);
                co_return;
            }
            co_await manager->hidingService->show();
        },
        weak_from_this(), reason);
}

bool MenuBarManager::statusItemScreenHasNotch() {
    auto screen = statusItemScreenResolver_.resolveScreen(mainStatusItem_, separatorItem_);
    // macOS reports an auxiliary area at the top left only for a screen whose top edge is
    // interrupted by a camera housing.
    return screen && screen->auxiliaryTopLeftArea().has_value();
}

// ---- Geometry -------------------------------------------------------------------------------

bool MenuBarManager::isSystemEventGeometryReason(const std::string& reason) {
    // The names are compared whole, so a caller has to pass one of them exactly. Any other text
    // counts as a change made by the program itself, which may keep the cache.
    for (const char* system :
         {"screenParametersChanged", "willSleep", "screensDidSleep", "wakeResume",
          "activeSpaceChanged", "applicationActivated", "fullscreenSuppressionEnded"}) {
        if (reason == system)
            return true;
    }
    return false;
}

void MenuBarManager::invalidateSeparatorGeometryCache(const std::string& reason) {
    bool lastDisplayAvailable = statusItemScreenResolver_.isLastKnownDisplayAvailable();
    // After a display, sleep or space event the menu bar may lie somewhere else, so the positions
    // are dropped even while the icons are hidden.
    if (isSystemEventGeometryReason(reason)) {
        geometryCache->invalidateAll();
        return;
    }
    auto separator = geometryCache->separatorX();
    auto rightEdge = geometryCache->separatorRightEdgeX();
    auto main = geometryCache->mainStatusItemX();
    // The three values must run from left to right: a separator at 900 with its right edge at 920
    // and the main icon at 1000 fits, while a right edge at 1010 would lie beyond the icon and
    // does not. One missing or non-finite value is enough to fail.
    bool fits = separator && rightEdge && main && std::isfinite(*separator) &&
                std::isfinite(*rightEdge) && std::isfinite(*main) && *separator < *rightEdge &&
                *rightEdge < *main;
    // While icons are hidden the cached edges may be the best positions there are, so they are
    // kept if the last display is still there and they agree with each other. Otherwise everything
    // is dropped.
    if (hidingService->state.get() == HidingState::hidden && lastDisplayAvailable && fits) {
        kMenuBarManagerLog.info(
            "Preserving cached separator geometry during %{public}s while hidden", reason);
        return;
    }
    geometryCache->invalidateAll();
}

platform::Async<void> MenuBarManager::warmGeometryCachesAfterStructuralRecovery(
    bool restoreHiddenState) {
    // Taken before the pause because a suspended member coroutine does not keep its object alive.
    // After the pause the code goes through the locked pointer and no longer through this.
    std::weak_ptr<MenuBarManager> weak = weak_from_this();
    AccessibilityService::shared()->invalidateMenuBarItemCaches(
        AccessibilityService::CacheWarmupReason::structuralChange);
    co_await platform::sleep(platform::seconds(0.15));  // a cancelled pause still goes on
    auto manager = weak.lock();
    if (!manager)
        co_return;
    co_await manager->geometryResolver().warmSeparatorCache(32);
    // Without an always-hidden separator there is nothing to warm: its 32 attempts would only
    // hold the hidden-state restore back.
    if (manager->alwaysHiddenSeparatorItem())
        co_await manager->geometryResolver().warmAlwaysHiddenSeparatorCache(32);
    // Taken after the warming, so it describes the result; the same snapshot then serves both the
    // log and the restore.
    StatusItemHealthSnapshot snapshot =
        manager->statusItemRecoveryWorkflow().statusItemHealthSnapshot();
    // A separator that kept hiding its icons through the recovery is known from its window's
    // right end, which the resolver keeps in the cache: cached is as warm as it gets then.
    const bool separatorWarm = snapshot.separatorAnchorSource == MenuBarAnchorSource::live ||
                               (snapshot.hidingPhase == StatusItemHidingPhase::hidden &&
                                snapshot.separatorAnchorSource == MenuBarAnchorSource::cached);
    // Only decides which message is logged. The restore and the overlay refresh below follow in
    // both cases, and the restore receives the snapshot to judge by.
    if (!separatorWarm || snapshot.mainAnchorSource != MenuBarAnchorSource::live) {
        kMenuBarManagerLog.error(
            "Status item recovery completed before geometry caches could be re-warmed");
    } else {
        kMenuBarManagerLog.info("Warmed status item geometry caches after structural recovery");
    }
    if (restoreHiddenState)
        manager->restoreHiddenStateAfterRecoveryWarmup(snapshot);
    // Left to the end because the overlay finds the menu bar through the status items, which have
    // had time to settle by now.
    manager->appearanceService->repositionOverlay();
    manager->appearanceService->scheduleOverlayRefreshes();
}

// ---- Geometry rules of the own status items ------------------------------------------------

double MenuBarManager::positionValidationTiming(
    MenuBarOperationCoordinator::PositionValidationContext context, bool retry) {
    using Context = MenuBarOperationCoordinator::PositionValidationContext;
    // Seconds to wait before the items' positions are checked, with a longer wait for a repeat. A
    // manual restore is checked soonest, after 0.35 and then 0.75; events that rearrange the
    // screen get 2.0 and then 2.5.
    switch (context) {
        case Context::startupFollowUp:
            return retry ? 2.0 : 1.5;
        case Context::screenParametersChanged:
        case Context::activeSpaceChanged:
        case Context::wakeResume:
            return retry ? 2.5 : 2.0;
        case Context::manualLayoutRestore:
            return retry ? 0.75 : 0.35;
    }
    // Reached only by a value outside the listed contexts, which is treated like a screen event.
    return retry ? 2.5 : 2.0;
}

bool MenuBarManager::isPlausibleStatusItemFrame(const platform::Rect& frame,
                                                const std::optional<platform::Rect>& screenFrame) {
    // Without a screen there is nothing to measure against, and the frame counts as implausible.
    return screenFrame && fitsMenuBar(frame, *screenFrame);
}

std::optional<platform::Rect> MenuBarManager::screenFrameContaining(
    const std::optional<platform::Rect>& preferred, const std::vector<platform::Rect>& candidates,
    const platform::Rect& windowFrame) {
    // A preferred screen is returned without testing the window against it. Otherwise the first
    // candidate that fits wins, so the order of the list decides when a frame lies within the
    // tolerance of two neighbouring screens.
    if (preferred)
        return preferred;
    for (const platform::Rect& candidate : candidates) {
        if (fitsMenuBar(windowFrame, candidate))
            return candidate;
    }
    return std::nullopt;
}

// Takes the measured edge when it is believable and otherwise estimates one from the separator's
// left edge. With the separator at 900, a candidate of 915 is kept; 1200 is more than 250 away and
// becomes 920, as does a missing candidate or one at or left of 900.
std::optional<double> MenuBarManager::separatorRightEdge(std::optional<double> candidate,
                                                         std::optional<double> separatorX) {
    std::optional<double> result;
    if (separatorX && std::isfinite(*separatorX)) {
        const double s = *separatorX;
        if (candidate && s < *candidate && *candidate <= s + 250) {
            result = candidate;
        } else {
            result = s + 20 > s ? s + 20 : s + 1;
        }
    } else {
        // With no usable left edge the candidate cannot be checked and passes as it is, or stays
        // missing.
        result = candidate;
    }
    // Catches a non-finite candidate that came through unchecked. With a known separator, a NaN
    // candidate has already failed the comparisons and been replaced by the estimate.
    if (result && !std::isfinite(*result))
        return std::nullopt;
    return result;
}

// Icons under 120 wide are not blocked, however narrow the lane. From there on the lane must
// exceed the icon by at least 18: an icon of 130 is blocked in a lane of 140 and allowed in one of
// 148. A lane width that is zero, negative or not finite counts as unmeasured and blocks nothing.
bool MenuBarManager::shouldBlockHiddenMoveForWideIcon(double iconWidth, double hiddenLaneWidth) {
    return std::isfinite(iconWidth) && iconWidth >= 120 && std::isfinite(hiddenLaneWidth) &&
           hiddenLaneWidth > 0 && hiddenLaneWidth < iconWidth + 18;
}

}  // namespace tovelin
