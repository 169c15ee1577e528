/*
 * Drives the menu bar overlay service on a simulated desktop and checks the result from both ends:
 * the panel the service holds and the window list the desktop reports. Tests pass settings to
 * updateAppearance() or change the desktop, then run its clock so that notifications and timers
 * reach the service. The panel is created at the first enabled update and reused from then on;
 * hiding it does not destroy it. Later tests cover the panel's level and tint, its snapshots, the
 * full-screen probe and the path helper the file ends with.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/ManagerTestSupport.h"
#include "automation/ScriptSnapshotPathPolicy.h"
#include "platform/appkit/Application.h"
#include "platform/display/SnapshotRenderer.h"
#include "platform/display/WindowSnapshot.h"
#include "platform/system/ScreenCapture.h"
#include "settingsui/MenuBarAppearanceService.h"

namespace tovelin::test {
namespace {

namespace appkit = platform::appkit;
using platform::desktop::WindowSpec;

// Each test starts with a service that has a manager but no panel yet, on a laptop desktop with a
// regular application in front.
class MenuBarAppearanceServiceTest : public ManagerTest {
  protected:
    // The reported system version is set before makeManager(), so the manager is built on a
    // desktop that already has it. The service gets the manager last, because its checks after a
    // suppression depend on the manager's hiding state.
    MenuBarAppearanceServiceTest()
        : ManagerTest(ScenarioBuilder()
                          .laptop()
                          .app("com.example.editor", "Editor")
                          .menus({"File", "Edit"})  // a regular application
                          .front()
                          .build()) {
        desktop.context().operatingSystemVersion.majorVersion = 26;
        makeManager();
        service->menuBarManager = manager;
    }
    // Takes the panel off the screen before the service is let go. The pointer is null in tests
    // that never enable the overlay.
    ~MenuBarAppearanceServiceTest() override {
        if (service->overlayWindow)
            service->overlayWindow->orderOut();
        service.reset();
    }

    // Everything but the switch keeps its default, which includes the glass look; tests that want
    // the plain look turn it off themselves.
    MenuBarAppearanceSettings enabled() {
        MenuBarAppearanceSettings s;
        s.isEnabled = true;
        return s;
    }
    /// The overlay's entry in the window server's list, when it is on screen.
    std::optional<platform::desktop::WindowInfo> overlayOnScreen() {
        // The overlay is recognised by its owner and layer: a window of this process at 24, the
        // glass level, or 25, the raised one. The editor's windows have another owner and never
        // match.
        for (const auto& w : desktop.desktop().windowList(true, true)) {
            if (w.ownerPid == desktop.desktop().selfPid() && w.layer >= 24 && w.layer <= 25)
                return w;
        }
        return std::nullopt;
    }
    // Counts the trace entries for this one call with this reason and a zero argument, so
    // validations requested for other reasons are left out.
    int validations() const {
        return static_cast<int>(
            fakes.trace->starting("recovery.schedulePositionValidation(active-space-changed,0)")
                .size());
    }

    // Built before the constructor's body runs, which is what lets the body assign the manager to
    // it.
    std::shared_ptr<MenuBarAppearanceService> service =
        std::make_shared<MenuBarAppearanceService>();
};

TEST_F(MenuBarAppearanceServiceTest, OnePanelOverTheMenuBarThatNeverTakesTheMouse) {
    EXPECT_EQ(service->overlayWindow, nullptr);
    service->updateAppearance(enabled());
    auto panel = service->overlayWindow;
    ASSERT_NE(panel, nullptr);
    // A second update with the same settings must keep the panel, not replace it, so the pointers
    // are compared.
    service->updateAppearance(enabled());
    EXPECT_EQ(service->overlayWindow, panel);

    EXPECT_EQ(panel->styleMask(), 32896u);
    EXPECT_EQ(panel->collectionBehavior(), 337u);
    EXPECT_TRUE(panel->ignoresMouseEvents());
    EXPECT_FALSE(panel->isOpaque());
    EXPECT_FALSE(panel->hasShadow());
    EXPECT_EQ(panel->level(), MenuBarAppearanceService::kGlassLevel);

    auto screen = appkit::Screen::screens().front();
    // AppKit's y grows upwards, so the bar is what lies between the two upper edges: 982 - 945 =
    // 37.
    double barHeight = screen.frame().maxY() - screen.visibleFrame().maxY();
    auto entry = overlayOnScreen();
    ASSERT_TRUE(entry);
    // Exactly the menu bar, in the window server's top-left coordinates.
    EXPECT_EQ(entry->bounds, (platform::Rect{0, 0, 1512, barHeight}));
    EXPECT_TRUE(entry->ignoresMouse);

    // Default settings have the overlay disabled. The panel is hidden but kept, and the timer that
    // reconciles its visibility is stopped.
    service->updateAppearance(MenuBarAppearanceSettings{});
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(service->visibilityReconciliationTimer);
    desktop.runFor(1);
    EXPECT_FALSE(overlayOnScreen());

    service->updateAppearance(enabled());
    EXPECT_EQ(service->overlayWindow, panel);
    EXPECT_TRUE(service->visibilityReconciliationTimer);
    EXPECT_TRUE(overlayOnScreen());

    // A Space change (as a wake or a new session) puts the panel over the menu bar again.
    desktop.desktop().switchSpace();
    desktop.runUntilIdle();
    // The log uses bottom-left coordinates, so y is 982 - 37 = 945, while the window list checked
    // above gives the same place as y 0.
    EXPECT_TRUE(logged("MenuBarAppearance", "Repositioned overlay to {{0, 945}, {1512, 37}}"));
}

TEST_F(MenuBarAppearanceServiceTest, FullScreenWindowsHideTheOverlayAndTheEndChecksTheIcons) {
    service->updateAppearance(enabled());
    auto& d = desktop.desktop();
    auto editor = desktop.pid("com.example.editor");
    WindowSpec fullScreen;
    // The frame alone covers the whole 1512 by 982 screen; the window's fullScreen flag is not
    // set. The size is what leads to the suppression reason checked below.
    fullScreen.frame = {0, 0, 1512, 982};
    auto number = d.addWindow(editor, fullScreen);
    // No call is made on the service: half a second of desktop time is enough for it to notice the
    // window by itself.
    desktop.runFor(0.5);
    EXPECT_EQ(service->lastOverlaySuppressionReason,
              OverlaySuppressionReason::fullscreenContentWindow);
    EXPECT_FALSE(service->overlayWindow->isVisible());
    EXPECT_FALSE(overlayOnScreen());

    // The validation is tied to hidden icons, so this state is set before the suppression ends.
    manager->hidingState.set(HidingState::hidden);
    d.removeWindow(number);
    desktop.runFor(0.5);
    EXPECT_TRUE(service->overlayWindow->isVisible());
    EXPECT_EQ(service->lastOverlaySuppressionReason, std::nullopt);
    EXPECT_EQ(validations(), 0);
    // The overlay is back within half a second, but the validation comes later: none at 0.5
    // seconds after the removal, one by 1.25.
    desktop.runFor(0.75);
    EXPECT_EQ(validations(), 1);
    EXPECT_TRUE(logged("MenuBarAppearance",
                       "Scheduled status-item validation after overlay suppression ended "
                       "(fullscreenContentWindow)"));

    // While the icons are shown, the end of a suppression checks nothing.
    manager->hidingState.set(HidingState::expanded);
    number = d.addWindow(editor, fullScreen);
    // Asks for a refresh directly, so the overlay is hidden at once, without running the clock.
    service->scheduleOverlayRefreshes();
    EXPECT_FALSE(service->overlayWindow->isVisible());
    d.removeWindow(number);
    // Well past the 1.25 seconds that sufficed before, so a count that stays at 1 means no second
    // validation was requested.
    desktop.runFor(3);
    EXPECT_TRUE(service->overlayWindow->isVisible());
    EXPECT_EQ(validations(), 1);
}

TEST_F(MenuBarAppearanceServiceTest, ReduceTransparencyLiftsThePanelToTheStatusBarLevel) {
    service->updateAppearance(enabled());
    EXPECT_EQ(service->overlayWindow->level(), 24);
    desktop.desktop().setAccessibilityDisplayShouldReduceTransparency(true);
    desktop.runUntilIdle();
    EXPECT_TRUE(service->overlayViewModel->reduceTransparency.get());
    EXPECT_FALSE(service->overlayViewModel->usesGlass());
    EXPECT_EQ(service->overlayWindow->level(), 25);
    EXPECT_TRUE(overlayOnScreen());

    auto plain = enabled();
    plain.useLiquidGlass = false;
    // Transparency is allowed again before the plain settings are applied, so the raised level can
    // then come from useLiquidGlass alone. Either condition by itself lifts the panel from 24 to
    // 25.
    desktop.desktop().setAccessibilityDisplayShouldReduceTransparency(false);
    desktop.runUntilIdle();
    service->updateAppearance(plain);
    EXPECT_EQ(service->overlayWindow->level(), 25);
}

TEST_F(MenuBarAppearanceServiceTest, FollowsTheSystemsDarkAppearance) {
    // The application draws its own windows dark, as it does from its launch on; the menu bar of
    // a light system is still light and takes the light tint.
    appkit::Application::shared()->setAppearance(std::string(appkit::AppearanceName::darkAqua));
    service->updateAppearance(enabled());
    EXPECT_FALSE(service->overlayViewModel->isDarkAppearance.get());
    EXPECT_EQ(service->overlayWindow->appearance(), std::string(appkit::AppearanceName::aqua));
    EXPECT_EQ(service->overlayViewModel->tintText(), "#000000");
    desktop.desktop().setDarkInterfaceStyle(true);
    desktop.runUntilIdle();
    // The panel follows the system's style, not the application's own appearance, and the tint
    // goes from black to white with it.
    EXPECT_EQ(service->overlayWindow->appearance(), std::string(appkit::AppearanceName::darkAqua));
    EXPECT_TRUE(service->overlayViewModel->isDarkAppearance.get());
    EXPECT_EQ(service->overlayViewModel->tintText(), "#FFFFFF");

    appkit::Application::shared()->setAppearance(
        std::string(appkit::AppearanceName::accessibilityHighContrastAqua));
    desktop.desktop().setDarkInterfaceStyle(true);
    desktop.runUntilIdle();
    // The two sources are combined: high contrast comes from the application, dark from the
    // system.
    EXPECT_EQ(service->overlayWindow->appearance(),
              std::string(appkit::AppearanceName::accessibilityHighContrastDarkAqua));
    EXPECT_TRUE(service->overlayViewModel->isDarkAppearance.get());

    desktop.desktop().setDarkInterfaceStyle(false);
    desktop.runUntilIdle();
    EXPECT_FALSE(service->overlayViewModel->isDarkAppearance.get());
    // The application object is shared, so the override is removed and does not carry over into
    // later tests.
    appkit::Application::shared()->setAppearance(std::nullopt);
}

TEST_F(MenuBarAppearanceServiceTest, SnapshotsOnlyOfAShownOverlayAtAUsablePath) {
    auto renderer = std::make_shared<platform::display::SnapshotRenderer>();
    // The renderer is installed for the whole process. The lambda holds a shared pointer to it,
    // which keeps it alive for as long as the hook is in place.
    platform::system::ScreenCapture::installContentRenderer(
        [renderer](const appkit::Window& w, double scale) {
            return platform::display::snapshotContent(w, *renderer, scale);
        });
    const std::string folder =
        ScriptSnapshotPathPolicy::allowedRoots().front() + "/overlay-shots/new";
    // The folder must not exist beforehand, so the successful snapshot below also shows that
    // missing folders are created.
    std::filesystem::remove_all(folder);
    // The path is usable, but no overlay has been shown yet, so there is nothing to write.
    EXPECT_FALSE(service->writeOverlaySnapshot(folder + "/overlay.png"));
    service->updateAppearance(enabled());
    EXPECT_FALSE(service->writeOverlaySnapshot(" \n\t"));
    // Spaces and the line break around the path are trimmed before use; a path made of nothing
    // else was refused just above.
    EXPECT_TRUE(service->writeOverlaySnapshot("  " + folder + "/overlay.png\n"));
    EXPECT_TRUE(std::filesystem::file_size(folder + "/overlay.png") > 0);
    // Nowhere outside the snapshot folders.
    EXPECT_FALSE(service->writeOverlaySnapshot("/etc/overlay.png"));
    // Removes the process-wide hook again, so that later captures do not go through this test's
    // renderer.
    platform::system::ScreenCapture::installContentRenderer(nullptr);
    std::filesystem::remove_all(folder);
}

TEST_F(MenuBarAppearanceServiceTest, TheAccessibilityProbeFindsAFullScreenWindow) {
    auto& d = desktop.desktop();
    auto editor = desktop.pid("com.example.editor");
    EXPECT_FALSE(
        MenuBarAppearanceSuppressionPolicy::frontmostApplicationHasFullScreenWindow(editor));
    WindowSpec small;
    small.frame = {100, 100, 400, 300};
    d.addWindow(editor, small);
    EXPECT_FALSE(
        MenuBarAppearanceSuppressionPolicy::frontmostApplicationHasFullScreenWindow(editor));
    // A copy of the small window with just the flag changed. At 400 by 300 it still counts, so the
    // probe goes by the full-screen state and not by size.
    WindowSpec fullScreen = small;
    fullScreen.fullScreen = true;
    d.addWindow(editor, fullScreen);
    EXPECT_TRUE(
        MenuBarAppearanceSuppressionPolicy::frontmostApplicationHasFullScreenWindow(editor));
    // A process id that belongs to no application on this desktop gives false, not an error.
    EXPECT_FALSE(
        MenuBarAppearanceSuppressionPolicy::frontmostApplicationHasFullScreenWindow(99999));
}

TEST(StandardizedFileURL, TrimsAndResolvesDotSegments) {
    // Text that is empty after trimming gives no path at all. In the second case "." is dropped
    // and "b/.." cancels out, which leaves /tmp/a/c.png.
    EXPECT_EQ(standardizedFileURL("  \n"), std::nullopt);
    EXPECT_EQ(standardizedFileURL(" /tmp/a/./b/../c.png\n"), "/tmp/a/c.png");
}

}  // namespace
}  // namespace tovelin::test
