/*
 * Answers script commands in two ways: two of them only read diagnostics text on the main thread,
 * while the click commands turn an identifier into an icon, have the search service click it and
 * return the diagnostics left behind. The click path passes its checks in a fixed order, and each
 * failed check sets its own error message and returns an empty result. Lookup runs on the
 * command's thread, the click in a main-thread task, and the two meet again in a wait with a
 * deadline.
 */
#include "automation/ActivationScriptCommands.h"

#include "automation/ScriptIconLookup.h"
#include "browse/SearchService.h"
#include "browse/SearchWindowController.h"

namespace tovelin {

namespace {

// Seconds allowed for the click task alone; the lookup before it is not counted, so a command can
// take longer than this in all.
constexpr double kActivationDeadline = 20;

std::string lastActivationText() {
    return SearchService::shared()->lastActivationDiagnostics.reportText();
}

std::string browseWindowText() {
    return SearchWindowController::shared()->currentSecondMenuBarDiagnostics().reportText();
}

// Whether the click worked is the report's to tell, not the outcome's: a declined or failed click
// still ran and is answered with its diagnostics.
platform::Async<ScriptActivationOutcome> activateScriptIcon(
    RunningApp icon, bool isRightClick, SearchServiceSupport::ActivationOrigin origin) {
    auto search = SearchService::shared();
    co_await search->activate(icon, isRightClick, origin);
    co_return ScriptActivationOutcome::success(scriptActivationReportText());
}

}  // namespace

std::string scriptActivationReportText() {
    return lastActivationText() + "\n" + browseWindowText();
}

platform::appkit::ScriptResult ActivationDiagnosticsCommand::performDefaultImplementation() {
    return onScriptMainThread(lastActivationText);
}

platform::appkit::ScriptResult BrowsePanelDiagnosticsCommand::performDefaultImplementation() {
    return onScriptMainThread(browseWindowText);
}

platform::appkit::ScriptResult ActivateIconScriptCommand::performDefaultImplementation() {
    auto identifier = scriptIconIdentifier(directParameter());
    // Checked before the permission, so a call that lacks both gets the identifier message.
    if (!identifier) {
        fail(ScriptCommandMessages::expectedIdentifier);
        return {};
    }
    if (!scriptProcessIsTrusted()) {
        fail(ScriptCommandMessages::accessibilityRequired);
        return {};
    }
    // Both virtual answers are read here and copied into the task, which therefore never touches
    // the command object, even when it runs on past the deadline.
    const bool rightClick = isRightClick();
    const ActivationOrigin origin = activationOrigin();
    // The lookup waits for its scans here, on the command's thread; the task only clicks.
    auto found = findScriptIcon(*identifier, resolveScriptIconForActivation(*identifier));
    auto outcome = found ? runLoopWait<ScriptActivationOutcome>(
                               kActivationDeadline,
                               [icon = found->app, rightClick, origin] {
                                   return activateScriptIcon(icon, rightClick, origin);
                               })
                         : std::optional(ScriptActivationOutcome::notFound());
    // An empty optional means only that the deadline passed; an unknown identifier arrives as a
    // `notFound` outcome, without a task having been started.
    if (!outcome) {
        fail(ScriptCommandMessages::timedOut);
        return {};
    }
    if (outcome->kind == ScriptActivationOutcome::Case::notFound) {
        reportIconNotFound(*this, *identifier);
        return {};
    }
    return std::move(outcome->text);
}

}  // namespace tovelin
