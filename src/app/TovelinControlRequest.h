#pragma once
// A request that `tovelinctl` (or a second launch) sends to the running application over its
// control socket, read from the message's JSON: "open" with a "url", "intent" with a "name" and
// an optional "text", "status", "run" with the script command's "arguments", and another
// instance's "activate" (with its optional "options" bit set, a whole number from 0 to 2^32 - 1)
// and "terminate". The members are outside input: every one is checked for its type and range,
// and a wrong one is an error text for the reply, never a crash or an exception. Pure; any
// thread.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace tovelin {

struct TovelinControlRequest {
    enum class Kind { open, intent, status, run, activate, terminate };

    Kind kind = Kind::status;
    std::string url;                      // open
    std::string intentName;               // intent
    std::optional<std::string> text;      // intent: the parameter's value
    std::vector<std::string> arguments;   // run
    std::uint32_t activationOptions = 0;  // activate

    /// The request, or the error text to answer with.
    static platform::Result<TovelinControlRequest, std::string> fromJson(
        const nlohmann::json& message);
};

}  // namespace tovelin
