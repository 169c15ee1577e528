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

void AccessibilityMenuBarMoveFailureStore::recordFailureOf(const std::string& identity,
                                                           std::string reason) {
    std::lock_guard guard(lock_);
    if (reasonsByIcon_.size() >= kKeptIcons && !reasonsByIcon_.contains(identity))
        reasonsByIcon_.clear();
    reasonsByIcon_[identity] = std::move(reason);
}

std::optional<std::string> AccessibilityMenuBarMoveFailureStore::consumeFailureOf(
    const std::string& identity) {
    std::lock_guard guard(lock_);
    auto it = reasonsByIcon_.find(identity);
    if (it == reasonsByIcon_.end())
        return std::nullopt;
    std::string reason = std::move(it->second);
    reasonsByIcon_.erase(it);
    return reason;
}

void AccessibilityMenuBarMoveFailureStore::recordLandingOf(const std::string& identity,
                                                           std::string section) {
    std::lock_guard guard(lock_);
    if (landedIn_.size() >= kKeptIcons && !landedIn_.contains(identity))
        landedIn_.clear();
    landedIn_[identity] = std::move(section);
}

std::optional<std::string> AccessibilityMenuBarMoveFailureStore::consumeLandingOf(
    const std::string& identity) {
    std::lock_guard guard(lock_);
    auto it = landedIn_.find(identity);
    if (it == landedIn_.end())
        return std::nullopt;
    std::string section = std::move(it->second);
    landedIn_.erase(it);
    return section;
}

}  // namespace tovelin
