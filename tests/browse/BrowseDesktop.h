#pragma once
// The desktop the browse tests run the program on: a notched laptop with owners whose icons
// answer a press differently (a menu, a window of their own, no Accessibility actions, a slow
// owner, a hung one, an owner without an extras menu bar, two icons of one owner), and the
// program launched on it as a person starts it, with its first hide done. The fixture reads the
// desktop's own truth (where an icon stands, whether its menu is open, which windows show) and
// the program's log.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MenuBarManager.h"
#include "app/MenuBarManagerServices.h"
#include "browse/SearchServiceSupport.h"
#include "browse/SearchWindowController.h"
#include "menubar/scan/RunningApp.h"
#include "platform/desktop/Scenario.h"
#include "platform/foundation/LogStore.h"
#include "platform/ui/Inspector.h"
#include "settings/TovelinSettings.h"
#include "support/TestDesktop.h"

namespace tovelin::test {

/// The owners, right to left after the system items, on the screens of `screens` (the notched
/// laptop when none is given).
ScenarioBuilder browseOwners(std::optional<ScenarioBuilder> screens = std::nullopt);

class BrowseDesktopTest : public ::testing::Test {
  protected:
    explicit BrowseDesktopTest(platform::desktop::Scenario scenario = browseOwners().build());
    ~BrowseDesktopTest() override;

    /// Starts the program with `stored` and waits for its first hide and start-up checks.
    void launch();
    HidingState state();
    /// The hiding service shows the Hidden zone, all sections, or hides, and the frames settle.
    void showIcons();
    void showAllIcons();
    void hideIcons();
    platform::desktop::StatusItemInfo item(const std::string& identifier);
    /// The icon as the program lists it now (a fresh scan of the known owners).
    RunningApp listed(const std::string& identifier);
    /// The item's frame in event coordinates (top-left origin).
    platform::Rect eventFrame(const std::string& identifier);
    bool onScreen(const std::string& identifier);
    std::vector<std::string> log(const std::string& category);
    bool logged(const std::string& category, const std::string& line);
    /// Runs one activation to its end.
    void activate(const RunningApp& app, bool rightClick,
                  SearchServiceSupport::ActivationOrigin origin);

    // ---- The browse window, as a person uses it ------------------------------------------
    /// Opens it in `mode` with the pointer over it, as after a person's click.
    void openBrowseWindow(SearchWindowMode mode);
    std::shared_ptr<platform::appkit::Window> window();
    platform::ui::Inspector browseView();
    static platform::Point centre(const platform::ui::NodeRef& n);
    /// A click at the node's centre in the browse window.
    void click(const platform::ui::NodeRef& n);

    TestDesktop desktop;
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
    TovelinSettings stored;
    /// What the manager is made with (left empty, the standard objects).
    MenuBarManagerServices services;
    std::shared_ptr<MenuBarManager> manager;
};

}  // namespace tovelin::test
