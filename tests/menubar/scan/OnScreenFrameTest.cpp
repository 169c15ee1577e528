// The on-screen frame poll: an icon's frame is taken only once its centre is on a screen and it
// held still, while the icon slides to a new slot or sits pushed off the screen.
#include <gtest/gtest.h>

#include "menubar/scan/AccessibilityService.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/foundation/LogStore.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Threads.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using namespace platform;
using namespace platform::desktop;

class OnScreenFrameTest : public ::testing::Test {
  protected:
    OnScreenFrameTest()
        : desktop(test::ScenarioBuilder()
                      .laptop()
                      .app("com.example.trio", "Trio")
                      .item("trio.a", 24)
                      .item("trio.b", 24)
                      .item("trio.c", 24)
                      .settle(0.6)
                      .build(),
                  {.inMemoryPreferences = true}),
          logs(std::make_shared<LogStore>()),
          previousLogs(LogStore::install(logs)) {}
    ~OnScreenFrameTest() override { LogStore::install(previousLogs); }

    Rect eventFrame(const std::string& identifier) {
        return desktop.desktop().toEventRect(desktop.info(desktop.item(identifier)).frame);
    }
    std::size_t count(const std::string& prefix) {
        std::size_t n = 0;
        for (const auto& line : logs->messages("AccessibilityMenuExtraFrameResolver"))
            if (line.starts_with(prefix))
                ++n;
        return n;
    }
    std::optional<Rect> poll(const std::string& identifier, double delay, int attempts) {
        return service.getMenuBarIconFrameOnScreen("com.example.trio", identifier, std::nullopt,
                                                   std::nullopt, delay, attempts);
    }

    test::TestDesktop desktop;
    std::shared_ptr<LogStore> logs;
    std::shared_ptr<LogStore> previousLogs;
    AccessibilityService service;
};

TEST_F(OnScreenFrameTest, StillIconIsTakenAfterOneWait) {
    const Instant start = now();
    EXPECT_EQ(poll("trio.b", 0.03, 10), eventFrame("trio.b"));
    EXPECT_NEAR((now() - start).count(), 0.08, 1e-6);
    EXPECT_EQ(count("getMenuBarIconFrameOnScreen"), 0u);
}

TEST_F(OnScreenFrameTest, AnIconHoldsStillWhenItMovedLessThanTwoPoints) {
    // Between the two reads of one attempt the icon's reported x moves by `shift`.
    auto world = AccessibilityWorld::of(desktop.desktopPointer());
    const ax::Element element(ax::Element::Kind::statusItem, desktop.pid("com.example.trio"),
                              desktop.item("trio.b"));
    const Rect still = eventFrame("trio.b");
    struct Row {
        double shift;
        bool accepted;
    };
    const Row rows[] = {{1.9, true}, {-1.9, true}, {2.0, false}, {-2.0, false}, {0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shift);
        logs->clear();
        world->setAttribute(element, "AXPosition", ax::Value(still.origin));
        const Point moved{still.origin.x + row.shift, still.origin.y};
        globalQueue().after(seconds(0.04), [world, element, moved] {
            world->setAttribute(element, "AXPosition", ax::Value(moved));
        });
        const auto frame = poll("trio.b", 0.03, 1);
        EXPECT_EQ(frame.has_value(), row.accepted);
        if (frame) {
            EXPECT_EQ(frame->origin, moved);  // the second reading
        }
        EXPECT_EQ(count("getMenuBarIconFrameOnScreen: position unstable (attempt 1)"),
                  row.accepted ? 0u : 1u);
    }
}

TEST_F(OnScreenFrameTest, SettlingIconIsTakenOnceItStops) {
    // Drop the left-most item on the right-most one's place (right of its centre, so it lands
    // right of it): all three slide for 0.6 s.
    const ItemId moved = desktop.item("trio.c");
    const Rect target = eventFrame("trio.a");
    const DropOutcome outcome =
        desktop.desktop().dropStatusItem(moved, {target.maxX() - 2, target.midY()});
    ASSERT_TRUE(outcome.moved);
    const Rect settled = desktop.desktop().toEventRect(desktop.info(moved).targetFrame);
    ASSERT_TRUE(desktop.info(moved).isSettling);

    auto frame = poll("trio.c", 0.03, 20);
    ASSERT_TRUE(frame);
    EXPECT_LT(std::abs(frame->origin.x - settled.origin.x), 2);
    EXPECT_GT(count("getMenuBarIconFrameOnScreen: position unstable (attempt "), 0u);
}

TEST_F(OnScreenFrameTest, SettlingLongerThanThePollGivesUp) {
    // About 32 points a second: more than 2 points between the two reads of every attempt.
    desktop.desktop().setSettleTime(seconds(2));
    const ItemId moved = desktop.item("trio.c");
    const Rect target = eventFrame("trio.a");
    ASSERT_TRUE(desktop.desktop().dropStatusItem(moved, {target.maxX() - 2, target.midY()}).moved);
    EXPECT_EQ(poll("trio.c", 0.03, 5), std::nullopt);
    EXPECT_EQ(count("getMenuBarIconFrameOnScreen: position unstable (attempt "), 5u);
}

TEST_F(OnScreenFrameTest, OffScreenIconIsPolledWithTheDelay) {
    // A 10000-point item of our own right of the owner's pushes its icons off the screen.
    const ItemId separator = desktop.desktop().createStatusItem(desktop.desktop().selfPid(), 10000);
    desktop.runFor(0.6);  // the icons slide off over the settle time
    ASSERT_LT(desktop.info(desktop.item("trio.b")).frame.maxX(), 0);
    const Instant start = now();
    EXPECT_EQ(poll("trio.b", 0.03, 10), std::nullopt);
    EXPECT_NEAR((now() - start).count(), 0.3, 1e-6);
    EXPECT_EQ(count("getMenuBarIconFrameOnScreen: frame off-screen (attempt "), 10u);
    desktop.desktop().removeStatusItem(separator);
}

TEST_F(OnScreenFrameTest, MissingIconEndsAtOnceWithoutSleeping) {
    const Instant start = now();
    EXPECT_EQ(service.getMenuBarIconFrameOnScreen("com.example.none", std::nullopt, std::nullopt,
                                                  std::nullopt, 0.5, 10),
              std::nullopt);
    EXPECT_EQ((now() - start).count(), 0);
}

}  // namespace
}  // namespace tovelin

namespace tovelin {
namespace {

TEST(OnScreenFrameOtherScreenTest, IconsOnAScreenAboveThePrimaryAreOnScreen) {
    // The status items live on a screen stacked above the primary: in Accessibility terms their
    // frames have negative y, which no AppKit screen frame holds unconverted.
    auto scenario = test::ScenarioBuilder()
                        .screen(platform::Rect{0, 0, 1512, 982}, 1)
                        .systemItems()
                        .screen(platform::Rect{0, 982, 1512, 982}, 2)
                        .app("com.example.up", "Up")
                        .item("up.status", 24)
                        .build();
    scenario.menuBarScreen = 2;
    test::TestDesktop desktop(scenario, {.inMemoryPreferences = true});
    const auto info = desktop.info(desktop.item("up.status"));
    const platform::Rect expected = desktop.desktop().toEventRect(info.frame);
    ASSERT_LT(expected.maxY(), 0);

    AccessibilityService service;
    const platform::Instant start = platform::now();
    EXPECT_EQ(service.getMenuBarIconFrameOnScreen("com.example.up", "up.status", std::nullopt,
                                                  std::nullopt, 0.03, 10),
              expected);
    EXPECT_NEAR((platform::now() - start).count(), 0.08, 1e-6);
}

}  // namespace
}  // namespace tovelin
