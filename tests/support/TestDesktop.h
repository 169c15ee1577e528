#pragma once
// The simulated desktop every test of a desktop-facing subsystem starts from: a private process
// context (home, "/tmp", en_US, UTC), a fresh preference store, a virtual-clock main loop, and a
// desktop built from a short scenario, installed as the current one. A scenario reads as a few
// lines of builder calls:
//
//     TestDesktop d(ScenarioBuilder()
//                       .laptop()                    // 1512 × 982, notched, clock + Control Center
//                       .app("com.example.sync")     // items below belong to it
//                       .item("sync.status", 26)
//                       .app("com.example.note")
//                       .item("note.menu", 24).position(400)
//                       .build());
//
// or from JSON text (docs/scenario.md). Everything is put back when the fixture goes: the desktop,
// the loop (its suspended tasks destroyed), the preferences and the context. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/Scenario.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin::test {

/// The default desktop without its top-bar host. Its items keep room beside the fixed system items,
/// which shifts every icon left of them: for tests written to the arrangement of the laptop's icons
/// around the camera housing without that room.
platform::desktop::Scenario defaultDesktopWithoutTopBarHost();

class ScenarioBuilder {
  public:
    ScenarioBuilder();

    /// A screen (AppKit frame); the first one added is the primary.
    ScenarioBuilder& screen(platform::Rect frame, std::optional<std::uint32_t> displayID = {});
    /// The last screen gets a camera housing (x from its left edge, width).
    ScenarioBuilder& notch(double x = 662, double width = 188);
    ScenarioBuilder& builtIn(bool builtIn = true);
    /// The built-in 1512 × 982 notched laptop screen and the fixed system items.
    ScenarioBuilder& laptop();
    /// Control Center's clock and control item, fixed at the right end.
    ScenarioBuilder& systemItems();

    /// An application; the items and windows that follow belong to it.
    ScenarioBuilder& app(const std::string& bundleIdentifier,
                         std::optional<std::string> name = std::nullopt);
    ScenarioBuilder& menus(std::vector<std::string> titles);
    ScenarioBuilder& front();
    /// A status item of the current application (listed right to left).
    ScenarioBuilder& item(std::optional<std::string> identifier, double width = 24);
    ScenarioBuilder& position(double storedPosition);
    ScenarioBuilder& autosave(std::string name);
    ScenarioBuilder& hidden();
    ScenarioBuilder& windowOnly();
    ScenarioBuilder& window(platform::Rect frame, int layer = 0, std::string title = "");

    ScenarioBuilder& spacing(double gap);
    ScenarioBuilder& padding(double padding);
    ScenarioBuilder& settle(double seconds);

    platform::desktop::Scenario build() const { return scenario_; }

  private:
    platform::desktop::ApplicationSpec& currentApp();
    platform::desktop::StatusItemSpec& lastItem();

    platform::desktop::Scenario scenario_;
    int nextPid_ = 600;
    std::uint32_t nextDisplay_ = 1;
};

struct TestDesktopOptions {
    /// Keep the preferred positions in memory instead of the user-defaults files.
    bool inMemoryPreferences = false;
};

class TestDesktop {
  public:
    using Options = TestDesktopOptions;

    explicit TestDesktop(
        platform::desktop::Scenario scenario = platform::desktop::Scenario::minimal(),
        Options options = {});
    explicit TestDesktop(const ScenarioBuilder& builder, Options options = {})
        : TestDesktop(builder.build(), options) {}
    /// A desktop from scenario JSON; a malformed text fails the test and gives the minimal one.
    static std::unique_ptr<TestDesktop> fromJson(std::string_view json, Options options = {});
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    platform::MainLoop& loop() { return *loop_; }
    platform::desktop::Desktop& desktop() { return *desktop_; }
    std::shared_ptr<platform::desktop::Desktop> desktopPointer() { return desktop_; }
    platform::ProcessContext& context() { return processContext_.context(); }
    platform::Preferences& preferences() { return *preferences_; }

    /// The whole machine starts again, as each start of the real `tovelin` starts its desktop:
    /// a new desktop from `scenario` (the one this fixture began with when none is given), over
    /// the same preference store, so that every application's icons come back where their owners
    /// stored them. The loop, its clock and the user's defaults go on. Whatever held the old
    /// desktop (the program, a world of it) must be let go first: a running program ends first.
    void restart(std::optional<platform::desktop::Scenario> scenario = std::nullopt);
    /// The scenario this fixture began with.
    const platform::desktop::Scenario& scenario() const { return scenario_; }

    void runFor(double seconds);
    void runUntilIdle();
    bool runUntil(const std::function<bool()>& pred, double timeoutSeconds = 10);

    /// The pid of a scenario application (by its id or bundle identifier); fails the test when
    /// there is none.
    platform::desktop::Pid pid(const std::string& applicationId) const;
    /// The item with this Accessibility identifier; fails the test when there is none.
    platform::desktop::ItemId item(const std::string& identifier) const;
    platform::desktop::StatusItemInfo info(platform::desktop::ItemId item) const;

  private:
    void install(const platform::desktop::Scenario& scenario);

    platform::TemporaryProcessContext processContext_;
    platform::desktop::Scenario scenario_;
    /// The store of every application's preferred positions and visibility flags: the
    /// machine's disk, which outlives a restart of the desktop.
    std::shared_ptr<platform::desktop::StatusItemPreferences> statusItemPreferences_;
    std::shared_ptr<platform::Preferences> preferences_;
    std::shared_ptr<platform::Preferences> previousPreferences_;
    std::unique_ptr<platform::MainLoop> loop_;
    std::shared_ptr<platform::desktop::Desktop> desktop_;
    std::shared_ptr<platform::desktop::Desktop> previousDesktop_;
};

}  // namespace tovelin::test
