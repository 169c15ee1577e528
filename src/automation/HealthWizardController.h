#pragma once
// The first-run health check: a window that checks the Accessibility permission and the own status
// items after onboarding and offers the repairs. One process-wide instance. `showIfNeeded` opens
// it unless `hasCompletedHealthWizard` is set; when Accessibility is already granted it only
// marks the check completed and saves.
//
// `showIfNeeded` is virtual so that tests can stand in for the controller; the window joins it
// with the Health tab. Main thread.
#include <memory>

namespace tovelin {

class HealthWizardController {
  public:
    static std::shared_ptr<HealthWizardController> shared();
    virtual ~HealthWizardController() = default;

    virtual void showIfNeeded() { ++showRequests; }

    /// How often it was asked to show itself.
    int showRequests = 0;
};

}  // namespace tovelin
