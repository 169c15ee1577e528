#include "browse/SearchWindowController.h"

#include "platform/runtime/Registry.h"

namespace tovelin {

std::shared_ptr<SearchWindowController> SearchWindowController::shared() {
    return platform::Registry::instance<SearchWindowController>(
        [] { return std::make_shared<SearchWindowController>(); });
}

}  // namespace tovelin
