#pragma once
// The process's promises to the system about ending it (NSProcessInfo): activities that keep
// automatic and sudden termination off while they run, and the counted switches of automatic and
// sudden termination. A menu-bar application with no window must say it stays; here the system's
// side is this record, which tests read. Process-wide; any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovelin::platform {

namespace ActivityOptions {
inline constexpr std::uint64_t suddenTerminationDisabled = 1ull << 14;
inline constexpr std::uint64_t automaticTerminationDisabled = 1ull << 15;
}  // namespace ActivityOptions

/// A running activity; `ProcessActivity::end` ends it (dropping the last handle does too).
struct ActivityToken {
    std::uint64_t options = 0;
    std::string reason;
    ~ActivityToken();
};

struct ProcessActivity {
    static std::shared_ptr<ActivityToken> beginActivity(std::uint64_t options, std::string reason);
    static void endActivity(const std::shared_ptr<ActivityToken>& token);
    /// Counted: automatic termination is off while more disables than enables were made.
    static void disableAutomaticTermination(const std::string& reason);
    static void enableAutomaticTermination(const std::string& reason);
    static void disableSuddenTermination();
    static void enableSuddenTermination();

    /// What the system knows now.
    static bool automaticTerminationAllowed();
    static bool suddenTerminationAllowed();
    static std::vector<std::string> activeActivityReasons();
    /// Back to no activity and both terminations allowed (tests).
    static void reset();
};

}  // namespace tovelin::platform
