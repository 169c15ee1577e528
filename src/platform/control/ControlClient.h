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
    /// The members of its "identify" reply (empty for a busy instance).
    nlohmann::json identity = nlohmann::json::object();
    /// Its socket is there and its process lives, but it did not identify itself in time (its
    /// socket's queue was full, or it dropped the connection unanswered): it runs all the same.
    bool busy = false;
};

/// Every running Tovelin of this user with a socket in the control folder, except
/// `excludingProcess`, in ascending pid order. Sockets whose process is gone are removed on the
/// way; an instance that does not identify itself in time while its process lives is listed as
/// busy. Empty when the folder does not exist; an unsafeFolder error when it is not the user's
/// own.
Result<std::vector<ControlInstance>> discoverInstances(
    std::optional<int> excludingProcess = std::nullopt,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(1000),
    const PeerUserCheck& peerUser = peerUserOfSocket);

/// The instance requests go to when several run: of those that answered, the one launched first
/// (its "launchDate"), then the lowest pid.
std::optional<ControlInstance> primaryInstance(const std::vector<ControlInstance>& instances);

struct RunningInstanceOptions {
    std::optional<int> excludingProcess;
    std::chrono::milliseconds timeout{35000};          // for the reply
    std::chrono::milliseconds discoveryTimeout{2000};  // for each instance to identify itself
    /// How long a busy instance is asked again (the request was not handled, so asking again
    /// cannot do it twice) before the caller is told it is busy.
    std::chrono::milliseconds busyRetry{3000};
    PeerUserCheck peerUser = peerUserOfSocket;
};

/// Sends `request` to the primary running instance and answers its reply as it came. A
/// notRunning error only when no Tovelin of this user lives; a busy error (naming its pid) when
/// one lives but did not take the request within `busyRetry`; timedOut when it took the request
/// and did not answer in time.
Result<nlohmann::json> requestRunningInstance(const nlohmann::json& request,
                                              const RunningInstanceOptions& options = {});

}  // namespace tovelin::platform::control
