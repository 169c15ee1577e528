/*
 * Takes the application from launch to shutdown and answers the system's requests in between.
 * Launch starts a timed handoff when another instance runs, and the part that creates the manager
 * waits for that decision and then for the instance lock. Every quit passes the termination guard,
 * which reads the sticky explicit flag set by the Dock menu, a notification, the automation marker
 * or a refused launch. URLs, Dock items and reopen requests are passed on to the shared manager's
 * workflows or to the settings window. Work that has to wait runs as coroutines on the main loop.
 */
#include "app/TovelinAppDelegate.h"

#include <nlohmann/json.hpp>

#include "app/DuplicateInstanceHandoff.h"
#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "app/SearchRequest.h"
#include "app/TerminationGuard.h"
#include "app/TovelinImportJournal.h"
#include "app/TovelinInstanceLock.h"
#include "app/TovelinIntents.h"
#include "app/TovelinSettingsWindow.h"
#include "app/TovelinURLCommand.h"
#include "automation/EventTracker.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarActionWorkflow.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/appkit/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "settings/SettingsController.h"
#include "triggers/KeyboardShortcutsService.h"
#include "uikit/system/VellActivationPolicy.h"
#include "uikit/system/VellApplicationMover.h"
#include "uikit/system/VellStandardMenu.h"

namespace tovelin {

namespace {

namespace appkit = platform::appkit;

const platform::Logger kTovelinAppDelegateLog{"com.tovelin.app", "App"};

/// How long the shutdown waits for a cancelled move to take itself back: its judge and its way
/// back (a drag or two, each within the drag watchdog) end well within it.
constexpr double kMoveTakeBackAtShutdown = 10;

/// Cancels the move under way, if any, and runs the loop until it has ended (its way back
/// included), for at most `kMoveTakeBackAtShutdown` seconds.
void letTheMoveUnderWayTakeItselfBack() {
    std::shared_ptr<MenuBarManager> manager = platform::Registry::find<MenuBarManager>();
    platform::MainLoop* loop = platform::MainLoop::current();
    if (!manager || !loop || !manager->activeMoveTask.valid() || manager->activeMoveTask.isDone())
        return;
    // This handle keeps the task observable after the manager reference is dropped on the next
    // line, so the loop below runs without this function holding the manager.
    platform::Task<bool> move = manager->activeMoveTask;
    manager.reset();
    kTovelinAppDelegateLog.info("Cancelling the move under way before the application terminates");
    move.cancel();
    // The wait has to run the loop, because the move is a main-loop task and would never progress
    // if this thread just blocked. A timeout is only logged, and the shutdown goes on.
    if (!loop->runUntil([&move] { return move.isDone(); },
                        platform::seconds(kMoveTakeBackAtShutdown)))
        kTovelinAppDelegateLog.error(
            "The move under way did not end before the application terminated");
}

/// A save that failed (a full disk) left the settings file older than what was set, and nothing
/// may save again before the process ends: the quit is the last chance to keep it.
void saveWhatAFailedSaveLeftUnsaved() {
    std::shared_ptr<MenuBarManager> manager = platform::Registry::find<MenuBarManager>();
    if (!manager || !manager->settingsController->lastSaveFailed)
        return;
    kTovelinAppDelegateLog.info(
        "Saving the settings again before the application terminates: the last save failed");
    manager->saveSettings();
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

// Either sign is enough: the context's own flag, or the variable that XCTest sets in the processes
// it hosts.
bool runsUnderTestHarness() {
    auto context = platform::ProcessContext::current();
    return context->isRunningUnderTestHost ||
           context->environmentValue("XCTestConfigurationFilePath").has_value();
}

platform::Async<void> sendLaunchEvent() {
    co_await EventTracker::shared()->trackEvent(EventTracker::kLaunchEvent, std::nullopt,
                                                std::nullopt);
}

/// A launch the handoff kept completes once this process holds the home's instance lock, which
/// an instance it outlived or replaced lets go as it ends; `completeLaunch` refuses when it never
/// does.
platform::Async<void> completeDeferredLaunch(std::weak_ptr<TovelinAppDelegate> weak) {
    // The locked pointer lives only within this if statement, so the coroutine does not keep the
    // delegate alive while it waits for the lock. The flag is unset when the launch stopped at the
    // move offer, and then there is nothing to complete.
    if (auto self = weak.lock(); !self || !self->launchDeferredUntilHandoff())
        co_return;
    // The result can be dropped because `completeLaunch` takes the lock itself and refuses the
    // launch if that fails.
    auto taken = co_await TovelinInstanceLock::takeWithin(TovelinAppDelegate::instanceLockWait);
    (void)taken;
    // Both conditions are tested again, since the delegate may have gone or the launch may have
    // been completed during a wait of up to 10 seconds.
    if (auto self = weak.lock(); self && self->launchDeferredUntilHandoff())
        self->completeLaunch();
}

// The arguments are taken by value because the coroutine outlives the call that spawned it:
// references into `terminateDuplicateInstances` would dangle after the first suspension.
platform::Async<void> decideHandoffLater(std::weak_ptr<TovelinAppDelegate> weak,
                                         std::string bundleIdentifier, int processIdentifier,
                                         bool othersAtLaunch, std::optional<std::int64_t> ours) {
    // An interrupted sleep goes on to the decision at once.
    bool slept =
        co_await platform::sleep(platform::Duration(TovelinAppDelegate::handoffGracePeriod));
    (void)slept;
    // The instances are looked up afresh after the 2 second sleep, so one that was just quitting
    // at launch no longer counts as a survivor. `othersAtLaunch` carries the earlier finding into
    // the decision.
    auto survivors = otherRunningInstances(bundleIdentifier, processIdentifier);
    auto theirs = highestBuildNumber(survivors);
    switch (decideHandoff(othersAtLaunch, !survivors.empty(), ours, theirs)) {
        case HandoffDecision::keep:
            kTovelinAppDelegateLog.info(
                "Duplicate launch handoff resolved; keeping current instance alive.");
            co_await completeDeferredLaunch(weak);
            co_return;
        case HandoffDecision::yield:
            kTovelinAppDelegateLog.error(
                "Duplicate instance still running after grace period for bundle %{public}s. "
                "Activating existing instance and terminating current launch.",
                bundleIdentifier);
            activateSurvivingInstance(survivors, processIdentifier);
            // This quit needs no explicit flag. The handoff is never started in the no-keychain
            // mode, the only mode in which the guard cancels.
            if (weak.lock())
                appkit::Application::shared()->terminate();
            co_return;
        case HandoffDecision::takeOver:
            // Both build numbers are dereferenced here, so `decideHandoff` may return takeOver
            // only when both are known.
            kTovelinAppDelegateLog.error(
                "This launch (build %{public}ld) is newer than the surviving instance(s) (build "
                "%{public}ld) for bundle %{public}s. Terminating the stale instance(s) and keeping "
                "the update.",
                static_cast<long>(*ours), static_cast<long>(*theirs), bundleIdentifier);
            // This only asks the older instances to end. Whether they did shows in the next step,
            // which waits up to 10 seconds for their lock; if one keeps it, this launch is refused
            // and the older one stays.
            for (const auto& survivor : survivors)
                (void)survivor.terminate();
            co_await completeDeferredLaunch(weak);
            co_return;
    }
}

platform::Async<void> toggleForAutomation() {
    auto manager = MenuBarManager::shared();
    co_await manager->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::automation);
}

platform::Async<void> repairCommand() {
    // Health is opened before the repair is awaited, so the window is requested even if the repair
    // takes long or fails.
    openSettingsWindow(SettingsView::SettingsTab::health);
    auto manager = MenuBarManager::shared();
    auto outcome = co_await manager->profileWorkflow().performHealthRepair("url-repair");
    (void)outcome;
}

platform::Async<void> showAllFromDock() {
    auto manager = MenuBarManager::shared();
    // Showing everything reveals the hidden icons too: it passes the same gate as every reveal.
    if (manager->hidingService->state.peek() == HidingState::hidden &&
        manager->settings.peek().requireAuthToShowHiddenIcons) {
        // The icons stay hidden while the prompt is open, and a refusal leaves without touching
        // them. `showAll` is called on the hiding service directly, so this check has to come
        // before it. When the icons are already shown or the setting is off, no prompt appears.
        bool granted =
            co_await manager->visibilityWorkflow().authenticate("Show hidden menu bar icons");
        if (!granted)
            co_return;
    }
    co_await manager->hidingService->showAll();
}

}  // namespace

// ---- Launch and shutdown ---------------------------------------------------------------------

void TovelinAppDelegate::applicationDidFinishLaunching(appkit::Application&) {
    launchApplication();
}

void TovelinAppDelegate::applicationWillTerminate(appkit::Application&) {
    terminateApplication();
}

void TovelinAppDelegate::launchApplication() {
    kTovelinAppDelegateLog.info("🏁 applicationDidFinishLaunching START");
    writeLifecycleBreadcrumb("applicationDidFinishLaunching start");

    if (!runsUnderTestHarness())
        TovelinAppShortcuts::updateAppShortcutParameters();

    // Two mechanisms hold off automatic and sudden termination: this activity token and the
    // process-wide calls below. `terminateApplication` undoes both, so a hold added here needs its
    // release there, with the same reason string.
    keepAliveActivity = platform::ProcessActivity::beginActivity(
        platform::ActivityOptions::automaticTerminationDisabled |
            platform::ActivityOptions::suddenTerminationDisabled,
        keepAliveReason);
    platform::ProcessActivity::disableAutomaticTermination(keepAliveReason);
    platform::ProcessActivity::disableSuddenTermination();

    // This may start `handoffTask_`, which is examined further down to decide whether to defer, so
    // it has to run before that check.
    terminateDuplicateInstances();

    // The observer's callback outlives this call and is stored by the notification center. A
    // strong pointer in it would keep the delegate alive for as long as the observer is
    // registered.
    std::weak_ptr<TovelinAppDelegate> weak = weak_from_this();
    terminationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        explicitTerminationNotification, nullptr, platform::NotificationQueue::posting,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->explicitTerminationWasRequested();
        });

    VellApplicationMover::Prompt prompt{
        "Move to Applications?",
        "{appName} works best from your Applications folder. Move it there now? You may be asked "
        "for your password.",
        "Move to Applications", "Not Now"};
    // When this returns true the launch stops for good. The deferral flag stays false, so a
    // handoff that later decides to keep this instance finds nothing to complete.
    if (VellApplicationMover::moveToApplicationsIfNeeded(prompt))
        return;

    // A launch that may yield to a running instance writes nothing the running one keeps (the
    // preferences, the settings file, the status items' positions): it creates the manager only
    // once the handoff decided to keep it.
    if (handoffTask_.valid() && !handoffTask_.isDone()) {
        kTovelinAppDelegateLog.info(
            "Deferring the launch until the duplicate-instance handoff decides");
        // This flag is what allows `completeDeferredLaunch` to finish the launch. The handoff runs
        // on the same main loop, so it cannot reach its decision between the check above and this
        // assignment.
        launchDeferredUntilHandoff_ = true;
        return;
    }
    completeLaunch();
}

void TovelinAppDelegate::completeLaunch() {
    // Cleared before anything else, so that a deferred completion that tests the flag later does
    // not run the launch a second time.
    launchDeferredUntilHandoff_ = false;
    // Nothing of the launch is written before this process holds the home's instance lock.
    if (auto taken = TovelinInstanceLock::shared()->take(); !taken) {
        refuseLaunch(taken.error().description() + " Not starting a second one.");
        return;
    }
    // What a kill cut short is finished first: a drag's press let go of (the icon drops back in
    // its slot before our items come into the bar), an import before the manager reads it.
    AccessibilityMenuBarDragService::letGoOfPressLeftByAnEarlierRun();
    (void)TovelinImportJournal::finishInterruptedSettingsImport(*PersistenceService::shared());
    (void)platform::UserDefaults::standard().set("NSInitialToolTipDelay", 100);

    // The manager, and with it the Dock icon setting, does not exist yet, so the application
    // starts as an accessory. `applyAtLaunch` below applies the user's choice once the settings
    // can be read.
    appkit::Application::shared()->setActivationPolicy(
        appkit::ApplicationActivationPolicy::accessory);

    auto manager = MenuBarManager::shared();
    TovelinImportJournal::resumeInterruptedBartenderImport(manager);

    auto shortcuts = KeyboardShortcutsService::shared();
    // The manager is set before the handlers are registered, so a shortcut pressed right
    // afterwards finds it in place.
    shortcuts->menuBarManager = manager;
    shortcuts->registerHandlers();
    shortcuts->installDefaultShortcuts();

    VellActivationPolicy::applyAtLaunch(manager->settings.peek().showDockIcon);

    // Spawned rather than awaited, so the launch does not wait for the event to be sent.
    platform::spawn(sendLaunchEvent);

    kTovelinAppDelegateLog.info("🏁 applicationDidFinishLaunching complete");
    writeLifecycleBreadcrumb("applicationDidFinishLaunching complete");
}

// Can be reached in the automation mode too: such a launch skips the handoff but still has to take
// the lock. Without the explicit flag the guard would cancel this quit and leave a process running
// with no manager.
void TovelinAppDelegate::refuseLaunch(const std::string& reason) {
    kTovelinAppDelegateLog.error("Ending this launch: %{public}s", reason);
    TovelinInstanceLock::shared()->refuse(reason);
    // This launch's own decision: the automation mode's guard lets it pass.
    explicitTerminationRequested = true;
    appkit::Application::shared()->terminate();
}

// The order matters. The move gets its chance to undo itself while the main loop can still run,
// and the settings are saved only after that. A press still held is let go of last, because the
// move's way back may itself need to drag. The termination holds are released at the very end, so
// the system cannot end the process suddenly during the steps before.
void TovelinAppDelegate::terminateApplication() {
    writeLifecycleBreadcrumb(std::string("applicationWillTerminate explicit=") +
                             boolText(explicitTerminationRequested));
    // Removed before the wait for the move, which runs the loop and could otherwise deliver more
    // notifications to a delegate that is shutting down.
    terminationObserver_.remove();
    letTheMoveUnderWayTakeItselfBack();
    saveWhatAFailedSaveLeftUnsaved();
    AccessibilityMenuBarDragService::letGoOfHeldPress();
    if (keepAliveActivity) {
        platform::ProcessActivity::endActivity(keepAliveActivity);
        keepAliveActivity.reset();
    }
    platform::ProcessActivity::enableAutomaticTermination(keepAliveReason);
    platform::ProcessActivity::enableSuddenTermination();
}

// ---- Single instance and termination ---------------------------------------------------------

std::vector<appkit::RunningApplication> otherRunningInstances(const std::string& bundleIdentifier,
                                                              int processIdentifier) {
    std::vector<appkit::RunningApplication> out;
    // The system's list for a bundle identifier includes this process, so it is filtered out by
    // pid; otherwise each launch would see itself as a duplicate.
    for (auto& application : appkit::RunningApplication::runningApplications(bundleIdentifier))
        if (application.processIdentifier() != processIdentifier)
            out.push_back(std::move(application));
    return out;
}

std::optional<std::int64_t> highestBuildNumber(
    const std::vector<appkit::RunningApplication>& applications) {
    std::vector<std::optional<std::int64_t>> numbers;
    // Each application adds one entry, left empty when it has no bundle URL, its bundle does not
    // open or its version gives no number. An unreadable bundle therefore does not spoil the rest:
    // builds 120, unreadable and 118 give 120.
    for (const auto& application : applications) {
        auto url = application.bundleURL();
        auto bundle = url ? appkit::Bundle::open(*url) : std::nullopt;
        numbers.push_back(
            bundle ? bundleBuildNumber(bundle->objectForInfoDictionaryKey("CFBundleVersion"))
                   : std::nullopt);
    }
    return highestBuildNumber(numbers);
}

void activateSurvivingInstance(const std::vector<appkit::RunningApplication>& survivors,
                               int currentPid) {
    std::vector<int> pids;
    for (const auto& survivor : survivors)
        pids.push_back(survivor.processIdentifier());
    // The choice is made on plain pids and then mapped back to its application below. With
    // survivors 900 and 412 and current pid 950, 412 is activated. No candidate means nothing is
    // activated.
    auto chosen = survivingInstanceToActivate(pids, currentPid);
    if (!chosen)
        return;
    for (const auto& survivor : survivors)
        if (survivor.processIdentifier() == *chosen) {
            (void)survivor.activate(appkit::ApplicationActivationOptions::activateAllWindows);
            return;
        }
}

void TovelinAppDelegate::terminateDuplicateInstances() {
    // Automation launches may run beside a normal instance as far as this step goes.
    // `handoffTask_` stays empty, so the launch goes straight on to `completeLaunch`, where the
    // instance lock still applies.
    if (isNoKeychainAutomationMode()) {
        kTovelinAppDelegateLog.info(
            "Skipping duplicate-instance termination guard for no-keychain automation launch.");
        return;
    }
    auto bundle = appkit::Bundle::main();
    // Without a bundle identifier there is nothing to look other instances up by, so the launch
    // continues as if it were alone.
    if (!bundle.bundleIdentifier())
        return;
    const std::string identifier = *bundle.bundleIdentifier();
    const int pid = appkit::RunningApplication::current().processIdentifier();
    auto others = otherRunningInstances(identifier, pid);
    if (others.empty())
        return;
    kTovelinAppDelegateLog.error(
        "Duplicate launch detected for bundle %{public}s. Waiting %llus for handoff before "
        "termination.",
        identifier, static_cast<unsigned long long>(handoffGracePeriod));
    // This build's number is read before the grace period, while the survivors' numbers are read
    // after it.
    auto ours = bundleBuildNumber(bundle.objectForInfoDictionaryKey("CFBundleVersion"));
    handoffTask_ = platform::spawn(decideHandoffLater, weak_from_this(), identifier, pid,
                                   !others.empty(), ours);
}

// Only marks the coming termination as explicit and does not start one: whoever posts the
// notification still has to ask for the quit.
void TovelinAppDelegate::explicitTerminationWasRequested() {
    explicitTerminationRequested = true;
    writeLifecycleBreadcrumb("explicitTerminationRequested reason=notification");
}

void TovelinAppDelegate::requestExplicitTermination() {
    explicitTerminationRequested = true;
    writeLifecycleBreadcrumb("explicitTerminationRequested reason=dock-menu");
    appkit::Application::shared()->terminate();
}

// The marker is consumed on each request, even one that is already explicit, so a matching token
// file does not linger for a later run. In the automation mode, a request with no marker and no
// flag is cancelled, and the next one is judged anew.
appkit::TerminateReply TovelinAppDelegate::applicationShouldTerminate(appkit::Application&) {
    const auto& environment = platform::ProcessContext::current()->environment;
    bool matched = consumeAutomationQuitMarker(environment);
    auto decision =
        decideTermination(matched, explicitTerminationRequested, isNoKeychainAutomationMode());
    // Stored on the delegate so that the breadcrumb in `terminateApplication` reports
    // "explicit=true" for a quit made by the marker too.
    if (decision.markExplicit)
        explicitTerminationRequested = true;
    if (decision.cancel)
        kTovelinAppDelegateLog.error(
            "Cancelling unexpected termination request during no-keychain automation.");
    for (const auto& line : decision.breadcrumbs)
        writeLifecycleBreadcrumb(line);
    return decision.cancel ? appkit::TerminateReply::terminateCancel
                           : appkit::TerminateReply::terminateNow;
}

// ---- URLs ------------------------------------------------------------------------------------

void TovelinAppDelegate::applicationOpenURLs(appkit::Application&,
                                             const std::vector<std::string>& urls) {
    handleOpenURLs(urls);
}

void TovelinAppDelegate::handleOpenURLs(const std::vector<std::string>& urls) {
    if (urls.empty())
        return;
    kTovelinAppDelegateLog.notice("🌐 URL open request received");
    // Only the first URL of a request is acted on; further ones in the same batch are ignored.
    handleURL(urls.front());
}

void TovelinAppDelegate::handleURL(const std::string& url) {
    auto command = TovelinURLCommand::from(url);
    if (!command)
        return;
    // The log gets the command name and whether a query was given, but not the query's text, so
    // search words stay out of it.
    kTovelinAppDelegateLog.notice("🌐 URL command: %{public}s queryPresent: %{bool,public}d",
                                  command->command, command->query.has_value());
    platform::spawn(handleURLCommand, command->command, command->query);
}

platform::Async<void> TovelinAppDelegate::handleURLCommand(std::string command,
                                                           std::optional<std::string> query) {
    // Rebuilt from the two strings so that the mapping from command name to kind stays in
    // `TovelinURLCommand`. It holds copies, which is why the search case can move `query` away.
    TovelinURLCommand parsed{command, query};
    switch (parsed.kind()) {
        case TovelinURLCommand::Kind::toggle:
            // Started as a separate task, so this command ends at once, whereas search and repair
            // are awaited to their end.
            platform::spawn(toggleForAutomation);
            co_return;
        case TovelinURLCommand::Kind::show:
            MenuBarManager::shared()->visibilityWorkflow().showHiddenItems();
            co_return;
        case TovelinURLCommand::Kind::hide:
            MenuBarManager::shared()->visibilityWorkflow().hideHiddenItems();
            co_return;
        case TovelinURLCommand::Kind::search:
            co_await performSearchRequest(std::move(query),
                                          "🌐 URL command blocked by auth: search");
            co_return;
        case TovelinURLCommand::Kind::settings:
            openSettingsWindow(std::nullopt);
            co_return;
        case TovelinURLCommand::Kind::health:
            openSettingsWindow(SettingsView::SettingsTab::health);
            co_return;
        case TovelinURLCommand::Kind::repair:
            co_await repairCommand();
            co_return;
        case TovelinURLCommand::Kind::unknown:
            kTovelinAppDelegateLog.notice("🌐 Unknown URL command: %{public}s", command);
            co_return;
    }
}

// ---- Dock menu -------------------------------------------------------------------------------

std::shared_ptr<appkit::Menu> TovelinAppDelegate::applicationDockMenu(appkit::Application&) {
    return makeDockMenu();
}

std::shared_ptr<appkit::Menu> TovelinAppDelegate::makeDockMenu() {
    auto menu = appkit::Menu::make();
    std::weak_ptr<TovelinAppDelegate> weak = weak_from_this();
    // Builds a menu action from a selector name and a member function. The closure holds the
    // delegate weakly, since the menu may outlive it, and a click after that does nothing.
    auto action = [weak](const char* selector, void (TovelinAppDelegate::*method)()) {
        return VellStandardMenu::Action{selector, [weak, method](appkit::MenuItem&) {
                                            if (auto self = weak.lock())
                                                ((*self).*method)();
                                        }};
    };
    auto showAll = action("showAllIconsFromDock:", &TovelinAppDelegate::showAllIconsFromDock);
    menu->addItem("Show All Icons", showAll.perform);
    menu->addItem(appkit::MenuItem::separator());

    // A product identifier in the bundle's information marks an App Store build, and the menu then
    // has no update item. A missing or blank value, such as two spaces, trims to nothing and keeps
    // the item.
    auto appStoreID = appkit::Bundle::main().infoString("AppStoreProductID");
    bool isAppStoreBuild = appStoreID && !platform::trimmed(*appStoreID).empty();
    std::optional<VellStandardMenu::Action> update;
    if (!isAppStoreBuild)
        update = action("checkForUpdatesFromDock:", &TovelinAppDelegate::checkForUpdatesFromDock);
    VellStandardMenu::populate(
        *menu, "Tovelin", this,
        action("openSettingsFromDock:", &TovelinAppDelegate::openSettingsFromDock), update, {},
        action("openAboutFromDock:", &TovelinAppDelegate::openAboutFromDock), std::nullopt, {},
        nullptr, action("quitFromDock:", &TovelinAppDelegate::quitFromDock), ",");
    return menu;
}

void TovelinAppDelegate::showAllIconsFromDock() {
    platform::spawn(showAllFromDock);
}

void TovelinAppDelegate::checkForUpdatesFromDock() {
    MenuBarManager::shared()->actionWorkflow().userDidClickCheckForUpdates(nullptr);
}

void TovelinAppDelegate::openSettingsFromDock() {
    openSettingsWindow(std::nullopt);
}

void TovelinAppDelegate::openAboutFromDock() {
    openSettingsWindow(SettingsView::SettingsTab::about);
}

// Goes through the explicit request, so the guard lets this quit pass even in the automation mode.
void TovelinAppDelegate::quitFromDock() {
    requestExplicitTermination();
}

// ---- Reopen ----------------------------------------------------------------------------------

bool TovelinAppDelegate::applicationShouldHandleReopen(appkit::Application&,
                                                       bool hasVisibleWindows) {
    return handleReopen(hasVisibleWindows);
}

bool TovelinAppDelegate::handleReopen(bool hasVisibleWindows) {
    auto manager = MenuBarManager::shared();
    auto snapshot = manager->statusItemRecoveryWorkflow().statusItemHealthSnapshot();
    auto application = appkit::Application::shared();
    // Tested before the visible windows: with the status item off the menu bar the user may have
    // no other way in, so Health opens even when a window is already showing.
    if (snapshot.offMenuBar) {
        kTovelinAppDelegateLog.error(
            "Reopen while the status item looks system-suppressed — surfacing Health so the user "
            "can recover (#157)");
        // An accessory application has no Dock icon or menu bar of its own. The regular policy
        // gives it both, so it stays reachable while its status item cannot be seen.
        application->setActivationPolicy(appkit::ApplicationActivationPolicy::regular);
        application->activate(true);
        openSettingsWindow(SettingsView::SettingsTab::health);
        return true;
    }
    // With a window already open, the system's own reopen handling is enough, and returning true
    // leaves that handling on. Otherwise the settings window is opened, so the click has a visible
    // result.
    if (hasVisibleWindows)
        return true;
    application->activate(false);
    openSettingsWindow(std::nullopt);
    return true;
}

}  // namespace tovelin
