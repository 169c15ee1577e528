/*
 * Builds the simulated desktop, starts the menu bar manager on it and wraps its asynchronous
 * services in helpers that a test can call in sequence. A helper typically spawns a coroutine and
 * then runs the desktop, either for a fixed time or until a result is set. The constructor
 * prepares settings and logs, and launch() has to follow before the state and visibility helpers,
 * which dereference the manager it makes. The destructor takes the shared objects out again.
 */
#include "BrowseDesktop.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "browse/SearchService.h"
#include "browse/SearchWindowController.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Application.h"
#include "platform/events/Event.h"
#include "platform/runtime/Registry.h"
#include "platform/ui/HostingView.h"
#include "settings/PersistenceService.h"

namespace tovelin::test {

// Works on a copy of the given builder and returns it, so a caller can chain further owners after
// these. Deep gets position 20000 to stand left of the always-hidden separator, which the fixture
// stores at 10000.
ScenarioBuilder browseOwners(std::optional<ScenarioBuilder> screens) {
    ScenarioBuilder b = screens ? *screens : ScenarioBuilder().laptop();
    b.app("com.example.menu", "MenuOwner")
        .item("menu.status", 30)
        .app("com.example.window", "WindowOwner")
        .item("window.status", 30)
        .app("com.example.noax", "NoActions")
        .item("noax.status", 30)
        .app("com.example.slow", "SlowOwner")
        .item("slow.status", 30)
        .app("com.example.hung", "HungOwner")
        .item("hung.status", 30)
        .app("com.example.twin", "Twin")
        .item("twin.a", 30)
        .item("twin.b", 30)
        .app("com.example.noextras", "NoExtras")
        .item("noextras.status", 30)
        .app("com.example.deep", "Deep")
        .item("deep.status", 30)
        .position(20000);
    return b;
}

namespace {

// Runs on every scenario the fixture receives, after the caller has built it. Entries are matched
// by identifier, and a match replaces the whole accessibility value, so settings a caller gave
// these particular owners are lost; other owners keep theirs.
platform::desktop::Scenario withProfiles(platform::desktop::Scenario s) {
    for (auto& spec : s.menuBar) {
        if (spec.identifier == "window.status")
            spec.accessibility = {{"reaction", "window"}};
        if (spec.identifier == "noax.status")
            spec.accessibility = {{"actions", nlohmann::json::array()}};
    }
    for (auto& app : s.applications) {
        if (app.id == "com.example.slow")
            app.accessibility = {{"latency", 0.12}};
        if (app.id == "com.example.noextras")
            app.hasExtrasMenuBar = false;
    }
    return s;
}

}  // namespace

// The initializers rely on the member order in the header: logs has to exist before install()
// receives it, and the store returned by that call is kept for the destructor to put back.
BrowseDesktopTest::BrowseDesktopTest(platform::desktop::Scenario scenario)
    : desktop(withProfiles(std::move(scenario))),
      logs(std::make_shared<platform::LogStore>()),
      previousLogs(platform::LogStore::install(logs)) {
    // Only the presence of the variable counts; an empty value turns the echo on as well.
    logs->setEchoesToStandardError(std::getenv("ECHO_LOGS") != nullptr);
    desktop.context().environment.emplace("TOVELIN_UI_TESTING", "1");
    stored.hasCompletedOnboarding = true;
    stored.hasCompletedHealthWizard = true;
    stored.rehideDelay = 5;
    // The always-hidden separator where an earlier arrangement left it, right of Deep: a launch
    // with the section on finds Deep in it (a section switched on later is a new one, empty).
    StatusBarController::setPreferredPosition(
        10000, StatusBarController::alwaysHiddenSeparatorAutosaveName());
}

// The fixture drops its own reference to the manager before clearing the registry's. The earlier
// log store comes back last, so anything logged during these steps still lands in this test's
// store.
BrowseDesktopTest::~BrowseDesktopTest() {
    platform::appkit::Application::shared()->modals().setHandler({});
    manager.reset();
    platform::Registry::install<MenuBarManager>(nullptr);
    platform::Registry::install<SearchWindowController>(nullptr);
    platform::Registry::install<SearchService>(nullptr);
    platform::LogStore::install(previousLogs);
}

// Settings are read from `stored` here, so a test changes them before this call. A failed ASSERT
// leaves only this function, and the calling test goes on.
void BrowseDesktopTest::launch() {
    ASSERT_TRUE(PersistenceService::shared()->saveSettings(stored));
    manager = MenuBarManager::make(PersistenceService::shared(), nullptr, services);
    platform::Registry::install<MenuBarManager>(manager);
    // Past the start-up checks, whose follow-up re-arms a short rehide of its own.
    desktop.runFor(5);
    ASSERT_NE(manager->mainStatusItem(), nullptr);
}

HidingState BrowseDesktopTest::state() {
    return manager->hidingService->state.get();
}

namespace {

// Takes the manager by value so that the coroutine holds it while suspended, which also keeps the
// `hiding` reference usable. 0 shows, 1 shows all sections, and any other value hides.
platform::Async<void> changeVisibility(std::shared_ptr<MenuBarManager> manager, int what) {
    HidingService& hiding = *manager->hidingService;
    if (what == 0)
        co_await hiding.show();
    else if (what == 1)
        co_await hiding.showAll();
    else
        co_await hiding.hide();
}

}  // namespace

void BrowseDesktopTest::showIcons() {
    // The run is for a fixed time and does not check that the change finished; a test that depends
    // on it checks state() afterwards.
    platform::spawn(changeVisibility, manager, 0);
    desktop.runFor(0.5);
}

void BrowseDesktopTest::showAllIcons() {
    platform::spawn(changeVisibility, manager, 1);
    desktop.runFor(0.5);
}

void BrowseDesktopTest::hideIcons() {
    platform::spawn(changeVisibility, manager, 2);
    desktop.runFor(1);
}

platform::desktop::StatusItemInfo BrowseDesktopTest::item(const std::string& identifier) {
    return desktop.info(desktop.item(identifier));
}

RunningApp BrowseDesktopTest::listed(const std::string& identifier) {
    // Stays unset until the scan ends, which keeps a finished scan that found nothing apart from
    // one still running.
    std::optional<std::vector<MenuBarItemPosition>> items;
    platform::spawn(
        [](std::optional<std::vector<MenuBarItemPosition>>* out) -> platform::Async<void> {
            auto accessibility = AccessibilityService::shared();
            accessibility->invalidateMenuBarItemPositionCache();
            std::vector<MenuBarItemPosition> found =
                co_await accessibility->listMenuBarItemsWithPositions();
            *out = std::move(found);
        },
        &items);
    // If the scan does not finish, the loop below sees an empty list and the item is reported as
    // not listed too, with a default RunningApp returned.
    EXPECT_TRUE(desktop.runUntil([&] { return items.has_value(); }));
    for (const auto& i : items.value_or(std::vector<MenuBarItemPosition>{}))
        if (i.app.menuExtraIdentifier == identifier)
            return i.app;
    ADD_FAILURE() << identifier << " is not listed";
    return {};
}

platform::Rect BrowseDesktopTest::eventFrame(const std::string& identifier) {
    return desktop.desktop().toEventRect(item(identifier).frame);
}

bool BrowseDesktopTest::onScreen(const std::string& identifier) {
    return item(identifier).onScreen;
}

std::vector<std::string> BrowseDesktopTest::log(const std::string& category) {
    return logs->messages(category);
}

// Compares whole messages; part of a line does not match.
bool BrowseDesktopTest::logged(const std::string& category, const std::string& line) {
    auto lines = log(category);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void BrowseDesktopTest::openBrowseWindow(SearchWindowMode mode) {
    SearchWindowController::shared()->show(mode, std::nullopt);
    desktop.runFor(0.1);
    ASSERT_TRUE(window() && window()->isVisible());
    const platform::Rect frame = window()->frame();
    // The window frame has a bottom-left origin while events use a top-left one, so the centre is
    // converted before the pointer is moved.
    platform::events::warpMouseCursorPosition(
        desktop.desktop().toEventPoint({frame.midX(), frame.midY()}));
    desktop.runFor(0.9);
}

std::shared_ptr<platform::appkit::Window> BrowseDesktopTest::window() {
    return SearchWindowController::shared()->window;
}

// Needs an open window, since both the window and the inspector are dereferenced unchecked.
platform::ui::Inspector BrowseDesktopTest::browseView() {
    return *platform::ui::inspect(*window());
}

platform::Point BrowseDesktopTest::centre(const platform::ui::NodeRef& n) {
    return {n.frame().midX(), n.frame().midY()};
}

void BrowseDesktopTest::click(const platform::ui::NodeRef& n) {
    ASSERT_TRUE(n.exists());
    // Computed once, so press and release hit the same point even if the press changes the view.
    const platform::Point p = centre(n);
    window()->mouseDown(p);
    window()->mouseUp(p);
    desktop.runFor(0.05);
}

void BrowseDesktopTest::activate(const RunningApp& app, bool rightClick,
                                 SearchServiceSupport::ActivationOrigin origin) {
    bool done = false;
    // The lambda captures nothing and takes everything as parameters, because these are kept in
    // the coroutine frame while the lambda object itself is gone once this statement ends.
    platform::spawn(
        [](RunningApp app, bool right, SearchServiceSupport::ActivationOrigin origin,
           bool* done) -> platform::Async<void> {
            co_await SearchService::shared()->activate(app, right, origin);
            *done = true;
        },
        app, rightClick, origin, &done);
    // An activation that overruns the limit is recorded as a failure, and the test continues.
    EXPECT_TRUE(desktop.runUntil([&] { return done; }, 30));
}

}  // namespace tovelin::test
