#pragma once
// The display's HTTP server: the page, its live state and the input it posts back, on loopback
// only.
//
// Who may talk to it. It listens on 127.0.0.1 alone. Every address carries a random 128-bit token
// as its first path segment (http://127.0.0.1:PORT/<token>/); a request without it — the page,
// the state, the event stream, an input post — is refused with 403. The Host header must name
// 127.0.0.1 or localhost with the server's port (a page served from another name cannot reach it
// by rebinding that name to loopback), and a request whose Origin or Sec-Fetch-Site shows another
// site is refused; no response allows cross-origin reads. Input posts must be JSON (which a
// cross-site form cannot send) and at most `maxBodyBytes`. Responses are never cached, never
// framed, and leak no referrer.
//
// Bounds (what outside bytes can cost). The key, the Host, the Origin and the route are checked
// from the head alone (`screen`), so a refused request's body is never read; the head is bounded
// in bytes and lines and a body at `maxBodyBytes`, chunked or sized (HttpRequestReader.h). The
// whole request, head included, has `requestDeadline` from its connection. At most
// `maxConnections` are open: a new one takes the place of the oldest that has not sent its whole
// request yet, so idle connections cannot keep the page out. Long polls and event streams are
// capped apart and wait without a thread. One request per connection.
//
// What it serves, below the token: "/" the page, "/display.css", "/display.js", "/symbols.json"
// (the icons of the system's symbol names), "/state" (the latest state document; "?after=N"
// waits up to `longPollTimeout` for a newer one: the long-polling form), "/events" (server-sent
// events: the current state at once, then each newer one; a comment every 15 s keeps it open) and
// POST "/input" (InputDecoder.h: accepted posts go to the input sink, in order).
//
// Who watches. Building a state document means painting every open window, so the display builds
// none while no page reads them (`watched`: an event stream or a long poll is open, or a state was
// asked for within `watchedFor`). A plain "/state" that comes after such a quiet spell may find an
// old document: with `freshWait` set it waits (without a thread) for the next `publish`, changed
// or not, up to that long, so it always answers what the desktop shows now.
//
// Threads. The server runs on one thread of its own, outside the runtime, serving every
// connection with poll(); it never touches the desktop or the main loop. `publish` (any thread)
// hands it a new state document; the input sink runs on the server thread and must only pass the
// commands on (the display posts them to the main loop). `stop` closes every connection at once.
// It listens on 127.0.0.1:PORT alone, never sharing the port: a port in use is an error.
// `screen`, `handle` and `serve` are the request logic without sockets, for tests and the fuzz
// target.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/display/HttpMessage.h"
#include "platform/display/HttpRequestReader.h"
#include "platform/display/InputDecoder.h"
#include "platform/foundation/Result.h"

namespace tovelin::platform::display {

class DisplayServer {
  public:
    struct Options {
        int port = 0;  // 0: any free port
        std::size_t maxBodyBytes = 64 * 1024;
        std::size_t maxHeadBytes = 16 * 1024;
        std::size_t maxHeaders = 64;
        std::size_t maxConnections = 256;
        std::size_t maxEventStreams = 8;
        std::size_t maxLongPolls = 16;
        /// For the whole request, from its connection to its last byte.
        std::chrono::milliseconds requestDeadline{10000};
        /// For a response to be taken by its reader (event streams: each piece).
        std::chrono::milliseconds writeDeadline{10000};
        std::chrono::milliseconds longPollTimeout{25000};
        std::chrono::milliseconds heartbeat{15000};
        /// How long after the last state request a page still counts as watching.
        std::chrono::milliseconds watchedFor{5000};
        /// How long a plain "/state" after a quiet spell waits for the next publish; zero: it
        /// answers at once (for a publisher that does not refresh while nobody watches).
        std::chrono::milliseconds freshWait{0};
        /// A fixed token (tests and the fuzz target); a fresh random one when absent.
        std::optional<std::string> token;
    };
    using InputSink = std::function<void(std::vector<InputCommand>)>;

    DisplayServer(Options options, InputSink sink);
    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    /// Binds 127.0.0.1 and starts serving; fails when the port cannot be had (in use by any
    /// other listener: the port is never shared).
    Result<void> start();
    /// Ends the streams, closes every connection and stops serving (also at destruction); it
    /// waits for nothing a peer does.
    void stop();

    int port() const { return port_; }
    const std::string& token() const { return token_; }
    /// "http://127.0.0.1:PORT/<token>/": the whole address, what `tovelin --display` prints.
    std::string address() const;

    /// A new state document (JSON text of one object); the version moves on only when it differs
    /// from the last one. Any thread.
    void publish(std::string document);
    std::uint64_t version() const;
    /// Whether a page reads the state now: an event stream or a waiting request is open, or a
    /// state was asked for within `watchedFor`. Any thread.
    bool watched() const;

    /// The refusal a request gets from its head alone (address, key, Host, Origin, site, route,
    /// method, content type); none when its body may be read. The socket path asks before it
    /// reads a byte of the body.
    std::optional<HttpResponse> screen(const HttpRequest& head) const;
    HttpResponse handle(const HttpRequest& request);
    /// One connection's bytes read as the socket path reads them (bounded, screened before the
    /// body, then handled): the response it would answer. For tests and the fuzz target.
    HttpResponse serve(std::string_view bytes);
    /// Connections open now (tests).
    std::size_t openConnections() const;
    /// The next piece of an event stream that has sent up to `lastSent` (0 before the first):
    /// the newer state as an event, or a keep-alive comment after the heartbeat time; none once
    /// the server stops. Blocks the calling server thread meanwhile.
    std::optional<std::string> nextEvent(std::uint64_t& lastSent);

    /// 32 hexadecimal digits from the system's random source.
    static std::string makeToken();

  private:
    struct Published {
        std::uint64_t version = 0;
        std::string document = "{}";
        std::uint64_t publishes = 0;  // every publish, changed or not
    };
    struct Connections;
    static HttpRequestReader::Limits readerLimits(const Options& options);
    bool hostAllowed(const std::string& host) const;
    bool originAllowed(const std::string& origin) const;
    bool tokenMatches(std::string_view segment) const;
    HttpResponse route(const HttpRequest& request, const std::string& rest);
    HttpResponse stateResponse(const HttpRequest& request);
    HttpResponse inputResponse(const HttpRequest& request);
    /// The state as the page reads it: {"version": N, "state": {...}}.
    std::string stateMessage(const Published& p) const;
    /// Waits for a version after `after` (or stop, or the time-out); the latest either way.
    Published waitForNewer(std::uint64_t after, std::chrono::milliseconds timeout);

    Options options_;
    InputSink sink_;
    std::string token_;
    int port_ = 0;
    std::string symbolsJson_;
    std::map<std::string, std::string, std::less<>> fonts_;  // "/fonts/NAME"

    /// The waiting form of "/state?after=N" (GET or HEAD): its N; none for any other request.
    std::optional<std::uint64_t> longPollAfter(const HttpRequest& request) const;
    /// Notes that a page asked for the state now.
    void noteAsked();
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Published published_;
    bool stopping_ = false;
    /// Open event streams and waiting requests, as the server thread last counted them.
    std::atomic<std::size_t> watchers_{0};
    /// When a state was last asked for (steady clock ticks); none yet: the clock's minimum.
    std::atomic<std::chrono::steady_clock::rep> lastAsked_{
        std::chrono::steady_clock::time_point::min().time_since_epoch().count()};

    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::unique_ptr<Connections> connections_;
    std::thread thread_;
};

}  // namespace tovelin::platform::display
