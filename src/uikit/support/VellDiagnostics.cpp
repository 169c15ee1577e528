/*
 * Gathers application, system, log and settings facts into a report, hides private details by
 * pattern and writes the result as Markdown and as a pre-filled issue address. collectDiagnostics
 * starts the log read in the background, awaits the settings collector meanwhile and then joins
 * the two. The report's writers pass the description, the title, the log lines and the settings
 * through redactDiagnostics. issueReportURL first puts the full report on the pasteboard, because
 * the short body of the address tells the user to paste it.
 */
#include "uikit/support/VellDiagnostics.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "platform/appkit/Bundle.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/DateFormats.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/URL.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Threads.h"
#include "platform/system/SystemControl.h"
#include "uikit/support/VellProjectLinks.h"

namespace tovelin {

namespace {

using LogEntry = VellDiagnosticReport::LogEntry;

constexpr const char* fence = "```";
// Limits only the written text; recentLogs itself keeps every entry it was given.
constexpr std::size_t shownLogLines = 50;
// Counted in graphemes, so an accented letter or an emoji counts as one.
constexpr std::size_t bodyDescriptionLimit = 600;
// The same five minutes are spelled out in the report's log heading and in the Terminal tip
// ("--last 5m"); change the three together.
constexpr double logWindowSeconds = 300;

// One redaction step: a regular expression and its replacement template, in which "$1" stands for
// the first captured group.
struct Redaction {
    const char* pattern;
    const char* replacement;
};

// In this order: the file URL before the path inside it, the paths before the e-mail addresses
// that may sit in them, the known token shapes before the generic hexadecimal run.
constexpr std::array<Redaction, 6> redactions = {{
    {R"(file://[^\s\)\]\}"']+)", "[REDACTED_FILE_URL]"},
    {R"((?<![:A-Za-z0-9_])/(?:Users|Volumes|private|var|tmp|Applications|Library|System|opt|usr|bin|sbin|etc)/[^\s\)\]\}"']+)",
     "[REDACTED_PATH]"},
    {R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})", "[REDACTED_EMAIL]"},
    // Payment-service secret, publishable and restricted keys; GitHub classic, OAuth and
    // fine-grained tokens; Slack bot and user tokens; AWS access-key identifiers.
    {R"(\b(?:sk[_-]|pk[_-]|rk[_-]|ghp_|gho_|github_pat_|xoxb-|xoxp-|AKIA)[A-Za-z0-9_-]{12,}\b)",
     "[REDACTED_TOKEN]"},
    {R"(\b[A-Fa-f0-9]{32,}\b)", "[REDACTED_TOKEN]"},
    {R"((?i)(api[_-]?key|secret|token|password|license[_-]?key)\s*[:=]\s*[^\s,;]+)",
     "$1: [REDACTED]"},
}};

// Goes on behind the inserted text, so a replacement that contains the searched text is not
// replaced again. The searched text must not be empty: an empty one is found at every position and
// the loop would not end.
void replaceAll(std::string& text, const std::string& what, std::string_view with) {
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

std::string levelText(platform::LogLevel level) {
    switch (level) {
        case platform::LogLevel::debug:
            return "DEBUG";
        case platform::LogLevel::info:
            return "INFO";
        case platform::LogLevel::notice:
            return "NOTICE";
        case platform::LogLevel::error:
            return "ERROR";
        case platform::LogLevel::fault:
            return "FAULT";
    }
    // Reached by a level outside the listed ones. The switch has no default, so a compiler can
    // warn when an enumerator is added without a case.
    return "LOG";
}

std::vector<LogEntry> readRecentLogs(const std::string& subsystem) {
    platform::Date now = platform::wallNow();
    auto entries = platform::LogStore::shared()->entries(
        subsystem, now - platform::Duration(logWindowSeconds));
    // A failed read becomes two ordinary entries, so callers need no error path and the report
    // itself shows what happened. The error text is redacted later, when markdown runs over all
    // log lines.
    if (!entries) {
        return {
            {now, "ERROR", "Failed to collect logs: " + entries.error().description()},
            {now, "INFO",
             "Tip: paste logs manually by running in Terminal: log show --predicate 'subsystem == "
             "\"" +
                 subsystem + "\"' --last 5m --style compact"},
        };
    }
    std::vector<LogEntry> logs;
    logs.reserve(entries->size());
    // Messages are redacted while still on the reading thread, so the entries handed on hold no
    // raw log text.
    for (const auto& entry : *entries)
        logs.push_back(
            {entry.date, levelText(entry.level), redactDiagnostics(entry.composedMessage)});
    return logs;
}

std::string infoOrUnknown(const platform::appkit::Bundle& bundle, std::string_view key) {
    return bundle.infoString(key).value_or("Unknown");
}

/// Items 3 and 4 of the report up to the collection date, without the closing " |\n".
std::string environmentTable(const VellDiagnosticReport& report) {
    return fmt::format(
        "\n\n---\n\n## Environment\n| Property | Value |\n|----------|-------|\n| App Version | "
        "{} ({}) |\n| OS | {} |\n| Device | {} |\n| Collected | {}",
        report.appVersion, report.buildNumber, report.platformDescription, report.deviceDescription,
        platform::iso8601String(report.collectedAt));
}

// What a query item's value keeps as written: the query's allowed characters except those a
// form decoder reads otherwise. The issue page decodes its query as a form, where "+" is a space
// ("Cmd+V" would arrive as "Cmd V"), "&" ends the item and "=" splits it.
bool allowedInQueryValue(unsigned char c) {
    // The ranges are spelled out because std::isalnum depends on the C locale, while a URL allows
    // only the ASCII letters and digits.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$'()*,;:@/?").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

std::string percentEncodedQueryValue(std::string_view text) {
    std::string out;
    // Works byte by byte, and the bytes must be unsigned: "é" is C3 A9 in UTF-8 and becomes
    // "%C3%A9". A "+" becomes "%2B" and a line break "%0A".
    for (unsigned char c : text) {
        if (allowedInQueryValue(c))
            out.push_back(static_cast<char>(c));
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

}  // namespace

std::string redactDiagnostics(const std::string& text) {
    std::string result = text;
    const std::string& home = platform::ProcessContext::current()->home;
    // The home folder goes first, while it can still be recognized; the path pattern would swallow
    // it whole. With the home "/Users/me", "/Users/me/notes/a.txt" becomes "~/notes/a.txt" and
    // stays readable, while "/Users/me/Library/a.txt" becomes "~/Library/a.txt" and then
    // "~[REDACTED_PATH]".
    if (!home.empty())
        replaceAll(result, home, "~");
    for (const auto& redaction : redactions) {
        auto regex = platform::Regex::make(redaction.pattern);
        if (!regex)
            continue;
        auto replaced = regex->replacingMatches(result, redaction.replacement);
        // A text the engine gave up on may still hold what this step hides: show none of it.
        if (!replaced)
            return "[REDACTED]";
        // Each step works on the output of the one before. A second run over finished text does no
        // harm, which matters because log messages pass through here twice: "password=abc" becomes
        // "password: [REDACTED]" and then stays that way.
        result = std::move(*replaced);
    }
    return result;
}

std::string VellDiagnosticReport::recentLogLines() const {
    auto context = platform::ProcessContext::current();
    std::string lines;
    // With 80 entries the first 50 are written; with 10, all of them.
    std::size_t count = std::min(recentLogs.size(), shownLogLines);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& entry = recentLogs[i];
        // The line break goes before each entry but the first, so the text ends without one and
        // markdown adds its own before the closing fence.
        if (i > 0)
            lines += "\n";
        lines += "[" +
                 platform::formatDate(entry.timestamp, "HH:mm:ss.SSS", context->localeIdentifier,
                                      context->timeZoneIdentifier) +
                 "] [" + entry.level + "] " + entry.message;
    }
    return lines;
}

std::string VellDiagnosticReport::markdown(const std::string& userDescription) const {
    // environmentTable begins with the blank lines and the rule that close the description, and
    // stops inside its last row. The " |\n" added after it ends the table.
    std::string text = "## Issue Description\n" + redactDiagnostics(userDescription);
    text += environmentTable(*this) + " |\n";
    // Without entries the heading is left out too, so the report shows no empty code block.
    if (!recentLogs.empty()) {
        text += std::string("\n## Recent Logs (last 5 minutes)\n") + fence + "\n" +
                redactDiagnostics(recentLogLines()) + "\n" + fence + "\n";
    }
    text += std::string("\n## Settings Summary\n") + fence + "\n" +
            redactDiagnostics(settingsSummary) + "\n" + fence + "\n\n---\n*Submitted via " +
            appName + "'s in-app feedback*";
    return text;
}

std::optional<std::string> VellDiagnosticReport::issueReportURL(
    const std::string& title, const std::string& userDescription,
    const std::string& githubRepo) const {
    // The pasteboard is filled before an address is tried, so the user has the full report to
    // paste even when the result is none. This replaces whatever was on the pasteboard.
    auto pasteboard = platform::appkit::Pasteboard::general();
    pasteboard->clearContents();
    pasteboard->setString(markdown(userDescription));

    // The address pre-fills a public issue: what the user typed is redacted there as in the
    // report, so a path or key pasted into the description does not land in the form in the clear.
    std::string description = redactDiagnostics(platform::trimmed(userDescription));
    // The text is trimmed by now, so a description of blanks alone also gets the placeholder.
    if (description.empty())
        description = "<describe what happened>";
    // The cut comes after the redaction: cutting first could split a key or an address at the
    // limit and leave a piece that no pattern recognizes. A text of 700 graphemes keeps 600 and
    // gains the note; one of exactly 600 stays whole.
    if (platform::graphemeCount(description) > bodyDescriptionLimit) {
        description = platform::graphemePrefix(description, bodyDescriptionLimit) +
                      "\n\n[Description truncated — full diagnostics copied to clipboard.]";
    }
    // Only the description and the environment go into the address, where room is limited; the
    // logs and the settings travel on the pasteboard.
    std::string body = "## Issue Description\n" + description + environmentTable(*this) +
                       " |\n\n---\n**Full diagnostics were copied to your clipboard.** Press "
                       "**Cmd+V** below to paste them.\n\n";

    // No separator is put between the two parts, so either the base address or githubRepo has to
    // bring the slash.
    std::string address = VellProjectLinks::repositoryBaseURL() + githubRepo + "/issues/new";
    auto base = platform::URL::parse(address);
    // The base must not carry a query or a fragment, or the "?template=" added below would land in
    // the wrong part. A repository given as "owner/name#x" parses with the fragment "x/issues/new"
    // and yields none.
    if (!base || !base->scheme() || !base->host() || base->query() || base->fragment())
        return std::nullopt;
    // Each value is encoded on its own, after redaction, so an "&" or "=" in the title cannot
    // start or split a query item.
    std::string url = base->absoluteString() +
                      "?template=" + percentEncodedQueryValue("bug_report.md") +
                      "&title=" + percentEncodedQueryValue(redactDiagnostics(title)) +
                      "&body=" + percentEncodedQueryValue(body);
    // The finished text is parsed once more, so that callers get an address that parses or none.
    if (!platform::URL::parse(url))
        return std::nullopt;
    return url;
}

VellDiagnosticsService::VellDiagnosticsService(std::string appName, std::string subsystem,
                                               std::string githubRepo,
                                               SettingsCollector settingsCollector)
    : appName(std::move(appName)),
      subsystem(std::move(subsystem)),
      githubRepo(std::move(githubRepo)),
      settingsCollector(settingsCollector ? std::move(settingsCollector) : SettingsCollector([] {
          return collectedText("No app-specific settings collected.");
      })) {}

// The text is taken by value so that the coroutine's frame owns it; a reference could dangle by
// the time the body runs.
platform::Async<std::string> collectedText(std::string text) {
    co_return text;
}

std::string VellDiagnosticsService::platformDescription() {
    return "macOS " + platform::ProcessContext::current()->operatingSystemVersion.text();
}

std::string VellDiagnosticsService::deviceDescription() {
    std::string model = "Unknown";
    // The size is asked first, because the second call needs it to fetch the bytes. If either call
    // fails, the model stays "Unknown".
    if (auto size = platform::system::systemControlSize("hw.model")) {
        if (auto bytes = platform::system::systemControlBytes("hw.model", *size)) {
            // Drops the terminating NUL and what follows it. Without a NUL, find returns npos and
            // the whole text is kept.
            std::string text = bytes->substr(0, bytes->find('\0'));
            if (platform::isValidUTF8(text))
                model = std::move(text);
        }
    }
    // An Intel Mac is no Apple silicon one: the suffix follows the processor, not the model.
    if (platform::system::systemControlInteger("hw.optional.arm64") == 1)
        model += " (Apple Silicon)";
    return model;
}

platform::Async<std::vector<VellDiagnosticReport::LogEntry>>
VellDiagnosticsService::collectRecentLogs() const {
    // On an older system a single explanatory entry stands in for the log, so the reader can tell
    // "not collected" from "nothing logged".
    if (!platform::ProcessContext::current()->operatingSystemVersion.isAtLeast(15)) {
        co_return std::vector<LogEntry>{
            {platform::wallNow(), "INFO",
             "Log collection requires a newer OS logging API. Current OS: " +
                 platformDescription() + ". Paste logs manually if needed."}};
    }
    // The lambda holds its own copy of the subsystem, so the background read does not reach into
    // this object.
    std::vector<LogEntry> logs = co_await platform::background(
        [subsystem = subsystem] { return readRecentLogs(subsystem); });
    co_return logs;
}

platform::Async<VellDiagnosticReport> VellDiagnosticsService::collectDiagnostics() const {
    // The log read and the host's collector run at the same time; the service's fields are
    // constant, so the copies taken here stay what the caller created.
    std::string name = appName;
    std::string logSubsystem = subsystem;
    SettingsCollector collector = settingsCollector;
    // Remains an empty task when the log store is not read, so it may be awaited only under the
    // same flag that starts it.
    platform::Task<std::vector<LogEntry>> logs;
    bool readsLogStore = platform::ProcessContext::current()->operatingSystemVersion.isAtLeast(15);
    if (readsLogStore)
        logs = platform::background([logSubsystem] { return readRecentLogs(logSubsystem); });

    VellDiagnosticReport report;
    report.appName = name;
    auto bundle = platform::appkit::Bundle::main();
    report.appVersion = infoOrUnknown(bundle, "CFBundleShortVersionString");
    report.buildNumber = infoOrUnknown(bundle, "CFBundleVersion");
    report.platformDescription = platformDescription();
    report.deviceDescription = deviceDescription();

    // The log read is already under way here, so the wait for the host's collector and the wait
    // for the log overlap instead of adding up.
    std::string settings = co_await collector();
    if (readsLogStore) {
        std::vector<LogEntry> entries = co_await logs;
        report.recentLogs = std::move(entries);
    } else {
        // Taken only below version 15, where this call returns its explanatory entry without
        // reading anything.
        std::vector<LogEntry> entries = co_await collectRecentLogs();
        report.recentLogs = std::move(entries);
    }
    report.settingsSummary = std::move(settings);
    // Set after both waits, so it marks the end of the collection and not its start.
    report.collectedAt = platform::wallNow();
    co_return report;
}

}  // namespace tovelin
