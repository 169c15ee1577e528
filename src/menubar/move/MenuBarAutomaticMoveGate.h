#pragma once
// The budget of physical moves the system makes on its own after a wake. Moves asked for by the
// user or a script always pass; wake-recovery moves pass only while the gate is armed, and only
// as many as its budget within a sliding window of 60 s. One gate exists, held by the
// Accessibility service and armed by the wake-time enforcement passes.
//
// Any thread: every read and write of the fields holds the lock, which is never held while
// calling out. Callers pass the current time.
#include <mutex>
#include <optional>
#include <vector>

#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "platform/runtime/Time.h"

namespace tovelin {

class MenuBarAutomaticMoveGate {
  public:
    static constexpr int kDefaultBudget = 6;
    static constexpr int kMaximumBudget = 24;
    static constexpr double kWindowSeconds = 60;

    bool allowsAutomaticMove(MenuBarPhysicalMoveOrigin origin, platform::Date now);
    /// Called after a drag was posted successfully.
    void recordAutomaticMove(MenuBarPhysicalMoveOrigin origin, platform::Date now);
    /// Starts a new armed period with an empty history; the budget is kept within 0 to 24.
    void arm(int budget, platform::Date now, double duration);

    std::optional<platform::Date> armedUntil() const;
    int armedMoveBudget() const;
    std::vector<platform::Date> recentAutomaticMoves() const;

  private:
    void pruneLocked(platform::Date now);

    mutable std::mutex lock_;
    std::optional<platform::Date> armedUntil_;
    int armedMoveBudget_ = kDefaultBudget;
    std::vector<platform::Date> recentAutomaticMoves_;
};

}  // namespace tovelin
