/*
 * Presents the gate in a single window and undoes its side effects when that window closes. show()
 * brings an open gate forward or builds a new one, raising the activation policy if needed.
 * Closing posts the delegate's steps to the main loop, where they clear the store, restore the
 * policy and run onComplete. close() empties the store at once and leaves the rest to those posted
 * steps.
 */
#include "uikit/onboarding/WelcomeWindow.h"

#include <memory>

#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "platform/ui/HostingView.h"
#include "uikit/onboarding/WelcomeGateView.h"

namespace tovelin::vellui {

namespace appkit = platform::appkit;
namespace ui = platform::ui;

namespace {

/// The process-wide values of the presenter: the one gate window, its delegate, and the
/// activation policy the application had before the gate made it regular.
struct WelcomeWindowStore {
    // Null means that no gate is open; show() and close() both decide by this.
    std::shared_ptr<appkit::Window> window;
    std::shared_ptr<WelcomeWindow::WindowDelegate> delegate;
    // Set only when show() had to change the policy, so an empty value means there is nothing to
    // restore.
    std::optional<appkit::ApplicationActivationPolicy> previousActivationPolicy;
};

std::shared_ptr<WelcomeWindowStore> store() {
    return platform::Registry::instance<WelcomeWindowStore>(
        [] { return std::make_shared<WelcomeWindowStore>(); });
}

// Restores a minimized window before ordering it front. The new behaviour flag is added to the
// existing ones, so the others are kept.
void bringForward(appkit::Window& window) {
    if (window.isMiniaturized())
        window.deminiaturize();
    window.setCollectionBehavior(window.collectionBehavior() |
                                 appkit::CollectionBehavior::moveToActiveSpace);
    window.orderFrontRegardless();
    window.makeKeyAndOrderFront();
    appkit::Application::shared()->activate(true);
}

}  // namespace

// The posted job owns a copy of onClose, so it still works after close() has dropped the delegate.
void WelcomeWindow::WindowDelegate::windowWillClose(appkit::Window&) {
    // The close steps run after the closing call has returned.
    platform::mainLoop().post([action = onClose] {
        if (action)
            action();
    });
}

void WelcomeWindow::show(const std::string& appName, const std::string& appIcon,
                         const std::vector<WelcomeGateIconText>& features,
                         std::optional<WelcomeGatePermissionConfig> permissionConfig,
                         int initialPage, std::function<void(int)> onPageChange,
                         std::function<void()> onComplete) {
    auto values = store();
    auto app = appkit::Application::shared();
    // With a gate already open, the arguments of this call are ignored, including its onPageChange
    // and onComplete.
    if (values->window) {
        bringForward(*values->window);
        return;
    }
    if (app->activationPolicy() != appkit::ApplicationActivationPolicy::regular) {
        values->previousActivationPolicy = app->activationPolicy();
        app->setActivationPolicy(appkit::ApplicationActivationPolicy::regular);
    }
    app->activate(true);

    // The last argument, the view's own onComplete, stays null: finishing dismisses the window,
    // and the close steps then run the caller's onComplete. Passing it here as well would run it
    // twice.
    WelcomeGateView gate(appName, appIcon, features, std::move(permissionConfig), initialPage,
                         std::nullopt, std::nullopt, nullptr, std::move(onPageChange), nullptr);
    auto hosting = std::make_shared<ui::HostingView>(ui::view(std::move(gate)));

    // The same rule and key as in the view's body(), so window and content agree in size.
    const platform::Size size = WelcomeGateLayoutPolicy::windowSize(welcomeGateProductKey(appName));
    auto window = appkit::Window::make({0, 0, size.width, size.height},
                                       appkit::WindowStyle::titled | appkit::WindowStyle::closable |
                                           appkit::WindowStyle::fullSizeContentView,
                                       appkit::BackingStore::buffered, false);
    window->setContentView(hosting);
    window->setAppearance(std::string(appkit::AppearanceName::darkAqua));
    window->setTitle("Welcome to " + appName);
    window->setTitleVisibility(appkit::TitleVisibility::hidden);
    window->setTitlebarAppearsTransparent(true);
    window->setMovableByWindowBackground(true);
    window->setBackgroundColor(ui::Color::rgb(0.04, 0.08, 0.18, 1));
    // Shared pointers decide how long the window lives, so closing must not release it as well.
    window->setReleasedWhenClosed(false);
    window->setCollectionBehavior(window->collectionBehavior() |
                                  appkit::CollectionBehavior::moveToActiveSpace);
    window->center();

    // The close steps run once, however many times the window is closed before they run.
    auto ran = std::make_shared<bool>(false);
    // Weak references, because the store owns the delegate and the delegate owns this lambda; a
    // strong one to the store would close an ownership cycle.
    std::weak_ptr<WelcomeWindowStore> weakStore = values;
    std::weak_ptr<appkit::Window> weakWindow = window;
    auto delegate = std::make_shared<WindowDelegate>([weakStore, weakWindow, ran, onComplete] {
        if (*ran)
            return;
        *ran = true;
        if (auto values = weakStore.lock()) {
            // A window shown after this one closed is not this one's to forget.
            if (!values->window || values->window == weakWindow.lock()) {
                values->window.reset();
                values->delegate.reset();
                // If close() and a new show() both come before these steps, this part is skipped
                // for the old window. The saved policy then stays in the store until the newer
                // gate closes.
                if (values->previousActivationPolicy) {
                    appkit::Application::shared()->setActivationPolicy(
                        *values->previousActivationPolicy);
                    values->previousActivationPolicy.reset();
                }
            }
        }
        // Outside the store checks, so the caller is told even if a newer gate has taken over. The
        // old window is already forgotten, so a show() from here does not bring it back.
        if (onComplete)
            onComplete();
    });
    window->setDelegate(delegate);
    values->delegate = delegate;

    window->orderFrontRegardless();
    window->makeKeyAndOrderFront();
    app->activate(true);
    values->window = window;
}

void WelcomeWindow::close() {
    auto values = store();
    if (!values->window)
        return;
    auto window = values->window;
    window->close();
    // Forgetting the window now, not in the posted steps, lets a show() that follows directly
    // build a new gate.
    values->window.reset();
    values->delegate.reset();
}

std::shared_ptr<appkit::Window> WelcomeWindow::window() {
    return store()->window;
}

}  // namespace tovelin::vellui
