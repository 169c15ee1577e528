/*
 * Connects the status items held by the status bar controller to click, hover, menu and hiding
 * logic, then decides half a second later whether the bar starts out hidden. setupStatusItems
 * comes first: it publishes the items on the manager, observes them, and installs the callback
 * through which recreated items reach rewireRecreatedStatusItems, where the wiring is repeated on
 * the new objects. An unexpected loss of visibility asks for a structural recovery. The state
 * these steps share, such as the current items, the tracking area and the settling flags, lives on
 * the manager, which callbacks and deferred tasks hold weakly and lock when they run.
 */
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarActionWorkflow.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/StatusBarButton.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/MainLoop.h"
#include "platform/system/DisplayServices.h"
#include "settings/SettingsController.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarStatusItemSetupWorkflowLog{"com.tovelin.app",
                                                          "MenuBarStatusItemSetupWorkflow"};

using platform::appkit::EventType;

/// Any connected screen that the system reports as not built in.
bool externalMonitorConnected() {
    // The first display that is not built in settles the answer; an empty display list gives
    // false.
    for (std::uint32_t display : platform::system::activeDisplays()) {
        if (!platform::system::isBuiltinDisplay(display))
            return true;
    }
    return false;
}

// Looks the item up on the manager at the time of the call, so a caller can tell whether an item
// it observed earlier is still the one in use. The result may be null, for instance when there is
// no always-hidden separator.
std::shared_ptr<platform::appkit::StatusItem> currentItem(
    MenuBarManager& manager, MenuBarStatusItemSetupWorkflow::ObservedStatusItem kind) {
    using Kind = MenuBarStatusItemSetupWorkflow::ObservedStatusItem;
    switch (kind) {
        case Kind::mainIcon:
            return manager.mainStatusItem();
        case Kind::separator:
            return manager.separatorItem();
        case Kind::alwaysHiddenSeparator:
            return manager.alwaysHiddenSeparatorItem();
    }
    // Reached only by a value outside the enumerators. Null never equals a live item, so
    // handleVisibilityChange drops such a report.
    return nullptr;
}

/// An own item turned invisible unexpectedly: one structural recovery, at most once a second.
/// The report arrives a loop turn after the change; an item that was removed or replaced by then
/// (our own recovery recreates the items) is no loss: its report is dropped.
void handleVisibilityChange(MenuBarManager& manager,
                            MenuBarStatusItemSetupWorkflow::ObservedStatusItem kind, bool visible,
                            const std::weak_ptr<platform::appkit::StatusItem>& observed) {
    using Kind = MenuBarStatusItemSetupWorkflow::ObservedStatusItem;
    // With the always-hidden section unavailable, its separator has no reason to be on the bar, so
    // losing it is not a fault to recover from.
    if (kind == Kind::alwaysHiddenSeparator && !manager.isAlwaysHiddenSectionAvailable())
        return;
    // A running recovery can make the items vanish by itself; reacting to that would start a
    // second recovery inside the first.
    if (visible || manager.isExecutingStatusItemRecovery)
        return;
    auto item = observed.lock();
    // Compares identity, not kind: after a recreation the manager holds a different object of the
    // same kind, and a late report about the old one must not cause the new one to be rebuilt.
    if (!item || item->isRemoved() || item != currentItem(manager, kind))
        return;
    platform::Date now = platform::mainLoop().wallNow();
    // The limit is shared by all three kinds, so several items vanishing together cause one
    // recovery. With a recovery at 10.0 s, a report at 10.6 s is dropped without moving the stored
    // time, and one at 11.0 s passes, since 1.0 is not below 1.0.
    if (manager.lastUnexpectedVisibilityRecoveryAt &&
        now.timeIntervalSince(*manager.lastUnexpectedVisibilityRecoveryAt) < 1.0)
        return;
    manager.lastUnexpectedVisibilityRecoveryAt = now;
    // The name goes into both the log line and the recovery reason, giving for example
    // "unexpected-visibility-loss-separator".
    const char* name = kind == Kind::mainIcon    ? "main-icon"
                       : kind == Kind::separator ? "separator"
                                                 : "always-hidden-separator";
    kMenuBarStatusItemSetupWorkflowLog.error(
        "Observed unexpected invisible status item for %{public}s - triggering structural "
        "recovery",
        name);
    manager.statusItemRecoveryWorkflow().performStatusItemRecovery(
        {StatusItemRecoveryAction::Kind::recreateWithReanchor,
         StatusItemGeometryClass::invalidStatusItems},
        std::string("unexpected-visibility-loss-") + name,
        MenuBarOperationCoordinator::PositionValidationContext::startupFollowUp, 0,
        manager.positionValidationGeneration, true);
}

/// Whether the stored positions the items were made from put the main icon right of the separator
/// (the smaller position is nearer the right end); true when either is unknown.
bool mainIconStandsRightOfSeparator() {
    auto main = StatusBarController::storedPosition(StatusBarController::mainAutosaveName());
    auto separator =
        StatusBarController::storedPosition(StatusBarController::separatorAutosaveName());
    // Stored positions grow towards the left. Main 120 and separator 150 give true; main 200 and
    // separator 150 give false, and so do equal values, because the order is then not established.
    return !main || !separator || *main < *separator;
}

/// Whether the main icon's window stands right of the separator's, so that a hide leaves it in
/// sight; true when either window is missing (nothing to judge).
bool mainIconInSightOfSeparator(MenuBarManager& manager) {
    // Each step may come back null (item, button, window), and a gap at any of them gives no frame
    // instead of a crash.
    auto frameOf = [](const std::shared_ptr<platform::appkit::StatusItem>& item) {
        auto button = item ? item->button() : nullptr;
        auto window = button ? button->window() : nullptr;
        return window ? std::optional<platform::Rect>(window->frame()) : std::nullopt;
    };
    auto main = frameOf(manager.mainStatusItem());
    auto separator = frameOf(manager.separatorItem());
    // Screen coordinates grow to the right, unlike the stored positions above. One point of
    // overlap is tolerated: with the separator ending at 1200, a main icon starting at 1199 counts
    // as in sight and one starting at 1198 does not.
    return !main || !separator || main->minX() >= separator->maxX() - 1;
}

}  // namespace

// Runs in a fixed order: warm the geometry, take the snapshot, classify it, act on the class, then
// end the settling phase and schedule validation. Only the class `none` can lead to a hide; the
// others either recover the items or leave the bar as it is for the validation to judge.
platform::Async<void> MenuBarStatusItemSetupWorkflow::performInitialHide() {
    // Held for the whole decision: the warm-up and the hide suspend.
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    // Has to finish before the snapshot below, which would otherwise judge separator coordinates
    // that have not been read yet.
    co_await owner->geometryResolver().warmSeparatorCache(12);
    auto screen = owner->statusItemScreenResolver().resolveScreen(owner->mainStatusItem(),
                                                                  owner->separatorItem());
    // Without a resolved screen the previously calibrated width stays in place.
    if (screen)
        StatusBarController::setCalibratedScreenWidth(screen->frame().width());
    MenuBarStatusItemRecoveryWorkflow& recovery = owner->statusItemRecoveryWorkflow();
    StatusItemHealthSnapshot snapshot = recovery.statusItemHealthSnapshot();
    // A copy taken before the later suspensions, so every branch below decides on the same
    // settings even if they are changed while a move or a repair is awaited.
    const TovelinSettings settings = owner->settings.get();
    bool external = settings.disableOnExternalMonitor && externalMonitorConnected();
    bool skip = owner->shouldSkipHideForExternalMonitor();

    // Shared by the two classes that rebuild the items. The reason string is the only thing that
    // tells the two cases apart besides the class itself; both ask for the same
    // recreate-and-reanchor action.
    auto startupRecovery = [&](const std::string& reason, StatusItemGeometryClass geometryClass) {
        logGeometryClass(geometryClass, snapshot, "Startup recovery");
        recovery.performStatusItemRecovery(
            {StatusItemRecoveryAction::Kind::recreateWithReanchor, geometryClass}, reason,
            std::nullopt, 0, owner->positionValidationGeneration, true);
    };
    StatusItemGeometryClass geometryClass = classifyStatusItemGeometry(snapshot);
    // Set only where a recovery was started. It decides below whether the icons are revealed.
    bool recovered = false;
    switch (geometryClass) {
        case StatusItemGeometryClass::invalidGeometry:
            startupRecovery("startup-invalid-geometry", geometryClass);
            recovered = true;
            break;
        case StatusItemGeometryClass::invalidStatusItems: {
            // True only when neither coordinate is known. A separator at 1200 with an unknown main
            // edge gives false.
            bool bothMissing = !snapshot.separatorOriginX && !snapshot.mainLeftEdgeX;
            // Before onboarding is completed, invalid items are always rebuilt. Afterwards they
            // are rebuilt unless they are off the menu bar, or their windows are merely unattached
            // while at least one coordinate is known. So unattached windows with a separator at
            // 1200 are left to the position validation, while the same structure with no
            // coordinates at all is rebuilt.
            if (!settings.hasCompletedOnboarding ||
                (!snapshot.offMenuBar &&
                 (snapshot.structure != StatusItemStructure::unattachedWindows || bothMissing))) {
                startupRecovery("startup-invalid-status-items", geometryClass);
                recovered = true;
            } else {
                kMenuBarStatusItemSetupWorkflowLog.error(
                    "Startup coordinates were still missing after initial settle - skipping "
                    "initial hide and relying on position validation");
            }
            break;
        }
        // Missing coordinates alone do not show that the items are broken, so nothing is recreated
        // here; the validation scheduled at the end looks again.
        case StatusItemGeometryClass::missingCoordinates:
            kMenuBarStatusItemSetupWorkflowLog.error(
                "Startup coordinates were still missing after initial settle - skipping "
                "initial hide and relying on position validation");
            break;
        case StatusItemGeometryClass::none:
            // The take-back comes first because it may move an icon between sections; the order
            // repair and the hide then work on the layout that results from it.
            co_await takeBackCutShortMove();
            // Awaited before the hide so that the separators stand in their proper order when the
            // icons are pushed away.
            co_await owner->alwaysHiddenPinWorkflow().repairAlwaysHiddenSeparatorOrder("startup",
                                                                                       false);
            // The checks run from the most general to the most specific, and the first that
            // applies supplies the logged reason. None of them reveals anything; they just leave
            // the bar as it stands.
            if (!settings.autoRehide) {
                kMenuBarStatusItemSetupWorkflowLog.info(
                    "Skipping initial hide: auto-rehide disabled");
            } else if (skip) {
                kMenuBarStatusItemSetupWorkflowLog.info(
                    "Skipping initial hide: user is on external monitor");
            } else if (external) {
                kMenuBarStatusItemSetupWorkflowLog.info(
                    "Skipping initial hide: external monitor connected with always-show "
                    "enabled");
            } else {
                // Neither this branch nor the next one changes the outcome: both only log, and the
                // hide goes on with or without the permission.
                if (!AccessibilityService::shared()->isGranted.get()) {
                    kMenuBarStatusItemSetupWorkflowLog.error(
                        "Accessibility permission not granted at startup - continuing "
                        "initial hide; launch-time pin automation is deferred");
                } else if (!settings.alwaysHiddenPinnedItemIds.empty()) {
                    kMenuBarStatusItemSetupWorkflowLog.info(
                        "Skipping launch-time always-hidden pin automation to keep startup "
                        "hide deterministic");
                }
                // A move asked for right after the launch shows every section under its shield,
                // and its teardown restores the bar it found (shown): hidden under it, the icons
                // would come back into sight, and its drags would lose their icons. The start-up
                // hides once the move has ended (the wait keeps nothing alive).
                if (owner->activeMoveTask.valid() && !owner->activeMoveTask.isDone()) {
                    kMenuBarStatusItemSetupWorkflowLog.info(
                        "Initial hide waits for the move under way");
                    // Awaits a copy of the task handle. The result is discarded on purpose, since
                    // only the end of the move matters here, not whether it succeeded.
                    platform::Task<bool> running = owner->activeMoveTask;
                    const std::weak_ptr<MenuBarManager> weak = owner;
                    owner.reset();
                    bool moved = co_await running;
                    (void)moved;
                    owner = weak.lock();
                    if (!owner)
                        co_return;
                }
                // Tested after the wait above, so a reveal asked for while the move was still
                // running counts too.
                if (owner->revealAskedWhileSettlingStartup) {
                    // The icons are shown because someone asked to see them: they hide when that
                    // reveal's auto-rehide says so, not at once.
                    kMenuBarStatusItemSetupWorkflowLog.info(
                        "Skipping initial hide: a reveal was asked for during start-up");
                } else {
                    co_await owner->hidingService->hide();
                    kMenuBarStatusItemSetupWorkflowLog.info("Initial hide complete");
                }
            }
            break;
    }
    // Left in another section, the icon stays out of the person's arrangement for good unless
    // it is taken back: the validation that follows finds the items sound, and takes it back then.
    if (cutShortMove)
        kMenuBarStatusItemSetupWorkflowLog.error(
            "A move was cut short by the end of the last process, but the status items need "
            "recovery first; its icon is taken back once they are sound");
    // Items that were just rebuilt start with the icons in view, so a person is not left with
    // hidden icons while the new layout is still unproven.
    if (recovered)
        co_await owner->hidingService->show();
    // Both flags are cleared only now, after the last suspension of the decision, so a reveal
    // requested at any earlier point is still seen as falling within start-up.
    owner->isSettlingStartup = false;
    owner->revealAskedWhileSettlingStartup = false;
    owner->statusItemRecoveryWorkflow().schedulePositionValidation(
        MenuBarOperationCoordinator::PositionValidationContext::startupFollowUp, 0);
}

platform::Async<void> MenuBarStatusItemSetupWorkflow::takeBackCutShortMove() {
    // The exchange empties the member before the first suspension. A second caller during the
    // take-back therefore finds nothing and cannot move the icon twice, and performInitialHide
    // does not log the record as still pending.
    if (std::optional<MenuBarMoveRecord::Record> record = std::exchange(cutShortMove, std::nullopt))
        co_await MenuBarMoveRecord::takeBack(manager, std::move(*record));
}

// Sets the whole state of the button again on each call, so it can be applied to a new item or
// repeated on one already configured. A null item or a missing button is skipped.
void MenuBarStatusItemSetupWorkflow::configureMainButton(
    const std::shared_ptr<platform::appkit::StatusItem>& item) {
    auto button = item ? item->button() : nullptr;
    if (!button)
        return;
    button->setTitle("");
    button->setIdentifier(std::string("Tovelin.main"));
    button->setImage(StatusBarController::symbolImage(StatusBarController::kDefaultMainSymbol));
    // The action closure is stored by the button, and the manager holds the item; a strong pointer
    // here would close an ownership cycle.
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    button->setAction("statusItemClicked:", [weak](platform::appkit::StatusBarButton& sender) {
        if (auto strong = weak.lock())
            strong->actionWorkflow().statusItemClicked(&sender);
    });
    button->setTarget(weak);
    // By default an AppKit button sends its action for the left mouse button only; the right one
    // has to be asked for.
    button->sendActionOn(EventType::leftMouseUp | EventType::rightMouseUp);
}

// Keeps one hover area at a time, with its handle on the manager. The enter and exit callbacks
// forward to the manager, which they lock at the time of the event.
void MenuBarStatusItemSetupWorkflow::installMainIconHoverTrackingArea(
    const std::shared_ptr<platform::appkit::StatusItem>& item) {
    auto button = item ? item->button() : nullptr;
    if (!button)
        return;
    // A rewire reaches this method twice for the same button, once directly and once through
    // applyMainIconVisibility. Without the removal the button would carry two areas and report
    // each entry twice.
    if (manager.mainStatusItemHoverTrackingArea)
        button->removeTrackingArea(manager.mainStatusItemHoverTrackingArea);
    manager.mainStatusItemHoverTrackingArea.reset();
    using namespace platform::appkit::TrackingAreaOptions;
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    // `activeAlways` reports hovering even while another application is in front, the normal case
    // for a menu bar icon, and `inVisibleRect` lets the area follow the button when its size
    // changes.
    manager.mainStatusItemHoverTrackingArea = button->addTrackingArea(
        mouseEnteredAndExited | activeAlways | inVisibleRect, weak, {{"role", "mainStatusItem"}},
        [weak](const platform::appkit::TrackingArea& area) {
            if (auto strong = weak.lock())
                strong->mouseEntered(&area);
        },
        [weak](const platform::appkit::TrackingArea& area) {
            if (auto strong = weak.lock())
                strong->mouseExited(&area);
        });
}

// The order matters: items are published on the manager before anything reads them back from it,
// the hiding service gets its separators before the first hide is scheduled, and the hide comes
// last. The method returns with the icons still as the system placed them.
void MenuBarStatusItemSetupWorkflow::setupStatusItems() {
    StatusBarController& controller = manager.statusBarController();
    configureMainButton(controller.mainItem);
    manager.setMainStatusItem(controller.mainItem);
    manager.setSeparatorItem(controller.separatorItem);
    // Must precede the next line, which reads the controller's pointer that this call brings into
    // line with the section's availability.
    controller.ensureAlwaysHiddenSeparator(manager.isAlwaysHiddenSectionAvailable());
    manager.setAlwaysHiddenSeparatorItem(controller.alwaysHiddenSeparatorItem);
    manager.statusItemRecoveryWorkflow().markBootstrapAwaitingAnchor("initial-setup");
    cutShortMove = MenuBarMoveRecord::read(manager);
    // Reads the three items from the manager, so it has to follow the setters above.
    observeStatusItemVisibility();
    MenuBarActionWorkflow& actions = manager.actionWorkflow();
    manager.statusMenu = controller.makeStatusMenu(actions.statusMenuActions());
    // Works on the menu that was just built; before that assignment it would find no menu and
    // return.
    retargetStatusMenuItems();
    actions.refreshCheckForUpdatesItem();
    // The delegate lives as long as the manager that owns the workflow.
    manager.statusMenu->setDelegate(
        std::shared_ptr<platform::appkit::MenuDelegate>(manager.shared_from_this(), &actions));
    manager.clearStatusItemMenus();
    if (controller.separatorItem)
        manager.hidingService->configure(controller.separatorItem);
    // The separator is optional; an empty value tells the hiding service that there is no second
    // delimiter.
    auto alwaysHidden = controller.alwaysHiddenSeparatorItem;
    manager.hidingService->setAlwaysHiddenDelimiterItem(
        alwaysHidden ? std::optional<DelimiterItem>(alwaysHidden) : std::nullopt);
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    // Asked before a rehide. Both conditions are evaluated at that moment: no blocking reason may
    // be reported, and the main icon must stand right of the separator. With the manager gone
    // there is nothing left to protect, so the answer is true.
    manager.hidingService->shouldRehide = [weak] {
        auto strong = weak.lock();
        if (!strong)
            return true;
        // While a recovery still has the main icon left of the separator, hiding would push the
        // main icon itself off the screen: the rehide waits for the order to be mended.
        return strong->visibilityWorkflow().hideBlockingReason() == "none" &&
               mainIconInSightOfSeparator(*strong);
    };
    // From here on, each recreation by the controller ends in a rewire. The workflow is fetched
    // through the manager at call time, so the closure stores no pointer to this object.
    controller.onItemsRecreated = [weak](const StatusBarController::ItemPointer& main,
                                         const StatusBarController::ItemPointer& separator) {
        if (auto strong = weak.lock())
            strong->statusItemSetupWorkflow().rewireRecreatedStatusItems(main, separator);
    };
    manager.statusItemSetupWorkflow().applyMainIconVisibility();
    manager.updateDividerStyle();
    manager.updateMainIconStyle();
    positionFollower.start();
    scheduleInitialHide();
}

void MenuBarStatusItemSetupWorkflow::retargetStatusMenuItems() {
    if (!manager.statusMenu)
        return;
    // Items without an action, such as dividers, keep their target untouched.
    for (const auto& item : manager.statusMenu->items()) {
        if (item->action())
            item->setTarget(&manager.actionWorkflow());
    }
}

// Can be called again at any time; it must be called after the items on the manager are replaced,
// because an observation belongs to one item object and does not carry over to its successor.
void MenuBarStatusItemSetupWorkflow::observeStatusItemVisibility() {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    auto observe = [&](const std::shared_ptr<platform::appkit::StatusItem>& item,
                       std::optional<platform::appkit::KeyValueObservation>& token,
                       ObservedStatusItem kind) {
        // Ends the old observation even when there is no new item, so a removed always-hidden
        // separator leaves no observer behind.
        token.reset();
        if (!item)
            return;
        // The item holds its observer, so the closure keeps only a weak pointer to it. The same
        // pointer later lets handleVisibilityChange check which object the report was about.
        std::weak_ptr<platform::appkit::StatusItem> observed = item;
        token = item->observeVisible([weak, kind, observed](bool visible) {
            // Reported on the changing thread: the handling is a main-loop task.
            platform::spawn(
                [](std::weak_ptr<MenuBarManager> owner, ObservedStatusItem which, bool isVisible,
                   std::weak_ptr<platform::appkit::StatusItem> changed) {
                    if (auto strong = owner.lock())
                        handleVisibilityChange(*strong, which, isVisible, changed);
                },
                weak, kind, visible, observed);
        });
    };
    observe(manager.mainStatusItem(), mainStatusItemVisibilityObservation,
            ObservedStatusItem::mainIcon);
    observe(manager.separatorItem(), separatorItemVisibilityObservation,
            ObservedStatusItem::separator);
    observe(manager.alwaysHiddenSeparatorItem(), alwaysHiddenSeparatorVisibilityObservation,
            ObservedStatusItem::alwaysHiddenSeparator);
}

// Needs both the main icon and the separator and changes nothing, not even the setting, if either
// is missing.
void MenuBarStatusItemSetupWorkflow::applyMainIconVisibility() {
    auto main = manager.mainStatusItem();
    auto separator = manager.separatorItem();
    if (!main || !separator)
        return;
    if (manager.settings.peek().hideMainIcon) {
        // The flag is cleared both in the manager's settings and in the controller's before
        // saving, so that neither holds the old value afterwards.
        manager.settings.modify([](TovelinSettings& s) { s.hideMainIcon = false; });
        manager.settingsController->settings.modify(
            [](TovelinSettings& s) { s.hideMainIcon = false; });
        manager.settingsController->save();
        kMenuBarStatusItemSetupWorkflowLog.info(
            "hideMainIcon is deprecated - forcing visible main icon");
    }
    // The always-hidden separator may be null, hence the test. Any report this change triggers
    // carries `visible` as true, which handleVisibilityChange ignores.
    for (const auto& item : {main, separator, manager.alwaysHiddenSeparatorItem()}) {
        if (item)
            item->setVisible(true);
    }
    // AppKit opens an attached menu on a click instead of sending the button's action, so a menu
    // left here would keep clicks from reaching statusItemClicked.
    main->setMenu(nullptr);
    if (auto button = main->button())
        button->setMenu(nullptr);
    configureMainButton(main);
    installMainIconHoverTrackingArea(main);
    // With no action, no target and an empty event mask, a click on the separator triggers
    // nothing.
    if (auto button = separator->button()) {
        button->setAction(std::nullopt);
        button->setTarget({});
        button->sendActionOn(0);
    }
    manager.clearStatusItemMenus();
    kMenuBarStatusItemSetupWorkflowLog.info("Main icon visible - separator menu-only mode");
}

void MenuBarStatusItemSetupWorkflow::scheduleInitialHide() {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    platform::mainLoop().postAfter(platform::seconds(0.5), [weak] {
        // Avoids starting a task for a manager that has already gone. The task locks again, since
        // the manager may also go away between the spawn and its first step.
        if (!weak.lock())
            return;
        // The coroutine lambda captures nothing and takes the pointer as a parameter: parameters
        // are copied into the coroutine frame, whereas captures would live in the temporary lambda
        // and be gone after the first suspension.
        platform::spawn(
            [](std::weak_ptr<MenuBarManager> owner) -> platform::Async<void> {
                auto strong = owner.lock();
                if (!strong)
                    co_return;
                co_await strong->statusItemSetupWorkflow().performInitialHide();
            },
            weak);
    });
}

// Repeats the wiring of setupStatusItems for new item objects and adds what a rebuild needs: the
// hiding state is carried over to the new separator and the geometry caches are warmed again. The
// status menu and the hiding service's callbacks are not tied to the items and stay as they are.
void MenuBarStatusItemSetupWorkflow::rewireRecreatedStatusItems(
    const std::shared_ptr<platform::appkit::StatusItem>& main,
    const std::shared_ptr<platform::appkit::StatusItem>& separator) {
    StatusBarController& controller = manager.statusBarController();
    manager.setMainStatusItem(main);
    manager.setSeparatorItem(separator);
    manager.setAlwaysHiddenSeparatorItem(controller.alwaysHiddenSeparatorItem);
    manager.statusItemRecoveryWorkflow().markBootstrapAwaitingAnchor("status-item-recreate");
    observeStatusItemVisibility();
    bool deferRestore = manager.pendingRecoveryHideRestore;
    // A pending restore means the bar was hidden before the recovery, so the state is taken as
    // hidden whatever the service reports now. The request is consumed on the next line and cannot
    // affect a later recreation.
    HidingState state = deferRestore ? HidingState::hidden : manager.hidingService->state.get();
    manager.pendingRecoveryHideRestore = false;
    // The new separator takes the state at once (a short one would show every hidden icon). When
    // the positions the items were recreated from put the main icon left of the separator, hiding
    // would push the main icon itself off the screen: the icons are shown instead, and the state
    // says so.
    if (state == HidingState::hidden && !mainIconStandsRightOfSeparator()) {
        kMenuBarStatusItemSetupWorkflowLog.error(
            "Recreated status items put the main icon left of the separator - showing the icons "
            "instead of hiding the main icon");
        // Both values change together. With main stored at 200 and the separator at 150, a pending
        // restore ends as `expanded` with no deferred hide, so the warm-up below does not hide the
        // main icon after all.
        state = HidingState::expanded;
        deferRestore = false;
    }
    if (main && main->button()) {
        configureMainButton(main);
        installMainIconHoverTrackingArea(main);
    }
    // Passes the new separator together with the state chosen above, so that the service stops
    // working on the old item.
    if (separator)
        manager.hidingService->reconfigure(separator, state, deferRestore);
    auto alwaysHidden = manager.alwaysHiddenSeparatorItem();
    manager.hidingService->setAlwaysHiddenDelimiterItem(
        alwaysHidden ? std::optional<DelimiterItem>(alwaysHidden) : std::nullopt);
    manager.clearStatusItemMenus();
    // Runs after the items are set on the manager, from which it reads them, and makes the new
    // ones visible.
    applyMainIconVisibility();
    manager.updateDividerStyle();
    manager.updateMainIconStyle();
    manager.refreshAlwaysHiddenSeparator();
    manager.updateSpacers();
    // Until the warm-up has read the recreated items where they settle, the bar shows them where
    // the window server first put them: no layout of the user's to read or to move from.
    ++manager.recreatedItemsWarming;
    platform::spawn(
        [](std::weak_ptr<MenuBarManager> owner, bool restore) -> platform::Async<void> {
            // Undoes the increment when the coroutine ends, on the early return as well as after
            // the warm-up. Without it, a single missed path would leave the count above zero for
            // good.
            struct Warmed {
                std::weak_ptr<MenuBarManager> owner;
                ~Warmed() {
                    if (auto manager = owner.lock())
                        --manager->recreatedItemsWarming;
                }
            } warmed{owner};
            auto strong = owner.lock();
            if (!strong)
                co_return;
            co_await strong->warmGeometryCachesAfterStructuralRecovery(restore);
        },
        manager.weak_from_this(), deferRestore);
    // Only the reason string depends on this; the replay is scheduled in both cases.
    bool wake = manager.statusItemRecoveryWorkflow().isWakeVisibleAllowListReplayPending(
        platform::mainLoop().wallNow());
    manager.scheduleVisibilityIntentReplay(wake ? "status-item-recreate-wake-resume"
                                                : "status-item-recreate");
    if (deferRestore)
        kMenuBarStatusItemSetupWorkflowLog.info(
            "Preserved hidden state during status item recovery");
    kMenuBarStatusItemSetupWorkflowLog.info("Re-wired status items after autosave recovery");
}

}  // namespace tovelin
