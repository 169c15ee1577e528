// The application delegate on a test desktop: the launch sequence and its shutdown, the
// duplicate-instance handoff against running instances of the scenario, the termination guard,
// URL commands, the Dock menu, reopen, intents and the settings window with its snapshot. The
// manager is the headless one over the recording fakes (ManagerTestSupport.h), installed as the
// shared instance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "ManagerTestSupport.h"
#include "app/MenuBarManager.h"
#include "app/TerminationGuard.h"
#include "app/TovelinAppDelegate.h"
#include "app/TovelinIntentRunner.h"
#include "app/TovelinSettingsWindow.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/appkit/Application.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessActivity.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/intents/AppShortcuts.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Registry.h"
#include "platform/system/ScreenCapture.h"
#include "platform/system/ShortcutRegistry.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/Inspector.h"
#include "triggers/KeyboardShortcutsService.h"

namespace tovelin::test {
namespace {

using platform::appkit::Application;
using platform::appkit::ApplicationActivationPolicy;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace ui = platform::ui;

// Base fixture of all tests here. It starts a test desktop from a scenario, installs the headless
// manager as the shared one and connects a fresh delegate to the application, but does not launch
// it. A test that needs the launch sequence calls `finishLaunching` itself; the others call the
// delegate directly.
class AppDelegateTest : public ManagerTest {
  protected:
    explicit AppDelegateTest(
        platform::desktop::Scenario scenario = ScenarioBuilder().laptop().build())
        : ManagerTest(std::move(scenario)) {
        // Activities are recorded for the whole process, so leftovers of an earlier test would
        // show up in this one's expectations.
        platform::ProcessActivity::reset();
        // The returned centre is kept so that the destructor can put it back. The test's own
        // centre counts the updates of this test alone.
        previousShortcuts = platform::intents::AppShortcutsCenter::install(shortcutsCenter);
        makeManager();
        // The delegate is reached without being handed a manager, so the shared instance has to be
        // in place before a test drives it.
        platform::Registry::install<MenuBarManager>(manager);
        // The recording workflows exist from the start, so a test can script them.
        manager->visibilityWorkflow();
        manager->statusItemRecoveryWorkflow();
        application = Application::shared();
        // A termination ends the test's application, not the test's loop.
        application->setTerminationHandler([] {});
        application->setDelegate(delegate);
    }
    // Undoes the process-wide installations of the constructor and also removes a renderer a test
    // may have left, so that the next test starts from the defaults.
    ~AppDelegateTest() override {
        platform::system::ScreenCapture::installRenderer({});
        platform::intents::AppShortcutsCenter::install(previousShortcuts);
        platform::ProcessActivity::reset();
        platform::Registry::install<MenuBarManager>(nullptr);
    }

    // Sets the environment variable that puts the application into its no-keychain automation
    // mode. Tests call it before the step they examine, as that step reads the mode. In this mode
    // breadcrumbs are written and stray terminations are cancelled.
    void automationMode() { desktop.context().environment["ROVAVUDE_DISABLE_KEYCHAIN"] = "1"; }
    // Returns the messages of the breadcrumb log without their date and process number, as these
    // differ from run to run. A log that cannot be read gives an empty list, which is how a test
    // sees that nothing was written.
    std::vector<std::string> breadcrumbs() {
        auto text = platform::FileSystem::current()->readFile(
            desktop.context().path(kLifecycleBreadcrumbLog));
        std::vector<std::string> messages;
        if (!text)
            return messages;
        std::size_t start = 0;
        while (start < text->size()) {
            auto end = text->find('\n', start);
            std::string line = text->substr(start, end - start);
            // "<date> pid=<n> message"
            auto space = line.find(' ', line.find(" pid=") + 1);
            // The search for the space starts just after the one in front of "pid=", so it finds
            // the one behind the number, even when the date has spaces of its own. "D pid=7 hello"
            // gives "hello".
            messages.push_back(line.substr(space + 1));
            start = end + 1;
        }
        return messages;
    }
    // The trace also holds other events; the prefix narrows it to the calls on the visibility
    // workflow, in the order they were made.
    std::vector<std::string> visibilityCalls() { return fakes.trace->starting("visibility."); }
    // Reads the tab from the drawn window instead of from a setting, so a test sees what the user
    // would. "closed" stands for no window or a hidden one, "?" for a window whose detail pane or
    // title cannot be read.
    std::string settingsTab() {
        auto window = settingsWindow();
        if (!window || !window->isVisible())
            return "closed";
        auto inspector = ui::inspect(*window);
        if (!inspector)
            return "?";
        auto title =
            inspector->find(ui::by::id("vell.settings.detail")).attribute("navigationTitle");
        return title ? std::get<std::string>(*title) : "?";
    }

    std::shared_ptr<platform::intents::AppShortcutsCenter> shortcutsCenter =
        std::make_shared<platform::intents::AppShortcutsCenter>();
    std::shared_ptr<platform::intents::AppShortcutsCenter> previousShortcuts;
    std::shared_ptr<Application> application;
    std::shared_ptr<TovelinAppDelegate> delegate = std::make_shared<TovelinAppDelegate>();
};

// Follows one run from launch to termination: what the launch sets up is checked first, then that
// the shutdown gives back the activity and both termination permissions.
TEST_F(AppDelegateTest, LaunchRunsItsStepsAndShutdownTakesBackTheKeepAlive) {
    // Both settings must precede the launch. The automation mode turns the breadcrumbs on, and
    // leaving the test host lets the launch refresh the app shortcuts.
    automationMode();
    desktop.context().isRunningUnderTestHost = false;
    application->finishLaunching();

    auto lines = logLines("App");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "🏁 applicationDidFinishLaunching START");
    EXPECT_EQ(lines.back(), "🏁 applicationDidFinishLaunching complete");
    EXPECT_THAT(breadcrumbs(), ElementsAre("applicationDidFinishLaunching start",
                                           "applicationDidFinishLaunching complete"));
    EXPECT_EQ(platform::UserDefaults::standard().integer("NSInitialToolTipDelay"), 100);
    EXPECT_EQ(shortcutsCenter->updateCount(), 1);
    EXPECT_THAT(platform::ProcessActivity::activeActivityReasons(),
                ElementsAre(TovelinAppDelegate::keepAliveReason));
    EXPECT_FALSE(platform::ProcessActivity::automaticTerminationAllowed());
    EXPECT_FALSE(platform::ProcessActivity::suddenTerminationAllowed());
    EXPECT_EQ(application->activationPolicy(), ApplicationActivationPolicy::accessory);

    auto shortcuts = KeyboardShortcutsService::shared();
    auto registry = platform::system::ShortcutRegistry::current();
    EXPECT_EQ(shortcuts->menuBarManager.lock(), manager);
    // Exactly one handler for each name: none would leave a shortcut dead, two would run its
    // action twice.
    for (const auto& name : KeyboardShortcutsService::names())
        EXPECT_EQ(registry->handlerCount(name), 1u) << name;
    EXPECT_EQ(platform::UserDefaults::standard().boolean(
                  KeyboardShortcutsService::defaultsInitializedKey),
              true);
    EXPECT_EQ(registry->shortcut("toggleHiddenItems"),
              (platform::system::KeyCombination{42, 0x100000}));
    // Not every shortcut gets a default: this one stays unassigned although its handler is
    // registered.
    EXPECT_EQ(registry->shortcut("openSettings"), std::nullopt);
    // The launch event is sent from queued work, so the loop has to run before the trace can show
    // it.
    desktop.runUntilIdle();
    EXPECT_THAT(fakes.trace->starting("event("), ElementsAre("event(app_launch_v1,none,none)"));

    // Without this request the guard would cancel the termination, since the test runs in the
    // automation mode.
    delegate->explicitTerminationWasRequested();
    application->terminate();
    EXPECT_TRUE(application->isTerminated());
    EXPECT_THAT(breadcrumbs(), ElementsAre("applicationDidFinishLaunching start",
                                           "applicationDidFinishLaunching complete",
                                           "explicitTerminationRequested reason=notification",
                                           "applicationShouldTerminate allow explicit=true",
                                           "applicationWillTerminate explicit=true"));
    EXPECT_THAT(platform::ProcessActivity::activeActivityReasons(), IsEmpty());
    EXPECT_TRUE(platform::ProcessActivity::automaticTerminationAllowed());
    EXPECT_TRUE(platform::ProcessActivity::suddenTerminationAllowed());
}

// The counterpart of the launch test with neither setting made: the launch still runs to its last
// log line, but leaves out the shortcut refresh and the breadcrumbs.
TEST_F(AppDelegateTest, UnderTheTestHarnessTheShortcutsAreNotRefreshedAndNoBreadcrumbIsWritten) {
    application->finishLaunching();
    EXPECT_EQ(shortcutsCenter->updateCount(), 0);
    EXPECT_THAT(breadcrumbs(), IsEmpty());
    EXPECT_EQ(logLines("App").back(), "🏁 applicationDidFinishLaunching complete");
}

// The launch never ran, so there is no activity to end. The shutdown must cope with the null
// pointer and still allow automatic termination.
TEST_F(AppDelegateTest, ShutdownWithoutAnActivityStillAllowsTermination) {
    delegate->terminateApplication();
    EXPECT_TRUE(platform::ProcessActivity::automaticTerminationAllowed());
    EXPECT_EQ(delegate->keepAliveActivity, nullptr);
}

TEST_F(AppDelegateTest, TheGuardCancelsStrayTerminationsInTheAutomationModeOnly) {
    automationMode();
    // No one has asked for this termination explicitly, so the delegate refuses it and the
    // application goes on. The same application can then be asked again below.
    application->terminate();
    EXPECT_FALSE(application->isTerminated());
    EXPECT_TRUE(logged("App",
                       "Cancelling unexpected termination request during no-keychain "
                       "automation."));

    // The harness's token in the environment and the file: the same request is allowed and the
    // file is gone.
    desktop.context().environment["TOVELIN_AUTOMATION_QUIT_TOKEN"] = " t-42\n";
    auto token = desktop.context().path(kAutomationQuitTokenFile);
    // The environment value has a space and a line break around it and the file does not, so the
    // match shows that surrounding whitespace is ignored.
    ASSERT_TRUE(platform::FileSystem::current()->writeFile(token, "t-42"));
    application->terminate();
    EXPECT_TRUE(application->isTerminated());
    EXPECT_TRUE(delegate->explicitTerminationRequested);
    // The file is used up by the request it allowed, so it cannot allow a later one.
    EXPECT_FALSE(platform::FileSystem::current()->fileExists(token));
    // The order matters: the marker is recorded as an explicit request before the decision, which
    // is why the second decision already reads explicit=true.
    EXPECT_THAT(breadcrumbs(), ElementsAre("applicationShouldTerminate cancel unexpected",
                                           "explicitTerminationRequested reason=automation-marker",
                                           "applicationShouldTerminate allow explicit=true",
                                           "applicationWillTerminate explicit=true"));
}

// Covers two ways to mark a quit as wanted: the notification, which only sets the flag, and the
// Dock menu's Quit item, which records its own reason and terminates.
TEST_F(AppDelegateTest, QuitFromTheStatusMenuOrTheDockIsExplicit) {
    automationMode();
    application->finishLaunching();
    platform::NotificationCenter::defaultCenter().post(
        TovelinAppDelegate::explicitTerminationNotification);
    EXPECT_TRUE(delegate->explicitTerminationRequested);

    auto menu = delegate->makeDockMenu();
    // Quit is the last item whether or not the update item is present, so it is taken from the end
    // and not by index.
    platform::appkit::Menu::performAction(menu->items().back(), {});
    EXPECT_TRUE(application->isTerminated());
    EXPECT_THAT(breadcrumbs(), Contains("explicitTerminationRequested reason=dock-menu"));
}

// ---- URL commands ----------------------------------------------------------------------------

TEST_F(AppDelegateTest, URLCommandsReachTheirActions) {
    struct Row {
        const char* url;
        std::vector<std::string> visibility;
        std::string tab;  // the settings window afterwards
    };
    // The rows share one window and run in order, so a row's tab also depends on those before it.
    // Upper and lower case do not matter in scheme or command, the command may stand in the host
    // or the path, and further path parts are ignored: "health/now" opens Health.
    const Row rows[] = {
        {"TOVELIN://Toggle", {"visibility.toggleHiddenItems(automation)"}, "closed"},
        {"tovelin://show?q=x", {"visibility.showHiddenItems"}, "closed"},
        {"tovelin:///hide", {"visibility.hideHiddenItems"}, "closed"},
        {"tovelin://settings", {}, "Control"},
        {"tovelin:///health/now", {}, "Health"},
        {"tovelin://settings", {}, "Health"},  // keeps the tab it shows
        {"tovelin:", {}, "Health"},
        {"https://toggle", {}, "Health"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        fakes.trace->take();
        // The second URL would hide the icons if it were carried out. The expected calls show that
        // only the first URL of a list counts, even when that one is unknown or has another
        // scheme.
        delegate->handleOpenURLs({row.url, "tovelin://hide"});
        desktop.runUntilIdle();
        EXPECT_EQ(visibilityCalls(), row.visibility);
        EXPECT_EQ(settingsTab(), row.tab);
    }
    // Comes from the row "tovelin:", which names no command and is therefore logged with an empty
    // name.
    EXPECT_TRUE(logged("App", "🌐 Unknown URL command: "));
    // Another scheme is not ours: every list is logged as received, but only ours as commands.
    auto lines = logLines("App");
    auto count = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    // Eight rows give eight received lists; the https row is not counted as a command, which
    // leaves seven.
    EXPECT_EQ(count("🌐 URL open request received"), 8);
    EXPECT_EQ(count("🌐 URL command: "), 7);
}

// Parameter names are case-sensitive and the first match wins: "Q" is passed over, "q=wi%20fi" is
// decoded to "wi fi", and the later "q" is ignored.
TEST_F(AppDelegateTest, SearchOpensTheIconPanelWithTheFirstQuery) {
    delegate->handleOpenURLs({"tovelin://search?Q=no&q=wi%20fi&q=other"});
    desktop.runUntilIdle();
    EXPECT_EQ(visibilityCalls(), std::vector<std::string>{"visibility.showHiddenItemsNow(search)"});
    ASSERT_TRUE(fakes.searchWindow->lastShowRequest);
    EXPECT_EQ(fakes.searchWindow->lastShowRequest->mode, SearchWindowController::Mode::findIcon);
    EXPECT_EQ(fakes.searchWindow->lastShowRequest->searchText, "wi fi");

    delegate->handleOpenURLs({"tovelin://search"});
    desktop.runUntilIdle();
    // No parameter gives no text at all, which differs from the empty text in the Quick Search
    // test below.
    EXPECT_EQ(fakes.searchWindow->lastShowRequest->searchText, std::nullopt);
}

// Runs both search entries with a refusal each. The two authentication calls must stay the only
// visibility calls, with nothing revealed and no panel shown.
TEST_F(AppDelegateTest, SearchAndQuickSearchStopWhenTheRequiredAuthenticationIsRefused) {
    manager->settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    // Lets the work that follows the settings change finish, so that emptying the trace next
    // removes its entries as well.
    desktop.runUntilIdle();
    fakes.trace->take();
    // One answer for each entry: the URL uses the first, the intent the second.
    fakes.visibility->authenticationAnswers = {false, false};

    delegate->handleOpenURLs({"tovelin://search?q=wifi"});
    desktop.runUntilIdle();
    // The name is a parameter and not a capture. Parameters live in the coroutine's frame, while
    // captures belong to the lambda object, which may be gone when the coroutine resumes.
    platform::spawn(
        [](std::string name) -> platform::Async<void> {
            auto result = co_await performTovelinIntent(std::move(name), "wifi");
            (void)result;
        },
        std::string("QuickSearchTovelinIntent"));
    desktop.runUntilIdle();
    EXPECT_EQ(visibilityCalls(),
              (std::vector<std::string>{"visibility.authenticate(Unlock hidden icons)",
                                        "visibility.authenticate(Unlock hidden icons)"}));
    EXPECT_EQ(fakes.searchWindow->showCount, 0);
    EXPECT_TRUE(logged("App", "🌐 URL command blocked by auth: search"));
}

// The search URL and Quick Search are one request: with authentication required each asks once,
// reveals without asking again, and opens the Icon Panel with its text trimmed.
TEST_F(AppDelegateTest, BothSearchDoorsAskOnceThenRevealAndOpenTheTrimmedText) {
    manager->settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    desktop.runUntilIdle();
    struct Door {
        const char* name;
        std::function<void()> ask;
    };
    // Both texts are the same after decoding: "%20wi%20fi%0A" becomes " wi fi" with a line break
    // at its end. Any difference in the result would come from the entry and not from the input.
    const Door doors[] = {
        {"the search URL", [&] { delegate->handleOpenURLs({"tovelin://search?q=%20wi%20fi%0A"}); }},
        {"Quick Search",
         [] {
             platform::spawn([]() -> platform::Async<void> {
                 auto result =
                     co_await performTovelinIntent("QuickSearchTovelinIntent", " wi fi\n");
                 (void)result;
             });
         }},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        fakes.trace->take();
        // Cleared for each entry, or the second could pass on the request the first one left
        // behind.
        fakes.searchWindow->lastShowRequest.reset();
        // A single answer is enough because the reveal that follows must not ask again.
        fakes.visibility->authenticationAnswers = {true};
        door.ask();
        desktop.runUntilIdle();
        EXPECT_EQ(visibilityCalls(),
                  (std::vector<std::string>{"visibility.authenticate(Unlock hidden icons)",
                                            "visibility.showHiddenItemsNow(search)"}));
        ASSERT_TRUE(fakes.searchWindow->lastShowRequest);
        EXPECT_EQ(fakes.searchWindow->lastShowRequest->searchText, "wi fi");
    }
}

// Whitespace alone is trimmed to an empty text, which is still a valid request: the intent
// succeeds and the panel opens with "" as its text.
TEST_F(AppDelegateTest, QuickSearchWithAnEmptyTextOpensAnEmptyIconPanel) {
    platform::spawn([]() -> platform::Async<void> {
        auto result = co_await performTovelinIntent("QuickSearchTovelinIntent", "  \n");
        EXPECT_TRUE(result.has_value());
    });
    desktop.runUntilIdle();
    ASSERT_TRUE(fakes.searchWindow->lastShowRequest);
    EXPECT_EQ(fakes.searchWindow->lastShowRequest->searchText, "");
}

// ---- Dock menu and reopen ---------------------------------------------------------------------

std::vector<std::string> titles(const platform::appkit::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items())
        out.push_back(item->isSeparatorItem() ? "-" : item->title());
    return out;
}

TEST_F(AppDelegateTest, TheDockMenuHasItsItemsAndAnAppStoreBuildNoUpdateItem) {
    EXPECT_THAT(titles(*delegate->makeDockMenu()),
                ElementsAre("Show All Icons", "-", "Settings...", "Check for Updates...",
                            "About / Report a Bug...", "-", "Quit Tovelin"));
    // A product number marks an App Store build, also with spaces around it, and drops the update
    // item. The menu is made anew for each call, so the changed value takes effect at once.
    desktop.context().mainBundle.infoDictionary["AppStoreProductID"] = " 1234 ";
    EXPECT_THAT(titles(*delegate->makeDockMenu()),
                ElementsAre("Show All Icons", "-", "Settings...", "About / Report a Bug...", "-",
                            "Quit Tovelin"));
    // Whitespace alone counts as no number, so the update item returns and the menu has seven
    // entries again, separators included.
    desktop.context().mainBundle.infoDictionary["AppStoreProductID"] = " \n";
    EXPECT_EQ(titles(*delegate->makeDockMenu()).size(), 7u);

    auto menu = delegate->makeDockMenu();
    // Index 4 holds only while the update item is there: Show All Icons, separator, Settings,
    // Check for Updates, About.
    platform::appkit::Menu::performAction(menu->items()[4], {});  // About
    EXPECT_EQ(settingsTab(), "About");
}

// Adds nothing to the base; it only groups the test that replaces the manager under a suite of its
// own.
class DockShowAllTest : public AppDelegateTest {};

TEST_F(DockShowAllTest, ShowAllIconsAsksForTheRequiredAuthenticationWhileHidden) {
    // The fixture and the registry both give up the first manager before the second is made, so
    // they never refer to different managers once the new one is installed.
    manager.reset();
    platform::Registry::install<MenuBarManager>(nullptr);
    makeManagerWithStatusItems();
    platform::Registry::install<MenuBarManager>(manager);
    manager->visibilityWorkflow();
    // Hiding is a coroutine, so it is spawned and the loop is run for a second before the state is
    // checked. The service is passed as a parameter, which keeps it alive until the coroutine has
    // ended.
    platform::spawn(
        [](std::shared_ptr<HidingService> hiding) -> platform::Async<void> {
            co_await hiding->hide();
        },
        manager->hidingService);
    desktop.runFor(1);
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    // Set only after the icons are hidden, so that the authentication requirement affects the Dock
    // action and not the preparation.
    manager->settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    desktop.runUntilIdle();
    fakes.trace->take();

    fakes.visibility->authenticationAnswers = {false};
    delegate->showAllIconsFromDock();
    desktop.runFor(1);
    EXPECT_EQ(visibilityCalls(),
              std::vector<std::string>{"visibility.authenticate(Show hidden menu bar icons)"});
    // The refusal must leave the icons as they were, not only skip a message.
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);

    fakes.visibility->authenticationAnswers = {true};
    delegate->showAllIconsFromDock();
    desktop.runFor(1);
    // Only leaving the hidden state matters here; the exact state that follows is not fixed.
    EXPECT_NE(manager->hidingService->state.get(), HidingState::hidden);
}

// Runs three cases on one window: no window opens Settings, a visible one is left alone, and a
// status item missing from the menu bar opens Health.
TEST_F(AppDelegateTest, ReopenOpensSettingsUnlessAWindowIsVisibleAndHealthWhenSuppressed) {
    EXPECT_TRUE(application->reopen());
    EXPECT_EQ(settingsTab(), "Control");
    EXPECT_TRUE(application->isActive());

    // With the window open nothing changes.
    EXPECT_TRUE(delegate->handleReopen(true));
    EXPECT_EQ(settingsTab(), "Control");

    auto suppressed = healthySnapshot();
    suppressed.offMenuBar = true;
    fakes.recovery->snapshots = {suppressed};
    // The argument still says that a window is visible, so this shows that the suppressed status
    // item takes priority over that check.
    EXPECT_TRUE(delegate->handleReopen(true));
    EXPECT_EQ(settingsTab(), "Health");
    EXPECT_EQ(application->activationPolicy(), ApplicationActivationPolicy::regular);
    EXPECT_TRUE(logged("App",
                       "Reopen while the status item looks system-suppressed — surfacing "
                       "Health so the user can recover (#157)"));
}

// ---- The settings window and its snapshot ------------------------------------------------------

TEST_F(AppDelegateTest, TheSettingsWindowIsOneWindowThatClosingOnlyHides) {
    // Asks for a tab, so that the second opening further down, which names none, can show that the
    // tab survived the closing.
    openSettingsWindow(SettingsView::SettingsTab::rules);
    auto window = settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Tovelin Settings");
    EXPECT_EQ(window->contentSize(), (platform::Size{720, 600}));
    EXPECT_EQ(window->contentMinSize(), (platform::Size{640, 400}));
    EXPECT_EQ(window->effectiveAppearance(), "NSAppearanceNameDarkAqua");
    window->close();
    EXPECT_FALSE(window->isVisible());
    openSettingsWindow(std::nullopt);
    // Comparing the pointers shows that the window is reused and not made again.
    EXPECT_EQ(settingsWindow(), window);
    EXPECT_EQ(settingsTab(), "Rules");
}

// Starts the snapshot as a task. Its result can be read only after the test has run the loop, so
// each caller does that first.
platform::Task<bool> snapshot(std::string path) {
    return platform::spawn(writeSettingsWindowSnapshot, std::move(path));
}

TEST_F(AppDelegateTest, SnapshotsAreWrittenOnlyOfAnOpenWindowAndOnlyWhereThePolicyAllows) {
    // A renderer with fixed bytes makes the written file predictable and leaves the path rules as
    // the thing under test.
    platform::system::ScreenCapture::installRenderer(
        [](const platform::appkit::Window&, double) -> platform::Result<std::string> {
            return std::string("\x89PNG fake");
        });
    auto fileSystem = platform::FileSystem::current();
    const std::string inTemp = desktop.context().temporaryDirectory + "/shots/settings.png";
    const std::string outside = desktop.context().home + "/elsewhere/settings.png";

    // The path is an allowed one, so the refusal can only come from the missing window.
    auto closed = snapshot(inTemp);
    desktop.runUntilIdle();
    EXPECT_EQ(closed.result(), false);

    openSettingsWindow(std::nullopt);
    struct Row {
        std::string path;
        bool written;
    };
    // The rows are a blank path, one outside the temporary folder, one with another extension, and
    // the allowed one. The allowed path comes last, so the refused ones cannot profit from a
    // folder it created.
    const Row rows[] = {{"   ", false}, {outside, false}, {inTemp + ".txt", false}, {inTemp, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        auto task = snapshot(row.path);
        desktop.runUntilIdle();
        EXPECT_EQ(task.result(), row.written);
    }
    EXPECT_EQ(fileSystem->readFile(inTemp).value_or(""), "\x89PNG fake");
    // A refused path creates no folder either.
    EXPECT_FALSE(fileSystem->fileExists(desktop.context().home + "/elsewhere"));

    // With no renderer the capture fails although window and path are fine, and the failure
    // reaches the caller as false.
    platform::system::ScreenCapture::installRenderer({});
    auto uncaptured = snapshot(inTemp);
    desktop.runUntilIdle();
    EXPECT_EQ(uncaptured.result(), false);
}

TEST_F(AppDelegateTest, TheSettingsWindowsSnapshotIsThePngTheDisplayDraws) {
    // No renderer installed by the test: the one the desktop's start connects draws it.
    const std::string path = desktop.context().temporaryDirectory + "/settings.png";
    openSettingsWindow(std::nullopt);
    auto task = snapshot(path);
    desktop.runUntilIdle();
    ASSERT_EQ(task.result(), true);
    const std::string png = platform::FileSystem::current()->readFile(path).value_or("");
    // The checks below read up to byte 24: the signature takes 8 bytes, and the width and height
    // of a PNG stand at offsets 16 and 20.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // PNG stores its numbers with the highest byte first. The cast to unsigned keeps a byte above
    // 127 from being sign-extended and spoiling the higher bits.
    auto bigEndian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(png[at + i]);
        return value;
    };
    const auto frame = settingsWindow()->frame();
    // The scale is derived from the width instead of being assumed: 1440 pixels for a 720 wide
    // frame give 2. The height must then follow the same scale, to within one pixel of rounding.
    const double scale = static_cast<double>(bigEndian(16)) / frame.size.width;
    EXPECT_GE(scale, 1.0);
    EXPECT_NEAR(bigEndian(20), frame.size.height * scale, 1.0);
}

// ---- Duplicate-instance handoff ---------------------------------------------------------------

struct Instance {
    int pid;
    std::optional<int> build;  // none: the bundle has no readable number
};

// Adds each instance twice, as a running process and as the bundle it came from. The shared path
// links them and contains the pid to stay unique: 900 gives "/Applications/Tovelin 900.app". The
// common bundle identifier is what makes them duplicates.
platform::desktop::Scenario withRunningInstances(const std::vector<Instance>& instances) {
    auto scenario = ScenarioBuilder().laptop().build();
    for (const auto& instance : instances) {
        platform::desktop::ApplicationSpec app;
        app.id = "tovelin-" + std::to_string(instance.pid);
        app.bundleIdentifier = "com.tovelin.app";
        app.name = "Tovelin";
        app.pid = instance.pid;
        app.bundlePath = "/Applications/Tovelin " + std::to_string(instance.pid) + ".app";
        app.activationPolicy = 1;
        scenario.applications.push_back(app);
        platform::desktop::BundleSpec bundle;
        bundle.path = *app.bundlePath;
        bundle.bundleIdentifier = "com.tovelin.app";
        // Without a number the dictionary stays unset, so the instance has a bundle but no build
        // to compare.
        if (instance.build)
            bundle.infoDictionary = {{"CFBundleVersion", std::to_string(*instance.build)}};
        scenario.bundles.push_back(bundle);
    }
    return scenario;
}

// Base of the handoff tests. A test gives its own build to `launchAs` and then moves the clock,
// since the decision to yield is carried out after the grace period.
class HandoffTest : public AppDelegateTest {
  protected:
    explicit HandoffTest(const std::vector<Instance>& instances)
        : AppDelegateTest(withRunningInstances(instances)) {}
    // Calls only the duplicate check and not the whole launch, so the log and the processes show
    // the handoff alone. The build has to be written first because the check reads it from the
    // main bundle.
    void launchAs(std::optional<int> build) {
        if (build)
            desktop.context().mainBundle.infoDictionary["CFBundleVersion"] = std::to_string(*build);
        else
            desktop.context().mainBundle.infoDictionary->erase("CFBundleVersion");
        delegate->terminateDuplicateInstances();
    }
    bool running(int pid) { return desktop.desktop().process(pid).has_value(); }
};

// TEST_F needs a fixture that can be made without arguments, so each set of running instances has
// a class of its own.
class HandoffWithOneInstanceTest : public HandoffTest {
  protected:
    HandoffWithOneInstanceTest() : HandoffTest({{900, 1}}) {}
};

class HandoffWithTwoInstancesTest : public HandoffTest {
  protected:
    // The higher build has the higher pid and is listed first, so neither list order nor pid order
    // follows the build numbers.
    HandoffWithTwoInstancesTest() : HandoffTest({{950, 12}, {940, 10}}) {}
};

TEST_F(HandoffWithOneInstanceTest, TheSameBuildYieldsToTheRunningOneAfterTheGracePeriod) {
    launchAs(1);
    EXPECT_TRUE(logged("App",
                       "Duplicate launch detected for bundle com.tovelin.app. Waiting 2s "
                       "for handoff before termination."));
    // The two steps lie on either side of the 2 second period: at 1.9 the application still runs,
    // at 2.1 it has ended.
    desktop.runFor(1.9);
    EXPECT_FALSE(application->isTerminated());
    desktop.runFor(0.2);
    EXPECT_TRUE(application->isTerminated());
    EXPECT_TRUE(running(900));
    // Yielding also brings the running instance to the front, so the user's launch is still
    // answered by a window owner that stays.
    EXPECT_EQ(desktop.desktop().frontmostPid(), 900);
}

// Here the launch itself has no number while the running instance has build 1. Nothing shows the
// launch to be newer, so it ends after the usual period.
TEST_F(HandoffWithOneInstanceTest, AnUnreadableBuildOnEitherSideYields) {
    launchAs(std::nullopt);
    desktop.runFor(2.1);
    EXPECT_TRUE(application->isTerminated());
}

// The running instance quits at 1 second and the clock goes on to 2.5, past the end of the period.
// The instances are looked at again then, and with none left this launch stays.
TEST_F(HandoffWithOneInstanceTest, AnInstanceThatQuitsInTheGracePeriodLeavesThisOneRunning) {
    launchAs(1);
    desktop.runFor(1);
    desktop.desktop().quit(900);
    desktop.runFor(1.5);
    EXPECT_FALSE(application->isTerminated());
    EXPECT_TRUE(
        logged("App", "Duplicate launch handoff resolved; keeping current instance alive."));
}

TEST_F(HandoffWithOneInstanceTest, TheAutomationModeSkipsTheHandoff) {
    automationMode();
    launchAs(1);
    // Three seconds are well past the grace period, so a termination that was merely delayed would
    // be noticed.
    desktop.runFor(3);
    EXPECT_FALSE(application->isTerminated());
    EXPECT_TRUE(logged("App",
                       "Skipping duplicate-instance termination guard for no-keychain "
                       "automation launch."));
}

TEST_F(HandoffWithTwoInstancesTest, AnOlderLaunchYieldsToTheLowestPidOfTheNewerOnes) {
    // Build 11 lies between the running builds 10 and 12, so it is not newer than all of them and
    // the launch yields. The process brought to the front is 940, the lower pid.
    launchAs(11);
    desktop.runFor(2.1);
    EXPECT_TRUE(application->isTerminated());
    EXPECT_EQ(desktop.desktop().frontmostPid(), 940);
}

// Build 13 is above the highest running build, 12, which is also the one the log names. Both
// instances are ended, and after the grace period this launch is still there.
TEST_F(HandoffWithTwoInstancesTest, ANewerLaunchAsksEveryRunningOneToTerminate) {
    launchAs(13);
    desktop.runFor(2.1);
    EXPECT_FALSE(application->isTerminated());
    EXPECT_FALSE(running(940));
    EXPECT_FALSE(running(950));
    EXPECT_TRUE(logged("App",
                       "This launch (build 13) is newer than the surviving instance(s) (build "
                       "12) for bundle com.tovelin.app. Terminating the stale instance(s) and "
                       "keeping the update."));
}

}  // namespace
}  // namespace tovelin::test
