#pragma once
// The controller of the first-run welcome window (the pager of WelcomeView.h), which teaches the
// zones, offers an import and asks for the Accessibility permission. One process-wide instance;
// the start-up workflow opens the window on a first launch, nothing else does.
//
// `show()` brings an open welcome window forward (its pager keeps its page), else activates the
// application and builds a fresh 700 × 520 window that can be moved and closed but not
// minimized or resized. Closing it by any means (Get Started, or the close button on any page)
// completes onboarding once: `hasCompletedOnboarding` is set and saved, the Dock-icon policy is
// applied again, and 0.25 s later the first-run health check is offered. A save failure is the
// manager's to log; the rest goes on.
//
// `show()` is virtual so that tests of the start-up can stand in for the controller. Main thread.
#include <memory>

#include "platform/appkit/Window.h"

namespace tovelin {

class OnboardingController : public platform::appkit::WindowDelegate,
                             public std::enable_shared_from_this<OnboardingController> {
  public:
    static std::shared_ptr<OnboardingController> shared();
    OnboardingController() = default;
    ~OnboardingController() override = default;

    virtual void show();
    void windowWillClose(platform::appkit::Window& window) override;

    /// The welcome window while one exists.
    const std::shared_ptr<platform::appkit::Window>& window() const { return window_; }

  private:
    void completeOnboarding();

    std::shared_ptr<platform::appkit::Window> window_;
};

}  // namespace tovelin
