#include "platform/control/ControlClient.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/control/ControlFolder.h"
#include "platform/control/ControlProtocol.h"
#include "platform/control/ControlSocket.h"
#include "platform/foundation/FileSystem.h"

namespace tovelin::platform::control {

namespace {

bool processIsGone(int pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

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
            }
            continue;
        }
        if (!replyOutcome(*reply)) {
            continue;
        }
        reply->erase("ok");
        instances.push_back({path, *pid, std::move(*reply)});
    }
    std::sort(instances.begin(), instances.end(), [](const auto& a, const auto& b) {
        return a.processIdentifier < b.processIdentifier;
    });
    return instances;
}

std::optional<ControlInstance> primaryInstance(const std::vector<ControlInstance>& instances) {
    const auto first =
        std::min_element(instances.begin(), instances.end(), [](const auto& a, const auto& b) {
            return std::pair(launchDateOf(a), a.processIdentifier) <
                   std::pair(launchDateOf(b), b.processIdentifier);
        });
    if (first == instances.end()) {
        return std::nullopt;
    }
    return *first;
}

}  // namespace tovelin::platform::control
