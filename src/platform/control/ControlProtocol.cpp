/*
 * Turns JSON messages into single lines and back, and builds and judges replies. On the receiving
 * side MessageReader gathers bytes up to the line feed, then decodeMessage checks the text in
 * order of length, UTF-8, nesting and JSON, each failure becoming a control error. replyOutcome is
 * a separate step for callers that want "ok": false as an error.
 */
#include "platform/control/ControlProtocol.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/foundation/URL.h"

namespace tovelin::platform::control {

namespace {

// The deepest nesting of arrays and objects, strings skipped; stops counting past the limit so a
// long run of brackets costs nothing more.
int nestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it are still not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > maximumNestingDepth) {
                return deepest;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

Error controlError(ControlErrorCode code, std::string message) {
    return makeError(controlErrorDomain, static_cast<int>(code), std::move(message));
}

bool isControlError(const Error& error, ControlErrorCode code) {
    return error.domain == controlErrorDomain && error.code == static_cast<int>(code);
}

std::string encodeMessage(const nlohmann::json& message) {
    // An indent of -1 puts everything on one line, and line feeds inside texts are escaped, so the
    // one appended is the only one and can mark the end. Without the replace handler, dump() would
    // throw on invalid UTF-8.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

Result<nlohmann::json> decodeMessage(std::string_view text) {
    // The text comes without its line feed, which the limit includes: 65535 bytes still fit, 65536
    // do not.
    if (text.size() >= maximumMessageLength) {
        return fail(controlError(ControlErrorCode::messageTooLong, "The message is too long."));
    }
    if (!isValidUTF8(text)) {
        return fail(controlError(ControlErrorCode::malformedMessage, "The message is not UTF-8."));
    }
    // Measured on the raw text, so a message nested too deeply is refused before any JSON value is
    // built from it.
    if (nestingDepth(text) > maximumNestingDepth) {
        return fail(
            controlError(ControlErrorCode::malformedMessage, "The message is nested too deeply."));
    }
    // The last argument turns exceptions off; a syntax error yields a discarded value instead.
    auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return fail(controlError(ControlErrorCode::malformedMessage, "The message is not JSON."));
    }
    if (!parsed.is_object()) {
        return fail(
            controlError(ControlErrorCode::malformedMessage, "The message is not a JSON object."));
    }
    return parsed;
}

MessageReader::State MessageReader::feed(std::string_view bytes) {
    // Complete and tooLong are final: further bytes change neither the state nor the text.
    if (state_ != State::incomplete) {
        return state_;
    }
    const auto end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    // Counts the line feed only once it has arrived. With 65000 bytes held, a part of 535 and its
    // line feed reach exactly 65536 and pass; one byte more is too long.
    if (buffer_.size() + part.size() + (end == std::string_view::npos ? 0 : 1) >
        maximumMessageLength) {
        buffer_.clear();
        state_ = State::tooLong;
        return state_;
    }
    buffer_.append(part);
    if (end != std::string_view::npos) {
        state_ = State::complete;
    }
    return state_;
}

nlohmann::json okReply(nlohmann::json members) {
    if (!members.is_object()) {
        members = nlohmann::json::object();
    }
    // Set last, so an "ok" among the given members cannot override it.
    members["ok"] = true;
    return members;
}

nlohmann::json errorReply(std::string_view text) {
    return {{"ok", false}, {"error", std::string(text)}};
}

Result<nlohmann::json> replyOutcome(const nlohmann::json& reply) {
    const auto ok = reply.find("ok");
    if (ok == reply.end() || !ok->is_boolean()) {
        return fail(controlError(ControlErrorCode::malformedMessage,
                                 "Tovelin answered with something that is not a reply."));
    }
    // The reply is returned with its "ok" still in it; discoverInstances erases that before
    // keeping the rest as the identity.
    if (ok->get<bool>()) {
        return reply;
    }
    const auto error = reply.find("error");
    std::string text = error != reply.end() && error->is_string() ? error->get<std::string>()
                                                                  : "Tovelin refused the request.";
    // Only a boolean true counts as still starting; any other value leaves the error as refused.
    const auto notReady = reply.find("notReady");
    const bool starting =
        notReady != reply.end() && notReady->is_boolean() && notReady->get<bool>();
    return fail(controlError(starting ? ControlErrorCode::notReady : ControlErrorCode::refused,
                             std::move(text)));
}

}  // namespace tovelin::platform::control
