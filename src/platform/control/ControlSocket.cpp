/*
 * Wraps the Unix-socket system calls so that failures come back as control errors in a Result
 * instead of as errno. A listening process calls removeStaleSocket and then listenOn, because bind
 * refuses a path that already exists; a connecting one calls connectTo and passes the descriptor
 * to exchange for one request and its reply. No state is kept between calls. A descriptor that is
 * returned belongs to the caller, and exchange leaves closing to the caller too.
 */
#include "platform/control/ControlSocket.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/control/ControlProtocol.h"
#include "platform/foundation/FileSystem.h"
#include "platform/runtime/Clock.h"

namespace tovelin::platform::control {

namespace {

using Clock = std::chrono::steady_clock;

Result<sockaddr_un> addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero has to fit as well, hence >=: with Linux's 108-byte sun_path, a path of
    // 107 bytes passes and one of 108 is refused. This check also bounds the memcpy below.
    if (path.size() >= sizeof address.sun_path) {
        return fail(controlError(ControlErrorCode::connectionFailed,
                                 fmt::format("The socket path “{}” is too long.", path)));
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Takes the error number as an argument because close and other calls made on the way here may
// overwrite errno.
Error socketError(int code, std::string_view what, const std::string& path) {
    return controlError(ControlErrorCode::connectionFailed,
                        fmt::format("{} “{}”: {}", what, path, std::strerror(code)));
}

// Rounds up, so 0.3 ms left becomes a wait of 1 ms and not a time-out before the deadline. A
// deadline already past gives 0, since poll would take a negative number as "wait for ever".
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

}  // namespace

std::uint32_t currentUserIdentifier() {
    return static_cast<std::uint32_t>(::geteuid());
}

// Tells a live socket from a left-over one by connecting to it, as the file looks the same in both
// cases. Each doubtful answer is an error and leaves the path untouched.
Result<void> removeStaleSocket(const std::string& path) {
    auto fileSystem = FileSystem::current();
    auto attributes = fileSystem->attributesOfItem(path);
    if (!attributes) {
        if (attributes.error().code == ENOENT) {
            return {};
        }
        return fail(controlError(ControlErrorCode::unsafeFolder, attributes.error().description()));
    }
    // Checked before connecting, so that an ordinary file or folder at the path never gets as far
    // as removeItem.
    if (attributes->type != FileType::socket) {
        return fail(controlError(ControlErrorCode::unsafeFolder,
                                 fmt::format("“{}” is in the way and is not a socket.", path)));
    }
    auto connected = connectTo(path, std::chrono::milliseconds(500));
    if (connected) {
        ::close(*connected);
        return fail(controlError(ControlErrorCode::connectionFailed,
                                 fmt::format("Another process listens on “{}”.", path)));
    }
    // Only notRunning shows that nobody listens. A busy error, for one, comes from a live listener
    // with a full queue, and its socket must stay.
    if (!isControlError(connected.error(), ControlErrorCode::notRunning)) {
        return fail(connected.error());
    }
    // ENOENT here means the file went away since the look above, which leaves the path free as
    // wanted.
    auto removed = fileSystem->removeItem(path);
    if (!removed && removed.error().code != ENOENT) {
        return fail(
            controlError(ControlErrorCode::connectionFailed, removed.error().description()));
    }
    return {};
}

Result<int> listenOn(const std::string& path) {
    auto address = addressOf(path);
    if (!address) {
        return fail(address.error());
    }
    // Non-blocking, so accept returns at once when no connection waits; close-on-exec, so a
    // program started from this process does not inherit the listener.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        return fail(socketError(errno, "Could not make a socket for", path));
    }
    // bind creates the socket file. When it fails, the path may hold somebody else's file, so this
    // branch closes the descriptor but removes nothing.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int code = errno;
        ::close(listener);
        return fail(socketError(code, "Could not bind", path));
    }
    // The folder already keeps everyone else out; the socket's own mode says the same.
    auto closed = FileSystem::current()->setPermissions(path, 0600);
    // The mode is set before listen: until listen succeeds connections are refused, so none
    // arrives under the wider mode. `closed` is the result of setting the mode; when that failed,
    // listen is not called and errno says nothing about it.
    if (!closed || ::listen(listener, SOMAXCONN) != 0) {
        const int code = closed ? errno : closed.error().code;
        ::close(listener);
        // From here on the file is the one bind made above, so a failed start takes it away again.
        FileSystem::current()->removeItem(path);
        return fail(socketError(code, "Could not listen on", path));
    }
    return listener;
}

Result<int> connectTo(const std::string& path, std::chrono::milliseconds timeout) {
    auto address = addressOf(path);
    if (!address) {
        return fail(address.error());
    }
    // Left blocking on purpose, as the send time-out below only bounds a blocking connect. It is
    // split into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs. A time-out of 0
    // would mean no limit to the kernel.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return fail(socketError(errno, "Could not make a socket for", path));
    }
    // A blocking connect bounded by the send time-out: it waits only while the listener's queue
    // is full.
    timeval limit{static_cast<time_t>(timeout.count() / 1000),
                  static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int result = -1;
    int code = 0;
    externalWait([&] {
        result = ::connect(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
        // Copied inside the wait, before whatever externalWait does on its way out can change
        // errno.
        code = errno;
    });
    if (result == 0) {
        return socket;
    }
    ::close(socket);
    // ECONNREFUSED is a socket file without a listener, ENOENT no file at all. removeStaleSocket
    // relies on both becoming notRunning.
    if (code == ECONNREFUSED || code == ENOENT) {
        return fail(controlError(ControlErrorCode::notRunning,
                                 fmt::format("Nothing listens on “{}”.", path)));
    }
    if (code == EAGAIN || code == EINPROGRESS || code == ETIMEDOUT) {
        // The listener's queue stayed full: it lives, but is too busy to take one more.
        return fail(controlError(ControlErrorCode::busy,
                                 fmt::format("Connecting to “{}” timed out.", path)));
    }
    return fail(socketError(code, "Could not connect to", path));
}

Result<std::string> exchange(int socket, const std::string& bytes,
                             std::chrono::milliseconds timeout) {
    // One deadline covers both directions: if sending takes 1500 ms of a 2000 ms time-out, 500 ms
    // remain for the reply.
    const auto deadline = Clock::now() + timeout;
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    // The time-out is the preset outcome, so the lambda can simply return when poll runs out;
    // every other exit assigns its own.
    Result<std::string> outcome =
        fail(controlError(ControlErrorCode::timedOut, "Tovelin did not answer in time."));
    externalWait([&] {
        std::size_t written = 0;
        MessageReader reader;
        while (true) {
            // Sends until all bytes are written, then only reads. Hang-ups and errors wake poll
            // whichever event is asked for, and the send or recv that follows reports them.
            const bool writing = written < bytes.size();
            pollfd watched{socket, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
            const int ready = ::poll(&watched, 1, millisecondsLeft(deadline));
            if (ready == 0) {
                return;  // timed out
            }
            if (ready < 0) {
                // A signal only restarts the wait; the time left is worked out anew, so
                // interruptions do not extend the deadline.
                if (errno == EINTR) {
                    continue;
                }
                outcome = fail(controlError(ControlErrorCode::connectionFailed,
                                            std::string("poll failed: ") + std::strerror(errno)));
                return;
            }
            if (writing) {
                // MSG_NOSIGNAL turns writing to a closed connection into an error return; without
                // it SIGPIPE would end the process by default.
                const ssize_t count =
                    ::send(socket, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
                if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                if (count <= 0) {
                    outcome = fail(controlError(ControlErrorCode::busy,
                                                "The connection closed before the request went."));
                    return;
                }
                // send may take only part of the bytes; the next round goes on from this offset.
                written += static_cast<std::size_t>(count);
                continue;
            }
            char buffer[4096];
            const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            if (count <= 0) {
                // The server closes a connection unanswered only when it did not take its
                // request (too many at once, or its peer check): nothing was done.
                outcome = fail(
                    controlError(ControlErrorCode::busy, "The connection closed without a reply."));
                return;
            }
            // A reply may arrive in several pieces. The reader keeps what it has across rounds,
            // and any state other than the two below means reading on.
            const auto state = reader.feed({buffer, static_cast<std::size_t>(count)});
            if (state == MessageReader::State::tooLong) {
                outcome =
                    fail(controlError(ControlErrorCode::messageTooLong, "The reply is too long."));
                return;
            }
            if (state == MessageReader::State::complete) {
                outcome = reader.text();
                return;
            }
        }
    });
    return outcome;
}

}  // namespace tovelin::platform::control
