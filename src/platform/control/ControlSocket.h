#pragma once
// The socket calls the control server and client share: Unix stream sockets at a path, connected
// and read with real-time deadlines (the peers are real processes). Blocking calls give up the
// runtime's baton while they wait (externalWait), so a virtual-clock loop goes on meanwhile.
// Any thread.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/foundation/Result.h"

namespace tovelin::platform::control {

std::uint32_t currentUserIdentifier();

/// Makes `path` free for a new socket: nothing there is fine; a socket nobody listens on (left by
/// a killed process) is removed; a live socket or anything that is not a socket is an error.
Result<void> removeStaleSocket(const std::string& path);

/// A non-blocking listening socket bound at `path`, mode 0600.
Result<int> listenOn(const std::string& path);

/// A connected socket to `path`; notRunning when nobody listens there (or it is missing).
Result<int> connectTo(const std::string& path, std::chrono::milliseconds timeout);

/// Writes all of `bytes`, then reads one message line back, before `timeout` ends.
Result<std::string> exchange(int socket, const std::string& bytes,
                             std::chrono::milliseconds timeout);

}  // namespace tovelin::platform::control
