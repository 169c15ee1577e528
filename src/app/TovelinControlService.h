#pragma once
// The running application's end of the control socket: what `tovelinctl`, a second launch and
// other instances ask of it. "identify" is answered by the socket's own thread from the identity
// given at the start (pid, bundle identifier and location, build, launch date); the rest runs on
// the main thread: "open" hands a URL to the application as the system would, "intent" performs
// an intent, "status" tells the pid, the build and whether the icons are hidden, "activate" and
// "terminate" are the running-application requests of another instance (the termination passes
// the delegate's guard), "run" performs a script command (its word or class name, then its
// direct parameter and named arguments) and answers its result, or its error text and number.
//
// Started by the process entry before the launch, so an instance is listed from its first
// moment; stopped (its socket removed) when the application ends. Main thread.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/control/ControlServer.h"
#include "platform/foundation/Result.h"

namespace tovelin {

class TovelinControlService {
  public:
    /// The identity "identify" answers with, for this process.
    static nlohmann::json identity();
    /// Binds the socket in the user's control folder and starts serving.
    static platform::Result<std::unique_ptr<platform::control::ControlServer>> start();
    /// The reply to "run": the script command the operands name, performed here (main thread),
    /// with its "result" and "output", or its error text and "errorNumber".
    static nlohmann::json runScriptCommand(const std::vector<std::string>& operands);
    /// One request, answered through `respond` (at once or when the work is done).
    static void handle(const nlohmann::json& request, platform::control::ControlResponder respond);
};

}  // namespace tovelin
