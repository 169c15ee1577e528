// The manager's creation and start-up: the headless rule, the initializer's order, the lazily
// made workflows, the tracking area, and the lifecycle from loading the settings to the deferred
// set-up and the first launch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "ManagerTestSupport.h"
#include "app/MenuBarLifecycleWorkflow.h"
#include "app/MenuBarObserverWorkflow.h"
#include "app/MenuBarProfileWorkflow.h"
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/MenuBarGeometryCache.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/StatusBarButton.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/Registry.h"
#include "platform/system/LoginItem.h"
#include "settings/PersistenceService.h"

namespace tovelin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// The scenario is a constructor argument, so a derived fixture can reuse these helpers on other
// displays; without one the desktop is a laptop. No manager is made here. Tests first set the
// environment, the bundle and the stored settings, because creation and start-up read them and a
// later change would come too late.
class ManagerLifecycleTest : public ManagerTest {
  protected:
    explicit ManagerLifecycleTest(
        platform::desktop::Scenario scenario = ScenarioBuilder().laptop().build())
        : ManagerTest(std::move(scenario)) {}

    /// Writes the settings file the start-up loads.
    void storeSettings(const TovelinSettings& settings) {
        // A failing ASSERT_TRUE returns from this helper alone: the calling test is marked as
        // failed but runs on. Call it before makeManager(true), since the settings are loaded
        // during that call and not on the event loop.
        ASSERT_TRUE(PersistenceService::shared()->saveSettings(settings));
    }
    /// Nothing of an earlier launch of this install.
    void freshInstall() {
        (void)platform::UserDefaults::standard().removeObject(
            StatusBarController::kFirstLaunchDefaultsKey);
        (void)platform::FileSystem::current()->removeItem(
            PersistenceService::shared()->settingsFilePath());
    }
    // Counts log lines equal to the whole text, so a line that merely contains it does not count.
    // With the log kept over two launches, a result of 1 proves that a step ran in one of them and
    // was skipped in the other.
    std::size_t count(const std::string& category, const std::string& line) const {
        auto lines = logLines(category);
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

// Walks the rule over environment, bundle identifier and test-host flag, the three inputs set for
// each row. No manager is needed, as isHeadlessEnvironment is static and reads the process context
// anew on each call.
TEST_F(ManagerLifecycleTest, HeadlessRuleReadsTheProcessContext) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> environment;
        std::string bundleIdentifier;
        bool testHost;
        bool headless;
    };
    // For the variables, presence decides and not the value: an empty CI still means headless, and
    // TOVELIN_UI_TESTING set to "0" still turns the rule off. The last row sets CI and the test
    // host as well, either of which would give true alone, so its false shows that UI testing is
    // decided first.
    const Row rows[] = {
        {"application", {}, "com.tovelin.app", false, false},
        {"ci", {{"CI", "true"}}, "com.tovelin.app", false, true},
        {"ci with any value", {{"CI", ""}}, "com.tovelin.app", false, true},
        {"github", {{"GITHUB_ACTIONS", "1"}}, "com.tovelin.app", false, true},
        {"tests bundle", {}, "com.tovelin.appTests", false, true},
        {"xctest bundle", {}, "com.apple.xctest.runner", false, true},
        {"test host", {}, "com.tovelin.app", true, true},
        {"ui testing wins over ci",
         {{"CI", "true"}, {"TOVELIN_UI_TESTING", "0"}},
         "com.tovelin.app",
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the whole map instead of adding to it, so a variable of one row cannot decide
        // the next.
        desktop.context().environment = row.environment;
        desktop.context().mainBundle.bundleIdentifier = row.bundleIdentifier;
        desktop.context().isRunningUnderTestHost = row.testHost;
        EXPECT_EQ(MenuBarManager::isHeadlessEnvironment(), row.headless);
    }
}

// CI has to be set before the first call of shared(), because the headless rule is applied while
// the manager is being created.
TEST_F(ManagerLifecycleTest, HeadlessManagerStopsAfterItsServices) {
    desktop.context().environment["CI"] = "true";
    // Called for its effect on the registry alone; the returned factories are dropped, since
    // shared() takes no arguments and finds its services by itself.
    fakes.services();  // the registry's stand-ins
    auto first = MenuBarManager::shared();
    EXPECT_EQ(MenuBarManager::shared(), first);
    // ElementsAre matches the complete log of the category. Two calls of shared() have left one
    // pair of lines, so the second call created nothing, and no further initializer step logged
    // after the headless line.
    EXPECT_THAT(logLines("MenuBarManager"),
                ElementsAre("MenuBarManager init starting...",
                            "Headless environment detected - skipping UI initialization"));
    // Two seconds are well past the longest default delay of the deferred set-up (0.35 s), so a
    // set-up scheduled by mistake would have run by now. The settings still equal the defaults,
    // and neither a controller nor a status item exists.
    desktop.runFor(2);
    EXPECT_EQ(first->settings.get(), TovelinSettings{});
    EXPECT_EQ(first->statusBarControllerStorage, nullptr);
    EXPECT_EQ(first->mainStatusItem(), nullptr);
}

TEST_F(ManagerLifecycleTest, InitializerCreatesTheServicesInOrder) {
    MenuBarManagerServices services = fakes.services();
    // This one factory is replaced so that the call is traced while a real HidingService is still
    // returned. Without the added line the trace could not show that the hiding service comes
    // before all the others.
    services.hidingService = [this] {
        fakes.trace->add("make.hidingService");
        return std::make_shared<HidingService>();
    };
    manager = MenuBarManager::make(PersistenceService::shared(), nullptr, services);
    // The match covers the whole trace, so it fixes the order and also rules out any other traced
    // step during creation. A new service in the initializer needs its line at the right place
    // here.
    EXPECT_THAT(fakes.trace->lines,
                ElementsAre("make.hidingService", "make.triggerService", "make.appearanceService",
                            "make.networkTriggerService", "make.focusModeService",
                            "make.scheduleTriggerService", "make.scriptTriggerService",
                            "make.hoverService"));
    EXPECT_EQ(manager->iconHotkeysService, fakes.iconHotkeysService);
    EXPECT_TRUE(fakes.triggerService->isObservingAppLaunches);
    EXPECT_FALSE(fakes.triggerService->menuBarManager.lock());  // bound only by the set-up
}

// Comparing addresses shows that a second call returns the same object and not an equal new one.
// This matters because workflows keep state between calls, such as the observer's previous
// settings. The last two checks show that a workflow's manager member refers to this very manager,
// so a workflow must not be used after its manager is gone.
TEST_F(ManagerLifecycleTest, WorkflowsAreMadeOnceOnFirstUse) {
    MenuBarManager& m = makeManager();
    EXPECT_EQ(&m.geometryResolver(), &m.geometryResolver());
    EXPECT_EQ(m.geometryResolver().cache, m.geometryCache);
    EXPECT_EQ(&m.profileWorkflow(), &m.profileWorkflow());
    EXPECT_EQ(&m.observerWorkflow(), &m.observerWorkflow());
    EXPECT_EQ(&m.visibilityWorkflow(), fakes.visibility);
    EXPECT_EQ(&m.statusItemRecoveryWorkflow(), &m.statusItemRecoveryWorkflow());
    EXPECT_EQ(&m.moveQueueWorkflow().manager, &m);
    EXPECT_EQ(&m.alwaysHiddenIconMoveWorkflow().manager, &m);
}

TEST_F(ManagerLifecycleTest, TrackingAreaOfTheMainIconDrivesTheHoverTimer) {
    MenuBarManager& m = makeManager();
    // The user info is the one argument that differs between the areas; the rest stay empty
    // because the manager tells the areas apart by the "role" entry.
    auto area = [](nlohmann::json info) {
        return platform::appkit::TrackingArea({}, 0, {}, std::move(info), {}, {});
    };
    auto main = area({{"role", "mainStatusItem"}});
    auto other = area({{"role", "separator"}});
    auto none = area(nlohmann::json::object());

    m.mouseEntered(&main);  // hover reveal is off
    // From here on the setting allows a hover reveal, so the next three calls are turned down
    // because of the area itself: a foreign role, no role at all, and a null pointer, which must
    // be tolerated.
    m.settings.modify([](TovelinSettings& s) { s.showOnHover = true; });
    m.mouseEntered(&other);
    m.mouseEntered(&none);
    m.mouseEntered(nullptr);
    EXPECT_TRUE(fakes.trace->starting("hover.").empty());

    // Suspension is tested with the right area and the setting on, so it alone can be what stops
    // the timer. The same call after setSuspended(false) starts it.
    m.hoverService->setSuspended(true);
    m.mouseEntered(&main);
    EXPECT_TRUE(fakes.trace->starting("hover.").empty());
    m.hoverService->setSuspended(false);
    m.mouseEntered(&main);
    EXPECT_TRUE(m.hoverService->hasPendingHoverTimer());
    // Leaving a foreign area must not cancel a timer that the main icon started; leaving the main
    // icon does.
    m.mouseExited(&other);
    EXPECT_TRUE(m.hoverService->hasPendingHoverTimer());
    m.mouseExited(&main);
    EXPECT_FALSE(m.hoverService->hasPendingHoverTimer());
    // One start and one cancel are the full list of traced hover calls. The ignored events
    // therefore never reached the service's timer, not even as a cancel with nothing pending.
    EXPECT_THAT(fakes.trace->starting("hover."),
                ElementsAre("hover.startHoverTimer(hover)", "hover.cancelHoverTimer"));

    // The pointer a move's drag puts back on the main icon is the program's, not a person's.
    ASSERT_TRUE(m.moveTaskCoordinator().startMoveTask(
        "move", std::nullopt, [](MenuBarManager&) -> platform::Async<bool> {
            // The move sleeps for 30 s so that it is still running when the pointer enters below.
            // It is cancelled at the end of the test instead of being waited for.
            co_await platform::sleep(platform::seconds(30));
            co_return true;
        }));
    m.mouseEntered(&main);
    EXPECT_FALSE(m.hoverService->hasPendingHoverTimer());
    m.activeMoveTask.cancel();
}

TEST_F(ManagerLifecycleTest, DeferredSetupDelay) {
    struct Row {
        const char* name;
        std::optional<std::string> variable;
        int osMajor;
        double delay;
    };
    // The variable holds milliseconds, fractions allowed: "250" gives 250 / 1000 = 0.25 s and
    // "12.5" gives 0.0125 s, whatever the system version. A negative number becomes 0. Text that
    // is not a number as a whole is ignored, so "250ms" on version 15 gives the default 0.1 and
    // not 0.25, and "soon" on version 26 gives 0.35.
    const Row rows[] = {
        {"before macOS 26", std::nullopt, 15, 0.1}, {"from macOS 26", std::nullopt, 26, 0.35},
        {"environment", "250", 15, 0.25},           {"negative", "-40", 26, 0.0},
        {"fraction", "12.5", 26, 0.0125},           {"not a number", "soon", 26, 0.35},
        {"trailing text", "250ms", 15, 0.1},        {"empty", "", 15, 0.1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows without a variable set nothing below, so without this call they would still read
        // the value left by the row before.
        desktop.context().environment.clear();
        if (row.variable)
            desktop.context().environment["TOVELIN_STATUSITEM_DELAY_MS"] = *row.variable;
        desktop.context().operatingSystemVersion.majorVersion = row.osMajor;
        EXPECT_DOUBLE_EQ(MenuBarLifecycleWorkflow::deferredSetupDelay(), row.delay);
    }
}

// Both completion flags are stored as true to keep the first-launch steps and the health check out
// of the trace. The battery, focus and script switches are on, so their services show up as
// started once the set-up runs.
TEST_F(ManagerLifecycleTest, StartUpLoadsThenDefersTheSetUpInOrder) {
    TovelinSettings stored;
    stored.hasCompletedOnboarding = true;
    stored.hasCompletedHealthWizard = true;
    stored.showOnLowBattery = true;
    stored.showOnFocusModeChange = true;
    stored.scriptTriggerEnabled = true;
    stored.spacerCount = 2;
    storeSettings(stored);
    // A fixed delay of 0.25 s lets the test look at both sides of it: after 0.24 s nothing may
    // have happened, and after 0.24 + 0.02 = 0.26 s the set-up must be complete.
    desktop.context().environment["TOVELIN_STATUSITEM_DELAY_MS"] = "250";
    MenuBarManager& m = makeManager(true);

    // The loop has not run yet, so loading belongs to the start-up call itself and is not
    // deferred. The observer's previous settings already equal the loaded ones, so its first pass
    // compares against them and not against the defaults.
    EXPECT_EQ(m.settings.get().spacerCount, 2);
    EXPECT_EQ(m.observerWorkflow().previousObservedSettings, m.settings.get());
    fakes.trace->take();
    desktop.runFor(0.24);
    EXPECT_TRUE(fakes.trace->lines.empty());
    desktop.runFor(0.02);
    // The status items come first and the update check last. The match is exact, so a new step in
    // the deferred set-up has to be added here at its place. The services get their link to the
    // manager in this phase too, as the next two checks show.
    EXPECT_THAT(fakes.trace->take(),
                ElementsAre("setup.setupStatusItems", "appearance.update", "battery.start",
                            "hotkeys.register", "focus.startMonitoring", "script.start",
                            "hover.startMonitoring", "hover.delay(2)",
                            "action.applyAutomaticUpdateCheckSetting"));
    EXPECT_EQ(fakes.triggerService->menuBarManager.lock(), manager);
    EXPECT_EQ(fakes.scriptTriggerService->menuBarManager.lock(), manager);
    EXPECT_TRUE(logged("MenuBarLifecycleWorkflow", "Starting deferred UI setup"));
    EXPECT_TRUE(logged("MenuBarLifecycleWorkflow", "Deferred UI setup complete"));
    EXPECT_TRUE(m.observerWorkflow().displayReconfigurationObserverInstalled);
}

// The first start turns showOnHover off and records that in the user defaults. Later starts see
// the record and leave the setting alone.
TEST_F(ManagerLifecycleTest, PassiveRevealMigrationRunsOnce) {
    TovelinSettings stored;
    stored.hasCompletedOnboarding = true;
    stored.hasCompletedHealthWizard = true;
    stored.showOnHover = true;
    storeSettings(stored);
    MenuBarManager& m = makeManager(true);
    EXPECT_FALSE(m.settings.get().showOnHover);
    // Read back from disk, because changing the value in memory would not be enough: the next
    // launch, with the migration already recorded, would load the old true and keep it.
    EXPECT_FALSE(PersistenceService::shared()->loadSettings()->showOnHover);
    EXPECT_EQ(platform::UserDefaults::standard().boolean(
                  MenuBarLifecycleWorkflow::kPassiveRevealMigrationKey),
              true);

    // A later choice survives the next launch.
    manager.reset();
    // Writes showOnHover = true again, as if the person had switched it on after the migration.
    // The start below differs from the first one in the recorded key alone.
    storeSettings(stored);
    MenuBarManager& again = makeManager(true);
    EXPECT_TRUE(again.settings.get().showOnHover);
}

TEST_F(ManagerLifecycleTest, FirstLaunchAppliesSmartDefaultsAndOpensOnboarding) {
    struct Row {
        const char* name;
        std::string bundlePath;
        bool registers;
    };
    // The bundle path decides whether the program registers itself as a login item. A copy in a
    // build folder gets the other defaults and the onboarding but stays unregistered.
    const Row rows[] = {
        {"installed", "/Applications/Tovelin.app", true},
        {"build folder", "/Users/me/DerivedData/Build/Tovelin.app", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has to begin as a new install. The manager of the row before is released first,
        // then its trace lines, its first-launch key, its settings file and its login-item status
        // go. A status left at enabled by the first row would fail the second.
        manager.reset();
        fakes.trace->take();
        freshInstall();
        platform::system::LoginItem::current()->setStatus(
            platform::system::LoginItemStatus::notRegistered);
        desktop.context().mainBundle.bundlePath = row.bundlePath;
        TovelinSettings stored;
        // Both values are the opposite of what the first launch sets, so the checks below can see
        // the change. A settings file exists again at this point, and the defaults are applied
        // nevertheless: a missing file is not what marks a first launch.
        stored.autoRehide = false;
        stored.showOnUserDrag = false;
        storeSettings(stored);
        MenuBarManager& m = makeManager(true);
        // After 0.5 s the deferred set-up and the defaults are done but the onboarding is not open
        // yet; one second later it has been shown exactly once.
        desktop.runFor(0.5);
        EXPECT_TRUE(m.settings.get().autoRehide);
        EXPECT_TRUE(m.settings.get().showOnUserDrag);
        EXPECT_TRUE(PersistenceService::shared()->loadSettings()->autoRehide);
        EXPECT_EQ(platform::system::LoginItem::current()->status() ==
                      platform::system::LoginItemStatus::enabled,
                  row.registers);
        EXPECT_TRUE(fakes.trace->starting("onboarding.").empty());
        desktop.runFor(1);
        EXPECT_THAT(fakes.trace->starting("onboarding."), ElementsAre("onboarding.show"));
    }
    EXPECT_TRUE(logged("MenuBarLifecycleWorkflow",
                       "Skipping launch-at-login auto-register for non-canonical app path: "
                       "/Users/me/DerivedData/Build/Tovelin.app"));
}

// The onboarding window (which completes the onboarding) does not exist yet, so the onboarding
// flag stays off from one launch to the next. The first-launch defaults still apply once per
// install: what the person set after them survives every later launch, and so do the positions
// the items were moved to; only the welcome window is offered again.
TEST_F(ManagerLifecycleTest, FirstLaunchDefaultsApplyOncePerInstall) {
    desktop.context().isRunningUnderTestHost = false;  // the start-up position rules as shipped
    desktop.context().mainBundle.bundlePath = "/Applications/Tovelin.app";
    makeManager(true);
    desktop.runFor(1.5);
    ASSERT_TRUE(manager->settings.get().autoRehide);
    manager->settings.modify([](TovelinSettings& s) {
        s.autoRehide = false;
        s.rehideDelay = 9;
    });
    // Gives the loop time to run the settings pass, which ends in a save. Without it the second
    // launch would load the file as it was before the two changes.
    desktop.runFor(0.5);
    StatusBarController::setPreferredPosition(420, StatusBarController::separatorAutosaveName());
    fakes.trace->take();

    manager.reset();
    // The registry's entry is emptied along with the test's own pointer, since a newly started
    // process has no manager registered.
    platform::Registry::install<MenuBarManager>(nullptr);
    makeManager(true);
    desktop.runFor(1.5);
    EXPECT_FALSE(manager->settings.get().autoRehide);
    EXPECT_EQ(manager->settings.get().rehideDelay, 9);
    EXPECT_FALSE(PersistenceService::shared()->loadSettings()->autoRehide);
    EXPECT_EQ(StatusBarController::storedPosition(StatusBarController::separatorAutosaveName()),
              420);
    // The log spans both launches, so a count of 1 means that the second one applied no defaults.
    // The same holds for the position seeds below, which would have overwritten the stored 420.
    EXPECT_EQ(count("MenuBarLifecycleWorkflow",
                    "Applied Smart defaults for first-launch onboarding (incl. launch at login)"),
              1u);
    EXPECT_EQ(count("StatusBarPositionRecoveryStore",
                    "Onboarding startup: forcing main/separator anchor seeds near Control Center"),
              1u);
    EXPECT_THAT(fakes.trace->starting("onboarding."), ElementsAre("onboarding.show"));
}

// A request served as the program starts (a profile applied through tovelinctl before the
// deferred set-up ran) is not undone by the first-launch defaults a moment later.
TEST_F(ManagerLifecycleTest, AProfileAppliedAsAFreshInstallStartsStaysApplied) {
    TovelinProfile profile;
    profile.name = "B";
    profile.settings.autoRehide = false;
    profile.settings.rehideDelay = 9;
    profile.settings.showOnHover = true;
    makeManager(true);
    // Applied before the loop has run at all, so the deferred set-up is still waiting. The three
    // seconds that follow cover both it and the first-launch steps.
    manager->profileWorkflow().applyProfile(profile, false, true, "app-intent");
    desktop.runFor(3);
    const TovelinSettings& applied = manager->settings.get();
    EXPECT_FALSE(applied.autoRehide);
    EXPECT_EQ(applied.rehideDelay, 9);
    EXPECT_TRUE(applied.showOnHover);
    EXPECT_FALSE(PersistenceService::shared()->loadSettings()->autoRehide);
}

// With onboarding completed and the health check not, the health wizard takes the place of the
// welcome window; the two are not offered in the same launch.
TEST_F(ManagerLifecycleTest, LaterLaunchOffersTheHealthCheckUntilDone) {
    TovelinSettings stored;
    stored.hasCompletedOnboarding = true;
    storeSettings(stored);
    makeManager(true);
    desktop.runFor(1.5);
    EXPECT_THAT(fakes.trace->starting("healthWizard."), ElementsAre("healthWizard.showIfNeeded"));
    EXPECT_TRUE(fakes.trace->starting("onboarding.").empty());
}

TEST_F(ManagerLifecycleTest, SettingsDidChangeSchedulesOrCancelsHideAllOther) {
    // The loop is not run in this test, so the follow-ups checked here happen inside saveSettings
    // itself and do not depend on the observers.
    MenuBarManager& m = makeManager();
    m.settings.modify([](TovelinSettings& s) { s.hideAllOtherMenuBarItems = true; });
    m.saveSettings();
    EXPECT_THAT(fakes.trace->starting("hideAllOther."),
                ElementsAre("hideAllOther.schedule(settingsChanged,none,0.5)"));
    EXPECT_THAT(fakes.trace->lines, IsSupersetOf({"hotkeys.register"}));

    // A long task is put in by hand so that there is something to cancel when the rule is switched
    // off. Its lambda captures nothing, which matters for a coroutine: captures live in the lambda
    // object, and this temporary is gone before the task resumes.
    m.hideAllOtherRuleEnforcementTask = platform::spawn(
        []() -> platform::Async<void> { co_await platform::sleep(platform::seconds(60)); });
    // Keeps a second handle, because the manager clears its own. Through this one the test can
    // tell a cancelled task from one that was merely forgotten.
    auto pending = m.hideAllOtherRuleEnforcementTask;
    m.settings.modify([](TovelinSettings& s) { s.hideAllOtherMenuBarItems = false; });
    m.saveSettings();
    EXPECT_TRUE(pending.isCancelled());
    EXPECT_FALSE(m.hideAllOtherRuleEnforcementTask.valid());
}

TEST_F(ManagerLifecycleTest, ThrowingSaveRunsTheFollowUpsOnlyAfterAWrite) {
    MenuBarManager& m = makeManager();
    auto files = platform::FileSystem::current();
    // Puts a readable file with the old spacerCount on disk, so the check after the failed write
    // compares against real content.
    m.saveSettings();  // the defaults on disk
    m.settings.modify([](TovelinSettings& s) { s.spacerCount = 3; });
    fakes.trace->take();

    // Makes writes below the support directory fail with a full-disk error. The failed save must
    // report false, leave the old file as it was and register no hotkeys, since the follow-ups
    // belong to a completed write.
    files->injectFault(PersistenceService::shared()->appSupportDirectory(),
                       platform::FileOperation::write, ENOSPC);
    EXPECT_FALSE(m.saveSettingsThrowing());
    files->clearFaults();
    EXPECT_TRUE(fakes.trace->starting("hotkeys.").empty());
    EXPECT_NE(PersistenceService::shared()->loadSettings()->spacerCount, 3);

    EXPECT_TRUE(m.saveSettingsThrowing());
    EXPECT_THAT(fakes.trace->starting("hotkeys."), ElementsAre("hotkeys.register"));
    EXPECT_EQ(PersistenceService::shared()->loadSettings()->spacerCount, 3);
}

// A trigger that is already running is stopped and started again, so that it picks up changed
// settings. The first call has nothing to stop and traces a start alone, which makes four lines
// for three calls.
TEST_F(ManagerLifecycleTest, ScriptTriggerSettingRestartsARunningTrigger) {
    MenuBarManager& m = makeManager();
    TovelinSettings on;
    on.scriptTriggerEnabled = true;
    m.lifecycleWorkflow().applyScriptTriggerSetting(on);
    m.lifecycleWorkflow().applyScriptTriggerSetting(on);
    m.lifecycleWorkflow().applyScriptTriggerSetting(TovelinSettings{});
    EXPECT_THAT(fakes.trace->starting("script."),
                ElementsAre("script.start", "script.stop", "script.start", "script.stop"));
}

/// The status items stand on an external display, where the external-monitor policy can apply.
class ExternalDisplayLifecycleTest : public ManagerLifecycleTest {
  protected:
    // This display replaces the laptop instead of joining it, so the status items have no built-in
    // screen to stand on.
    ExternalDisplayLifecycleTest()
        : ManagerLifecycleTest(ScenarioBuilder().screen({0, 0, 1920, 1080}).systemItems().build()) {
    }
};

TEST_F(ExternalDisplayLifecycleTest, HoverTriggersBecomeRevealRequests) {
    using Reason = HoverService::TriggerReason;
    using Direction = HoverService::ScrollDirection;
    struct Row {
        const char* name;
        Reason reason;
        bool gestureToggles;
        bool directional;
        bool externalMonitor;
        std::vector<std::string> calls;
    };
    // The external-monitor policy takes away hiding but not showing. With it on, a click that
    // would toggle becomes a plain show, and a directional scroll down does nothing, while a
    // scroll up still reveals. Without directional scrolling the direction is ignored: a scroll
    // down toggles or shows, depending on gestureToggles.
    const std::vector<Row> rows = {
        {"hover", Reason::hover(), false, false, false, {"visibility.showHiddenItemsNow(hover)"}},
        {"click shows",
         Reason::click(),
         false,
         false,
         false,
         {"visibility.showHiddenItemsNow(click)"}},
        {"click toggles",
         Reason::click(),
         true,
         false,
         false,
         {"visibility.toggleHiddenItems(click)"}},
        {"click on an external display shows",
         Reason::click(),
         true,
         false,
         true,
         {"visibility.showHiddenItemsNow(click)"}},
        {"directional scroll down hides",
         Reason::scroll(Direction::down),
         false,
         true,
         false,
         {"visibility.hideHiddenItems"}},
        {"directional scroll down on an external display",
         Reason::scroll(Direction::down),
         false,
         true,
         true,
         {}},
        {"directional scroll up shows",
         Reason::scroll(Direction::up),
         false,
         true,
         true,
         {"visibility.showHiddenItemsNow(scroll)"}},
        {"scroll toggles",
         Reason::scroll(Direction::down),
         true,
         false,
         false,
         {"visibility.toggleHiddenItems(scroll)"}},
        {"scroll shows",
         Reason::scroll(Direction::down),
         false,
         false,
         false,
         {"visibility.showHiddenItemsNow(scroll)"}},
        {"command-drag pins",
         Reason::userDrag(),
         false,
         false,
         false,
         {"visibility.showHiddenItemsNow(userDrag)"}},
    };
    MenuBarManager& m = makeManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m.settings.modify([&](TovelinSettings& s) {
            s.gestureToggles = row.gestureToggles;
            s.useDirectionalScroll = row.directional;
            s.disableOnExternalMonitor = row.externalMonitor;
        });
        // One manager serves all rows, so the pin is cleared before each trigger; otherwise a pin
        // set by a drag would carry over. A command-drag is the one reason here that leaves the
        // reveal pinned.
        m.isRevealPinned.set(false);
        fakes.trace->take();
        m.lifecycleWorkflow().handleGestureTrigger(row.reason);
        desktop.runUntilIdle();
        EXPECT_EQ(fakes.trace->starting("visibility."), row.calls);
        EXPECT_EQ(m.isRevealPinned.get(), row.reason.kind == Reason::Kind::userDrag);
    }
    // While the status menu is open a gesture does nothing.
    m.isMenuOpen.set(true);
    fakes.trace->take();
    m.lifecycleWorkflow().handleGestureTrigger(Reason::hover());
    desktop.runUntilIdle();
    EXPECT_TRUE(fakes.trace->lines.empty());
}

TEST_F(ManagerLifecycleTest, LeavingTheMenuBarAndADragEndArmTheRehideUnlessSomethingHoldsIt) {
    struct Row {
        const char* name;
        bool menuOpen, pinned, autoRehide;
        bool leaveArms, dragEndArms, pinnedAfterDragEnd;
    };
    // A drag end clears the pin before it decides about the timer. So the pinned row does not arm
    // on leaving but does arm on the drag end, and with auto-rehide off the pin still goes
    // although nothing is armed. An open menu stops all of it, including the clearing of the pin.
    const Row rows[] = {
        {"nothing holds it", false, false, true, true, true, false},
        {"the status menu is open", true, true, true, false, false, true},
        {"the reveal is pinned", false, true, true, false, true, false},
        {"auto-rehide is off", false, true, false, false, false, false},
    };
    MenuBarManager& m = makeManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m.settings.modify([&](TovelinSettings& s) { s.autoRehide = row.autoRehide; });
        m.isMenuOpen.set(row.menuOpen);
        m.isRevealPinned.set(row.pinned);
        // The generation changes when a rehide is armed, so comparing it shows the arming without
        // waiting for the timer to fire. It is read again before the drag end, because leaving the
        // menu bar may already have moved it.
        std::uint64_t before = m.hidingService->rehideGeneration;
        m.lifecycleWorkflow().handlePointerLeftMenuBar();
        desktop.runUntilIdle();
        EXPECT_EQ(m.hidingService->rehideGeneration != before, row.leaveArms);

        before = m.hidingService->rehideGeneration;
        fakes.trace->take();
        m.lifecycleWorkflow().handleUserDragEnd();
        desktop.runUntilIdle();
        EXPECT_EQ(m.hidingService->rehideGeneration != before, row.dragEndArms);
        EXPECT_EQ(m.isRevealPinned.get(), row.pinnedAfterDragEnd);
        // Pins are reconciled once at a drag end even if no rehide is armed, since the drag may
        // have moved items. The open menu suppresses this too.
        EXPECT_EQ(fakes.trace->starting("pins.reconcile").size(), row.menuOpen ? 0u : 1u);
        // Cancels what this row armed, so its timer cannot fire while a later row runs the loop.
        m.hidingService->cancelRehide();
    }
}

}  // namespace
}  // namespace tovelin::test
