#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"

#include <utility>

#include "platform/runtime/Registry.h"

namespace tovelin {

std::shared_ptr<AccessibilityMenuBarMoveFailureStore>
AccessibilityMenuBarMoveFailureStore::shared() {
    return platform::Registry::instance<AccessibilityMenuBarMoveFailureStore>(
        [] { return std::make_shared<AccessibilityMenuBarMoveFailureStore>(); });
}

void AccessibilityMenuBarMoveFailureStore::record(std::string reason) {
    std::lock_guard guard(lock_);
    storedReason_ = std::move(reason);
}

void AccessibilityMenuBarMoveFailureStore::clear() {
    std::lock_guard guard(lock_);
    storedReason_.reset();
}

std::optional<std::string> AccessibilityMenuBarMoveFailureStore::consume() {
    std::lock_guard guard(lock_);
    return std::exchange(storedReason_, std::nullopt);
}

}  // namespace tovelin
