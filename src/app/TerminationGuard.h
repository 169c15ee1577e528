#pragma once
// The rules by which the application delegate tells an explicit termination from a stray one, and
// the automation files those rules read and write: the no-keychain automation mode, the automation
// quit marker (an environment token matched against a token file), and the lifecycle breadcrumb
// log that automation runs read afterwards.
//
// Both files live in the shared "/tmp" (through the process context's mapping), where anybody can
// put something in their place: the breadcrumb is appended in one open that never follows a link,
// never blocks on a FIFO and creates a missing file 0600; it never replaces the file. Breadcrumb
// and token-file failures are silent. Main thread (the breadcrumb and the marker read files).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Time.h"

namespace tovelin {

inline constexpr const char* kAutomationQuitTokenFile = "/tmp/tovelin_explicit_termination.token";
inline constexpr const char* kLifecycleBreadcrumbLog = "/tmp/tovelin_lifecycle_breadcrumb.log";

/// "ROVAVUDE_DISABLE_KEYCHAIN" is exactly "1", or "--vell-no-keychain" is an argument.
bool isNoKeychainAutomationMode(const std::map<std::string, std::string>& environment,
                                const std::vector<std::string>& arguments);
/// The same for the current process context.
bool isNoKeychainAutomationMode();

/// The trimmed "TOVELIN_AUTOMATION_QUIT_TOKEN" equals the trimmed token-file text (read from the
/// file when none is given). No token, an empty one or an unreadable file never match.
bool automationQuitMarkerMatches(const std::map<std::string, std::string>& environment,
                                 std::optional<std::string> tokenFileText = std::nullopt);
/// Matches and, on a match, deletes the token file (a failure to delete is ignored).
bool consumeAutomationQuitMarker(const std::map<std::string, std::string>& environment);

/// What `applicationShouldTerminate:` does for one request.
struct TerminationGuardDecision {
    bool markExplicit = false;  // the marker made this termination explicit
    bool cancel = false;        // answer cancel instead of terminate-now
    std::vector<std::string> breadcrumbs;
    bool operator==(const TerminationGuardDecision&) const = default;
};
TerminationGuardDecision decideTermination(bool markerMatched, bool explicitTerminationRequested,
                                           bool noKeychainAutomationMode);

/// "2024-01-01T00:00:00Z pid=42 message\n".
std::string lifecycleBreadcrumbLine(platform::Date date, int processIdentifier,
                                    std::string_view message);
/// Appends the message's line to the breadcrumb log in the no-keychain automation mode; does
/// nothing otherwise.
void writeLifecycleBreadcrumb(std::string_view message);

}  // namespace tovelin
