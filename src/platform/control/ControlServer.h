#pragma once
// The listening end of a control socket: how another process of the same user reaches this one.
//
// One thread of its own serves every connection with poll(): it accepts, checks the peer's user
// (SO_PEERCRED) before reading a byte and drops a peer of another user, reads one message with a
// read time-out and a length limit, answers a malformed one with an error, and closes each
// connection after its reply. A message past the limit is read past to its line's end (within
// a bound) before its error goes, so a peer still sending it reads why. "identify" is answered
// from this thread at once, so another instance can list this one even while its main thread is
// busy; every other request goes to the handler on the main loop, which replies — at once or
// later, from any thread — through its responder. A handler that has not replied within the reply
// time-out gets an error reply sent for it. No request, however bad, stops the server; at most
// `maximumConnections` are open at once: with every place taken, the oldest connection that has not
// sent its request within a moment gives its place to a new one, and otherwise new ones wait in the
// listener's queue (a client whose connection is dropped unanswered knows its request was not
// handled). A handler that throws still gets the peer an error reply.
//
// The socket is "tovelin-<pid>.sock" in the checked control folder (ControlFolder.h), mode 0600.
// One left by a killed process with the same pid is replaced; anything else at that path is
// refused. `stop()` (and the destructor) ends the thread, drops unsent replies and removes the
// socket. Time-outs are real time: the peers are real processes. Stop the server before the main
// loop is destroyed. `start` and `stop` on the main thread; the responder from any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace tovelin::platform::control {

/// The user id of the process at the other end of a connected socket; none when it cannot be
/// told. The server and the client ask it of every connection; tests put a fake in its place.
using PeerUserCheck = std::function<std::optional<std::uint32_t>(int socket)>;
std::optional<std::uint32_t> peerUserOfSocket(int socket);

namespace detail {
struct ServerCore;
}

/// Sends the reply of one request. Only the first call counts; later ones, and calls after the
/// connection was closed, are ignored. Copyable; any thread.
class ControlResponder {
  public:
    ControlResponder(std::weak_ptr<detail::ServerCore> core, std::uint64_t connection)
        : core_(std::move(core)), connection_(connection) {}
    void operator()(const nlohmann::json& reply) const;

  private:
    std::weak_ptr<detail::ServerCore> core_;
    std::uint64_t connection_;
};

/// Called on the main thread with each request the server does not answer itself.
using ControlRequestHandler = std::function<void(const nlohmann::json& request, ControlResponder)>;

struct ControlServerOptions {
    std::string folder;  // a folder prepareControlFolder() answered
    int processIdentifier = 0;
    /// The reply members of "identify" (pid, bundle identifier, bundle location, build …).
    nlohmann::json identity = nlohmann::json::object();
    std::chrono::milliseconds readTimeout{2000};
    std::chrono::milliseconds replyTimeout{30000};
    std::size_t maximumConnections = 64;
    PeerUserCheck peerUser = peerUserOfSocket;
};

class ControlServer {
  public:
    /// Binds the socket and starts serving; the main loop of the calling thread gets the
    /// requests. Fails when there is no loop, the path is too long for a socket, something that
    /// is not a stale socket stands at it, or the socket cannot be made.
    static Result<std::unique_ptr<ControlServer>> start(ControlServerOptions options,
                                                        ControlRequestHandler handler);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    void stop();
    const std::string& socketPath() const { return socketPath_; }
    /// Connections dropped or answered with an error because of what the peer did (another
    /// user, a bad message, a time-out).
    std::size_t refusedConnections() const;

  private:
    ControlServer() = default;
    std::shared_ptr<detail::ServerCore> core_;
    std::string socketPath_;
    bool stopped_ = false;
};

}  // namespace tovelin::platform::control
