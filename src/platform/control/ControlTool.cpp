/*
 * Turns command-line words into one JSON request, sends it to the running instance and maps the
 * answer to printed text and an exit status. Both public entry points build the request with the
 * same parser, so they accept the same commands. Arguments are judged before any instance is
 * looked for, so a usage error never reaches one. Output goes to the first stream, errors to the
 * second.
 */
#include "platform/control/ControlTool.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <variant>

#include "platform/control/ControlClient.h"
#include "platform/control/ControlProtocol.h"

namespace tovelin::platform::control {

namespace {

// A type of its own, since a JSON value can itself be built from a string: wrapped, an error text
// cannot end up as a request.
struct UsageError {
    std::string message;
};

// Checks only the command word and the number of operands. Whether a URL, intent name or script
// command means anything is left to the instance that gets the request.
std::variant<nlohmann::json, UsageError> requestFor(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return UsageError{"no command."};
    }
    const std::string& command = arguments.front();
    // Cannot wrap below zero, as an empty list has returned above.
    const std::size_t operands = arguments.size() - 1;
    if (command == "open") {
        if (operands != 1) {
            return UsageError{"open takes one URL."};
        }
        return nlohmann::json{{"command", "open"}, {"url", arguments[1]}};
    }
    if (command == "intent") {
        if (operands < 1 || operands > 2) {
            return UsageError{"intent takes a name and at most one text."};
        }
        nlohmann::json request{{"command", "intent"}, {"name", arguments[1]}};
        // "text" is left out when no operand was given, which differs from an empty one: `intent
        // NAME ""` sends "text" as an empty string.
        if (operands == 2) {
            request["text"] = arguments[2];
        }
        return request;
    }
    if (command == "status") {
        if (operands != 0) {
            return UsageError{"status takes no arguments."};
        }
        return nlohmann::json{{"command", "status"}};
    }
    if (command == "run") {
        if (operands < 1) {
            return UsageError{"run takes a script command."};
        }
        // The words after "run" go on as an array, in order and unsplit: `run "quick search" mail`
        // sends ["quick search", "mail"]. The explicit vector makes this an array even for a
        // single word.
        return nlohmann::json{
            {"command", "run"},
            {"arguments", std::vector<std::string>(arguments.begin() + 1, arguments.end())}};
    }
    // Matching is exact and case-sensitive. The help words end here too when they come through
    // controlToolRequest, as only runControlTool handles them.
    return UsageError{"unknown command “" + command + "”."};
}

}  // namespace

std::variant<nlohmann::json, std::string> controlToolRequest(
    const std::vector<std::string>& arguments) {
    using Answer = std::variant<nlohmann::json, std::string>;
    auto request = requestFor(arguments);
    if (auto* usage = std::get_if<UsageError>(&request)) {
        // The alternative is chosen by index, because JSON and strings convert into each other too
        // readily to leave the choice to overload resolution.
        return Answer(std::in_place_index<1>, std::move(usage->message));
    }
    return Answer(std::in_place_index<0>, std::get<nlohmann::json>(std::move(request)));
}

// The statuses listed at the end repeat the ControlToolExit constants, and the commands those
// requestFor accepts; a change to either has to be made here as well.
std::string controlToolUsage() {
    return "Usage: tovelinctl COMMAND [ARGUMENTS]\n"
           "\n"
           "Drives the running Tovelin.\n"
           "\n"
           "  open URL            hand a tovelin: URL to Tovelin (tovelin://toggle, show, hide,\n"
           "                      search?q=TEXT, settings, health, repair)\n"
           "  intent NAME [TEXT]  run an intent: ToggleHiddenItemsIntent, ShowHiddenItemsIntent,\n"
           "                      HideHiddenItemsIntent, ApplyTovelinProfileIntent PROFILE,\n"
           "                      QuickSearchTovelinIntent TEXT\n"
           "  status              tell whether Tovelin runs: its pid, build and whether the\n"
           "                      icons are hidden\n"
           "  run COMMAND [VALUE] [NAME VALUE]...\n"
           "                      run a script command: toggle, show, hide, list icon zones,\n"
           "                      hide icon ID, show icon ID, move icon to visible ID (to hidden,\n"
           "                      to always hidden), move icon before ID target icon ID (after),\n"
           "                      quick search TEXT, show icon panel, show second menu bar,\n"
           "                      activate icon ID, layout snapshot, capture browse panel\n"
           "                      snapshot PATH, …\n"
           "  --help              show this text\n"
           "\n"
           "Exit status: 0 done, 1 refused or failed (also when Tovelin runs but is too busy to\n"
           "take the request), 2 usage error, 3 Tovelin is not running, 4 Tovelin is still\n"
           "starting up and did nothing: a command that reads or moves icons waits for the\n"
           "start-up to settle within its own deadline, and answers 4 when it has not (try\n"
           "again).\n";
}

int runControlTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   const ControlToolOptions& options) {
    // Comes first because front() below needs at least one argument. The usage text is an error
    // here and goes to `err`; when asked for with --help it goes to `out`.
    if (arguments.empty()) {
        err << controlToolUsage();
        return ControlToolExit::usage;
    }
    // Help counts only as the first word: `open --help` is taken as an open request whose URL is
    // "--help".
    if (arguments.front() == "--help" || arguments.front() == "-h" || arguments.front() == "help") {
        if (arguments.size() > 1) {
            err << "tovelinctl: " << arguments.front() << " takes no arguments.\n\n"
                << controlToolUsage();
            return ControlToolExit::usage;
        }
        out << controlToolUsage();
        return ControlToolExit::success;
    }
    auto request = requestFor(arguments);
    if (const auto* usage = std::get_if<UsageError>(&request)) {
        err << "tovelinctl: " << usage->message << "\n\n" << controlToolUsage();
        return ControlToolExit::usage;
    }

    // discoveryTimeout and busyRetry belong to finding and asking the instance, timeout to its
    // reply; all are passed on unchanged.
    RunningInstanceOptions running;
    running.timeout = options.timeout;
    running.discoveryTimeout = options.discoveryTimeout;
    running.busyRetry = options.busyRetry;
    running.peerUser = options.peerUser;
    // std::get cannot throw here, as the usage alternative has already returned.
    auto reply = requestRunningInstance(std::get<nlohmann::json>(request), running);
    if (!reply) {
        // A missing instance gets its own status so that a script can tell it from a refusal.
        // Other errors in reaching it, a busy instance among them, end as 1.
        if (isControlError(reply.error(), ControlErrorCode::notRunning)) {
            err << "tovelinctl: Tovelin is not running.\n";
            return ControlToolExit::notRunning;
        }
        err << "tovelinctl: " << reply.error().description() << "\n";
        return ControlToolExit::failure;
    }
    // The second layer of failure: a reply did arrive, but it may itself carry an error. Of these
    // only notReady gets its own status, 4, which tells a script that trying again makes sense.
    auto outcome = replyOutcome(*reply);
    if (!outcome) {
        err << "tovelinctl: " << outcome.error().description() << "\n";
        return isControlError(outcome.error(), ControlErrorCode::notReady)
                   ? ControlToolExit::notReady
                   : ControlToolExit::failure;
    }
    // The output text is optional: when it is missing, not a string or empty, nothing is printed
    // and the status is still 0.
    const auto output = outcome->find("output");
    if (output != outcome->end() && output->is_string() && !output->get<std::string>().empty()) {
        std::string text = output->get<std::string>();
        // Ends the text with a newline only if it lacks one: "done" gains one, "done\n" stays as
        // it is. back() relies on the check for empty text above.
        out << text << (text.back() == '\n' ? "" : "\n");
    }
    return ControlToolExit::success;
}

}  // namespace tovelin::platform::control
