#pragma once
// The controller of the first-run welcome window, which teaches the zones, offers an import and
// asks for the Accessibility permission. One process-wide instance. `show()` brings an open welcome
// window forward, else activates the application and opens it.
//
// `show()` is virtual so that tests can stand in for the controller; the window and its pages join
// it with onboarding. Main thread.
#include <memory>

namespace tovelin {

class OnboardingController {
  public:
    static std::shared_ptr<OnboardingController> shared();
    virtual ~OnboardingController() = default;

    virtual void show() { ++showRequests; }

    /// How often it was asked to show the welcome window.
    int showRequests = 0;
};

}  // namespace tovelin
