/*
 * Decides whether a request to quit goes through and records each step for automation runs. The
 * quit path first consumes the marker, which compares an environment token with a token file and
 * deletes the file on a match. That result, the caller's explicit flag and the automation mode
 * then go into a pure decision, which returns its log lines instead of writing them. The caller
 * applies the flag and writes the lines, and they reach the log only in the no-keychain mode.
 */
#include "app/TerminationGuard.h"

#include <algorithm>

#include "platform/foundation/DateFormats.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/foundation/Text.h"
#include "platform/runtime/Clock.h"

namespace tovelin {

namespace {

std::optional<std::string> valueOf(const std::map<std::string, std::string>& environment,
                                   const std::string& name) {
    auto found = environment.find(name);
    return found == environment.end() ? std::nullopt : std::optional(found->second);
}

std::string tokenFilePath() {
    return platform::ProcessContext::current()->path(kAutomationQuitTokenFile);
}

}  // namespace

bool isNoKeychainAutomationMode(const std::map<std::string, std::string>& environment,
                                const std::vector<std::string>& arguments) {
    // An unset variable gives an empty optional, which compares unequal to "1", so absence needs
    // no check of its own.
    return valueOf(environment, "ROVAVUDE_DISABLE_KEYCHAIN") == "1" ||
           std::find(arguments.begin(), arguments.end(), "--vell-no-keychain") != arguments.end();
}

bool isNoKeychainAutomationMode() {
    const auto context = platform::ProcessContext::current();
    return isNoKeychainAutomationMode(context->environment, context->arguments);
}

bool automationQuitMarkerMatches(const std::map<std::string, std::string>& environment,
                                 std::optional<std::string> tokenFileText) {
    const auto token = valueOf(environment, "TOVELIN_AUTOMATION_QUIT_TOKEN");
    // An unset token and a whitespace-only one both end up empty and are refused below. Without
    // that refusal, a blank token file would match a run that set no token.
    const std::string expected = token ? platform::trimmed(*token) : std::string();
    if (expected.empty()) {
        return false;
    }
    if (!tokenFileText) {
        auto read = platform::FileSystem::current()->readFile(tokenFilePath());
        if (!read) {
            return false;
        }
        tokenFileText = std::move(*read);
    }
    return platform::trimmed(*tokenFileText) == expected;
}

bool consumeAutomationQuitMarker(const std::map<std::string, std::string>& environment) {
    if (!automationQuitMarkerMatches(environment)) {
        return false;
    }
    // Deleting the file makes the marker good for one quit: a later request finds no file and has
    // to be explicit on its own.
    platform::FileSystem::current()->removeItem(tokenFilePath());
    return true;
}

TerminationGuardDecision decideTermination(bool markerMatched, bool explicitTerminationRequested,
                                           bool noKeychainAutomationMode) {
    TerminationGuardDecision decision;
    // With marker, not yet explicit and automation on, this sets both flags, so the cancel below
    // is skipped and two breadcrumbs result: the marker's and "allow explicit=true". A request
    // that was already explicit gets only the second.
    if (markerMatched && !explicitTerminationRequested) {
        decision.markExplicit = true;
        explicitTerminationRequested = true;
        decision.breadcrumbs.push_back("explicitTerminationRequested reason=automation-marker");
    }
    // Only the automation mode cancels. Outside it, a request that is not explicit falls through
    // and is allowed with "explicit=false".
    if (!explicitTerminationRequested && noKeychainAutomationMode) {
        decision.cancel = true;
        decision.breadcrumbs.push_back("applicationShouldTerminate cancel unexpected");
        return decision;
    }
    decision.breadcrumbs.push_back(std::string("applicationShouldTerminate allow explicit=") +
                                   (explicitTerminationRequested ? "true" : "false"));
    return decision;
}

std::string lifecycleBreadcrumbLine(platform::Date date, int processIdentifier,
                                    std::string_view message) {
    return platform::iso8601String(date) + " pid=" + std::to_string(processIdentifier) + " " +
           std::string(message) + "\n";
}

void writeLifecycleBreadcrumb(std::string_view message) {
    if (!isNoKeychainAutomationMode()) {
        return;
    }
    const auto context = platform::ProcessContext::current();
    // One open: a link, a FIFO or a folder planted at the path gets nothing, and a missing file is
    // created private to this user. The file is never replaced.
    auto log = platform::FileSystem::current()->openForAppend(
        context->path(kLifecycleBreadcrumbLog), {.createWithPermissions = 0600});
    if (!log) {
        return;
    }
    (void)log->write(
        lifecycleBreadcrumbLine(platform::wallNow(), context->processIdentifier, message));
}

}  // namespace tovelin
