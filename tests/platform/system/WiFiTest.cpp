// The wireless framework's client: the current network, events only for the monitored types, on
// a thread that is not the main one and in the order they happened, refusals, and the connection
// being interrupted or invalidated.
#include "platform/system/WiFi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/desktop/WiFiWorld.h"
#include "platform/runtime/MainLoop.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::system {
namespace {

using test::TestDesktop;
using ::testing::ElementsAre;

// Plays network changes into the simulated wireless world and checks what the client's delegate
// hears. Listener turns each callback into a string and guards its list with a mutex, since the
// calls arrive on another thread than the one the test reads from. It also remembers whether a
// call ever came on the main thread. Tests let the desktop run for a second before they look, so
// that deliveries have time to arrive.
class Listener : public WiFiEventDelegate {
  public:
    void ssidDidChangeForWiFiInterface(const std::string& name) override { add("ssid " + name); }
    void linkDidChangeForWiFiInterface(const std::string& name) override { add("link " + name); }
    void clientConnectionInterrupted() override { add("interrupted"); }
    void clientConnectionInvalidated() override { add("invalidated"); }

    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<std::string> events() {
        std::lock_guard lock(mutex);
        return heard;
    }
    bool everOnMain = false;

  private:
    void add(std::string event) {
        std::lock_guard lock(mutex);
        // The current loop is checked before use, because there may be none to ask.
        if (MainLoop::current() && MainLoop::current()->isMainThread())
            everOnMain = true;
        heard.push_back(std::move(event));
    }
    std::mutex mutex;
    std::vector<std::string> heard;
};

class WiFiTest : public ::testing::Test {
  protected:
    // Declared first, so the client and the world below are fetched with this desktop in place.
    std::unique_ptr<TestDesktop> desktop =
        TestDesktop::fromJson(R"({"system": {"wifi": {"interface": "en0", "ssid": "Office"}}})");
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    WiFiClient client = WiFiClient::shared();
    std::shared_ptr<desktop::WiFiWorld> world = desktop::WiFiWorld::current();
};

TEST_F(WiFiTest, EventsOfTheMonitoredTypesComeInOrderOffTheMainThread) {
    EXPECT_EQ(client.interface()->interfaceName(), "en0");
    EXPECT_EQ(client.interface()->ssid(), "Office");
    client.setDelegate(listener);
    world->join("Home");  // nothing monitored yet: nothing heard
    ASSERT_TRUE(client.startMonitoringEvent(WiFiEventType::ssidDidChange));
    ASSERT_TRUE(client.startMonitoringEvent(WiFiEventType::linkDidChange));

    world->join("Office");
    world->dropLink();
    world->leave();
    desktop->runFor(1);
    // ElementsAre also compares the order. The earlier move to "Home" has left no trace here, as
    // it came before monitoring began.
    EXPECT_THAT(listener->events(),
                ElementsAre("ssid en0", "link en0", "link en0", "link en0", "ssid en0"));
    EXPECT_FALSE(listener->everOnMain);
    EXPECT_EQ(client.interface()->ssid(), std::nullopt);

    ASSERT_TRUE(client.stopMonitoringAllEvents());
    world->join("Office");
    desktop->runFor(1);
    // Still the five events from before: the join after monitoring stopped adds none.
    EXPECT_EQ(listener->events().size(), 5u);
}

TEST_F(WiFiTest, RefusalsInterruptionAndInvalidation) {
    client.setDelegate(listener);
    world->refuseMonitoring(desktop::WiFiEventType::linkDidChange);
    ASSERT_TRUE(client.startMonitoringEvent(WiFiEventType::ssidDidChange));
    auto refused = client.startMonitoringEvent(WiFiEventType::linkDidChange);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, "com.apple.coreWLAN.error");
    // The refused attempt is counted too, so this tells that the client did ask and was turned
    // down.
    EXPECT_EQ(world->registrationCount(desktop::WiFiEventType::linkDidChange), 1u);

    // Joining "Home" is still heard after the interruption, but only as an ssid event because link
    // monitoring was refused. Joining "Office" after the invalidation is not heard at all.
    world->interruptConnection();  // registrations stay
    world->join("Home");
    world->invalidateConnection();  // registrations are gone
    world->join("Office");
    desktop->runFor(1);
    EXPECT_THAT(listener->events(), ElementsAre("interrupted", "ssid en0", "invalidated"));
    EXPECT_TRUE(world->monitoredEvents().empty());

    world->refuseStop();
    EXPECT_FALSE(client.stopMonitoringAllEvents());
    // With no interface in the world, the client returns an empty interface, so callers have to
    // check it before asking for a name or network.
    world->setInterface(std::nullopt);
    EXPECT_FALSE(client.interface());
}

TEST(WiFiScenarioTest, TheScenarioMovesTheMacBetweenNetworks) {
    auto timed = TestDesktop::fromJson(R"({"system": {"wifi": {"ssid": "Office", "changes": [
        {"after": 10, "do": "join", "ssid": "Cafe"}, {"after": 20, "do": "leave"}]}}})");
    EXPECT_EQ(WiFiClient::shared().interface()->ssid(), "Office");
    // At 15 seconds only the join at 10 has happened; the next run ends at 25, past the leave at
    // 20.
    timed->runFor(15);
    EXPECT_EQ(WiFiClient::shared().interface()->ssid(), "Cafe");
    timed->runFor(10);
    EXPECT_EQ(WiFiClient::shared().interface()->ssid(), std::nullopt);

    auto scratch = desktop::Desktop::make(desktop::Scenario::minimal());
    // Takes the world from the scratch desktop itself, not from whichever one is current.
    auto wifi = desktop::WiFiWorld::of(scratch);
    // Three entries that must be refused: a network name that is a number, a join that names no
    // network, and a negative delay.
    EXPECT_FALSE(wifi->loadFromJson({{"ssid", 5}}));
    EXPECT_FALSE(wifi->loadFromJson({{"changes", {{{"after", 1}, {"do", "join"}}}}}));
    EXPECT_FALSE(wifi->loadFromJson({{"changes", {{{"after", -1}, {"do", "leave"}}}}}));
    // A null interface is valid input and means that the Mac has none, unlike the malformed values
    // above.
    EXPECT_TRUE(wifi->loadFromJson({{"interface", nullptr}}));
    EXPECT_EQ(wifi->interfaceName(), std::nullopt);
}

}  // namespace
}  // namespace tovelin::platform::system
