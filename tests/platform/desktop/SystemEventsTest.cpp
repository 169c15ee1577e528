// Sleep and wake, the displays' sleep, Space changes and the session: the workspace notifications a
// Mac posts for each, in order and once per change, from a test or from a scenario's timeline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/desktop/Scenario.h"
#include "platform/system/Workspace.h"
#include "support/TestDesktop.h"

namespace tovelin::platform {
namespace {

using system::Workspace;
using test::ScenarioBuilder;
using test::TestDesktop;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

/// The workspace notifications as the system observes them, on the main queue.
struct Names {
    // Names in arrival order. The callback appends while the test runs the loop, so this stays
    // empty between a change and the next run.
    std::vector<std::string> seen;
    // One observer receives notifications of different names. It captures this, so a Names must
    // stay where it was constructed for as long as the token is registered.
    ObserverToken token = Workspace::shared().notificationCenter().addObserver(
        "", nullptr, NotificationQueue::main,
        [this](const Notification& n) { seen.push_back(n.name); });
};

// Ten calls give nine notifications. The first sleep and the wake post two each, the Mac's own
// before the displays'; the second sleep, the early wakeScreens and the repeated activateSession
// post none.
TEST(SystemEvents, EachChangePostsItsNotificationsInOrderOnce) {
    TestDesktop d(ScenarioBuilder().laptop());
    Names names;
    auto& desktop = d.desktop();
    desktop.sleep();
    desktop.sleep();                  // already asleep
    EXPECT_TRUE(names.seen.empty());  // delivered on the loop
    d.runUntilIdle();
    EXPECT_TRUE(desktop.isAsleep());
    // Posts nothing: in the expected list didWake directly follows the first screensDidSleep.
    desktop.wakeScreens();  // the displays stay dark while the Mac sleeps
    desktop.wake();
    desktop.sleepScreens();
    desktop.wakeScreens();
    desktop.switchSpace();
    desktop.resignSession();
    desktop.activateSession();
    // The session is already active, so only the call before this one adds a name.
    desktop.activateSession();
    d.runUntilIdle();
    EXPECT_THAT(
        names.seen,
        ElementsAre(Workspace::willSleepNotification, Workspace::screensDidSleepNotification,
                    Workspace::didWakeNotification, Workspace::screensDidWakeNotification,
                    Workspace::screensDidSleepNotification, Workspace::screensDidWakeNotification,
                    Workspace::activeSpaceDidChangeNotification,
                    Workspace::sessionDidResignActiveNotification,
                    Workspace::sessionDidBecomeActiveNotification));
    EXPECT_FALSE(desktop.isAsleep());
    EXPECT_TRUE(desktop.isSessionActive());
}

// Times count from the start of the scenario and the runs add up: 4.9 is before the sleep at 5,
// 5.1 is just after it, and 75.1 is past the wake at 65 and the Space change at 70.
TEST(SystemEvents, AScenarioSchedulesThemAtTheirTimes) {
    auto d = TestDesktop::fromJson(R"({
        "screens": [{"displayID": 1, "frame": [0, 0, 1512, 982], "builtIn": true}],
        "events": [{"after": 5, "do": "sleep"}, {"after": 65, "do": "wake"},
                   {"after": 70, "do": "switchSpace"}]
    })");
    Names names;
    d->runFor(4.9);
    EXPECT_TRUE(names.seen.empty());
    d->runFor(0.2);
    EXPECT_THAT(names.seen, ElementsAre(Workspace::willSleepNotification,
                                        Workspace::screensDidSleepNotification));
    d->runFor(70);
    // Two for the sleep, two for the wake and one for the Space change.
    EXPECT_EQ(names.seen.size(), 5u);
    EXPECT_EQ(names.seen.back(), Workspace::activeSpaceDidChangeNotification);

    auto parsed = desktop::Scenario::parse(R"({"events": [{"after": 1, "do": "sleep"}]})");
    ASSERT_TRUE(parsed);
    // Writing a scenario out and reading it back must keep its events equal.
    EXPECT_EQ(desktop::Scenario::parse(parsed->toJson().dump())->events, parsed->events);
}

// The message names the faulty field by its path, with the event's index. The last case gives an
// object where the list of events belongs, and only its failure is checked.
TEST(SystemEvents, AnUnknownOrMistimedEventIsAnError) {
    auto unknown = desktop::Scenario::parse(R"({"events": [{"after": 1, "do": "reboot"}]})");
    ASSERT_FALSE(unknown);
    EXPECT_THAT(unknown.error().message, HasSubstr("scenario.events[0].do"));
    auto negative = desktop::Scenario::parse(R"({"events": [{"after": -1, "do": "wake"}]})");
    ASSERT_FALSE(negative);
    EXPECT_THAT(negative.error().message, HasSubstr("scenario.events[0].after"));
    EXPECT_FALSE(desktop::Scenario::parse(R"({"events": {"after": 1}})"));
}

}  // namespace
}  // namespace tovelin::platform
