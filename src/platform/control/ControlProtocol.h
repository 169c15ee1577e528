#pragma once
// What travels over a control socket, the door through which another process of the same user
// reaches a running Tovelin (what `open` and script commands are on a Mac): one request and one
// reply per connection, each a JSON object written compactly on one line ended by a line feed.
//
// A request names its "command" ("identify", "activate", "terminate", or one the application
// answers: "open", "intent", "status", "run") with its own members. A reply has "ok" (true or
// false) and, when false, "error", the text to show; other members belong to the command.
//
// Everything read from a socket is outside input: a message longer than `maximumMessageLength`,
// nested deeper than `maximumNestingDepth`, not UTF-8, not JSON or not an object is refused with
// an error and never throws. Values and pure functions; any thread.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace tovelin::platform::control {

inline constexpr const char* controlErrorDomain = "TovelinControlErrorDomain";

enum class ControlErrorCode {
    notRunning = 1,    // no process listens on the socket (or none was found)
    unsafeFolder,      // the socket folder is not the user's own
    peerRefused,       // the other end belongs to another user
    malformedMessage,  // not a JSON object on one line
    messageTooLong,
    timedOut,
    connectionFailed,  // any other socket failure
    refused,           // the other side answered with "ok": false
    busy,              // a live instance did not take the request now (it was not handled)
    instanceLocked,    // another process holds the instance lock
    lockFailed,        // the instance lock could not be made or taken
    notReady,          // the other side refused because it is still starting up ("notReady")
};

Error controlError(ControlErrorCode code, std::string message);
bool isControlError(const Error& error, ControlErrorCode code);

inline constexpr std::size_t maximumMessageLength = 64 * 1024;  // the line feed included
inline constexpr int maximumNestingDepth = 16;

/// The wire form of a message: compact JSON (invalid UTF-8 in texts replaced) and a line feed.
std::string encodeMessage(const nlohmann::json& message);

/// One message's text (without its line feed) read back: a JSON object.
Result<nlohmann::json> decodeMessage(std::string_view text);

/// Collects the bytes of one message as they arrive.
class MessageReader {
  public:
    enum class State { incomplete, complete, tooLong };

    /// Adds received bytes; bytes after the first line feed are ignored.
    State feed(std::string_view bytes);
    State state() const { return state_; }
    /// The message's text without its line feed, once complete.
    const std::string& text() const { return buffer_; }

  private:
    std::string buffer_;
    State state_ = State::incomplete;
};

/// {"ok": true} with the given members added.
nlohmann::json okReply(nlohmann::json members = nlohmann::json::object());
/// {"ok": false, "error": text}.
nlohmann::json errorReply(std::string_view text);

/// The reply's outcome: the reply itself when "ok" is true, else a `refused` error carrying its
/// "error" text — `notReady` when the reply says "notReady" — (or a malformedMessage error when
/// the reply has no "ok").
Result<nlohmann::json> replyOutcome(const nlohmann::json& reply);

}  // namespace tovelin::platform::control
