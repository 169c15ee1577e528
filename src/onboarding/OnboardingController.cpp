/*
 * Shows the welcome window and, when it closes, records that onboarding is done. A press in the
 * pager and the window's own close button both end in windowWillClose, so completion has a single
 * path. The stored window reference doubles as the state: it is set while a welcome window is
 * pending completion and emptied on the way through, which keeps the completion steps from running
 * twice for one window.
 */
#include "onboarding/OnboardingController.h"

#include "app/MenuBarManager.h"
#include "automation/HealthWizardController.h"
#include "onboarding/WelcomeView.h"
#include "platform/appkit/Application.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/ui/HostingView.h"
#include "uikit/system/VellActivationPolicy.h"

namespace tovelin {

namespace appkit = platform::appkit;
namespace ui = platform::ui;

// The instance must be owned by a shared_ptr, since show() relies on weak_from_this() for the
// close callback and the delegate.
std::shared_ptr<OnboardingController> OnboardingController::shared() {
    return platform::Registry::instance<OnboardingController>(
        [] { return std::make_shared<OnboardingController>(); });
}

void OnboardingController::show() {
    if (window_ && window_->isVisible()) {
        window_->makeKeyAndOrderFront();
        return;
    }
    appkit::Application::shared()->activate();

    // The window holds the hosting controller, which holds the view and this callback. A strong
    // capture would close a cycle back to the controller through window_.
    std::weak_ptr<OnboardingController> weak = weak_from_this();
    WelcomeView welcome([weak] {
        auto controller = weak.lock();
        if (!controller || !controller->window_)
            return;
        auto window = controller->window_;  // the close empties the controller's reference
        window->close();
    });
    auto hosting = std::make_shared<ui::HostingController>(ui::view(std::move(welcome)));

    auto window = appkit::Window::make({0, 0, 700, 520},
                                       appkit::WindowStyle::titled | appkit::WindowStyle::closable |
                                           appkit::WindowStyle::fullSizeContentView,
                                       appkit::BackingStore::buffered, false);
    // The hidden title and transparent title bar let the full-size content run to the top edge;
    // dragging by the background makes up for the title bar that no longer shows.
    window->setAppearance(std::string(appkit::AppearanceName::darkAqua));
    window->setTitleVisibility(appkit::TitleVisibility::hidden);
    window->setTitlebarAppearsTransparent(true);
    window->setMovableByWindowBackground(true);
    window->setContentViewController(hosting);
    window->center();
    // The shared pointers, not the close, decide when the window object goes; completeOnboarding
    // still holds it after the close has begun.
    window->setReleasedWhenClosed(false);
    // Without the delegate a close would never reach windowWillClose, and onboarding would stay
    // incomplete.
    window->setDelegate(weak_from_this());
    window->setMovable(true);

    window_ = window;
    window_->makeKeyAndOrderFront();
}

void OnboardingController::windowWillClose(appkit::Window&) {
    completeOnboarding();
}

void OnboardingController::completeOnboarding() {
    if (!window_)
        return;
    // The close may come from a press inside the window's own content: the window, and the view
    // host that is still dispatching that press, go only on the next turn of the loop.
    platform::mainLoop().post([closed = std::move(window_)] {});
    // The reference is empty before the steps below run, so a repeated call returns at the guard
    // above.
    window_.reset();

    auto manager = MenuBarManager::shared();
    // Changes one flag in a copy of the current settings, so the other values are written back as
    // they were.
    TovelinSettings settings = manager->settings.get();
    settings.hasCompletedOnboarding = true;
    manager->settings.set(settings);
    manager->saveSettings();

    VellActivationPolicy::scheduleApply(manager->settings.get().showDockIcon);
    platform::mainLoop().postAfter(platform::seconds(0.25),
                                   [] { HealthWizardController::shared()->showIfNeeded(); });
}

}  // namespace tovelin
