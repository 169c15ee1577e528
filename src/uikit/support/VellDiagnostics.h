#pragma once
// What a bug report carries, gathered and written out for the project's issue page.
//
// `VellDiagnosticsService` gathers a `VellDiagnosticReport`: the application's version and build,
// the OS version, the hardware model, the application's own log lines of the last five minutes
// and a settings summary that the host application supplies. The report renders as Markdown with
// every free text redacted (`redactDiagnostics`: the home folder, file URLs, paths, e-mail
// addresses, tokens and secrets in key-value form), and builds the new-issue address that
// pre-fills the issue page while the full report goes to the general pasteboard. Nothing is ever
// uploaded from here.
//
// The service and the report are immutable values: share them with any thread. Collection is
// asynchronous: the log read runs on a background thread while the settings collector runs (the
// application's collector reads its state on the main thread); `collectDiagnostics` is awaited
// from a task of the main loop. The Markdown writer and the redaction are pure, any thread; the
// address builder writes the pasteboard and belongs to the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"

namespace tovelin {

/// The text with the user's home folder written as "~" and file URLs, paths into the system's
/// top-level folders, e-mail addresses, access tokens, long hexadecimal runs and the values of
/// secret-looking keys replaced by markers. A pattern the engine cannot compile is skipped.
std::string redactDiagnostics(const std::string& text);

struct VellDiagnosticReport {
    struct LogEntry {
        platform::Date timestamp;
        std::string level;    // "DEBUG", "INFO", "NOTICE", "ERROR", "FAULT" or "LOG"
        std::string message;  // already redacted when it came from the log store
        bool operator==(const LogEntry&) const = default;
    };

    std::string appName;
    std::string appVersion;            // "CFBundleShortVersionString", else "Unknown"
    std::string buildNumber;           // "CFBundleVersion", else "Unknown"
    std::string platformDescription;   // "macOS 14.5.0"
    std::string deviceDescription;     // "Mac15,6 (Apple Silicon)", "MacBookPro16,1"
    std::vector<LogEntry> recentLogs;  // oldest first, all of them
    std::string settingsSummary;
    platform::Date collectedAt;

    bool operator==(const VellDiagnosticReport&) const = default;

    /// The first 50 log entries as "[HH:mm:ss.SSS] [LEVEL] message" lines (local time zone).
    std::string recentLogLines() const;
    /// The full report: the description, the environment table, the recent logs (when there are
    /// any) and the settings summary, every free text redacted.
    std::string markdown(const std::string& userDescription) const;
    /// Puts the full Markdown report on the general pasteboard, then returns the new-issue
    /// address of `githubRepo` pre-filled with the title and a short body (the description,
    /// trimmed, redacted and cut to 600 characters, and the environment); none when no address
    /// forms. Main thread.
    std::optional<std::string> issueReportURL(const std::string& title,
                                              const std::string& userDescription,
                                              const std::string& githubRepo) const;
};

class VellDiagnosticsService {
  public:
    /// Returns the host application's state report; may be called from any task of the main
    /// loop and may hop to another thread itself. Give a plain function that returns the
    /// coroutine (a capturing lambda must not itself be the coroutine).
    using SettingsCollector = std::function<platform::Async<std::string>()>;

    /// Without a collector the summary reads "No app-specific settings collected.".
    VellDiagnosticsService(std::string appName, std::string subsystem, std::string githubRepo,
                           SettingsCollector settingsCollector = {});

    const std::string appName;
    const std::string subsystem;
    const std::string githubRepo;
    const SettingsCollector settingsCollector;

    /// Gathers a fresh report; never fails.
    platform::Async<VellDiagnosticReport> collectDiagnostics() const;
    /// The log lines of `subsystem` of the last 300 seconds, oldest first, redacted; when the log
    /// cannot be read, an error entry and a tip for reading it by hand; on an OS older than
    /// macOS 15 one entry saying so. Never fails; the read runs on a background thread.
    platform::Async<std::vector<VellDiagnosticReport::LogEntry>> collectRecentLogs() const;

    /// "macOS " and the running OS version as three numbers.
    static std::string platformDescription();
    /// The hardware model identifier, followed by " (Apple Silicon)" on an Apple silicon Mac.
    static std::string deviceDescription();
};

/// A settings collector's result that is known at once.
platform::Async<std::string> collectedText(std::string text);

}  // namespace tovelin
