/*
 * Finds the instances listening in the control folder and sends requests to them, one connection
 * per request. requestRunningInstance runs in rounds: discoverInstances asks each socket to
 * identify itself, primaryInstance picks a target among those that answered, and
 * sendControlRequest carries the caller's request to it. A round is repeated only when the target
 * or every listed instance was busy, so a request that may already have been handled is not sent
 * twice. Nothing is remembered between calls.
 */
#include "platform/control/ControlClient.h"

#include <signal.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>

#include "platform/control/ControlFolder.h"
#include "platform/control/ControlProtocol.h"
#include "platform/control/ControlSocket.h"
#include "platform/foundation/FileSystem.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform::control {

namespace {

// Signal 0 delivers nothing and only tests whether the pid can be signalled. Only ESRCH means
// gone: EPERM, for instance, means that a process with this pid exists under another user.
bool processIsGone(int pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A connection the instance did not take: connecting waited out its full queue, or it closed the
// connection before reading the request. Either way nothing was done.
bool notTaken(const Error& error) {
    return isControlError(error, ControlErrorCode::busy) ||
           isControlError(error, ControlErrorCode::timedOut);
}

// An identity without a numeric "launchDate" counts as 0.0, which orders it ahead of any instance
// with a positive date.
double launchDateOf(const ControlInstance& instance) {
    const auto date = instance.identity.find("launchDate");
    return date != instance.identity.end() && date->is_number() ? date->get<double>() : 0.0;
}

}  // namespace

Result<nlohmann::json> sendControlRequest(const std::string& socketPath,
                                          const nlohmann::json& request,
                                          std::chrono::milliseconds timeout,
                                          const PeerUserCheck& peerUser) {
    auto socket = connectTo(socketPath, timeout);
    if (!socket) {
        return fail(socket.error());
    }
    // The user is checked before the first byte is written, so another user's process never sees
    // the request. An owner that cannot be determined is refused as well.
    const auto peer = peerUser(*socket);
    if (!peer || *peer != currentUserIdentifier()) {
        ::close(*socket);
        return fail(controlError(ControlErrorCode::peerRefused,
                                 "The process on “" + socketPath + "” belongs to another user."));
    }
    auto line = exchange(*socket, encodeMessage(request), timeout);
    ::close(*socket);
    if (!line) {
        return fail(line.error());
    }
    return decodeMessage(*line);
}

Result<std::vector<ControlInstance>> discoverInstances(std::optional<int> excludingProcess,
                                                       std::chrono::milliseconds timeout,
                                                       const PeerUserCheck& peerUser) {
    auto folder = existingControlFolder();
    if (!folder) {
        if (isControlError(folder.error(), ControlErrorCode::notRunning)) {
            return std::vector<ControlInstance>{};
        }
        return fail(folder.error());
    }
    auto fileSystem = FileSystem::current();
    auto names = fileSystem->contentsOfDirectory(*folder);
    if (!names) {
        return fail(controlError(ControlErrorCode::unsafeFolder, names.error().description()));
    }
    std::vector<ControlInstance> instances;
    for (const auto& name : *names) {
        const auto pid = processIdentifierOfSocketName(name);
        // With no excluded process the comparison is against an empty optional, which never equals
        // a parsed pid, so nothing is skipped.
        if (!pid || pid == excludingProcess) {
            continue;
        }
        const std::string path = *folder + "/" + name;
        auto reply = sendControlRequest(path, {{"command", "identify"}}, timeout, peerUser);
        if (!reply) {
            // Left behind by a process that was killed: nobody will ever listen there again.
            if (isControlError(reply.error(), ControlErrorCode::notRunning) &&
                processIsGone(*pid)) {
                fileSystem->removeItem(path);
            } else if (notTaken(reply.error()) && !processIsGone(*pid)) {
                // Running, only not answering now: never taken for absent.
                instances.push_back({path, *pid, nlohmann::json::object(), true});
            }
            continue;
        }
        // An instance that answered without "ok": true is left out altogether, not listed as busy.
        if (!replyOutcome(*reply)) {
            continue;
        }
        reply->erase("ok");
        instances.push_back({path, *pid, std::move(*reply)});
    }
    // Sorted because the order of the folder listing is not relied on; requestRunningInstance
    // names the first entry when all are busy.
    std::sort(instances.begin(), instances.end(), [](const auto& a, const auto& b) {
        return a.processIdentifier < b.processIdentifier;
    });
    return instances;
}

std::optional<ControlInstance> primaryInstance(const std::vector<ControlInstance>& instances) {
    std::optional<ControlInstance> first;
    for (const auto& instance : instances) {
        if (instance.busy) {
            continue;
        }
        // Pairs compare by date first and by pid only on a tie: with pid 300 at 100.0, pid 200 at
        // 100.0 and pid 100 at 250.0, pid 200 wins.
        if (!first || std::pair(launchDateOf(instance), instance.processIdentifier) <
                          std::pair(launchDateOf(*first), first->processIdentifier)) {
            first = instance;
        }
    }
    return first;
}

Result<nlohmann::json> requestRunningInstance(const nlohmann::json& request,
                                              const RunningInstanceOptions& options) {
    const Instant giveUp = now() + Duration(options.busyRetry);
    Duration pause = seconds(0.05);
    std::optional<int> busyPid;
    while (true) {
        // Discovery is repeated in each round, so an instance that has quit or started during the
        // pause is taken into account.
        auto instances =
            discoverInstances(options.excludingProcess, options.discoveryTimeout, options.peerUser);
        if (!instances) {
            return fail(instances.error());
        }
        if (instances->empty()) {
            return fail(controlError(ControlErrorCode::notRunning, "Tovelin is not running."));
        }
        if (auto target = primaryInstance(*instances)) {
            auto reply =
                sendControlRequest(target->socketPath, request, options.timeout, options.peerUser);
            // Asked again only while the request cannot have been handled.
            if (reply || !isControlError(reply.error(), ControlErrorCode::busy)) {
                return reply;
            }
            busyPid = target->processIdentifier;
        } else {
            busyPid = instances->front().processIdentifier;
        }
        // Tested before sleeping, so no pause runs past the limit, and at least one attempt is
        // made even with a zero `busyRetry`. Pauses go 0.05, 0.1, 0.2, then 0.4 seconds; if
        // attempts took no time, 3 seconds would allow nine pauses.
        if (now() + pause > giveUp) {
            break;
        }
        blockingSleep(pause);
        pause = std::min(pause * 2, seconds(0.4));
    }
    // Both branches above set busyPid before the loop can break, so it holds a value here.
    return fail(
        controlError(ControlErrorCode::busy,
                     "Tovelin is running (pid " + std::to_string(*busyPid) +
                         ") but is too busy to take the request now. Try again in a moment."));
}

}  // namespace tovelin::platform::control
