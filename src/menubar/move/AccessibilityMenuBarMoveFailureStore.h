#pragma once
// Why a move failed. Two kinds of slot:
// - the working slot: why the last step of the move under way refused (a drag start under the
//   camera housing, a drag refused before it was posted), which the move's own end reads to give
//   its reason; every move clears it as it starts, and the reorder and the layout import before
//   each of their drags;
// - the reason of the last failed move of each icon, by the icon's identity, kept until it is
//   read: whoever asked for the move (a script command, a browse view) reads its own icon's,
//   after its move ended, also when a move of the program's own (an enforcement) started meanwhile
//   and cleared the working slot;
// - the icons whose last move saw them land in the section asked, until read: a move its asker
//   cancelled after that (a script's deadline) still answers false, and the asker, who may find
//   the bar mid-change by then (the program's next move showing every section), takes the
//   move's own word on where its icon went.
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

    /// The move of the icon of `identity` saw it land where it was asked, in `section`.
    void recordLandingOf(const std::string& identity, std::string section);
    /// The section the last move of the icon saw it land in, unless somebody read it since;
    /// leaves none.
    std::optional<std::string> consumeLandingOf(const std::string& identity);

  private:
    /// Reasons nobody read are dropped beyond this many icons.
    static constexpr std::size_t kKeptIcons = 32;

    std::mutex lock_;
    std::optional<std::string> storedReason_;
    std::map<std::string, std::string> reasonsByIcon_;
    std::map<std::string, std::string> landedIn_;
};

}  // namespace tovelin
