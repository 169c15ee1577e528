#pragma once
// The process-wide clock doors. They read the clock of the main loop that is current (the
// application's, or a test's virtual one); with no loop they read the real clocks. Callable from
// any thread.
#include <functional>

#include "platform/runtime/Time.h"

namespace tovelin::platform {

/// Monotonic time of the current loop's clock.
Instant now();
/// Calendar time of the current loop's clock.
Date wallNow();

/// Runs a real blocking call (a child process's exit, a socket read) from a runtime-managed thread.
/// Under the virtual clock the thread gives up the baton for the call, so other threads go on.
void externalWait(const std::function<void()>& blockingCall);

}  // namespace tovelin::platform
