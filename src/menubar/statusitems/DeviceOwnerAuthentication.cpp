/*
 * Shows the system's owner prompt and turns its callback into one awaitable Boolean, with the
 * policy chosen before the prompt appears.
 */
#include "menubar/statusitems/DeviceOwnerAuthentication.h"

#include <memory>

#include "platform/runtime/Continuation.h"
#include "platform/system/LocalAuthentication.h"

namespace tovelin {

namespace la = platform::system;

platform::Async<bool> evaluateDeviceOwnerAuthentication(std::string reason) {
    // Shared because the closure below keeps a copy: the callback answers long after
    // evaluatePolicy has returned, and the closure, a part of `prompt`, holds the context until
    // then.
    auto context = std::make_shared<la::LAContext>();
    context->localizedCancelTitle = "Cancel";
    la::LAPolicy policy = context->canEvaluatePolicy(la::LAPolicy::deviceOwnerAuthentication)
                              ? la::LAPolicy::deviceOwnerAuthentication
                              : la::LAPolicy::deviceOwnerAuthenticationWithBiometrics;
    // The awaiter is a named local: g++ 12 destroys a capturing temporary in a co_await twice.
    auto prompt = platform::withContinuation<bool>([context, policy, reason = std::move(reason)](
                                                       platform::Continuation<bool> reply) {
        context->evaluatePolicy(
            policy, reason, [reply](bool ok, std::optional<platform::Error>) { reply.resume(ok); });
    });
    bool success = co_await prompt;
    co_return success;
}

}  // namespace tovelin
