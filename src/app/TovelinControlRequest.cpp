/*
 * Turns one JSON message into a typed request, or into the error text for the reply. The "command"
 * text picks a branch, and each branch checks its own members before it returns, so a request that
 * comes back has what its kind needs. Fields of other kinds keep their defaults.
 */
#include "app/TovelinControlRequest.h"

#include <nlohmann/json.hpp>

namespace tovelin {

namespace {

// An absent member and one of another type both give nullopt, and callers that must tell them
// apart have to look again. The type test comes first because get<std::string>() throws on a value
// that is not a string.
std::optional<std::string> textMember(const nlohmann::json& message, const char* name) {
    const auto found = message.find(name);
    if (found == message.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

platform::Result<TovelinControlRequest, std::string> TovelinControlRequest::fromJson(
    const nlohmann::json& message) {
    if (!message.is_object()) {
        return platform::fail(std::string("The request is not a JSON object."));
    }
    const auto command = textMember(message, "command");
    if (!command) {
        return platform::fail(std::string("The request names no command."));
    }
    TovelinControlRequest request;
    if (*command == "status") {
        request.kind = Kind::status;
        return request;
    }
    if (*command == "open") {
        auto url = textMember(message, "url");
        if (!url) {
            return platform::fail(std::string("The open request needs a URL."));
        }
        // Only the type has been checked: an empty or unknown URL passes and is judged by whoever
        // opens it.
        request.kind = Kind::open;
        request.url = std::move(*url);
        return request;
    }
    if (*command == "intent") {
        auto name = textMember(message, "name");
        if (!name) {
            return platform::fail(std::string("The intent request needs an intent name."));
        }
        // textMember cannot tell a missing text from a wrong one, so presence is noted separately.
        // Without "text" the intent runs with no parameter, while "text": 5 or "text": null is
        // refused.
        const bool hasText = message.contains("text");
        request.text = textMember(message, "text");
        if (hasText && !request.text) {
            return platform::fail(std::string("The intent's text must be a text."));
        }
        request.kind = Kind::intent;
        request.intentName = std::move(*name);
        return request;
    }
    if (*command == "activate") {
        request.kind = Kind::activate;
        // A missing member is valid and leaves the options at 0, with no bit set.
        const auto options = message.find("options");
        if (options == message.end())
            return request;
        // Only a whole number in the option set's range: null, texts, arrays, objects, negative,
        // fractional and too large numbers are refused, never read by a throwing accessor.
        if (options->is_number_unsigned() && options->get<std::uint64_t>() <= UINT32_MAX) {
            request.activationOptions = static_cast<std::uint32_t>(options->get<std::uint64_t>());
            return request;
        }
        // This test is also true for unsigned values, so a number refused above arrives here again
        // and must fail: 4294967296 exceeds the upper bound, and 18446744073709551615 converts to
        // -1 and fails the lower one. What it accepts is a non-negative number stored as signed,
        // as when the JSON was built from an int.
        if (options->is_number_integer() && options->get<std::int64_t>() >= 0 &&
            options->get<std::int64_t>() <= UINT32_MAX) {
            request.activationOptions = static_cast<std::uint32_t>(options->get<std::int64_t>());
            return request;
        }
        return platform::fail(std::string(
            "The activate request's options must be a whole number from 0 to 4294967295."));
    }
    if (*command == "terminate") {
        request.kind = Kind::terminate;
        return request;
    }
    if (*command == "run") {
        const auto arguments = message.find("arguments");
        if (arguments == message.end() || !arguments->is_array() || arguments->empty()) {
            return platform::fail(std::string("The run request needs a script command."));
        }
        // Order is kept, and one element that is not a text refuses the whole request, so no
        // shortened command is ever run.
        for (const auto& argument : *arguments) {
            if (!argument.is_string()) {
                return platform::fail(std::string("Script command arguments must be texts."));
            }
            request.arguments.push_back(argument.get<std::string>());
        }
        request.kind = Kind::run;
        return request;
    }
    // The comparison is exact, so "Open" ends up here too.
    return platform::fail("Tovelin does not know the request “" + *command + "”.");
}

}  // namespace tovelin
