#pragma once
// Shows the library's welcome gate (WelcomeGateView.h) in a window of its own: one per process.
//
// `show` makes an application without a Dock presence (accessory) a regular one while the window
// is open, activates it and opens a fixed, dark, movable window of the gate's size for the
// product key; a second `show` only brings the open window forward (its arguments are not used).
// However the window closes (its close box, `close()`, or the gate finishing and dismissing it),
// the close steps run once on a later turn of the main queue: the window is forgotten, the
// previous activation policy comes back, and the caller's `onComplete` runs. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "uikit/onboarding/WelcomeGateLook.h"

namespace tovelin::vellui {

struct WelcomeWindow {
    WelcomeWindow() = delete;

    /// Closes (asynchronously) through `onClose`; made only with it.
    class WindowDelegate : public platform::appkit::WindowDelegate {
      public:
        WindowDelegate() = delete;
        explicit WindowDelegate(std::function<void()> onClose) : onClose(std::move(onClose)) {}
        void windowWillClose(platform::appkit::Window& window) override;

        std::function<void()> onClose;
    };

    static void show(const std::string& appName, const std::string& appIcon,
                     const std::vector<WelcomeGateIconText>& features,
                     std::optional<WelcomeGatePermissionConfig> permissionConfig, int initialPage,
                     std::function<void(int)> onPageChange, std::function<void()> onComplete);
    static void close();

    /// The gate window while one is open.
    static std::shared_ptr<platform::appkit::Window> window();
};

}  // namespace tovelin::vellui
