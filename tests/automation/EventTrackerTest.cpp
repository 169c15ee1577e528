// The usage events: nothing leaves the machine until an endpoint is set in the defaults; once it
// is, each event is one POST whose query lists the items by name, and a dead endpoint costs the
// caller nothing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "automation/EventTracker.h"
#include "platform/foundation/HttpRecordingClient.h"
#include "platform/foundation/LogStore.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using test::TestDesktop;

/// A loopback endpoint that keeps the target and method of every request it gets.
class LocalEndpoint {
  public:
    LocalEndpoint() {
        server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            received_.push_back(request.method + " " + request.target);
            response.status = 204;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Listening before anyone may stop it: a stop before the loop starts would be lost.
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~LocalEndpoint() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> received_;
};

class EventTrackerTest : public ::testing::Test {
  protected:
    EventTrackerTest() {
        desktop.context().mainBundle.infoDictionary = {{"CFBundleShortVersionString", " 2.4.1 "},
                                                       {"CFBundleVersion", "241"}};
        desktop.context().operatingSystemVersion = {15, 0, 0};
        platform::LogStore::shared()->clear();
    }
    void setEndpoint(const std::string& address) {
        ASSERT_TRUE(
            platform::UserDefaults::standard().set(EventTracker::kEndpointDefaultsKey, address));
    }
    void track(std::string event, std::optional<std::string> version = std::nullopt,
               std::optional<std::string> build = std::nullopt) {
        auto task = platform::spawn(
            [](std::string e, std::optional<std::string> v, std::optional<std::string> b) {
                return EventTracker::shared()->trackEvent(std::move(e), std::move(v), std::move(b));
            },
            std::move(event), std::move(version), std::move(build));
        ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 30));
    }
    bool loggedEvent(const std::string& event) {
        auto lines = platform::LogStore::shared()->messages("EventTracker");
        return std::find(lines.begin(), lines.end(), "Event logged: " + event) != lines.end();
    }

    TestDesktop desktop;
};

// Without an address that forms an http(s) URL nothing is sent, nothing is logged.
TEST_F(EventTrackerTest, NothingIsSentWithoutAnEndpoint) {
    auto client = std::make_shared<platform::RecordingHttpClient>();
    auto previous = platform::HttpClient::install(client);
    for (const char* address :
         {"", "   ", "ftp://events.example", "events.example", "https://events.example?x=1"}) {
        SCOPED_TRACE(address);
        if (*address)
            setEndpoint(address);
        EXPECT_FALSE(EventTracker::eventRequest(EventTracker::kLaunchEvent, {}, {}));
        track(EventTracker::kLaunchEvent);
    }
    EXPECT_TRUE(client->requests().empty());
    EXPECT_FALSE(loggedEvent(EventTracker::kLaunchEvent));
    platform::HttpClient::install(previous);
}

// A local endpoint gets one POST per event, its query sorted by name; an update event carries
// only the non-empty parts of the update.
TEST_F(EventTrackerTest, AnEndpointGetsEachEventWithItsQueryInOrder) {
    LocalEndpoint endpoint;
    setEndpoint(endpoint.base() + "/");
    track(EventTracker::kLaunchEvent);
    track("update_available", "", "2.5 beta");
    const std::vector<std::string> expected = {
        "POST /api/event?app=tovelin&app_version=2.4.1&build=241&channel=direct&"
        "event=app_launch_v1&os_version=15.0.0&platform=macos",
        "POST /api/event?app=tovelin&app_version=2.4.1&build=241&channel=direct&"
        "event=update_available&os_version=15.0.0&platform=macos&target_build=2.5%20beta",
    };
    EXPECT_EQ(endpoint.received(), expected);
    EXPECT_TRUE(loggedEvent("update_available"));
}

// The endpoint gone: the call still ends, quietly, and says which event it was.
TEST_F(EventTrackerTest, ADeadEndpointEndsTheCallQuietly) {
    std::string dead;
    {
        LocalEndpoint endpoint;
        dead = endpoint.base();
    }
    setEndpoint(dead);
    track("update_check_manual");
    EXPECT_TRUE(loggedEvent("update_check_manual"));
}

}  // namespace
}  // namespace tovelin
