/*
 * Limits wake-recovery moves by a deadline and a count of recent moves; other origins pass
 * unrecorded and without taking the lock. Asking for permission reserves nothing: a move uses up
 * budget only once recordAutomaticMove is called.
 */
#include "menubar/move/MenuBarAutomaticMoveGate.h"

#include <algorithm>

namespace tovelin {

// The caller must already hold the lock, which is not recursive. An entry exactly 60 s old still
// counts.
void MenuBarAutomaticMoveGate::pruneLocked(platform::Date now) {
    std::erase_if(recentAutomaticMoves_, [now](platform::Date entry) {
        return now.timeIntervalSince(entry) > kWindowSeconds;
    });
}

bool MenuBarAutomaticMoveGate::allowsAutomaticMove(MenuBarPhysicalMoveOrigin origin,
                                                   platform::Date now) {
    if (origin != MenuBarPhysicalMoveOrigin::systemWakeRecovery)
        return true;
    std::lock_guard guard(lock_);
    pruneLocked(now);
    if (!armedUntil_)
        return false;
    // With a budget of 6, five recent moves let another through and six refuse it until the oldest
    // leaves the window. The deadline itself still passes.
    return static_cast<int>(recentAutomaticMoves_.size()) < armedMoveBudget_ && now <= *armedUntil_;
}

void MenuBarAutomaticMoveGate::recordAutomaticMove(MenuBarPhysicalMoveOrigin origin,
                                                   platform::Date now) {
    if (origin != MenuBarPhysicalMoveOrigin::systemWakeRecovery)
        return;
    std::lock_guard guard(lock_);
    pruneLocked(now);
    recentAutomaticMoves_.push_back(now);
}

void MenuBarAutomaticMoveGate::arm(int budget, platform::Date now, double duration) {
    std::lock_guard guard(lock_);
    armedUntil_ = now + platform::seconds(duration);
    // A budget of 30 becomes 24; a negative one becomes 0, which refuses every wake move even
    // while armed.
    armedMoveBudget_ = std::clamp(budget, 0, kMaximumBudget);
    recentAutomaticMoves_.clear();
}

std::optional<platform::Date> MenuBarAutomaticMoveGate::armedUntil() const {
    std::lock_guard guard(lock_);
    return armedUntil_;
}

int MenuBarAutomaticMoveGate::armedMoveBudget() const {
    std::lock_guard guard(lock_);
    return armedMoveBudget_;
}

std::vector<platform::Date> MenuBarAutomaticMoveGate::recentAutomaticMoves() const {
    std::lock_guard guard(lock_);
    return recentAutomaticMoves_;
}

}  // namespace tovelin
