/*
 * Opens, reuses and captures the single settings window, whose pointer lives in a slot object
 * owned by the registry. openSettingsWindow fills the slots on its first call and later only swaps
 * the content or brings the window forward. writeSettingsWindowSnapshot reads the same slot but
 * never creates a window, so it answers false until one has been opened and is visible.
 */
#include "app/TovelinSettingsWindow.h"

#include "app/MenuBarManager.h"
#include "app/SettingsWindowPresenter.h"
#include "automation/ScriptSnapshotPathPolicy.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Registry.h"
#include "platform/system/ScreenCapture.h"
#include "settings/SettingsController.h"
#include "uikit/system/VellActivationPolicy.h"

namespace tovelin {

namespace {

namespace appkit = platform::appkit;
namespace ui = platform::ui;

const platform::Logger kTovelinSettingsWindowLog{"com.tovelin.app", "App"};

class SettingsWindowDelegate : public appkit::WindowDelegate {
  public:
    void windowWillClose(appkit::Window&) override {
        auto manager = MenuBarManager::shared();
        // The setting is read at the moment of closing, so a change just made in this window
        // counts.
        VellActivationPolicy::scheduleApply(manager->settings.peek().showDockIcon);
    }
};

// The process-wide slots: set once, kept for the process.
struct SettingsWindowSlots {
    std::shared_ptr<VellSettingsWindow> window;
    // Held here so the delegate lives as long as the window, whatever kind of reference the window
    // keeps to it.
    std::shared_ptr<SettingsWindowDelegate> delegate;
};

SettingsWindowSlots& slots() {
    return *platform::Registry::instance<SettingsWindowSlots>(
        [] { return std::make_shared<SettingsWindowSlots>(); });
}

std::shared_ptr<ui::HostingController> settingsController(SettingsView::SettingsTab tab) {
    auto controller = std::make_shared<ui::HostingController>(ui::view(SettingsView{tab}));
    // Cleared before the controller reaches a window, so the content's own ideal size does not
    // drive the window's size.
    VellSettingsWindowDefaults::clearHostingSizingOptions(*controller);
    return controller;
}

double captureScale(const appkit::Window& window) {
    if (auto screen = window.screen())
        return screen->backingScaleFactor();
    if (auto main = appkit::Screen::main())
        return main->backingScaleFactor();
    return 2.0;
}

}  // namespace

std::shared_ptr<VellSettingsWindow> settingsWindow() {
    return slots().window;
}

void openSettingsWindow(std::optional<SettingsView::SettingsTab> tab) {
    auto application = appkit::Application::shared();
    application->activate(false);
    auto& s = slots();
    if (s.window) {
        // Without a tab the present controller stays, and with it the view's state; a tab always
        // builds a new one, even if it is the tab already shown.
        if (tab)
            s.window->setContentViewController(settingsController(*tab));
        VellSettingsWindowDefaults::apply(*s.window, false);
    } else {
        auto window = VellSettingsWindow::make(
            {0, 0, 720, 600},
            appkit::WindowStyle::titled | appkit::WindowStyle::closable |
                appkit::WindowStyle::miniaturizable | appkit::WindowStyle::resizable,
            appkit::BackingStore::buffered, false);
        window->setContentViewController(
            settingsController(tab.value_or(SettingsView::SettingsTab::control)));
        window->setContentMinSize({640, 400});
        window->setTitle("Tovelin Settings");
        window->setAppearance(std::string("NSAppearanceNameDarkAqua"));
        VellSettingsWindowDefaults::apply(*window, true);
        window->center();
        // AppKit may otherwise release a window as it closes, while the slot goes on using this
        // one for the next open.
        window->setReleasedWhenClosed(false);
        s.delegate = std::make_shared<SettingsWindowDelegate>();
        window->setDelegate(s.delegate);
        // Stored only once it is set up, so settingsWindow() does not hand out a half-configured
        // window.
        s.window = window;
    }
    s.window->makeKeyAndOrderFront();
    // activate(false) does not push past another active application, so the window is also ordered
    // to the front regardless of which one is active.
    s.window->orderFrontRegardless();
    // Passes the request as it came: a first open without a tab reports none, although the window
    // shows Control.
    SettingsWindowPresenter::shared().opened(tab);
}

platform::Async<bool> writeSettingsWindowSnapshot(std::string path) {
    auto window = slots().window;
    if (!window || !window->isVisible())
        co_return false;
    // Checked before the capture, so a refused path costs none; the write then uses the validated
    // target and not the raw text.
    auto target = ScriptSnapshotPathPolicy::validate(path);
    if (!target) {
        kTovelinSettingsWindowLog.error("Failed to write settings snapshot: %{public}s",
                                        ScriptSnapshotPathPolicy::description(target.error()));
        co_return false;
    }
    auto png = platform::system::ScreenCapture::captureWindowPNG(*window, captureScale(*window));
    if (!png) {
        kTovelinSettingsWindowLog.error(
            "Failed to capture settings window via ScreenCaptureKit: %{public}s",
            png.error().description());
        co_return false;
    }
    if (auto written = ScriptSnapshotPathPolicy::write(*target, *png); !written) {
        kTovelinSettingsWindowLog.error("Failed to write settings snapshot: %{public}s",
                                        written.error().description());
        co_return false;
    }
    co_return true;
}

}  // namespace tovelin
