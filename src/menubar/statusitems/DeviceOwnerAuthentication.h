#pragma once
// The device-owner prompt behind the authentication gate: the account password with biometrics
// when the machine can evaluate that policy, else biometrics alone; the cancel button titled
// "Cancel"; the reason shown as given. Only the reply's success flag counts: a cancelled prompt,
// a refused fallback or any error is a failure. The reply arrives on a system thread and only
// resumes the awaiting main-thread task. Main thread.
#include <string>

#include "platform/runtime/Task.h"

namespace tovelin {

/// True when the owner authenticated.
platform::Async<bool> evaluateDeviceOwnerAuthentication(std::string reason);

}  // namespace tovelin
