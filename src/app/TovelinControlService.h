#pragma once
// The running application's end of the control socket: what `tovelinctl`, a second launch and
// other instances ask of it. "identify" is answered by the socket's own thread from the identity
// given at the start (pid, bundle identifier and location, build, launch date); the rest runs on
// the main thread: "open" hands a URL to the application as the system would, "intent" performs
// an intent, "status" tells the pid, the build and whether the icons are hidden, "activate" and
// "terminate" are the running-application requests of another instance (the termination passes
// the delegate's guard), "run" performs a script command (its word or class name, then its
// direct parameter and named arguments) on a thread of its own and answers its result, or its
// error text and number ("notReady" too when the start-up had not settled), when the command
// ends.
//
// Started by the process entry before the launch, so an instance is listed from its first
// moment; stopped (its socket removed) when the application ends. Main thread, except
// `runScriptCommand`.
#include <functional>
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
    /// The reply to "run": the script command the operands name, performed on the calling thread
    /// (any; its main-thread work hops there), with its "result" and "output", or its error text
    /// and "errorNumber".
    static nlohmann::json runScriptCommand(const std::vector<std::string>& operands);
    /// Sends one reply; the socket's responder, or a test's. Callable from any thread.
    using Respond = std::function<void(const nlohmann::json& reply)>;
    /// One request, answered through `respond` (at once or when the work is done, from the
    /// thread that did it).
    static void handle(const nlohmann::json& request, Respond respond);
};

}  // namespace tovelin
