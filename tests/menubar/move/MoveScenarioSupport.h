#pragma once
// A running Tovelin on a simulated desktop, for the move engine's scenario tests: the manager with
// every real service starts as the application does (deferred set-up, first hide), and the tests
// ask it for moves and judge them by the desktop's own truth: where the desktop packs the icon
// relative to our separators (its zone), where its window really stands, what the owner's
// AppKit wrote, the cursor's hide balance and the pointer. A fresh scan through the program's own
// Accessibility service and classification must say the same.
//
//     MoveScenarioTest t;  // the default desktop, onboarding done, icons hidden after start
//     auto moved = t.moveStandard("com.example.dropsync.status", false);
//     EXPECT_TRUE(moved);
//     EXPECT_EQ(t.desktopZone("com.example.dropsync.status"), Zone::visible);
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveVerifier.h"
#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"
#include "platform/desktop/InputWorld.h"
#include "platform/foundation/LogStore.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/TestDesktop.h"

namespace tovelin::test {

using Zone = MenuBarMoveVerifier::Zone;

// The default desktop's icons the scenario tests move.
inline constexpr const char* kDropSync = "com.example.dropsync.status";
inline constexpr const char* kQuickNote = "com.example.quicknote.menu";
inline constexpr const char* kStatMon = "com.example.statmon-Item-0";
inline constexpr const char* kKeyVault = "com.example.keyvault.lock";  // left of the housing
inline constexpr const char* kDayPeek = "com.example.daypeek.today";   // left of the housing
inline constexpr const char* kSnapIt = "com.example.snapit.capture";   // under it

/// "visible", "hidden", "alwaysHidden"; "none" for an icon off the bar.
std::string zoneName(std::optional<Zone> zone);

/// The default desktop's applications and icons on the screens of an arrangement file of
/// tests/menubar/move/scenarios/ (its screens, status-item and main screen, pointer).
platform::desktop::Scenario arrangedDefaultDesktop(const std::string& file);

class MoveScenarioTest : public ::testing::Test {
  public:
    /// Onboarding and the health check done: the launch hides the icons after its first 0.5 s.
    static TovelinSettings storedSettings();
    /// The same with the always-hidden section enabled.
    static TovelinSettings storedSettingsWithAlwaysHidden();

  protected:
    explicit MoveScenarioTest(
        platform::desktop::Scenario scenario = platform::desktop::Scenario::defaultDesktop(),
        TovelinSettings stored = storedSettings());
    ~MoveScenarioTest() override;

    /// Starts the manager and lets the launch, the first hide and the start-up validation run.
    void start(double seconds = 4);

    // ---- Asking for moves ------------------------------------------------------------------
    /// The icon as a scan names it (identity parts and centre from the desktop's frame).
    RunningApp app(const std::string& identifier);
    MenuBarStandardIconMoveWorkflow::Request standardRequest(const std::string& identifier,
                                                             bool toHidden);
    /// Starts the move and runs the loop until its task ends; none when it did not start.
    std::optional<bool> moveStandard(const std::string& identifier, bool toHidden);
    std::optional<bool> runMove(bool started, double timeout = 30);
    /// The hidden section shown, as a click on our icon shows it, its rehide taken away; then
    /// `settle` seconds pass.
    void show(double settle = 0.5);
    /// A scan as the program's own callers make it: answered from the menu bar's cache while that
    /// is fresh, and filling it.
    std::vector<MenuBarItemPosition> refreshedItems();
    /// The program quits (its items leave the bar) and starts again on the same desktop.
    void relaunch();
    /// The icon's owner (an application of the default desktop) quits and comes back with the
    /// icon, which AppKit puts where its stored position says.
    void relaunchOwnerOf(const std::string& identifier);
    /// A new application `bundle` launches with one icon `identifier`, `width` points wide, which
    /// AppKit puts with no stored position beside the fixed system items.
    void launchWithIcon(const std::string& bundle, const std::string& identifier, double width);

    // ---- The desktop's truth ---------------------------------------------------------------
    platform::desktop::ItemId item(const std::string& identifier);
    platform::desktop::StatusItemInfo info(const std::string& identifier);
    /// The zone the desktop packs the icon in: right of our separator Visible, between it and the
    /// always-hidden separator Hidden, left of that Always Hidden.
    std::optional<Zone> desktopZone(const std::string& identifier);
    /// The zone a fresh scan and the program's classification give (caches dropped first).
    std::optional<Zone> scannedZone(const std::string& identifier);
    /// The same with every section shown for the scan (a scan of hidden icons cannot tell
    /// Always Hidden from Hidden), and the sections restored after.
    std::optional<Zone> scannedZoneShowingAll(const std::string& identifier);
    /// What the owner's domain holds for the icon's position, what the desktop's AppKit wrote
    /// at the icon's last drop, and what it would write for the icon's window now
    /// (screen.maxX - window.maxX).
    std::optional<double> storedPosition(const std::string& identifier);
    std::optional<double> positionWrittenAtLastDrop(const std::string& identifier);
    double appKitPosition(const std::string& identifier);
    /// The drops the desktop recognised since the test began.
    std::vector<platform::desktop::DragDrop> drops();
    /// Runs the move `task` to its end (within `seconds`) with its first drop landing `slots`
    /// slots left of where it was aimed and every later drop where it is aimed.
    bool runWithFirstDropOff(const platform::Task<bool>& task, int slots, double seconds = 30);
    /// Every icon left of our separator is off the screens.
    void expectHiddenZoneOffScreen(const char* when);
    /// Our own status items are healthy: ready, attached, live or trustworthy cached anchors.
    void expectOwnItemsHealthy(const char* when);
    /// The command presses and releases the desktop saw, as "down:<x>" / "up:<x>" in order.
    std::vector<std::string> commandPressLog();

    /// The standard move's steps logged since the logs were last cleared, in order.
    std::vector<std::string> steps();
    /// How often a notification was posted since the test began, and the user info of each.
    std::vector<platform::UserInfo> posted(const std::string& name) const;

    bool logged(const std::string& category, const std::string& line);
    std::vector<std::string> loggedStarting(const std::string& category, const std::string& prefix);

    TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
    std::shared_ptr<platform::desktop::InputWorld> input;
    std::shared_ptr<MenuBarManager> manager;

  private:
    std::map<std::string, std::vector<platform::UserInfo>> notifications_;
    std::vector<platform::ObserverToken> observers_;
};

/// A zone move through the move queue, as a request of `origin` enters it: none when the queue
/// did not take it, else whether the icon moved.
platform::Async<std::optional<bool>> enqueued(std::shared_ptr<MenuBarManager> manager,
                                              RunningApp app, MenuBarZoneMoveRequest request,
                                              MenuBarPhysicalMoveOrigin origin);

}  // namespace tovelin::test
