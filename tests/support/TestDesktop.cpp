/*
 * Composes simulated desktops step by step and runs tests on them under a virtual main loop. The
 * builder's modifiers act on the screen, application or status item added last, so the order of
 * calls matters. The fixture installs its own preferences, loop and desktop, and puts the earlier
 * preferences and desktop back when destroyed. One status item preference store serves every
 * restart, so a later start is given the same store as the first.
 */
#include "support/TestDesktop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/appkit/Application.h"
#include "platform/appkit/Event.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/runtime/Registry.h"
#include "platform/start/DesktopStart.h"

namespace tovelin::test {

using namespace platform;
using namespace platform::desktop;

ScenarioBuilder::ScenarioBuilder() {
    scenario_.name = "test";
    // The centre of the 1512 by 982 screen that laptop() adds.
    scenario_.pointer = Point{756, 491};
}

ScenarioBuilder& ScenarioBuilder::screen(Rect frame, std::optional<std::uint32_t> displayID) {
    ScreenSpec s;
    s.displayID = displayID.value_or(nextDisplay_);
    // Keeps automatic ids clear of explicit ones: with 6 as the next id, an explicit 9 moves it to
    // 10 and an explicit 2 to 7.
    nextDisplay_ = std::max(nextDisplay_, s.displayID) + 1;
    s.frame = frame;
    s.name = "Display " + std::to_string(s.displayID);
    s.backingScale = 2;
    scenario_.screens.push_back(s);
    return *this;
}

ScenarioBuilder& ScenarioBuilder::notch(double x, double width) {
    if (!scenario_.screens.empty())
        scenario_.screens.back().cameraHousing = std::pair{x, width};
    return *this;
}

// Does nothing without a screen. Passing false clears the flag but leaves the screen's name alone.
ScenarioBuilder& ScenarioBuilder::builtIn(bool builtIn) {
    if (!scenario_.screens.empty()) {
        scenario_.screens.back().builtIn = builtIn;
        if (builtIn)
            scenario_.screens.back().name = "Built-in Retina Display";
    }
    return *this;
}

platform::desktop::Scenario defaultDesktopWithoutTopBarHost() {
    platform::desktop::Scenario s = platform::desktop::Scenario::defaultDesktop();
    std::erase_if(s.applications, [](const auto& a) { return a.topBarHost; });
    return s;
}

// The screen comes first because builtIn() and notch() change the last screen and would be ignored
// without one.
ScenarioBuilder& ScenarioBuilder::laptop() {
    return screen(Rect{0, 0, 1512, 982}).builtIn().notch().systemItems();
}

// Applications already present by id are kept, but menu bar entries are inserted unchecked, so a
// second call repeats them. They go to the front, which leaves an item added earlier as the last
// one. An application added here becomes the current one, so call app() before menus() or item().
ScenarioBuilder& ScenarioBuilder::systemItems() {
    Scenario minimal = Scenario::minimal();
    for (auto& a : minimal.applications)
        if (std::none_of(scenario_.applications.begin(), scenario_.applications.end(),
                         [&](const ApplicationSpec& b) { return b.id == a.id; }))
            scenario_.applications.push_back(a);
    scenario_.menuBar.insert(scenario_.menuBar.begin(), minimal.menuBar.begin(),
                             minimal.menuBar.end());
    return *this;
}

ScenarioBuilder& ScenarioBuilder::app(const std::string& bundleIdentifier,
                                      std::optional<std::string> name) {
    ApplicationSpec a;
    a.id = bundleIdentifier;
    a.bundleIdentifier = bundleIdentifier;
    // "com.example.Clock" gives "Clock". Without a dot, npos + 1 wraps to 0 and the whole
    // identifier becomes the name.
    a.name = name.value_or(bundleIdentifier.substr(bundleIdentifier.find_last_of('.') + 1));
    a.pid = nextPid_++;
    a.bundlePath = "/Applications/" + *a.name + ".app";
    a.executablePath = *a.bundlePath + "/Contents/MacOS/" + *a.name;
    scenario_.applications.push_back(a);
    return *this;
}

ScenarioBuilder& ScenarioBuilder::menus(std::vector<std::string> titles) {
    currentApp().menus = std::move(titles);
    currentApp().activationPolicy = static_cast<int>(ActivationPolicy::regular);
    return *this;
}

// Stores the id, so applications added later don't change which one is in front.
ScenarioBuilder& ScenarioBuilder::front() {
    scenario_.frontApplication = currentApp().id;
    return *this;
}

ScenarioBuilder& ScenarioBuilder::item(std::optional<std::string> identifier, double width) {
    StatusItemSpec s;
    s.owner = currentApp().id;
    s.identifier = std::move(identifier);
    // Reads the spec's own identifier because the parameter has just been moved from. Without an
    // identifier the application's name is used, then an empty title.
    s.title = s.identifier.value_or(currentApp().name.value_or(""));
    s.width = width;
    s.menu = {"Open", "Quit"};
    scenario_.menuBar.push_back(s);
    return *this;
}

ScenarioBuilder& ScenarioBuilder::position(double storedPosition) {
    lastItem().position = storedPosition;
    return *this;
}

ScenarioBuilder& ScenarioBuilder::autosave(std::string name) {
    lastItem().autosaveName = std::move(name);
    return *this;
}

ScenarioBuilder& ScenarioBuilder::hidden() {
    lastItem().visible = false;
    return *this;
}

ScenarioBuilder& ScenarioBuilder::windowOnly() {
    lastItem().accessible = false;
    return *this;
}

ScenarioBuilder& ScenarioBuilder::window(Rect frame, int layer, std::string title) {
    // The values fill the window spec by position, so they depend on the order of its fields.
    currentApp().windows.push_back({std::move(title), frame, layer, 1, true, false, false});
    return *this;
}

ScenarioBuilder& ScenarioBuilder::spacing(double gap) {
    scenario_.statusItemSpacing = gap;
    return *this;
}

ScenarioBuilder& ScenarioBuilder::padding(double padding) {
    scenario_.selectionPadding = padding;
    return *this;
}

ScenarioBuilder& ScenarioBuilder::settle(double seconds) {
    scenario_.settleTime = seconds;
    return *this;
}

// The reference points into a vector, so use it before another application is added. An empty
// scenario gets a placeholder application first.
ApplicationSpec& ScenarioBuilder::currentApp() {
    if (scenario_.applications.empty())
        app("com.example.app");
    return scenario_.applications.back();
}

// On an empty menu bar this adds an unnamed item, which in turn may add the placeholder
// application.
StatusItemSpec& ScenarioBuilder::lastItem() {
    if (scenario_.menuBar.empty())
        item(std::nullopt);
    return scenario_.menuBar.back();
}

// ---- fixture --------------------------------------------------------------------------------

TestDesktop::TestDesktop(Scenario scenario, Options options)
    : scenario_(std::move(scenario)), preferences_(std::make_shared<Preferences>()) {
    previousPreferences_ = Preferences::install(preferences_);
    loop_ = MainLoop::makeVirtual();
    statusItemPreferences_ = options.inMemoryPreferences
                                 ? std::make_shared<InMemoryStatusItemPreferences>()
                                 : makeSystemStatusItemPreferences();
    // Has to be read before install() makes the new desktop current, or the destructor would have
    // nothing earlier to restore.
    previousDesktop_ = Desktop::current();
    install(scenario_);
}

void TestDesktop::install(const Scenario& scenario) {
    Desktop::Options desktopOptions;
    desktopOptions.preferences = statusItemPreferences_;
    desktop_ = Desktop::make(scenario, desktopOptions);
    auto installed = start::makeCurrent(desktop_, scenario);
    EXPECT_TRUE(installed.has_value()) << (installed ? "" : installed.error().message);
    // Each start has fresh single instances and a fresh application object, whose modal sessions
    // fail the test (rather than abort it) when nobody answers them.
    Registry::reset();
    appkit::Application::resetShared();
    appkit::Application::shared()->modals().setFailureReporter(
        [](const std::string& message) { ADD_FAILURE() << message; });
}

// Without an argument this goes back to the scenario given at construction, even after a restart
// with another one, since scenario_ isn't replaced.
void TestDesktop::restart(std::optional<Scenario> scenario) {
    install(scenario ? *scenario : scenario_);
}

// Bad JSON fails the test but still yields a minimal desktop, so callers never get a null pointer.
std::unique_ptr<TestDesktop> TestDesktop::fromJson(std::string_view json, Options options) {
    auto scenario = Scenario::parse(json);
    EXPECT_TRUE(scenario.has_value()) << (scenario ? "" : scenario.error().message);
    return std::make_unique<TestDesktop>(scenario ? *scenario : Scenario::minimal(), options);
}

// The earlier desktop is made current before this one is released, and the preferences go back
// last, so teardown still runs against the test's own.
TestDesktop::~TestDesktop() {
    appkit::Application::resetShared();
    Desktop::install(previousDesktop_);
    desktop_.reset();
    loop_.reset();
    // After the loop, so that tasks holding instances were destroyed first.
    Registry::reset();
    Preferences::install(previousPreferences_);
}

// Seconds here are the virtual loop's time.
void TestDesktop::runFor(double seconds) {
    loop_->runFor(platform::seconds(seconds));
}
void TestDesktop::runUntilIdle() {
    loop_->runUntilIdle();
}
bool TestDesktop::runUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    return loop_->runUntil(pred, platform::seconds(timeoutSeconds));
}

// Tries the scenario's id first, then the bundle identifier; if several running applications share
// it, the last one wins. An unknown application fails the test and gives 0.
Pid TestDesktop::pid(const std::string& applicationId) const {
    auto pid = desktop_->pidOf(applicationId);
    if (!pid)
        for (const auto& p : desktop_->runningApplications())
            if (p.bundleIdentifier == applicationId)
                pid = p.pid;
    EXPECT_TRUE(pid.has_value()) << "no application " << applicationId;
    return pid.value_or(0);
}

// An unknown identifier fails the test and returns 0, so the test continues instead of reading an
// empty optional.
ItemId TestDesktop::item(const std::string& identifier) const {
    auto id = desktop_->findStatusItem(identifier);
    EXPECT_TRUE(id.has_value()) << "no status item " << identifier;
    return id.value_or(0);
}

StatusItemInfo TestDesktop::info(ItemId item) const {
    auto i = desktop_->statusItem(item);
    EXPECT_TRUE(i.has_value()) << "no status item " << item;
    return i.value_or(StatusItemInfo{});
}

}  // namespace tovelin::test
