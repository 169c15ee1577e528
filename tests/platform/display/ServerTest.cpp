// The display's server: who may reach it (token, Host, origin, site, sizes), what it serves, the
// live state (long polling and the event stream) and input posts reaching the sink in order.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fmt/core.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/DisplayServer.h"

namespace tovelin::platform::display {
namespace {

// Tests the display's server at three depths. Most tests hand a ready request to the handler, one
// passes raw connection bytes through the HTTP reading step, and the last ones open real sockets
// on loopback. The fixture fixes token and port, so requests can be written out literally, and
// records every post that reaches the sink. Published documents get a version, and reads, long
// polls and the event stream are all answered from the latest one.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr int kPort = 4711;

class ServerTest : public ::testing::Test {
  protected:
    std::vector<std::vector<InputCommand>> posts;
    // The sink writes into `posts`, which is declared first so that it exists before the server
    // and is destroyed after it.
    DisplayServer server{options(), [this](std::vector<InputCommand> c) { posts.push_back(c); }};

    // Zero for the long poll and the heartbeat makes a wait end at once, so no fixture test
    // sleeps. The 1024 byte body limit is small enough to write bodies exactly at it and one byte
    // past it.
    static DisplayServer::Options options() {
        DisplayServer::Options o;
        o.port = kPort;
        o.token = kToken;
        o.longPollTimeout = std::chrono::milliseconds(0);
        o.heartbeat = std::chrono::milliseconds(0);
        o.maxBodyBytes = 1024;
        return o;
    }

    // Builds the plainest request that should be accepted; tests then change one thing in it to
    // see the effect of that one thing.
    static HttpRequest get(std::string path) {
        HttpRequest r;
        r.method = "GET";
        r.path = std::move(path);
        r.headers["host"] = "127.0.0.1:4711";
        return r;
    }
    static HttpRequest post(std::string body) {
        HttpRequest r = get(std::string("/") + kToken + "/input");
        r.method = "POST";
        r.headers["content-type"] = "application/json";
        r.headers["origin"] = "http://127.0.0.1:4711";
        r.body = std::move(body);
        return r;
    }
    // Returns an empty string for a header that is not there, and compares names exactly,
    // including their case.
    static std::string header(const HttpResponse& r, const std::string& name) {
        for (const auto& [k, v] : r.headers)
            if (k == name)
                return v;
        return {};
    }
};

TEST_F(ServerTest, RefusesWhatDoesNotCarryTheTokenFromThisPageOnLoopback) {
    const std::string page = std::string("/") + kToken + "/";
    struct Row {
        const char* name;
        std::function<void(HttpRequest&)> change;
        int status;
    };
    // Each row makes one change to a valid request for the page, so the status can be put down to
    // that change. Loopback on a different port counts as the same site to a browser, so
    // "same-site" has to be refused too; "none" is what a browser sends for an address typed by
    // hand.
    const Row rows[] = {
        {"the page as addressed", [](HttpRequest&) {}, 200},
        {"localhost names loopback too",
         [](HttpRequest& r) { r.headers["host"] = "localhost:4711"; }, 200},
        {"no token", [](HttpRequest& r) { r.path = "/"; }, 403},
        {"another token", [](HttpRequest& r) { r.path = "/0123456789abcdef0123456789abcdee/"; },
         403},
        {"a token's prefix", [](HttpRequest& r) { r.path = "/0123456789abcdef/"; }, 403},
        {"the token with a character appended",
         [](HttpRequest& r) { r.path = "/0123456789abcdef0123456789abcdef0/"; }, 403},
        {"the token in capitals",
         [](HttpRequest& r) { r.path = "/0123456789ABCDEF0123456789ABCDEF/"; }, 403},
        {"the token elsewhere in the path", [&](HttpRequest& r) { r.path = "/x" + page; }, 403},
        {"no Host header", [](HttpRequest& r) { r.headers.erase("host"); }, 403},
        {"a rebound name", [](HttpRequest& r) { r.headers["host"] = "attacker.example:4711"; },
         403},
        {"another port", [](HttpRequest& r) { r.headers["host"] = "127.0.0.1:4712"; }, 403},
        {"another site's origin",
         [](HttpRequest& r) { r.headers["origin"] = "http://attacker.example"; }, 403},
        {"the page's own origin",
         [](HttpRequest& r) { r.headers["origin"] = "http://127.0.0.1:4711"; }, 200},
        {"a cross-site fetch", [](HttpRequest& r) { r.headers["sec-fetch-site"] = "cross-site"; },
         403},
        {"a same-site fetch from another port",
         [](HttpRequest& r) { r.headers["sec-fetch-site"] = "same-site"; }, 403},
        {"a typed address", [](HttpRequest& r) { r.headers["sec-fetch-site"] = "none"; }, 200},
        {"a writing method", [](HttpRequest& r) { r.method = "DELETE"; }, 405},
        {"a preflight", [](HttpRequest& r) { r.method = "OPTIONS"; }, 405},
        {"an overlong address", [&](HttpRequest& r) { r.path = page + std::string(3000, 'a'); },
         414},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpRequest r = get(page);
        row.change(r);
        HttpResponse response = server.handle(r);
        EXPECT_EQ(response.status, row.status);
        // These headers are checked on refusals as well as on successes. The address contains the
        // token, so answers must not be kept in a cache, and the address must not be passed on as
        // a referrer.
        EXPECT_EQ(header(response, "Cache-Control"), "no-store");
        EXPECT_EQ(header(response, "Referrer-Policy"), "no-referrer");
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "");
    }
}

TEST_F(ServerTest, ServesThePageItsFilesAndTheSymbolIcons) {
    const std::string base = std::string("/") + kToken;
    auto index = server.handle(get(base + "/"));
    EXPECT_EQ(index.contentType, "text/html; charset=utf-8");
    EXPECT_NE(index.body.find("display.js"), std::string::npos);
    EXPECT_EQ(server.handle(get(base + "/display.js")).contentType,
              "text/javascript; charset=utf-8");
    EXPECT_EQ(server.handle(get(base + "/display.css")).status, 200);
    EXPECT_EQ(server.handle(get(base + "/nothing.here")).status, 404);

    // Without the final slash, a browser would resolve a relative name such as display.js against
    // the root and lose the token. The bare address is therefore redirected instead of served.
    auto bare = server.handle(get(base));
    EXPECT_EQ(bare.status, 308);
    EXPECT_EQ(header(bare, "Location"), base + "/");

    auto symbols = nlohmann::json::parse(server.handle(get(base + "/symbols.json")).body);
    EXPECT_NE(symbols["symbols"]["gearshape"].get<std::string>().find("<svg"), std::string::npos);
}

TEST_F(ServerTest, StateIsTheLatestDocumentAndMovesOnOnlyWhenItChanges) {
    const std::string state = std::string("/") + kToken + "/state";
    EXPECT_EQ(server.version(), 0u);
    server.publish(R"({"screens":[]})");
    // The same document published again keeps the version at 1; the version counts changes, not
    // calls.
    server.publish(R"({"screens":[]})");
    EXPECT_EQ(server.version(), 1u);
    server.publish(R"({"screens":[1]})");
    EXPECT_EQ(server.version(), 2u);

    auto now = nlohmann::json::parse(server.handle(get(state)).body);
    EXPECT_EQ(now["version"], 2);
    EXPECT_EQ(now["state"]["screens"], nlohmann::json::array({1}));

    // Long polling: a version the page already has waits (here: no time) and answers the latest.
    HttpRequest poll = get(state);
    // Version 2 is the current one, so this poll has nothing newer to wait for. With a zero
    // timeout it is answered at once with the same version.
    poll.query["after"] = "2";
    EXPECT_EQ(nlohmann::json::parse(server.handle(poll).body)["version"], 2);
    poll.query["after"] = "-1";
    EXPECT_EQ(server.handle(poll).status, 400);
}

TEST_F(ServerTest, EventStreamSendsEachNewerStateThenKeepsAlive) {
    auto events = server.handle(get(std::string("/") + kToken + "/events"));
    EXPECT_TRUE(events.eventStream);
    EXPECT_EQ(events.contentType, "text/event-stream");

    server.publish(R"({"a":1})");
    // The caller keeps the last version it sent, and nextEvent both reads and advances it. From 0
    // it yields version 1 and sets this to 1. With nothing newer it yields a keep-alive comment,
    // and after stop it yields no value, which ends the stream.
    std::uint64_t sent = 0;
    EXPECT_EQ(server.nextEvent(sent),
              "id: 1\nevent: state\ndata: {\"version\":1,\"state\":{\"a\":1}}\n\n");
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(server.nextEvent(sent), ": keep-alive\n\n");
    server.stop();
    EXPECT_EQ(server.nextEvent(sent), std::nullopt);
}

TEST_F(ServerTest, InputPostsReachTheSinkDecodedAndBadOnesNothing) {
    auto accepted = server.handle(
        post(R"({"events":[{"type":"mouse","phase":"down","x":10,"y":5,"modifiers":["command"]},
                           {"type":"mouse","phase":"up","x":10,"y":5}]})"));
    EXPECT_EQ(accepted.status, 202);
    ASSERT_EQ(posts.size(), 1u);
    ASSERT_EQ(posts[0].size(), 2u);
    EXPECT_EQ(posts[0][0].phase, InputCommand::Phase::down);
    EXPECT_EQ(posts[0][1].phase, InputCommand::Phase::up);

    auto bad = server.handle(post(R"({"events":[{"type":"mouse","phase":"down","x":"left"}]})"));
    EXPECT_EQ(bad.status, 400);
    EXPECT_NE(bad.body.find("events[0].x"), std::string::npos);

    // An empty event list would be refused with 400 by the decoder, so a 415 here shows that the
    // content type is judged before the body is decoded.
    HttpRequest form = post(R"({"events":[]})");
    form.headers["content-type"] = "application/x-www-form-urlencoded";
    EXPECT_EQ(server.handle(form).status, 415);
    // 2000 spaces are past the 1024 byte limit and are not JSON either; 413 shows that the size is
    // judged first.
    EXPECT_EQ(server.handle(post(std::string(2000, ' '))).status, 413);
    HttpRequest read = post("{}");
    read.method = "GET";
    EXPECT_EQ(server.handle(read).status, 405);
    // None of the refused requests added to the one accepted post.
    EXPECT_EQ(posts.size(), 1u);
}

// The bytes of a request as a connection carries them.
std::string wire(const std::string& method, const std::string& target,
                 const std::vector<std::string>& headers, const std::string& body = "") {
    std::string out = method + " " + target + " HTTP/1.1\r\n";
    for (const auto& h : headers)
        out += h + "\r\n";
    // The empty line ends the head, and it is written even when there are no headers. The body
    // follows unchanged, so the caller has to supply a matching length or chunk framing.
    return out + "\r\n" + body;
}

// Each piece is preceded by its length in hexadecimal. A body of 1024 bytes becomes three chunks
// marked 12c (300) and one marked 7c (124), and a chunk of length zero ends it.
std::string chunked(const std::string& body, std::size_t piece = 300) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        std::string part = body.substr(at, piece);
        out += fmt::format("{:x}\r\n", part.size()) + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

/// A text-input post of exactly `size` bytes.
std::string postOfSize(std::size_t size) {
    // The padding is spaces after the closing brace, which JSON allows, so the post stays valid at
    // any size. The size must be at least the 40 bytes of the event itself, since the subtraction
    // is unsigned.
    std::string body = R"({"events":[{"type":"text","text":"hi"}]})";
    return body + std::string(size - body.size(), ' ');
}

TEST_F(ServerTest, ConnectionBytesAreBoundedAndScreenedBeforeTheBody) {
    const std::string page = std::string("/") + kToken + "/";
    const std::string input = page + "input";
    const std::string host = "Host: 127.0.0.1:4711";
    const std::string json = "Content-Type: application/json";
    // The rows take their head and header limits from the options the server was built with, so
    // they keep testing the exact boundary if a default changes.
    const DisplayServer::Options o = options();
    // A head of exactly `size` bytes: its last header line pads it.
    auto headOfSize = [&](std::size_t size) {
        std::string head = wire("GET", page, {host, "X-Pad: "});
        // The last four bytes are the end of the X-Pad line and the empty line. Inserting just
        // before them lengthens that header's value and leaves the framing intact.
        head.insert(head.size() - 4, std::string(size - head.size(), 'p'));
        return head;
    };
    auto headerLines = [&](std::size_t count) {
        // The Host line counts as the first header, so the loop starts at 1 and the total is
        // exactly `count`.
        std::vector<std::string> lines{host};
        for (std::size_t i = 1; i < count; ++i)
            lines.push_back("X-" + std::to_string(i) + ": 1");
        return wire("GET", page, lines);
    };
    struct Row {
        const char* name;
        std::string bytes;
        int status;
    };
    // The limits are tested in pairs, at the boundary and one past it. A chunked post does not
    // declare its total, so its excess shows up only while the chunks are read, or from a single
    // chunk's declared size. The row whose head never ends keeps 60 bytes: the 49 of the request
    // line and the first 11 of the Host line.
    const Row rows[] = {
        {"the page", wire("GET", page, {host}), 200},
        {"a head exactly at the limit", headOfSize(o.maxHeadBytes), 200},
        {"a head one byte past it", headOfSize(o.maxHeadBytes + 1), 431},
        {"header lines exactly at the limit", headerLines(o.maxHeaders), 200},
        {"one header line past it", headerLines(o.maxHeaders + 1), 431},
        {"an address past the request line's limit",
         wire("GET", page + std::string(5000, 'a'), {host}), 414},
        {"a sized post exactly at the limit",
         wire("POST", input, {host, json, "Content-Length: 1024"}, postOfSize(1024)), 202},
        // Refused from its declared length: no byte of its body is needed.
        {"a sized post one byte past it", wire("POST", input, {host, json, "Content-Length: 1025"}),
         413},
        {"a chunked post exactly at the limit",
         wire("POST", input, {host, json, "Transfer-Encoding: chunked"}, chunked(postOfSize(1024))),
         202},
        {"a chunked post one byte past it",
         wire("POST", input, {host, json, "Transfer-Encoding: chunked"}, chunked(postOfSize(1025))),
         413},
        {"a chunk that alone is past the limit",
         wire("POST", input, {host, json, "Transfer-Encoding: chunked"}, "40000000\r\n"), 413},
        // Refused from the head while the body has not arrived: nothing waits for it.
        {"a chunked post to a foreign host",
         wire("POST", input, {"Host: attacker.example:4711", json, "Transfer-Encoding: chunked"},
              "ffff\r\n"),
         403},
        {"a chunked post without the key",
         wire("POST", "/input", {host, json, "Transfer-Encoding: chunked"}, "ffff\r\n"), 403},
        {"a sized post from another origin",
         wire("POST", input,
              {host, json, "Origin: http://attacker.example", "Content-Length: 900"}),
         403},
        {"a form post", wire("POST", input, {host, "Content-Length: 900"}), 415},
        {"both a length and chunks",
         wire("POST", input, {host, json, "Content-Length: 5", "Transfer-Encoding: chunked"}), 400},
        {"another transfer coding", wire("POST", input, {host, json, "Transfer-Encoding: gzip"}),
         501},
        {"two different hosts", wire("GET", page, {host, "Host: localhost:4711"}), 400},
        {"a folded header line", wire("GET", page, {host, " folded"}), 400},
        {"another protocol", "GET " + page + " HTTP/2.0\r\n" + host + "\r\n\r\n", 505},
        {"no protocol", "GET " + page + "\r\n" + host + "\r\n\r\n", 400},
        {"a head that never ends", wire("GET", page, {host}).substr(0, 60), 408},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(server.serve(row.bytes).status, row.status);
    }
    // The two are the sized and the chunked post of exactly 1024 bytes. Any refused row that still
    // reached the sink would raise this count.
    EXPECT_EQ(posts.size(), 2u) << "only the two posts within the limit reach the sink";
}

TEST(DisplayServerSocket, ListensOnLoopbackWithARandomToken) {
    std::vector<std::size_t> received;
    // Neither port nor token is set, so the server has to choose both, and everything below asks
    // it for them.
    DisplayServer::Options o;
    o.heartbeat = std::chrono::milliseconds(50);
    DisplayServer server(o, [&](std::vector<InputCommand> c) { received.push_back(c.size()); });
    ASSERT_TRUE(server.start().has_value());
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(server.token().size(), 32u);
    EXPECT_NE(server.token(), DisplayServer::makeToken());
    EXPECT_EQ(server.address(),
              "http://127.0.0.1:" + std::to_string(server.port()) + "/" + server.token() + "/");
    server.publish(R"({"hello":true})");

    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);  // as a browser asks
    auto page = client.Get(("/" + server.token() + "/").c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // Every answer ends its connection: one request per connection.
    EXPECT_EQ(page->get_header_value("Connection"), "close");
    EXPECT_EQ(client.Get("/")->status, 403);
    // The connection itself goes to loopback and the token is right; only the Host header names
    // another site. That alone must be enough for a 403.
    auto rebound = client.Get(("/" + server.token() + "/state").c_str(),
                              {{"Host", "attacker.example:" + std::to_string(server.port())}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);

    auto posted = client.Post(("/" + server.token() + "/input").c_str(),
                              R"({"events":[{"type":"text","text":"hi"}]})", "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 202);
    // The sink has been called by the time the 202 arrives, so nothing has to be waited for. The
    // single entry 1 is the number of events in that one post.
    EXPECT_EQ(received, std::vector<std::size_t>{1});
    // These 71680 bytes are meant to exceed the default body limit, since this server sets none of
    // its own.
    auto tooLarge = client.Post(("/" + server.token() + "/input").c_str(),
                                std::string(70 * 1024, ' '), "application/json");
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);

    // The event stream's first event is the current state.
    std::string stream;
    httplib::Client streamer("127.0.0.1", server.port());
    // An event stream does not end by itself. The receiver returns false once it has seen the
    // blank line that closes the first event, which makes the client drop the connection and lets
    // this call return.
    streamer.Get(("/" + server.token() + "/events").c_str(), [&](const char* data, size_t n) {
        stream.append(data, n);
        return stream.find("\n\n") == std::string::npos;
    });
    EXPECT_NE(stream.find("data: {\"version\":1,\"state\":{\"hello\":true}}"), std::string::npos);
    server.stop();
}

/// A plain read of `server`'s state, answered by the `document` published once the read waits
/// (it counts as watching then); it must not have waited out its time.
std::string readAnsweredBy(DisplayServer& server, const std::string& document) {
    // If the request fails, this text stays in place and the caller's comparison shows it. The
    // reader thread writes the string and it is read only after the join.
    std::string body = "no answer";
    std::thread reader([&] {
        httplib::Client client("127.0.0.1", server.port());
        if (auto answer = client.Get(("/" + server.token() + "/state").c_str()))
            body = answer->body;
    });
    // Waits up to 20 seconds, in steps of 10 milliseconds, for the read to be noticed. Publishing
    // earlier would come before the read and could not be what answers it.
    for (int i = 0; i < 2000 && !server.watched(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto published = std::chrono::steady_clock::now();
    server.publish(document);
    reader.join();
    // The bound of 15 seconds lies below the 20 seconds that callers set as the wait for a fresh
    // document. A read that ran out its time instead of being woken by the publish would exceed
    // it.
    EXPECT_LT(std::chrono::steady_clock::now() - published, std::chrono::seconds(15));
    return body;
}

// After a quiet spell the last document may be old: a plain read waits for the next publish,
// changed or not, and reads that follow within the watching time answer at once.
TEST(DisplayServerSocket, APlainReadAfterAQuietSpellWaitsForTheNextPublish) {
    DisplayServer::Options o;
    // The wait is long so that running it out can be told apart from being answered by a publish.
    // The watching time is longer still, so the second read below falls within it.
    o.freshWait = std::chrono::milliseconds(20000);
    o.watchedFor = std::chrono::milliseconds(60000);
    DisplayServer server(o, {});
    ASSERT_TRUE(server.start().has_value());
    server.publish(R"({"n":1})");
    EXPECT_FALSE(server.watched());
    // The read begins while n is 1 but must return n 2 with version 2, so it was not answered with
    // the old document.
    EXPECT_EQ(readAnsweredBy(server, R"({"n":2})"), R"({"version":2,"state":{"n":2}})");
    httplib::Client client("127.0.0.1", server.port());
    // Nothing is published any more, so this read can be quick only because the display still
    // counts as watched. It returns the same document and version.
    auto again = client.Get(("/" + server.token() + "/state").c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, R"({"version":2,"state":{"n":2}})");

    // Unchanged, the publish still answers the waiting read: its state is fresh.
    DisplayServer quiet(o, {});
    ASSERT_TRUE(quiet.start().has_value());
    quiet.publish(R"({"n":1})");
    // The document is the same, so the version stays at 1, yet the waiting read is released.
    // Waking readers must therefore not depend on the version going up.
    EXPECT_EQ(readAnsweredBy(quiet, R"({"n":1})"), R"({"version":1,"state":{"n":1}})");
}

}  // namespace
}  // namespace tovelin::platform::display
