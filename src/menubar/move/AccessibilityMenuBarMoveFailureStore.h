#pragma once
// Why a move failed. Two kinds of slot:
// - the working slot: why the last step of the move under way refused (a drag start under the
//   camera housing, a drag refused before it was posted), which the move's own end reads to give
//   its reason; every move clears it as it starts, and the reorder and the layout import before
//   each of their drags;
// - the reason of the last failed move of each icon, by the icon's identity, kept until it is
//   read: whoever asked for the move (a script command, a browse view) reads its own icon's,
//   after its move ended, also when a move of the program's own (an enforcement) started meanwhile
//   and cleared the working slot.
//
// One process-wide instance, made on first use. Any thread: every operation holds the lock.
#include <map>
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

    /// Keeps why the move of the icon of `identity` failed (the move's last word on it).
    void recordFailureOf(const std::string& identity, std::string reason);
    /// Why the last failed move of the icon failed, leaving none behind; none when no failed
    /// move of it left a reason unread.
    std::optional<std::string> consumeFailureOf(const std::string& identity);

  private:
    /// Reasons nobody read are dropped beyond this many icons.
    static constexpr std::size_t kKeptIcons = 32;

    std::mutex lock_;
    std::optional<std::string> storedReason_;
    std::map<std::string, std::string> reasonsByIcon_;
};

}  // namespace tovelin
