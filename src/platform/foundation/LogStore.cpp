/*
 * Keeps a bounded queue of log entries in memory behind one mutex and hands out copies, so a
 * caller can read its result while other threads go on appending. The pointer to the current store
 * has a mutex of its own, held just long enough to create, fetch or swap the store. `append`
 * evicts, echoes and stores in one critical section; `entries` filters and sorts by date, while
 * the other readers keep the order of arrival.
 */
#include "platform/foundation/LogStore.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/DateFormats.h"

namespace tovelin::platform {

namespace {

std::mutex logStoreMutex;
std::shared_ptr<LogStore> sharedStore;

std::string stderrLine(const LogEntry& entry) {
    std::string stamp = iso8601String(entry.date);
    // `floor` keeps the fraction positive for dates before the reference date: -0.25 gives 0.75. A
    // fraction of 0.1239 is cut to 123, and the clamp keeps a product that rounds up to 1000
    // within three digits.
    double fraction = entry.date.sinceReferenceDate - std::floor(entry.date.sinceReferenceDate);
    int millis = std::clamp(static_cast<int>(fraction * 1000), 0, 999);
    // "2026-01-02T03:04:05Z" becomes "2026-01-02 03:04:05.123"
    stamp[10] = ' ';
    stamp.pop_back();
    return fmt::format("{}.{:03} [{}:{}] {}: {}\n", stamp, millis, entry.subsystem, entry.category,
                       logLevelName(entry.level), entry.composedMessage);
}

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::notice:
            return "default";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    return "default";
}

std::shared_ptr<LogStore> LogStore::shared() {
    std::lock_guard lock(logStoreMutex);
    if (!sharedStore) {
        sharedStore = std::make_shared<LogStore>();
    }
    return sharedStore;
}

// Argument and answer may both be null: after a null install the next `shared()` makes a default
// store. Code that already holds the previous store goes on using that one.
std::shared_ptr<LogStore> LogStore::install(std::shared_ptr<LogStore> store) {
    std::lock_guard lock(logStoreMutex);
    auto previous = std::move(sharedStore);
    sharedStore = std::move(store);
    return previous;
}

void LogStore::append(LogEntry entry) {
    bool echo = false;
    {
        std::lock_guard lock(mutex_);
        echo = echoes_ && entry.level != LogLevel::debug;
        if (capacity_ == 0) {
            return;
        }
        if (entries_.size() >= capacity_) {
            entries_.pop_front();
        }
        // The line is built before the entry is moved into the queue, and written under the lock
        // so that standard error shows this store's lines in the stored order.
        if (echo) {
            std::string line = stderrLine(entry);
            std::fwrite(line.data(), 1, line.size(), stderr);
        }
        entries_.push_back(std::move(entry));
        ++appended_;
    }
}

Result<std::vector<LogEntry>> LogStore::entries(std::string_view subsystem, Date since) const {
    std::lock_guard lock(mutex_);
    if (failure_) {
        return fail(*failure_);
    }
    std::vector<LogEntry> result;
    for (const auto& entry : entries_) {
        if (entry.subsystem == subsystem && entry.date >= since) {
            result.push_back(entry);
        }
    }
    // Oldest first; entries of the same date keep the order they were written in.
    std::stable_sort(result.begin(), result.end(),
                     [](const LogEntry& a, const LogEntry& b) { return a.date < b.date; });
    return result;
}

std::vector<LogEntry> LogStore::allEntries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

std::vector<LogEntry> LogStore::latest(std::size_t count) const {
    std::lock_guard lock(mutex_);
    // Comparing first keeps the unsigned subtraction from wrapping: with 5 entries a count of 2
    // starts at index 3, a count of 9 at index 0.
    std::size_t from = entries_.size() > count ? entries_.size() - count : 0;
    return {entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end()};
}

std::uint64_t LogStore::appendedCount() const {
    std::lock_guard lock(mutex_);
    return appended_;
}

std::vector<std::string> LogStore::messages(std::string_view category) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& entry : entries_) {
        if (entry.category == category) {
            result.push_back(entry.composedMessage);
        }
    }
    return result;
}

void LogStore::setFailure(std::optional<Error> failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
}

void LogStore::setEchoesToStandardError(bool echoes) {
    std::lock_guard lock(mutex_);
    echoes_ = echoes;
}

void LogStore::clear() {
    std::lock_guard lock(mutex_);
    // `appended_` stays as it is, so a reader comparing counts doesn't see the number go
    // backwards.
    entries_.clear();
    failure_.reset();
}

}  // namespace tovelin::platform
