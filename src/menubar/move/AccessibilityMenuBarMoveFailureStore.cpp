/*
 * Hands the outcome of a move to whoever asked for it. A working reason stands alone, while
 * failures and landings are kept by icon identity in separate maps; each reading empties what it
 * returns. The helpers keep and take do the map work without locking, so their callers must hold
 * the lock throughout.
 */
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
    // The exchange also disengages the optional; a plain move would leave it holding a moved-from
    // string for the next call to return.
    return std::exchange(storedReason_, std::nullopt);
}

namespace {

/// Keeps `value` for `identity`; beyond the kept icons the entries nobody read are dropped.
void keep(std::map<std::string, std::string>& byIcon, const std::string& identity,
          std::string value, std::size_t limit) {
    // At the limit of 32, a new identity empties the map and becomes its only entry; an identity
    // already kept just has its value replaced.
    if (byIcon.size() >= limit && !byIcon.contains(identity))
        byIcon.clear();
    byIcon[identity] = std::move(value);
}

/// The value kept for `identity`, which it leaves none of.
std::optional<std::string> take(std::map<std::string, std::string>& byIcon,
                                const std::string& identity) {
    auto it = byIcon.find(identity);
    if (it == byIcon.end())
        return std::nullopt;
    std::string value = std::move(it->second);
    byIcon.erase(it);
    return value;
}

}  // namespace

void AccessibilityMenuBarMoveFailureStore::recordFailureOf(const std::string& identity,
                                                           std::string reason) {
    std::lock_guard guard(lock_);
    keep(reasonsByIcon_, identity, std::move(reason), kKeptIcons);
}

std::optional<std::string> AccessibilityMenuBarMoveFailureStore::consumeFailureOf(
    const std::string& identity) {
    std::lock_guard guard(lock_);
    return take(reasonsByIcon_, identity);
}

void AccessibilityMenuBarMoveFailureStore::recordLandingOf(const std::string& identity,
                                                           std::string section) {
    std::lock_guard guard(lock_);
    // Landings have their own map, so an unread failure reason of the same icon stays.
    keep(landedIn_, identity, std::move(section), kKeptIcons);
}

std::optional<std::string> AccessibilityMenuBarMoveFailureStore::consumeLandingOf(
    const std::string& identity) {
    std::lock_guard guard(lock_);
    return take(landedIn_, identity);
}

}  // namespace tovelin
