#pragma once
// The unified log of this process: every line a `Logger` writes lands here with its date (the
// runtime's wall clock), level, subsystem and category. The store keeps the latest `capacity()`
// entries and answers them oldest first, as the system's diagnostics read the recent log back; a
// test can make reading fail, as the platform's log store may refuse to open. Lines at info and
// above are also written to standard error.
//
// One store is shared (`LogStore::shared()`); a test may install a fresh one or `clear()` it. All
// members may be called from any thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform {

/// The levels of the unified log; `notice` is the one the platform calls "default".
enum class LogLevel { debug, info, notice, error, fault };

/// "debug", "info", "default", "error", "fault".
const char* logLevelName(LogLevel level);

struct LogEntry {
    Date date;
    LogLevel level = LogLevel::notice;
    std::string subsystem;
    std::string category;
    std::string composedMessage;  // the formatted text, private arguments as "<private>"
};

class LogStore {
  public:
    explicit LogStore(std::size_t capacity = 20000) : capacity_(capacity) {}

    static std::shared_ptr<LogStore> shared();
    static std::shared_ptr<LogStore> install(std::shared_ptr<LogStore> store);

    void append(LogEntry entry);

    /// The entries of `subsystem` dated at or after `since`, oldest first; the injected failure
    /// when one is set.
    Result<std::vector<LogEntry>> entries(std::string_view subsystem, Date since) const;
    /// Every entry kept, oldest first, for tests that assert on log lines (never fails).
    std::vector<LogEntry> allEntries() const;
    /// The last `count` entries kept, oldest first (what a log viewer shows; never fails).
    std::vector<LogEntry> latest(std::size_t count) const;
    /// How many entries were ever appended: a reader that saw this number has seen them all.
    std::uint64_t appendedCount() const;
    /// The composed messages of one category, oldest first (a test's shorthand).
    std::vector<std::string> messages(std::string_view category) const;

    void setFailure(std::optional<Error> failure);
    void setEchoesToStandardError(bool echoes);
    std::size_t capacity() const { return capacity_; }
    void clear();

  private:
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::deque<LogEntry> entries_;
    std::uint64_t appended_ = 0;
    std::optional<Error> failure_;
    bool echoes_ = true;
};

}  // namespace tovelin::platform
