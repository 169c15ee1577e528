#include "platform/display/DisplayServer.h"

#include <fmt/core.h>
#include <httplib.h>
#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/display/DisplayAssets.h"
#include "platform/display/SymbolSet.h"

namespace tovelin::platform::display {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr std::size_t kMaximumPathBytes = 2048;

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
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'none'; script-src 'self'; style-src 'self'; "
                           "img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; "
                           "base-uri 'none'; form-action 'none'");
}

std::string symbolsDocument() {
    nlohmann::json symbols = nlohmann::json::object();
    for (const auto& icon : assets::symbolIcons())
        symbols[std::string(icon.symbol)] = std::string(icon.svg);
    return nlohmann::json{{"iconSet", "bootstrap-icons"}, {"symbols", std::move(symbols)}}.dump();
}

}  // namespace

DisplayServer::DisplayServer(Options options, InputSink sink)
    : options_(std::move(options)),
      sink_(std::move(sink)),
      token_(options_.token.value_or(makeToken())),
      port_(options_.port),
      symbolsJson_(symbolsDocument()) {}

DisplayServer::~DisplayServer() {
    stop();
}

std::string DisplayServer::makeToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    std::string hex;
    for (unsigned char b : bytes)
        hex += fmt::format("{:02x}", b);
    return hex;
}

std::string DisplayServer::address() const {
    return fmt::format("http://{}:{}/{}/", kLoopback, port_, token_);
}

Result<void> DisplayServer::start() {
    if (server_)
        return {};
    auto server = std::make_unique<httplib::Server>();
    // Each event stream holds a thread; the rest serve the page and its posts.
    std::size_t threads = options_.maxEventStreams + 4;
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_payload_max_length(options_.maxBodyBytes);
    server->set_read_timeout(5, 0);
    server->set_write_timeout(5, 0);
    // One request per connection: a kept-alive idle connection holds a worker thread until its
    // time-out, and stopping the server waits for every worker, so quitting would wait too.
    server->set_keep_alive_max_count(1);
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        HttpRequest request;
        request.method = req.method;
        request.path = req.path;
        for (const auto& [k, v] : req.params)
            request.query.emplace(k, v);
        for (const auto& [k, v] : req.headers)
            request.headers.emplace(lower(k), v);
        request.body = req.body;
        HttpResponse response = handle(request);
        res.status = response.status;
        for (const auto& [k, v] : response.headers)
            res.set_header(k.c_str(), v);
        if (response.eventStream && ++streams_ > options_.maxEventStreams) {
            --streams_;
            res.status = 503;
            response.eventStream = false;
            response.contentType = "text/plain; charset=utf-8";
            response.body = "too many event streams\n";
        }
        if (!response.eventStream) {
            res.set_content(response.body, response.contentType.c_str());
            return;
        }
        auto lastSent = std::make_shared<std::uint64_t>(0);
        res.set_chunked_content_provider(
            response.contentType.c_str(),
            [this, lastSent](std::size_t, httplib::DataSink& sink) {
                auto piece = nextEvent(*lastSent);
                if (!piece || !sink.is_writable())
                    return false;
                return sink.write(piece->data(), piece->size());
            },
            [this](bool) { --streams_; });
    };
    server->Get(".*", serve);
    server->Post(".*", serve);
    server->Put(".*", serve);
    server->Delete(".*", serve);
    server->Patch(".*", serve);
    server->Options(".*", serve);
    int port = options_.port == 0
                   ? server->bind_to_any_port(kLoopback)
                   : (server->bind_to_port(kLoopback, options_.port) ? options_.port : -1);
    if (port <= 0)
        return fail(makeError("Display", 1,
                              fmt::format("cannot listen on {}:{}", kLoopback, options_.port)));
    port_ = port;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    server_ = std::move(server);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([s = server_.get(), ended] {
        s->listen_after_bind();
        *ended = true;
    });
    // A stop before the server runs would be lost: start returns once it serves (a moment).
    while (!server_->is_running() && !*ended)
        std::this_thread::yield();
    return {};
}

void DisplayServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (server_) {
        server_->stop();
        if (thread_.joinable())
            thread_.join();
        server_.reset();
    }
}

void DisplayServer::publish(std::string document) {
    {
        std::lock_guard lock(mutex_);
        if (document == published_.document && published_.version > 0)
            return;
        published_.document = std::move(document);
        ++published_.version;
    }
    changed_.notify_all();
}

std::uint64_t DisplayServer::version() const {
    std::lock_guard lock(mutex_);
    return published_.version;
}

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

HttpResponse DisplayServer::handle(const HttpRequest& request) {
    HttpResponse response = [&] {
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
        if (auto origin = header("origin"); origin && !originAllowed(*origin))
            return text(403, "forbidden: cross-origin request");
        if (auto site = header("sec-fetch-site"); site && *site != "same-origin" && *site != "none")
            return text(403, "forbidden: cross-site request");
        std::string_view path = request.path;
        if (!path.starts_with('/'))
            return text(403, "forbidden");
        auto slash = path.find('/', 1);
        std::string_view segment =
            path.substr(1, slash == std::string_view::npos ? path.npos : slash - 1);
        if (!tokenMatches(segment))
            return text(403, "forbidden: the address lacks the display's token");
        if (slash == std::string_view::npos) {
            HttpResponse r = text(308, "moved");
            r.headers.emplace_back("Location", "/" + token_ + "/");
            return r;
        }
        return route(request, std::string(path.substr(slash)));
    }();
    addSafetyHeaders(response);
    return response;
}

HttpResponse DisplayServer::route(const HttpRequest& request, const std::string& rest) {
    bool get = request.method == "GET" || request.method == "HEAD";
    if (rest == "/input") {
        if (request.method != "POST")
            return text(405, "POST only");
        return inputResponse(request);
    }
    if (!get)
        return text(405, "GET only");
    std::string_view file = rest == "/" ? "index.html" : std::string_view(rest).substr(1);
    for (const auto& page : assets::pageFiles()) {
        if (page.name == file) {
            HttpResponse r;
            r.contentType = std::string(page.contentType) + "; charset=utf-8";
            r.body = std::string(page.content);
            return r;
        }
    }
    if (rest == "/symbols.json") {
        HttpResponse r;
        r.contentType = "application/json";
        r.body = symbolsJson_;
        return r;
    }
    if (rest == "/state")
        return stateResponse(request);
    if (rest == "/events") {
        HttpResponse r;
        r.contentType = "text/event-stream";
        r.eventStream = true;
        return r;
    }
    return text(404, "not found");
}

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

HttpResponse DisplayServer::inputResponse(const HttpRequest& request) {
    auto type = request.headers.find("content-type");
    if (type == request.headers.end() || !lower(type->second).starts_with("application/json"))
        return text(415, "input posts are application/json");
    if (request.body.size() > options_.maxBodyBytes)
        return text(413, "post too large");
    auto commands = decodeInputPost(request.body);
    if (!commands)
        return jsonResponse(400, {{"error", commands.error().message}});
    std::size_t count = commands->size();
    if (sink_)
        sink_(std::move(*commands));
    return jsonResponse(202, {{"accepted", count}});
}

std::string DisplayServer::stateMessage(const Published& p) const {
    return fmt::format("{{\"version\":{},\"state\":{}}}", p.version, p.document);
}

DisplayServer::Published DisplayServer::waitForNewer(std::uint64_t after,
                                                     std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return stopping_ || published_.version > after; });
    return published_;
}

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
