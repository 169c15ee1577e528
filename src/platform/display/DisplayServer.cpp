/*
 * Serves the state document, page files, icons and fonts over HTTP to a browser on this machine,
 * and hands posted input to a sink. One thread polls every connection, and each connection carries
 * one request, then ends. Request bytes pass through the reader, `screen` and `dispatch` to
 * `handle` and `route`; long polls and event streams are parked in a phase until `deliver` answers
 * them. `publish` stores a document under `mutex_` and wakes the thread through a pipe. `start`
 * makes listener and pipe before the thread, and `stop` joins it before closing them.
 */
#include "platform/display/DisplayServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/display/DisplayAssets.h"
#include "platform/display/HttpRequestReader.h"
#include "platform/display/SymbolSet.h"
#include "platform/ui/FontMetrics.h"

namespace tovelin::platform::display {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr std::size_t kMaximumPathBytes = 2048;

// Host, Origin and Content-Type are compared in lower case. The lambda takes an unsigned char
// because `tolower` is undefined for the negative values a plain char can hold.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

HttpResponse text(int status, std::string message) {
    HttpResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = std::move(message) + "\n";
    return r;
}

HttpResponse jsonResponse(int status, const nlohmann::json& body) {
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json";
    r.body = body.dump();
    return r;
}

/// What every response carries: nothing is cached, framed, sniffed, or told where it came from,
/// and the page may load only its own files.
void addSafetyHeaders(HttpResponse& r) {
    r.headers.emplace_back("Cache-Control", "no-store");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("X-Frame-Options", "DENY");
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
    r.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
    // 'none' as the default refuses every kind of resource not named here, so a page that starts
    // to use another kind (media, say) needs a directive of its own. `frame-ancestors`, `base-uri`
    // and `form-action` do not fall back to the default, which is why they are spelled out.
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'none'; script-src 'self'; style-src 'self'; "
                           "img-src 'self' data:; font-src 'self'; connect-src 'self'; "
                           "frame-ancestors 'none'; "
                           "base-uri 'none'; form-action 'none'");
}

// Built once by the constructor and served from memory as /symbols.json. Only the symbol's name
// and its SVG go out; the icon set's own name for it stays behind. Should a symbol occur twice in
// the table, the later SVG wins.
std::string symbolsDocument() {
    nlohmann::json symbols = nlohmann::json::object();
    for (const auto& icon : assets::symbolIcons())
        symbols[std::string(icon.symbol)] = std::string(icon.svg);
    return nlohmann::json{{"iconSet", "bootstrap-icons"}, {"symbols", std::move(symbols)}}.dump();
}

/// The faces the layout measures with, as the page loads them: file name to bytes (a face the
/// machine lacks is left out, and the page falls back to the installed fonts).
std::map<std::string, std::string, std::less<>> fontFiles() {
    // The transparent comparator lets `route` look a face up by the string_view it cut from the
    // path, without making a string first.
    std::map<std::string, std::string, std::less<>> out;
    for (const char* name : ui::FontMetrics::faceFiles) {
        std::ifstream in(std::string(ui::FontMetrics::defaultFolder) + "/" + name,
                         std::ios::binary);
        if (!in)
            continue;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out.emplace(name, std::move(bytes).str());
    }
    return out;
}

}  // namespace

// Fonts and symbols are read here, once, so a face installed later is not served until a new
// server is made. `port_` starts as the requested port; when that is 0, `address` names a usable
// port only after `start` has asked the system which one it got.
DisplayServer::DisplayServer(Options options, InputSink sink)
    : options_(std::move(options)),
      sink_(std::move(sink)),
      token_(options_.token.value_or(makeToken())),
      port_(options_.port),
      symbolsJson_(symbolsDocument()),
      fonts_(fontFiles()) {}

DisplayServer::~DisplayServer() {
    stop();
}

// Makes 16 random bytes into 32 hex digits. `getrandom` may return fewer bytes than asked or be
// interrupted by a signal, so the loop goes on from `got` until the buffer is full.
std::string DisplayServer::makeToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    std::string hex;
    // Two digits for each byte, zero-padded: 5 becomes "05". The token's length is therefore
    // fixed.
    for (unsigned char b : bytes)
        hex += fmt::format("{:02x}", b);
    return hex;
}

// The final slash matters: `screen` answers the same address without it with a redirect instead of
// the page.
std::string DisplayServer::address() const {
    return fmt::format("http://{}:{}/{}/", kLoopback, port_, token_);
}

// The connections the server thread serves. Only that thread touches them, except the count.
struct DisplayServer::Connections {
    using Clock = std::chrono::steady_clock;
    // A connection moves forward through these and never returns to reading. An ordinary request
    // goes reading, writing, draining; a long poll puts waiting before writing; a stream goes from
    // reading to streaming and stays there until it is closed.
    enum class Phase {
        reading,    // the request, within the request deadline
        waiting,    // a long poll, until a newer state or its time-out
        streaming,  // the event stream
        writing,    // one response, then the connection ends
        draining,   // the response is out: what the peer still sends is read past, briefly
    };
    // One accepted socket and its request. A `socket` of -1 marks a closed connection that is
    // still in the map: the loops skip it, and `run` erases it at the end of the round, so closing
    // one never invalidates an iterator in use.
    struct Connection {
        int socket = -1;
        Phase phase = Phase::reading;
        HttpRequestReader reader;
        // Bytes still to be sent, of which the first `written` are already out. An empty outbox on
        // a stream means it is idle and can take the next event.
        std::string outbox;
        std::size_t written = 0;
        Clock::time_point opened;
        // What it limits depends on the phase: the arrival of the whole request, the wait for a
        // state, the sending of a response or event, or the draining. For a stream with an empty
        // outbox it means nothing; the heartbeat counts from `lastPiece` instead.
        Clock::time_point deadline;
        std::uint64_t version = 0;  // waiting: the page's version; streaming: the last one sent
        /// waiting for a fresh state: answered after any publish past this count
        std::optional<std::uint64_t> freshAfter;
        bool headOnly = false;  // waiting: a HEAD, answered without its body
        Clock::time_point lastPiece;
        std::size_t drained = 0;
        explicit Connection(HttpRequestReader::Limits limits) : reader(limits) {}
    };

    std::map<std::uint64_t, Connection> open;
    // Connections are known by this growing number rather than by socket, because the system gives
    // a closed socket's number to the next one it opens.
    std::uint64_t next = 1;
    // A copy of the map's size, atomic so that `openConnections` can read it from another thread
    // while the server thread changes the map.
    std::atomic<std::size_t> count{0};
    Clock::time_point listenerPausedUntil{};

    // Counts by walking the map, so the limits in `dispatch` follow the phases themselves and no
    // separate counter can drift. The connection being dispatched is still reading and does not
    // count itself: with a limit of 2 and two already waiting, the third is refused.
    std::size_t inPhase(Phase phase) const {
        return static_cast<std::size_t>(std::count_if(
            open.begin(), open.end(), [&](const auto& e) { return e.second.phase == phase; }));
    }
};

namespace {

// Draining ends at whichever comes first: the peer closing, more than 256 KiB read past, or half a
// second gone. Without these bounds a peer that keeps sending would hold its place.
constexpr std::size_t kMaximumDrainBytes = 256 * 1024;
constexpr auto kDrainTime = std::chrono::milliseconds(500);
constexpr std::size_t kMaximumStreamBacklog = 4 * 1024 * 1024;

/// "/state" without "after": the form that answers at once.
bool isPlainState(const HttpRequest& request) {
    return (request.method == "GET" || request.method == "HEAD") &&
           request.path.ends_with("/state") && !request.query.contains("after");
}

// A status used anywhere in the server, including those the request reader reports as failures,
// needs a case here, or its status line reads "Unknown".
const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 202:
            return "Accepted";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Unknown";
    }
}

/// The response's bytes; an event stream's head alone (its events follow until the end).
std::string encodeResponse(const HttpResponse& r, bool headOnly) {
    std::string out = fmt::format("HTTP/1.1 {} {}\r\n", r.status, reasonPhrase(r.status));
    if (!r.contentType.empty())
        out += "Content-Type: " + r.contentType + "\r\n";
    // An event stream has no known length, so the header is left out and the end of the connection
    // marks the end of the body. A HEAD keeps the length its GET would have, though the body is
    // not sent.
    if (!r.eventStream)
        out += fmt::format("Content-Length: {}\r\n", r.body.size());
    out += "Connection: close\r\n";
    for (const auto& [name, value] : r.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!headOnly && !r.eventStream)
        out += r.body;
    return out;
}

}  // namespace

// Shared by the socket path and `serve`, so both hold a request to the same sizes.
HttpRequestReader::Limits DisplayServer::readerLimits(const Options& options) {
    HttpRequestReader::Limits limits;
    limits.maxHeadBytes = options.maxHeadBytes;
    limits.maxHeaders = options.maxHeaders;
    limits.maxBodyBytes = options.maxBodyBytes;
    return limits;
}

// Calling it while the thread runs succeeds and changes nothing. After `stop` it can be called
// again: listener, pipe and connections are all made anew.
Result<void> DisplayServer::start() {
    if (thread_.joinable())
        return {};
    // Closes a half-made listener and resets it to -1, so a later `start` begins afresh. Callers
    // format `errno` into the message before this runs, since `close` may overwrite it.
    auto failed = [&](std::string what) {
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
        return fail(makeError("Display", 1, std::move(what)));
    };
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return failed(fmt::format("cannot make a socket: {}", std::strerror(errno)));
    // SO_REUSEADDR only lets a restart bind past connections in TIME_WAIT; a port another socket
    // listens on stays taken. Never SO_REUSEPORT: two servers would split the page's requests.
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options_.port));
    // Bound to the loopback address only, so other machines cannot connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int code = errno;
        if (code == EADDRINUSE)
            return failed(fmt::format("port {} of {} is in use by another program", options_.port,
                                      kLoopback));
        return failed(fmt::format("cannot listen on {}:{}: {}", kLoopback, options_.port,
                                  std::strerror(code)));
    }
    if (::listen(listener_, 128) != 0)
        return failed(fmt::format("cannot listen on {}:{}: {}", kLoopback, options_.port,
                                  std::strerror(errno)));
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    // With port 0 the system picks a free one. `address`, `hostAllowed` and `originAllowed` all
    // use the port read back here, not the one in the options.
    port_ = ntohs(address.sin_port);
    int wake[2];
    // Non-blocking at both ends: the server thread empties the pipe until a read would block, and
    // `publish`, which writes while holding `mutex_`, must not stall when the pipe is full. A byte
    // lost to a full pipe does no harm, as the bytes already there wake the thread.
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return failed("cannot make a pipe");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    {
        std::lock_guard lock(mutex_);
        // Has to be cleared before the thread exists: after an earlier `stop` it is still true,
        // and `run` would leave its loop at once.
        stopping_ = false;
    }
    connections_ = std::make_unique<Connections>();
    thread_ = std::thread([this] { run(); });
    return {};
}

// May be called more than once, and the destructor relies on that. The flag is set first, then
// both kinds of waiter are woken: threads blocked in `waitForNewer` through `changed_`, and the
// server thread through the pipe. The descriptors are closed only after the join, because `run`
// uses them until it returns.
void DisplayServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (!thread_.joinable())
        return;
    const char byte = 1;
    [[maybe_unused]] auto ignored = ::write(wakeWrite_, &byte, 1);
    thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    listener_ = wakeRead_ = wakeWrite_ = -1;
}

// Zero before the first `start`, when there is no connection table yet, and zero again after
// `stop`, because `run` clears the count on its way out.
std::size_t DisplayServer::openConnections() const {
    return connections_ ? connections_->count.load() : 0;
}

// Each round delivers states, builds the poll list, waits, serves the ready sockets, accepts new
// ones, enforces deadlines and then erases what was closed. No step may block, as one thread
// carries every connection.
void DisplayServer::run() {
    using Clock = Connections::Clock;
    using Phase = Connections::Phase;
    auto& c = *connections_;
    auto stopping = [this] {
        std::lock_guard lock(mutex_);
        return stopping_;
    };
    auto close = [&](Connections::Connection& k) {
        if (k.socket >= 0)
            ::close(k.socket);
        k.socket = -1;
    };
    // Only queues the bytes; `writable` sends them once poll reports room. The write deadline
    // starts here and covers the whole response, not each piece of it.
    auto respond = [&](Connections::Connection& k, const HttpResponse& r, bool headOnly) {
        k.outbox = encodeResponse(r, headOnly);
        k.written = 0;
        k.phase = Phase::writing;
        k.deadline = Clock::now() + options_.writeDeadline;
    };
    auto refuse = [&](Connections::Connection& k, int status, std::string message) {
        HttpResponse r = text(status, std::move(message));
        addSafetyHeaders(r);
        respond(k, r, false);
    };
    // The request is whole: answered now, or parked without a thread.
    auto dispatch = [&](Connections::Connection& k) {
        const HttpRequest& request = k.reader.request();
        // Only a well-formed poll that passes `screen` is parked. One with a bad `after` falls
        // through to `handle`, which answers it with the 400 from `stateResponse`.
        if (auto after = longPollAfter(request); after && !screen(request)) {
            if (c.inPhase(Phase::waiting) >= options_.maxLongPolls)
                return refuse(k, 503, "too many waiting requests");
            // A parked request never reaches `route`, where other requests for the state are
            // noted, so it is noted here.
            noteAsked();
            k.phase = Phase::waiting;
            k.version = *after;
            k.headOnly = request.method == "HEAD";
            k.deadline = Clock::now() + options_.longPollTimeout;
            return;
        }
        // Nobody watched for a while, so the latest document may be old: the next publish
        // brings the desktop as it is now.
        if (options_.freshWait.count() > 0 && isPlainState(request) && !screen(request) &&
            !watched() && c.inPhase(Phase::waiting) < options_.maxLongPolls) {
            noteAsked();
            std::lock_guard lock(mutex_);
            k.phase = Phase::waiting;
            // Counts publishes, not versions, because a fresh document may equal the old one. If 7
            // publishes have happened, the eighth answers this request even though the version
            // stays the same. Without a publish, `freshWait` ends the wait and the present
            // document goes out.
            k.freshAfter = published_.publishes;
            k.headOnly = request.method == "HEAD";
            k.deadline = Clock::now() + options_.freshWait;
            return;
        }
        HttpResponse response = handle(request);
        // `handle` gives only the head of a stream. Version 0 is older than any published one, so
        // the first `deliver` after the head is out sends the current state without waiting for a
        // change.
        if (response.eventStream) {
            if (c.inPhase(Phase::streaming) >= options_.maxEventStreams)
                return refuse(k, 503, "too many event streams");
            k.outbox = encodeResponse(response, true);
            k.written = 0;
            k.phase = Phase::streaming;
            k.version = 0;
            k.lastPiece = Clock::now();
            return;
        }
        respond(k, response, request.method == "HEAD");
    };
    // Also called for connections that wait, stream or drain, since poll watches those for input
    // too; that is how a page that has gone away is noticed and its place freed.
    auto readable = [&](Connections::Connection& k) {
        char buffer[16 * 1024];
        const ssize_t n = ::recv(k.socket, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n <= 0)
            return close(k);  // the peer went away
        if (k.phase == Phase::draining) {
            k.drained += static_cast<std::size_t>(n);
            if (k.drained > kMaximumDrainBytes)
                close(k);
            return;
        }
        if (k.phase != Phase::reading)
            return close(k);  // a second request on a connection that serves one: not read
        std::string_view bytes(buffer, static_cast<std::size_t>(n));
        // One read may hold the head and part of the body. `feed` takes what belongs to the
        // current stage, and the loop offers it the rest after `readBody`. With a 300-byte head
        // and 50 bytes of body in one read, the first pass stops at the head for `screen`, and the
        // second takes the 50.
        while (k.phase == Phase::reading) {
            bytes.remove_prefix(k.reader.feed(bytes));
            switch (k.reader.state()) {
                case HttpRequestReader::State::headComplete:
                    // The key, Host and Origin before any byte of a body.
                    if (auto refused = screen(k.reader.request()))
                        return respond(k, *refused, false);
                    k.reader.readBody();
                    continue;
                case HttpRequestReader::State::failed:
                    return refuse(k, k.reader.failureStatus(), k.reader.failureReason());
                case HttpRequestReader::State::complete:
                    return dispatch(k);
                case HttpRequestReader::State::readingHead:
                case HttpRequestReader::State::readingBody:
                    return;
            }
        }
    };
    // Sends as much as the socket takes. On a full socket it returns with `written` kept, and the
    // next round polls for POLLOUT and goes on from there.
    auto writable = [&](Connections::Connection& k) {
        while (k.written < k.outbox.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // would by default end the whole program.
            const ssize_t n = ::send(k.socket, k.outbox.data() + k.written,
                                     k.outbox.size() - k.written, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            if (n <= 0)
                return close(k);
            k.written += static_cast<std::size_t>(n);
        }
        k.outbox.clear();
        k.written = 0;
        if (k.phase == Phase::writing) {
            // Closing with unread bytes would reset the connection and could lose the answer:
            // the sending side ends, and what the peer still sends is read past for a moment.
            ::shutdown(k.socket, SHUT_WR);
            k.phase = Phase::draining;
            k.deadline = Clock::now() + kDrainTime;
        }
    };
    // A newer state for those that wait for one; a keep-alive for a quiet stream.
    auto deliver = [&](Clock::time_point now) {
        Published p;
        {
            std::lock_guard lock(mutex_);
            p = published_;
        }
        for (auto& [id, k] : c.open) {
            if (k.socket < 0)
                continue;
            const bool newer = k.freshAfter ? p.publishes > *k.freshAfter : p.version > k.version;
            if (k.phase == Phase::waiting && (newer || now >= k.deadline)) {
                HttpResponse r;
                r.contentType = "application/json";
                r.body = stateMessage(p);
                addSafetyHeaders(r);
                respond(k, r, k.headOnly);
            } else if (k.phase == Phase::streaming) {
                // Only the latest state matters: a slow reader skips those it could not take.
                if (k.outbox.size() - k.written > kMaximumStreamBacklog) {
                    close(k);
                    continue;
                }
                // An event that is partly sent must go out whole before another is queued, or the
                // two would mix. Versions published meanwhile are passed over: if 5 is still going
                // out while 6 and 7 arrive, 7 is the next one sent.
                if (!k.outbox.empty())
                    continue;
                if (p.version > k.version) {
                    k.outbox = fmt::format("id: {}\nevent: state\ndata: {}\n\n", p.version,
                                           stateMessage(p));
                    k.version = p.version;
                    k.lastPiece = now;
                } else if (now - k.lastPiece >= options_.heartbeat) {
                    k.outbox = ": keep-alive\n\n";
                    k.lastPiece = now;
                }
                if (!k.outbox.empty())
                    k.deadline = now + options_.writeDeadline;
            }
        }
    };
    // Room for one more: the oldest connection still reading its request gives its place.
    auto makeRoom = [&] {
        if (c.open.size() < options_.maxConnections)
            return true;
        auto oldest = c.open.end();
        for (auto it = c.open.begin(); it != c.open.end(); ++it) {
            const Phase phase = it->second.phase;
            if ((phase == Phase::reading || phase == Phase::draining) &&
                (oldest == c.open.end() || it->second.opened < oldest->second.opened))
                oldest = it;
        }
        if (oldest == c.open.end())
            return false;
        close(oldest->second);
        c.open.erase(oldest);
        return true;
    };
    auto accept = [&] {
        // Takes every connection in the queue, until `accept4` reports that none is left or fails
        // in another way.
        while (true) {
            const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (socket < 0) {
                // Out of descriptors: the queue waits a moment instead of waking poll again.
                if (errno == EMFILE || errno == ENFILE)
                    c.listenerPausedUntil = Clock::now() + std::chrono::milliseconds(50);
                return;
            }
            if (!makeRoom()) {
                ::close(socket);
                continue;
            }
            Connections::Connection k(readerLimits(options_));
            k.socket = socket;
            k.opened = Clock::now();
            k.deadline = k.opened + options_.requestDeadline;
            c.open.emplace(c.next++, std::move(k));
        }
    };

    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    while (!stopping()) {
        auto now = Clock::now();
        // Runs before every poll, so a state published while the last round was busy is not
        // missed. One published after this point leaves a byte in the pipe, and poll returns at
        // once.
        deliver(now);
        // Pipe and listener always hold the first two places, so the entry at `i` belongs to the
        // connection `ids[i - 2]`.
        fds.assign({{wakeRead_, POLLIN, 0}, {listener_, POLLIN, 0}});
        if (now < c.listenerPausedUntil)
            fds[1].events = 0;
        ids.clear();
        Clock::time_point soonest = now + std::chrono::hours(1);
        if (now < c.listenerPausedUntil)
            soonest = c.listenerPausedUntil;
        for (auto& [id, k] : c.open) {
            short events = POLLIN;
            // A connection with bytes to send is polled for writing only, so what the peer sends
            // meanwhile is left unread until the outbox is empty. All others are polled for
            // reading.
            if ((k.phase == Phase::writing || k.phase == Phase::streaming) &&
                k.written < k.outbox.size())
                events = POLLOUT;
            fds.push_back({k.socket, events, 0});
            ids.push_back(id);
            if (k.phase == Phase::streaming && k.outbox.empty())
                soonest = std::min(soonest, k.lastPiece + options_.heartbeat);
            else
                soonest = std::min(soonest, k.deadline);
        }
        // Rounded up, because poll counts whole milliseconds: with 0.4 ms left, rounding down
        // would give 0 and the loop would spin until the deadline. A deadline already past gives
        // 0, and the longest wait is an hour.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(soonest - now);
        const int ready =
            ::poll(fds.data(), fds.size(),
                   static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 3600000)));
        // A signal is no failure: the entries still have the zero `revents` they were built with,
        // so the round goes on with nothing ready.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            // Looked up by id and checked for a closed socket before use. New sockets are accepted
            // only after this loop, so a result polled for a closed descriptor cannot land on a
            // new connection that got the same number.
            auto found = c.open.find(ids[i - 2]);
            if (found == c.open.end() || found->second.socket < 0)
                continue;
            auto& k = found->second;
            if (fds[i].revents & POLLOUT)
                writable(k);
            else if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                readable(k);
        }
        if (fds[1].revents & POLLIN)
            accept();
        now = Clock::now();
        for (auto& [id, k] : c.open) {
            if (k.socket < 0 || now < k.deadline)
                continue;
            // A late request gets its 408, and the first send is tried right away. Late writing,
            // draining and stalled streams are closed without a word. Waiting connections and idle
            // streams are left alone here: `deliver` answers or refreshes them at the top of the
            // next round.
            if (k.phase == Phase::reading) {
                // The whole request had its time: answered, and ended.
                refuse(k, 408, "the request took too long");
                writable(k);
            } else if (k.phase != Phase::waiting &&
                       !(k.phase == Phase::streaming && k.outbox.empty())) {
                close(k);
            }
        }
        std::erase_if(c.open, [](const auto& e) { return e.second.socket < 0; });
        c.count = c.open.size();
        // Refreshed at the end of each round for `watched` and `publish`. A publish that comes
        // before a newly parked request is counted may not wake the thread, but the next round's
        // `deliver` sees it anyway.
        watchers_ = c.inPhase(Phase::waiting) + c.inPhase(Phase::streaming);
    }
    for (auto& [id, k] : c.open)
        close(k);
    c.open.clear();
    c.count = 0;
    watchers_ = 0;
}

// Counts every call in `publishes` but raises `version` only when the text differs. The first
// document always counts as a change, even if it equals the initial value, so version 0 means
// nothing was published yet. Publishing "A", "A", "B" gives 3 publishes and version 2.
void DisplayServer::publish(std::string document) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        ++published_.publishes;
        changed = document != published_.document || published_.version == 0;
        if (changed) {
            published_.document = std::move(document);
            ++published_.version;
        }
        // The server thread sends it on to those waiting, a fresh state even when unchanged
        // (stop closes the pipe only after setting stopping_ under this lock).
        if (!stopping_ && wakeWrite_ >= 0 && (changed || watchers_ > 0)) {
            const char byte = 1;
            [[maybe_unused]] auto ignored = ::write(wakeWrite_, &byte, 1);
        }
    }
    if (changed)
        changed_.notify_all();
}

std::uint64_t DisplayServer::version() const {
    std::lock_guard lock(mutex_);
    return published_.version;
}

// True while a request waits or a stream is open, and for `watchedFor` after the last request for
// the state. The second part covers a page between two polls, when it holds no connection that
// would count.
bool DisplayServer::watched() const {
    using Clock = std::chrono::steady_clock;
    if (watchers_ > 0)
        return true;
    const Clock::rep asked = lastAsked_;
    // The clock's minimum stands for "never asked". It is tested first because subtracting it from
    // the present time would overflow.
    if (asked == Clock::time_point::min().time_since_epoch().count())
        return false;
    return Clock::now() - Clock::time_point(Clock::duration(asked)) < options_.watchedFor;
}

void DisplayServer::noteAsked() {
    lastAsked_ = std::chrono::steady_clock::now().time_since_epoch().count();
}

// The port is part of the match. With port 8080, "LocalHost:8080" passes, while "localhost" alone
// or any other name that resolves to this machine does not.
bool DisplayServer::hostAllowed(const std::string& host) const {
    std::string h = lower(host);
    std::string port = fmt::format(":{}", port_);
    return h == kLoopback + port || h == "localhost" + port;
}

bool DisplayServer::originAllowed(const std::string& origin) const {
    std::string o = lower(origin);
    std::string port = fmt::format(":{}", port_);
    return o == std::string("http://") + kLoopback + port || o == "http://localhost" + port;
}

bool DisplayServer::tokenMatches(std::string_view segment) const {
    // Compared in constant time, so response times tell nothing of the token's digits.
    if (segment.size() != token_.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < segment.size(); ++i)
        diff |= static_cast<unsigned char>(segment[i] ^ token_[i]);
    return diff == 0;
}

// Returns the refusal, or nothing when the request may go on. It needs only the head, so it runs
// before a body is read, and `handle` runs it again for requests that reach it by another way. The
// order counts: host and origin are checked before the token, and the token before anything tells
// which routes exist.
std::optional<HttpResponse> DisplayServer::screen(const HttpRequest& request) const {
    auto refusal = [&]() -> std::optional<HttpResponse> {
        auto header = [&](const char* name) -> std::optional<std::string> {
            auto it = request.headers.find(name);
            if (it == request.headers.end())
                return std::nullopt;
            return it->second;
        };
        if (request.path.size() > kMaximumPathBytes)
            return text(414, "address too long");
        if (!hostAllowed(header("host").value_or("")))
            return text(403, "forbidden: unknown host");
        // Absent headers pass here and in the next check, as browsers leave Origin off many plain
        // requests and other clients send neither. A Sec-Fetch-Site of "none" is a person's own
        // navigation, such as a typed address.
        if (auto origin = header("origin"); origin && !originAllowed(*origin))
            return text(403, "forbidden: cross-origin request");
        if (auto site = header("sec-fetch-site"); site && *site != "same-origin" && *site != "none")
            return text(403, "forbidden: cross-site request");
        std::string_view path = request.path;
        if (!path.starts_with('/'))
            return text(403, "forbidden");
        // Cuts out the first segment: in "/abc/state" the second slash is at 4, so the segment is
        // the 3 characters from 1, "abc". With no second slash it is all that follows the first.
        auto slash = path.find('/', 1);
        std::string_view segment =
            path.substr(1, slash == std::string_view::npos ? path.npos : slash - 1);
        if (!tokenMatches(segment))
            return text(403, "forbidden: the address lacks the display's token");
        // The right token without a final slash is redirected, since relative links in the page
        // would otherwise resolve against the root and lose the token.
        if (slash == std::string_view::npos) {
            HttpResponse r = text(308, "moved");
            r.headers.emplace_back("Location", "/" + token_ + "/");
            return r;
        }
        // What the route takes, told before a byte of the body is read.
        const std::string_view rest = path.substr(slash);
        const bool get = request.method == "GET" || request.method == "HEAD";
        if (rest == "/input") {
            if (request.method != "POST")
                return text(405, "POST only");
            auto type = request.headers.find("content-type");
            if (type == request.headers.end() ||
                !lower(type->second).starts_with("application/json"))
                return text(415, "input posts are application/json");
            return std::nullopt;
        }
        if (!get)
            return text(405, "GET only");
        return std::nullopt;
    }();
    if (refusal)
        addSafetyHeaders(*refusal);
    return refusal;
}

HttpResponse DisplayServer::handle(const HttpRequest& request) {
    if (auto refused = screen(request))
        return *refused;
    const std::string_view path = request.path;
    // The second slash is sure to exist, because `screen` has already answered any path without
    // one. `rest` keeps that slash, so "/abc/state" is routed as "/state".
    HttpResponse response = route(request, std::string(path.substr(path.find('/', 1))));
    addSafetyHeaders(response);
    return response;
}

// Answers one request held whole in memory, with the same screening before the body as on a
// socket. It runs on the caller's thread, so a state request with `after` blocks here for up to
// the long-poll timeout, and an event stream yields only its head.
HttpResponse DisplayServer::serve(std::string_view bytes) {
    HttpRequestReader reader(readerLimits(options_));
    bytes.remove_prefix(reader.feed(bytes));
    if (reader.state() == HttpRequestReader::State::headComplete) {
        if (auto refused = screen(reader.request()))
            return *refused;
        reader.readBody();
        bytes.remove_prefix(reader.feed(bytes));
    }
    if (reader.state() == HttpRequestReader::State::failed) {
        HttpResponse r = text(reader.failureStatus(), reader.failureReason());
        addSafetyHeaders(r);
        return r;
    }
    if (reader.state() != HttpRequestReader::State::complete) {
        HttpResponse r = text(408, "the request did not arrive whole");
        addSafetyHeaders(r);
        return r;
    }
    return handle(reader.request());
}

std::optional<std::uint64_t> DisplayServer::longPollAfter(const HttpRequest& request) const {
    // A HEAD waits as its GET does: the server thread itself never waits for a state.
    if ((request.method != "GET" && request.method != "HEAD") || !request.path.ends_with("/state"))
        return std::nullopt;
    auto it = request.query.find("after");
    if (it == request.query.end())
        return std::nullopt;
    const std::string& v = it->second;
    // At most 19 digits, because the largest such number, 9999999999999999999, still fits in 64
    // bits; `stoull` would throw on a larger value.
    if (v.empty() || v.size() > 19 || !std::all_of(v.begin(), v.end(), ::isdigit))
        return std::nullopt;  // handled (and refused) as any other request
    return std::stoull(v);
}

// Expects the path after the token, starting with a slash. The page's own files are matched first
// and so win over a fixed route of the same name.
HttpResponse DisplayServer::route(const HttpRequest& request, const std::string& rest) {
    bool get = request.method == "GET" || request.method == "HEAD";
    if (rest == "/input") {
        if (request.method != "POST")
            return text(405, "POST only");
        return inputResponse(request);
    }
    if (!get)
        return text(405, "GET only");
    // "/" stands for the index page; otherwise the leading slash is dropped, so "/display.css"
    // looks for "display.css".
    std::string_view file = rest == "/" ? "index.html" : std::string_view(rest).substr(1);
    for (const auto& page : assets::pageFiles()) {
        if (page.name == file) {
            HttpResponse r;
            r.contentType = std::string(page.contentType) + "; charset=utf-8";
            r.body = std::string(page.content);
            return r;
        }
    }
    if (rest.starts_with("/fonts/")) {
        // The name is only looked up among the faces loaded at construction and never opened as a
        // file, so no path can reach anything else on the disk. An unknown face falls through to
        // the 404.
        if (auto it = fonts_.find(std::string_view(rest).substr(7)); it != fonts_.end()) {
            HttpResponse r;
            r.contentType = "font/ttf";
            r.body = it->second;
            r.headers.emplace_back("Cache-Control", "max-age=86400");
            return r;
        }
    }
    if (rest == "/symbols.json") {
        HttpResponse r;
        r.contentType = "application/json";
        r.body = symbolsJson_;
        return r;
    }
    if (rest == "/state") {
        noteAsked();
        return stateResponse(request);
    }
    if (rest == "/events") {
        noteAsked();
        HttpResponse r;
        r.contentType = "text/event-stream";
        r.eventStream = true;
        return r;
    }
    return text(404, "not found");
}

// Answers at once without `after`; with it, blocks in `waitForNewer`. On the server thread
// `dispatch` parks valid polls first, so that wait is met only by callers that come through
// `serve` or `handle`.
HttpResponse DisplayServer::stateResponse(const HttpRequest& request) {
    std::uint64_t after = 0;
    bool wait = false;
    if (auto it = request.query.find("after"); it != request.query.end()) {
        const std::string& v = it->second;
        if (v.empty() || v.size() > 19 || !std::all_of(v.begin(), v.end(), ::isdigit))
            return text(400, "after: expected a version number");
        after = std::stoull(v);
        wait = true;
    }
    Published p = wait ? waitForNewer(after, options_.longPollTimeout) : [&] {
        std::lock_guard lock(mutex_);
        return published_;
    }();
    HttpResponse r;
    r.contentType = "application/json";
    r.body = stateMessage(p);
    return r;
}

// A post is taken whole or not at all: if it does not decode, the sink sees none of its commands.
// The sink runs on the calling thread, which for socket requests is the server's, so a slow one
// would hold up every connection.
HttpResponse DisplayServer::inputResponse(const HttpRequest& request) {
    if (request.body.size() > options_.maxBodyBytes)
        return text(413, "post too large");
    auto commands = decodeInputPost(request.body);
    if (!commands)
        return jsonResponse(400, {{"error", commands.error().message}});
    // Counted before the move below, which may leave the list empty.
    std::size_t count = commands->size();
    if (sink_)
        sink_(std::move(*commands));
    // 202 rather than 200, because the commands have been handed over but not necessarily applied
    // yet.
    return jsonResponse(202, {{"accepted", count}});
}

// The document is pasted in as it stands, so it must be valid JSON. It must also be a single line,
// because in an event stream a line break would end the data field early.
std::string DisplayServer::stateMessage(const Published& p) const {
    return fmt::format("{{\"version\":{},\"state\":{}}}", p.version, p.document);
}

// Returns the state as it is when the wait ends, whether through a newer version, the time-out or
// `stop`. Callers that care must compare versions themselves, as `nextEvent` does.
DisplayServer::Published DisplayServer::waitForNewer(std::uint64_t after,
                                                     std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return stopping_ || published_.version > after; });
    return published_;
}

// Gives the next piece of an event stream and moves `lastSent` on to what it returned. With
// `lastSent` at 4 and versions 5 to 7 published, it returns only 7. A quiet heartbeat yields a
// comment line that browsers ignore, and a stopping server yields nothing, which ends the stream.
std::optional<std::string> DisplayServer::nextEvent(std::uint64_t& lastSent) {
    Published p = waitForNewer(lastSent, options_.heartbeat);
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return std::nullopt;
    }
    if (p.version <= lastSent)
        return std::string(": keep-alive\n\n");
    lastSent = p.version;
    return fmt::format("id: {}\nevent: state\ndata: {}\n\n", p.version, stateMessage(p));
}

}  // namespace tovelin::platform::display
