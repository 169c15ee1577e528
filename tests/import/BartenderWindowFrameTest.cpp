// Finding an application's status-item window in the window server's list, and the refusals of
// the drag by that window (the drag itself is judged on the desktop by the import run's tests).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/ManagerTestSupport.h"
#include "import/BartenderImportService.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Task.h"

namespace tovelin::test {
namespace {

using platform::Rect;
using platform::desktop::ApplicationSpec;
using platform::desktop::Scenario;
using platform::desktop::WindowSpec;

constexpr double kScreenTop = 982;  // the laptop screen's top: window-list y is measured from it

/// A window of the scenario at an AppKit frame, as the window list reports it (y down).
Rect listed(Rect appKit) {
    return {appKit.minX(), kScreenTop - appKit.maxY(), appKit.width(), appKit.height()};
}

WindowSpec window(Rect frame, int layer) {
    WindowSpec w;
    w.frame = frame;
    w.layer = layer;
    return w;
}

ApplicationSpec owner(std::string id, int pid, std::vector<WindowSpec> windows) {
    ApplicationSpec a;
    a.id = std::move(id);
    a.bundleIdentifier = "com.example.owner";
    a.name = "Owner";
    a.pid = pid;
    a.windows = std::move(windows);
    return a;
}

TEST(BartenderWindowFrameTest, TheRightmostStatusItemWindowOfTheFirstInstance) {
    const Rect status{300, 950, 30, 22};
    struct Row {
        const char* name;
        std::vector<ApplicationSpec> apps;
        std::optional<Rect> expected;
    };
    const Row rows[] = {
        {"levels 24 and 25 only; the centre further right wins",
         {owner("first", 700,
                {window({100, 950, 30, 22}, 24), window(status, 25), window({600, 950, 30, 22}, 23),
                 window({900, 950, 30, 22}, 26), window({1000, 950, 0, 22}, 25),
                 window({1100, 950, 30, 0}, 25), window({1200, 300, 400, 300}, 0)})},
         listed(status)},
        {"a window at level 24 counts",
         {owner("first", 700, {window({100, 950, 30, 22}, 24)})},
         listed({100, 950, 30, 22})},
        {"no window at 24 or 25",
         {owner("first", 700, {window({600, 950, 30, 22}, 23), window({900, 950, 30, 22}, 26)})},
         std::nullopt},
        {"windows without an area",
         {owner("first", 700, {window({1000, 950, 0, 22}, 25), window({1100, 950, 30, 0}, 25)})},
         std::nullopt},
        {"a second instance's windows are not looked at",
         {owner("first", 700, {window(status, 25)}),
          owner("second", 701, {window({1300, 950, 30, 22}, 25)})},
         listed(status)},
        {"no running application", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scenario s = ScenarioBuilder().laptop().build();
        s.applications.insert(s.applications.end(), row.apps.begin(), row.apps.end());
        TestDesktop desktop(s);
        EXPECT_EQ(BartenderImportService::windowFrame("com.example.owner"), row.expected);
    }
}

platform::Async<bool> dragByWindow(std::shared_ptr<MenuBarManager> manager, bool toHidden,
                                   MenuBarPhysicalMoveOrigin origin) {
    bool moved = co_await BartenderImportService::moveByWindowFrame(*manager, toHidden, origin,
                                                                    Rect{1000, 0, 24, 24});
    co_return moved;
}

class BartenderWindowFrameMoveTest : public ManagerTest {
  protected:
    /// The drag's outcome and how long it took.
    std::pair<bool, double> drag(bool toHidden, MenuBarPhysicalMoveOrigin origin) {
        const auto started = platform::now();
        auto task = platform::spawn(dragByWindow, manager, toHidden, origin);
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 10));
        const double took = (platform::now() - started).count();
        return {task.result().value_or(true), took};
    }
    std::vector<std::string> dragLog() { return logLines("AccessibilityMenuBarDragService"); }
};

// Without our separator there is no lane to drop into: refused at once, nothing said.
TEST_F(BartenderWindowFrameMoveTest, NoSeparatorRefusesAtOnce) {
    makeManager();
    for (bool toHidden : {true, false}) {
        auto [moved, took] = drag(toHidden, MenuBarPhysicalMoveOrigin::explicitUserAction);
        EXPECT_FALSE(moved);
        EXPECT_LT(took, 0.1);
    }
    EXPECT_THAT(dragLog(), ::testing::IsEmpty());
}

// A move the system would make on its own passes only while the wake gate is armed: both attempts
// are refused, 0.2 s apart, and nothing is dragged.
TEST_F(BartenderWindowFrameMoveTest, TheGateRefusesBothAttemptsOfAnUnarmedAutomaticMove) {
    makeManagerWithStatusItems();
    auto [moved, took] = drag(true, MenuBarPhysicalMoveOrigin::systemWakeRecovery);
    EXPECT_FALSE(moved);
    EXPECT_NEAR(took, 0.2, 0.05);
    EXPECT_THAT(dragLog(),
                ::testing::ElementsAre(
                    "🔧 Automatic move blocked by consent gate (origin=systemWakeRecovery)",
                    "🔧 Automatic move blocked by consent gate (origin=systemWakeRecovery)"));
}

class BartenderWindowFrameUntrustedTest : public ManagerTest {
  protected:
    BartenderWindowFrameUntrustedTest() : ManagerTest(untrusted()) {}
    static Scenario untrusted() {
        Scenario s = ScenarioBuilder().laptop().build();
        s.system["accessibility"] = {{"trusted", false}};
        return s;
    }
};

TEST_F(BartenderWindowFrameUntrustedTest, WithoutAccessibilityNothingIsTried) {
    makeManagerWithStatusItems();
    const auto started = platform::now();
    auto task = platform::spawn(dragByWindow, manager, false,
                                MenuBarPhysicalMoveOrigin::explicitUserAction);
    ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 10));
    EXPECT_EQ(task.result(), false);
    EXPECT_LT((platform::now() - started).count(), 0.1);
    EXPECT_THAT(logLines("AccessibilityMenuBarDragService"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tovelin::test
