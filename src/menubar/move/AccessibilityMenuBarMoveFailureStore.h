#pragma once
// Why the last drag was refused before it was posted (today only a move to Visible that found no
// drag start clear of the camera housing), kept for the script move commands that explain a
// failed move. The reorder and the layout import clear it before each of their drags; a script
// command consumes it after a failed move.
//
// One process-wide instance, made on first use. Any thread: every operation holds the lock.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tovelin {

class AccessibilityMenuBarMoveFailureStore {
  public:
    static std::shared_ptr<AccessibilityMenuBarMoveFailureStore> shared();

    void record(std::string reason);
    void clear();
    /// The stored reason, leaving none behind, in one locked step.
    std::optional<std::string> consume();

  private:
    std::mutex lock_;
    std::optional<std::string> storedReason_;
};

}  // namespace tovelin
