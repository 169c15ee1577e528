#pragma once
// A request that `tovelinctl` (or a second launch) sends to the running application over its
// control socket, read from the message's JSON: "open" with a "url", "intent" with a "name" and
// an optional "text", "status", and "run" with the script command's "arguments". The members are
// outside input: a wrong shape is an error text for the reply, never a crash. Pure; any thread.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace tovelin {

struct TovelinControlRequest {
    enum class Kind { open, intent, status, run };

    Kind kind = Kind::status;
    std::string url;                     // open
    std::string intentName;              // intent
    std::optional<std::string> text;     // intent: the parameter's value
    std::vector<std::string> arguments;  // run

    /// The request, or the error text to answer with.
    static platform::Result<TovelinControlRequest, std::string> fromJson(
        const nlohmann::json& message);
};

}  // namespace tovelin
