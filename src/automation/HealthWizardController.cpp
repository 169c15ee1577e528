#include "automation/HealthWizardController.h"

#include "platform/runtime/Registry.h"

namespace tovelin {

std::shared_ptr<HealthWizardController> HealthWizardController::shared() {
    return platform::Registry::instance<HealthWizardController>(
        [] { return std::make_shared<HealthWizardController>(); });
}

}  // namespace tovelin
