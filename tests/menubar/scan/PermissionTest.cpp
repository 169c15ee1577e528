// The Accessibility permission on the virtual clock: the monitor of the system's notification,
// the start-up poll, requests, the settings pane and the stream of changes.
#include <gtest/gtest.h>

#include "ScanTestSupport.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Registry.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;

constexpr const char* kService = "AccessibilityService";

/// Collects what a stream yields until it ends or the consumer is cancelled.
struct Consumer {
    std::shared_ptr<std::vector<bool>> values = std::make_shared<std::vector<bool>>();
    Task<void> task;

    explicit Consumer(Stream<bool> stream) {
        task = spawn(
            [](Stream<bool> s, std::shared_ptr<std::vector<bool>> out) -> Async<void> {
                for (;;) {
                    std::optional<bool> v = co_await s.next();
                    if (!v)
                        co_return;
                    out->push_back(*v);
                }
            },
            std::move(stream), values);
    }
};

class PermissionTest : public ::testing::Test {
  protected:
    explicit PermissionTest(bool trustedAtStart = true)
        : desktop(test::ScenarioBuilder().screen(Rect{0, 0, 1512, 982}).systemItems(),
                  {.inMemoryPreferences = true}),
          world(AccessibilityWorld::of(desktop.desktopPointer())) {
        world->setTrusted(trustedAtStart);
        desktop.runFor(1);  // the notification of that change is long delivered
        service = AccessibilityService::shared();
    }

    test::CapturedLogs logs;
    test::TestDesktop desktop;
    std::shared_ptr<AccessibilityWorld> world;
    std::shared_ptr<AccessibilityService> service;
};

class UntrustedStartTest : public PermissionTest {
  protected:
    UntrustedStartTest() : PermissionTest(false) {}
};

TEST_F(PermissionTest, TrustedAtStartRunsNoPoll) {
    EXPECT_TRUE(service->isGranted.get());
    EXPECT_TRUE(service->permissionMonitorTask);
    EXPECT_FALSE(service->permissionPollingTask);
    EXPECT_EQ(Registry::find<AccessibilityService>(), service);

    // A revocation is seen 0.25 s after the system's notification.
    Consumer changes(service->permissionChanges(false));
    world->setTrusted(false);
    desktop.runFor(0.2);
    EXPECT_TRUE(service->isGranted.get());
    desktop.runFor(0.1);
    EXPECT_FALSE(service->isGranted.get());
    EXPECT_EQ(*changes.values, (std::vector<bool>{false}));
    EXPECT_EQ(logs.count(kService, "Accessibility permission changed: REVOKED"), 1u);

    // A notification that changes nothing yields nothing.
    DistributedNotificationCenter::defaultCenter().post(
        AccessibilityService::accessibilityTrustNotification);
    desktop.runFor(1);
    EXPECT_EQ(changes.values->size(), 1u);
    EXPECT_FALSE(service->permissionPollingTask);
}

TEST_F(UntrustedStartTest, GrantIsSeenWithinHalfASecond) {
    EXPECT_FALSE(service->isGranted.get());
    ASSERT_TRUE(service->permissionPollingTask);
    Consumer first(service->permissionChanges(true));
    Consumer second(service->permissionChanges(false));
    desktop.runFor(4.2);
    world->setTrusted(true);
    const Instant granted = now();
    ASSERT_TRUE(desktop.runUntil([&] { return service->isGranted.get(); }, 1));
    EXPECT_LE((now() - granted).count(), 0.5);
    desktop.runFor(1);
    EXPECT_EQ(*first.values, (std::vector<bool>{false, true}));
    EXPECT_EQ(*second.values, (std::vector<bool>{true}));
    EXPECT_TRUE(service->permissionPollingTask->isDone());
    EXPECT_EQ(logs.count(kService, "Accessibility granted — stopping permission poll"), 1u);
}

TEST_F(UntrustedStartTest, PollGivesUpAfterFiveMinutes) {
    const Instant start = now();
    desktop.runUntil([&] { return service->permissionPollingTask->isDone(); }, 400);
    // Every 0.5 s for 10 s, then every 2 s: the 166th check, at 302 s, is the last.
    EXPECT_NEAR((now() - start).count(), 302, 1e-6);
    EXPECT_EQ(logs.count(kService, "Permission poll timed out after 5 minutes"), 1u);
    EXPECT_FALSE(service->isGranted.get());

    // A later grant arrives only through the notification, 0.25 s after it.
    desktop.runFor(50);
    world->setTrusted(true);
    desktop.runFor(0.2);
    EXPECT_FALSE(service->isGranted.get());
    desktop.runFor(0.1);
    EXPECT_TRUE(service->isGranted.get());
}

TEST_F(UntrustedStartTest, RequestsOnlyEverGrant) {
    Consumer changes(service->permissionChanges(false));
    EXPECT_FALSE(service->requestAccessibility(false));
    EXPECT_EQ(world->promptCount(), 0u);
    EXPECT_FALSE(service->requestAccessibility(true));
    EXPECT_EQ(world->promptCount(), 1u);
    EXPECT_EQ(logs.count(kService, "Accessibility not trusted"), 2u);

    // Trusted by now, before the monitor or the poll looked: the request grants and tells.
    world->setTrusted(true);
    EXPECT_TRUE(service->requestAccessibility(true));
    EXPECT_TRUE(service->isGranted.get());
    EXPECT_TRUE(service->requestAccessibility(true));  // already granted: nothing more
    desktop.runFor(1);
    EXPECT_EQ(*changes.values, (std::vector<bool>{true}));

    // Revoked but not yet noticed: a request says so and leaves the published value alone.
    world->setTrusted(false);
    EXPECT_FALSE(service->requestAccessibility(false));
    EXPECT_TRUE(service->isGranted.get());
}

TEST_F(PermissionTest, StreamsLeaveWhenTheirConsumerStops) {
    Consumer kept(service->permissionChanges(true));
    Consumer stopped(service->permissionChanges(true));
    desktop.runUntilIdle();
    EXPECT_EQ(service->streamContinuations.size(), 2u);
    stopped.task.cancel();
    desktop.runFor(0.1);
    EXPECT_EQ(service->streamContinuations.size(), 1u);
    world->setTrusted(false);
    desktop.runFor(1);
    EXPECT_EQ(*kept.values, (std::vector<bool>{true, false}));
    EXPECT_EQ(*stopped.values, (std::vector<bool>{true}));
}

TEST_F(PermissionTest, SettingsPaneOpensThroughTheWorkspace) {
    EXPECT_TRUE(service->openAccessibilitySettings());
    desktop.desktop().setOpenURLResult(false);
    EXPECT_FALSE(service->openAccessibilitySettings());
    const std::vector<std::string> opened = desktop.desktop().openedURLs();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0],
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
}

}  // namespace
}  // namespace tovelin
