#include "platform/control/ControlServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <fmt/core.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/control/ControlFolder.h"
#include "platform/control/ControlProtocol.h"
#include "platform/control/ControlSocket.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin::platform::control {

namespace {

using Clock = std::chrono::steady_clock;

const Logger& log() {
    static const Logger logger{"com.tovelin.app", "ControlSocket"};
    return logger;
}

struct Connection {
    // discarding: the message is past its limit, and the rest of its line is read past before
    // the reply, since closing on unread bytes would reset the connection under a peer that is
    // still sending, and it would never read why.
    enum class Phase { reading, discarding, awaitingReply, writing };
    int socket = -1;
    Phase phase = Phase::reading;
    MessageReader reader;
    std::size_t discarded = 0;
    std::string outbox;
    std::size_t written = 0;
    Clock::time_point accepted;
    Clock::time_point deadline;
};

// How long a new connection may take to send its request before a newer one may take its place
// when every place is taken: an honest client writes its request as soon as it is connected.
constexpr auto kSilentGrace = std::chrono::milliseconds(100);

// How much of a message past its limit is read past before the reply goes anyway.
constexpr std::size_t kMaximumDiscardedBytes = 16 * maximumMessageLength;

std::string tooLongText() {
    return fmt::format("The message is too long: at most {} bytes, the line feed included.",
                       maximumMessageLength);
}

bool isReceiving(const Connection& connection) {
    return connection.phase == Connection::Phase::reading ||
           connection.phase == Connection::Phase::discarding;
}

}  // namespace

namespace detail {

// The state the server's thread and the responders share. The mutex guards the connections;
// it is never held across poll() or a call out of the server.
struct ServerCore : std::enable_shared_from_this<ServerCore> {
    ControlServerOptions options;
    ControlRequestHandler handler;
    std::shared_ptr<platform::detail::LoopCore> loop;
    std::string socketPath;
    int listener = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> refused{0};
    std::thread thread;

    std::mutex mutex;
    std::map<std::uint64_t, Connection> connections;
    std::uint64_t nextConnection = 1;

    void wake() const {
        const char byte = 1;
        [[maybe_unused]] auto ignored = ::write(wakeWrite, &byte, 1);
    }

    void reply(std::uint64_t id, const nlohmann::json& reply) {
        {
            std::lock_guard lock(mutex);
            auto found = connections.find(id);
            if (found == connections.end() ||
                found->second.phase != Connection::Phase::awaitingReply) {
                return;
            }
            startWriting(found->second, reply);
        }
        wake();
    }

    // With the mutex held.
    void startWriting(Connection& connection, const nlohmann::json& reply) const {
        connection.outbox = encodeMessage(reply);
        connection.written = 0;
        connection.phase = Connection::Phase::writing;
        connection.deadline = Clock::now() + options.readTimeout;
    }

    void refuse(Connection& connection, std::string_view text) {
        ++refused;
        startWriting(connection, errorReply(text));
    }

    // With the mutex held: the connection that has waited longest without sending its whole
    // message, once past the grace; none while every connection has sent its request (those are
    // bounded by the reply time-out) or is new.
    std::map<std::uint64_t, Connection>::iterator oldestSilent() {
        auto oldest = connections.end();
        for (auto it = connections.begin(); it != connections.end(); ++it)
            if (it->second.socket >= 0 && isReceiving(it->second) &&
                (oldest == connections.end() || it->second.accepted < oldest->second.accepted))
                oldest = it;
        return oldest;
    }

    // With the mutex held: makes room for one more connection when every place is taken, by
    // closing the oldest silent one past its grace, so peers that connect and say nothing cannot
    // keep the others out. False when there is no room now (the rest wait in the queue).
    bool makeRoom(Clock::time_point now) {
        if (connections.size() < options.maximumConnections)
            return true;
        auto oldest = oldestSilent();
        if (oldest == connections.end() || oldest->second.accepted + kSilentGrace > now)
            return false;
        ++refused;
        ::close(oldest->second.socket);
        connections.erase(oldest);
        return true;
    }

    void run();
    void acceptConnections();
    void serveReadable(std::uint64_t id, Connection& connection);
    void discard(Connection& connection, std::string_view bytes);
    void serveWritable(Connection& connection);
    void handleMessage(std::uint64_t id, Connection& connection);
    void expireDeadlines();
    std::vector<pollfd> pollSet(std::vector<std::uint64_t>& ids, int& timeoutMs);
};

void ServerCore::run() {
    while (!stopping) {
        std::vector<std::uint64_t> ids;
        int timeoutMs = -1;
        auto fds = pollSet(ids, timeoutMs);
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (stopping) {
            break;
        }
        if (ready < 0 && errno != EINTR) {
            log().error("Control socket poll failed: %{public}d", errno);
            break;
        }
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead, drain, sizeof drain) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) {
            acceptConnections();
        }
        {
            std::lock_guard lock(mutex);
            for (std::size_t i = 2; i < fds.size(); ++i) {
                auto found = connections.find(ids[i - 2]);
                if (found == connections.end() || fds[i].revents == 0) {
                    continue;
                }
                auto& connection = found->second;
                if (isReceiving(connection)) {
                    serveReadable(found->first, connection);
                } else if (connection.phase == Connection::Phase::writing) {
                    serveWritable(connection);
                }
            }
            expireDeadlines();
            for (auto it = connections.begin(); it != connections.end();) {
                if (it->second.socket < 0) {
                    it = connections.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    std::lock_guard lock(mutex);
    for (auto& [id, connection] : connections) {
        if (connection.socket >= 0) {
            ::close(connection.socket);
        }
    }
    connections.clear();
}

std::vector<pollfd> ServerCore::pollSet(std::vector<std::uint64_t>& ids, int& timeoutMs) {
    std::vector<pollfd> fds{{wakeRead, POLLIN, 0}, {listener, POLLIN, 0}};
    std::lock_guard lock(mutex);
    std::optional<Clock::time_point> soonest;
    // With every place taken, new connections wait in the queue until one frees or the oldest
    // silent one may be dropped.
    if (connections.size() >= options.maximumConnections) {
        auto oldest = oldestSilent();
        if (oldest == connections.end() || oldest->second.accepted + kSilentGrace > Clock::now()) {
            fds[1].events = 0;
            if (oldest != connections.end()) {
                soonest = oldest->second.accepted + kSilentGrace;
            }
        }
    }
    for (const auto& [id, connection] : connections) {
        short events = 0;
        if (isReceiving(connection)) {
            events = POLLIN;
        } else if (connection.phase == Connection::Phase::writing) {
            events = POLLOUT;
        }
        fds.push_back({connection.socket, events, 0});
        ids.push_back(id);
        if (!soonest || connection.deadline < *soonest) {
            soonest = connection.deadline;
        }
    }
    if (soonest) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*soonest - Clock::now());
        timeoutMs = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    return fds;
}

void ServerCore::acceptConnections() {
    while (true) {
        {
            std::lock_guard lock(mutex);
            if (!makeRoom(Clock::now())) {
                return;  // the rest wait in the listener's queue until a place is free
            }
        }
        const int socket = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            return;  // EAGAIN: none left; anything else: the next poll tries again
        }
        const auto peer = options.peerUser(socket);
        if (!peer || *peer != currentUserIdentifier()) {
            // Not a word to another user's process: it learns nothing from us.
            ++refused;
            log().error("Refused a control connection from uid %{public}d",
                        peer ? static_cast<std::int64_t>(*peer) : -1);
            ::close(socket);
            continue;
        }
        std::lock_guard lock(mutex);
        Connection connection;
        connection.socket = socket;
        connection.accepted = Clock::now();
        connection.deadline = connection.accepted + options.readTimeout;
        connections.emplace(nextConnection++, std::move(connection));
    }
}

void ServerCore::serveReadable(std::uint64_t id, Connection& connection) {
    char buffer[4096];
    while (isReceiving(connection)) {
        const ssize_t count = ::recv(connection.socket, buffer, sizeof buffer, 0);
        if (count > 0) {
            const std::string_view bytes(buffer, static_cast<std::size_t>(count));
            if (connection.phase == Connection::Phase::discarding) {
                discard(connection, bytes);
                continue;
            }
            const auto state = connection.reader.feed(bytes);
            if (state == MessageReader::State::tooLong) {
                connection.phase = Connection::Phase::discarding;
                discard(connection, bytes);
            } else if (state == MessageReader::State::complete) {
                handleMessage(id, connection);
            }
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        if (count == 0 && connection.phase == Connection::Phase::discarding) {
            // The peer ended its side without a line feed; it may still read.
            refuse(connection, tooLongText());
            return;
        }
        // The peer went away (or failed) before its message was whole.
        ++refused;
        ::close(connection.socket);
        connection.socket = -1;
        return;
    }
}

void ServerCore::discard(Connection& connection, std::string_view bytes) {
    connection.discarded += bytes.size();
    if (bytes.find('\n') != std::string_view::npos ||
        connection.discarded > kMaximumDiscardedBytes) {
        refuse(connection, tooLongText());
    }
}

void ServerCore::handleMessage(std::uint64_t id, Connection& connection) {
    auto message = decodeMessage(connection.reader.text());
    if (!message) {
        refuse(connection, message.error().description());
        return;
    }
    const auto command = message->find("command");
    if (command == message->end() || !command->is_string()) {
        refuse(connection, "The request names no command.");
        return;
    }
    if (*command == "identify") {
        startWriting(connection, okReply(options.identity));
        return;
    }
    connection.phase = Connection::Phase::awaitingReply;
    connection.deadline = Clock::now() + options.replyTimeout;
    std::weak_ptr<ServerCore> weak = weak_from_this();
    const bool posted = platform::detail::post(loop, [weak, id, request = std::move(*message)] {
        auto core = weak.lock();
        if (!core || core->stopping) {
            return;
        }
        // The handler checks every member it reads; should anything still throw, the peer gets
        // an error and the main loop goes on.
        try {
            core->handler(request, ControlResponder(weak, id));
        } catch (const std::exception& error) {
            log().error("A control request failed: %{public}s", error.what());
            core->reply(id, errorReply("Tovelin could not read the request."));
        }
    });
    if (!posted) {
        startWriting(connection, errorReply("Tovelin is shutting down."));
    }
}

void ServerCore::serveWritable(Connection& connection) {
    while (connection.written < connection.outbox.size()) {
        const ssize_t count =
            ::send(connection.socket, connection.outbox.data() + connection.written,
                   connection.outbox.size() - connection.written, MSG_NOSIGNAL);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        if (count <= 0) {
            break;
        }
        connection.written += static_cast<std::size_t>(count);
    }
    ::close(connection.socket);
    connection.socket = -1;
}

void ServerCore::expireDeadlines() {
    const auto now = Clock::now();
    for (auto& [id, connection] : connections) {
        if (connection.socket < 0 || connection.deadline > now) {
            continue;
        }
        if (connection.phase == Connection::Phase::discarding) {
            // Out of time before its line ended: told why all the same.
            refuse(connection, tooLongText());
            serveWritable(connection);
            continue;
        }
        if (connection.phase == Connection::Phase::awaitingReply) {
            startWriting(connection, errorReply("Tovelin did not answer in time."));
            serveWritable(connection);
            continue;
        }
        // A peer that does not send its message, or does not take its reply, in time.
        ++refused;
        ::close(connection.socket);
        connection.socket = -1;
    }
}

}  // namespace detail

std::optional<std::uint32_t> peerUserOfSocket(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(credentials.uid);
}

void ControlResponder::operator()(const nlohmann::json& reply) const {
    if (auto core = core_.lock()) {
        core->reply(connection_, reply);
    }
}

Result<std::unique_ptr<ControlServer>> ControlServer::start(ControlServerOptions options,
                                                            ControlRequestHandler handler) {
    auto loop = platform::detail::currentCore();
    if (!loop) {
        return fail(controlError(ControlErrorCode::connectionFailed,
                                 "A control socket needs a main loop to serve."));
    }
    const std::string path = socketPathFor(options.folder, options.processIdentifier);
    auto removed = removeStaleSocket(path);
    if (!removed) {
        return fail(removed.error());
    }
    auto listener = listenOn(path);
    if (!listener) {
        return fail(listener.error());
    }
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        ::close(*listener);
        FileSystem::current()->removeItem(path);
        return fail(controlError(ControlErrorCode::connectionFailed, "Could not make a pipe."));
    }

    auto core = std::make_shared<detail::ServerCore>();
    core->options = std::move(options);
    core->handler = std::move(handler);
    core->loop = std::move(loop);
    core->socketPath = path;
    core->listener = *listener;
    core->wakeRead = wake[0];
    core->wakeWrite = wake[1];
    core->thread = std::thread([core] { core->run(); });

    std::unique_ptr<ControlServer> server(new ControlServer());
    server->core_ = std::move(core);
    server->socketPath_ = path;
    return server;
}

ControlServer::~ControlServer() {
    stop();
}

void ControlServer::stop() {
    if (!core_ || stopped_) {
        return;
    }
    stopped_ = true;
    core_->stopping = true;
    core_->wake();
    if (core_->thread.joinable()) {
        core_->thread.join();
    }
    ::close(core_->listener);
    ::close(core_->wakeRead);
    ::close(core_->wakeWrite);
    FileSystem::current()->removeItem(socketPath_);
}

std::size_t ControlServer::refusedConnections() const {
    return core_->refused.load();
}

}  // namespace tovelin::platform::control
