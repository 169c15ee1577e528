#include "onboarding/OnboardingController.h"

#include "platform/runtime/Registry.h"

namespace tovelin {

std::shared_ptr<OnboardingController> OnboardingController::shared() {
    return platform::Registry::instance<OnboardingController>(
        [] { return std::make_shared<OnboardingController>(); });
}

}  // namespace tovelin
