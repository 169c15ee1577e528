/*
 * Tests two HTTP clients behind the same send call: a recording one that gives scripted answers
 * and a real one that talks over a socket. The recording client's hangs are driven by a virtual
 * main loop, so a ten second timeout passes without real waiting. The real client is pointed at a
 * small server on the loopback address, which lives only as long as the test block that declares
 * it. In both, a transport failure comes back as an error with a code, while an HTTP status comes
 * back as a response.
 */
#include "platform/foundation/Http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <thread>

#include "platform/foundation/HttpRecordingClient.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform {
namespace {

HttpRequest post(std::string url, Duration timeout = seconds(10)) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

TEST(RecordingHttpClient, RecordsEveryRequestAndAnswersOrFails) {
    RecordingHttpClient client;
    // With nothing scripted yet, the client answers 200. Each later respondWith or failWith
    // replaces what the next send returns.
    EXPECT_EQ(client.send(post("https://events.example/a"))->status, 200);
    client.respondWith(HttpResponse{204, {}, "none"});
    EXPECT_EQ(client.send(post("https://events.example/b"))->body, "none");
    client.failWith(makeError("NSURLErrorDomain", kHttpErrorCannotConnect, "offline"));
    EXPECT_EQ(client.send(post("https://events.example/c")).error().code, kHttpErrorCannotConnect);
    // The list is in sending order and includes the request that failed, so index 2 is the one
    // ending in /c.
    auto requests = client.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].url, "https://events.example/c");
    EXPECT_EQ(requests[2].method, "POST");
}

TEST(RecordingHttpClient, HangLastsUntilTheTimeOutOnTheVirtualClock) {
    auto loop = MainLoop::makeVirtual();
    auto client = std::make_shared<RecordingHttpClient>();
    client->hang();
    auto task = sendInBackground(client, post("https://events.example/hang", seconds(10)));
    loop->runUntilIdle();  // the request starts; the clock stays
    EXPECT_EQ(client->hungRequestCount(), 1u);
    EXPECT_EQ(client->requests().size(), 1u);  // recorded while it hangs
    // 9.9 seconds is just short of the 10 second limit and the next step reaches 10.1, so the two
    // checks enclose the moment of the timeout.
    loop->runFor(seconds(9.9));
    EXPECT_FALSE(task.isDone());
    loop->runFor(seconds(0.2));
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(task.result()->error().code, kHttpErrorTimedOut);
    EXPECT_EQ(client->hungRequestCount(), 0u);
}

TEST(RecordingHttpClient, ReleasedHangEndsAtOnce) {
    auto loop = MainLoop::makeVirtual();
    auto client = std::make_shared<RecordingHttpClient>();
    client->hang();
    // The 60 second timeout can't be what ends this request, because the virtual clock is never
    // moved forward here. The code is therefore the one for cancelling, not for timing out.
    auto task = sendInBackground(client, post("https://events.example/hang", seconds(60)));
    loop->runUntilIdle();
    ASSERT_EQ(client->hungRequestCount(), 1u);
    client->releaseHungRequests();
    loop->runUntilIdle();
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(task.result()->error().code, kHttpErrorCancelled);
}

// A loopback server for the real client; its handler can be held silent until released.
class LocalServer {
  public:
    LocalServer() {
        server_.Post("/event",
                     [this](const httplib::Request& request, httplib::Response& response) {
                         lastBody_ = request.body;
                         response.status = 202;
                         response.set_content("ok", "text/plain");
                     });
        server_.Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
            // The wait rechecks release_ under the mutex, so a request that arrives after the
            // release returns at once instead of waiting for a notification that has already
            // passed.
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return release_; });
            response.status = 200;
        });
        // Port 0 is not used directly: the system picks a free port, and url() builds addresses
        // from the number kept here.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The socket already listens, so requests queue until the accepting thread runs.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // The order matters: a handler still held in /silent has to be let go first, since the
    // listening thread can't finish while a handler is blocked, and join would then wait forever.
    ~LocalServer() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Written by the handler before it answers, so a test reads it only after send has returned.
    std::string lastBody_;

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

TEST(NetworkHttpClient, PostsAndReadsTheStatus) {
    LocalServer server;
    auto client = makeNetworkHttpClient();
    auto request = post(server.url("/event?id=1"));
    request.body = "payload";
    auto response = client->send(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 202);
    EXPECT_EQ(response->body, "ok");
    EXPECT_EQ(server.lastBody_, "payload");

    HttpRequest missing;
    missing.url = server.url("/nothing");
    EXPECT_EQ(client->send(missing)->status, 404);  // a status is not an error
}

TEST(NetworkHttpClient, FailuresAreErrors) {
    auto client = makeNetworkHttpClient();
    {
        LocalServer server;
        HttpRequest silent;
        // The handler stays blocked until the server is destroyed at the end of this block, so the
        // 0.2 second limit is what ends the call.
        silent.url = server.url("/silent");
        silent.timeout = seconds(0.2);
        auto response = client->send(silent);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().code, kHttpErrorTimedOut);
    }
    // One address has a scheme other than http, one has no scheme and one has an empty host. All
    // three give the bad address code rather than a connection error.
    for (const char* url : {"ftp://example.com/x", "example.com/x", "http:///x"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(client->send(post(url)).error().code, kHttpErrorBadUrl);
    }
}

}  // namespace
}  // namespace tovelin::platform
