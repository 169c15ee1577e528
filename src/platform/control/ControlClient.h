#pragma once
// The connecting end of the control sockets: sending one request to a running Tovelin, and
// finding every running Tovelin of this user (the workspace lists them, `tovelinctl` and a second
// launch pick one to talk to).
//
// The client checks the server's user too (SO_PEERCRED, fakeable) and talks only to its own.
// Calls block the calling thread for at most their time-out (real time; under a virtual clock the
// runtime's baton is given up meanwhile). Any thread.
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/control/ControlServer.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform::control {

/// Sends `request` to the socket at `socketPath` and answers the reply object as it came (its
/// "ok" not judged; see replyOutcome). notRunning when nobody listens there.
Result<nlohmann::json> sendControlRequest(const std::string& socketPath,
                                          const nlohmann::json& request,
                                          std::chrono::milliseconds timeout,
                                          const PeerUserCheck& peerUser = peerUserOfSocket);

struct ControlInstance {
    std::string socketPath;
    int processIdentifier = 0;
    /// The members of its "identify" reply.
    nlohmann::json identity = nlohmann::json::object();
};

/// Every running Tovelin of this user with a socket in the control folder, except
/// `excludingProcess`, in ascending pid order. Sockets whose process is gone are removed on the
/// way; an instance that does not identify itself in time is left out. Empty when the folder
/// does not exist; an unsafeFolder error when it is not the user's own.
Result<std::vector<ControlInstance>> discoverInstances(
    std::optional<int> excludingProcess = std::nullopt,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(1000),
    const PeerUserCheck& peerUser = peerUserOfSocket);

/// The instance requests go to when several run: the one launched first (its "launchDate"),
/// then the lowest pid.
std::optional<ControlInstance> primaryInstance(const std::vector<ControlInstance>& instances);

}  // namespace tovelin::platform::control
