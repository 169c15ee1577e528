// The Wi-Fi trigger over the desktop's Wi-Fi: every SSID or link event on a listed network acts,
// the network already joined at the start does not, names are compared exactly, and the
// registration's failures and the connection's invalidation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TriggerTestSupport.h"
#include "platform/desktop/WiFiWorld.h"

namespace tovelin::test {
namespace {

namespace WiFiEventType = platform::desktop::WiFiEventType;
using TriggerAction = TovelinSettings::TriggerAction;

class NetworkTriggerServiceTest : public TriggerTest {
  protected:
    NetworkTriggerServiceTest() {
        makeTriggerManager();
        wifi = platform::desktop::WiFiWorld::current();
        wifi->join("Office");
        changeSettings([](TovelinSettings& s) {
            s.showOnNetworkChange = true;
            s.triggerNetworks = {"Office"};
        });
    }
    NetworkTriggerService& network() { return *manager->networkTriggerService; }
    void settle() { desktop.runFor(1); }

    std::shared_ptr<platform::desktop::WiFiWorld> wifi;
};

TEST_F(NetworkTriggerServiceTest, EveryEventOnAListedNetworkActsWithReasonNetwork) {
    network().startMonitoring();
    settle();
    EXPECT_TRUE(network().isMonitoring);
    EXPECT_TRUE(logged("NetworkTrigger", "Started WiFi monitoring"));
    EXPECT_EQ(shows(), 0);  // already on Office at the start: nothing yet

    wifi->dropLink();
    settle();
    EXPECT_EQ(shows(), 1);
    wifi->dropLink();
    settle();
    EXPECT_EQ(shows(), 2);
    EXPECT_TRUE(logged("NetworkTrigger", "Connected to trigger network: <private>"));

    wifi->join("office");  // another name in letter case only: both events check, neither acts
    settle();
    EXPECT_EQ(shows(), 2);
    EXPECT_TRUE(logged("NetworkTrigger", "Network '<private>' not in trigger list"));
    EXPECT_TRUE(logged("NetworkTrigger", "SSID changed on interface: en0"));

    wifi->leave();
    settle();
    EXPECT_TRUE(logged("NetworkTrigger", "No WiFi network connected"));

    // Joining Office is two events, each a check on a listed network.
    TovelinProfile work = saveProfile("Work");
    changeSettings([&](TovelinSettings& s) {
        s.networkTriggerAction = TriggerAction::applyProfile;
        s.networkTriggerProfileId = work.id;
    });
    wifi->join("Office");
    settle();
    EXPECT_EQ(applications("Work", "network"), 1);
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Skipping duplicate trigger profile application reason=network"));

    network().stopMonitoring();
    EXPECT_FALSE(network().isMonitoring);
    EXPECT_TRUE(wifi->monitoredEvents().empty());
    wifi->dropLink();
    settle();
    EXPECT_EQ(applications("Work", "network"), 1);
}

TEST_F(NetworkTriggerServiceTest, RefusedRegistrationsAndTheConnectionGoingAway) {
    wifi->refuseMonitoring(WiFiEventType::linkDidChange);
    network().startMonitoring();
    EXPECT_FALSE(network().isMonitoring);
    EXPECT_TRUE(logged("NetworkTrigger",
                       "Failed to start WiFi monitoring: The operation couldn’t be completed. "
                       "(com.apple.coreWLAN.error error -3930.)"));
    // The registration that succeeded stays; a later start tries both again.
    EXPECT_EQ(wifi->monitoredEvents(), std::set<int>{WiFiEventType::ssidDidChange});
    wifi->refuseMonitoring(WiFiEventType::linkDidChange, false);
    network().startMonitoring();
    EXPECT_TRUE(network().isMonitoring);

    wifi->interruptConnection();
    settle();
    EXPECT_TRUE(logged("NetworkTrigger", "WiFi subsystem connection interrupted"));
    EXPECT_TRUE(network().isMonitoring);

    // Invalidated while the trigger is off in the settings: it registers again, and every check
    // stops at the setting.
    changeSettings([](TovelinSettings& s) { s.showOnNetworkChange = false; });
    wifi->invalidateConnection();
    settle();
    EXPECT_TRUE(
        logged("NetworkTrigger", "WiFi subsystem connection invalidated - restarting monitoring"));
    EXPECT_TRUE(network().isMonitoring);
    EXPECT_EQ(wifi->registrationCount(WiFiEventType::ssidDidChange), 3u);
    wifi->dropLink();
    settle();
    EXPECT_EQ(shows(), 0);

    wifi->refuseStop();
    network().stopMonitoring();
    EXPECT_FALSE(network().isMonitoring);
    EXPECT_EQ(logLines("NetworkTrigger").back(), "Stopped WiFi monitoring");
}

}  // namespace
}  // namespace tovelin::test
