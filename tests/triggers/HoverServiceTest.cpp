// The gesture monitor through the desktop's input, as a person's hand gives it, on the virtual
// clock: the zone at each distance from the top edge, the hover dwell and leaving, the mouse-moved
// throttle, scroll thresholds and spacing, the shared dwell timer, Command-drag starts and ends
// (the program's own drags report nothing),
// idempotent switches, suspension and a monitor that cannot be installed.
#include "triggers/HoverService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/appkit/Screen.h"
#include "platform/desktop/InputWorld.h"
#include "platform/foundation/LogStore.h"
#include "support/TestDesktop.h"

namespace tovelin::test {
namespace {

using platform::events::Event;
using platform::events::EventType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace flag = platform::events::flag;
using Reason = HoverService::TriggerReason;

class HoverServiceTest : public ::testing::Test {
  protected:
    HoverServiceTest() : logs(std::make_shared<platform::LogStore>()) {
        logs->setEchoesToStandardError(false);
        previousLogs = platform::LogStore::install(logs);
        hover = std::make_shared<HoverService>();
        hover->onTrigger = [this](Reason reason) { reports.push_back(reason.description()); };
        hover->onUserDragEnd = [this] { reports.push_back("dragEnd"); };
        hover->onLeaveMenuBar = [this] { reports.push_back("left"); };
    }
    ~HoverServiceTest() override {
        hover.reset();
        platform::LogStore::install(previousLogs);
    }

    std::shared_ptr<platform::desktop::InputWorld> input() {
        return platform::desktop::InputWorld::current();
    }
    /// A person's hand: an event at `below` points under the top edge, x in the middle of the bar
    /// left of the camera housing.
    void send(EventType type, double below, platform::events::EventFlags flags = 0,
              double scrollY = 0) {
        Event e;
        e.type = type;
        e.location = {300, below};
        e.flags = flags;
        e.scrollDeltaY = scrollY;
        input()->userInput(e);
    }
    void moveTo(double below) {
        send(EventType::mouseMoved, below);
        desktop.runFor(0.06);  // past the throttle
    }
    void scroll(double dy) {
        send(EventType::scrollWheel, 10, 0, dy);
        desktop.runUntilIdle();
    }
    std::vector<std::string> take() { return std::exchange(reports, {}); }

    TestDesktop desktop{ScenarioBuilder().laptop()};
    std::shared_ptr<platform::LogStore> logs;
    std::shared_ptr<platform::LogStore> previousLogs;
    std::shared_ptr<HoverService> hover;
    std::vector<std::string> reports;
};

TEST_F(HoverServiceTest, TheZoneByDistanceFromTheTopEdge) {
    struct Row {
        double below;  // points under the top edge
        bool inZone;
        bool inStrip;
    };
    const Row rows[] = {{0, true, true},    {24, true, true},   {24.5, true, false},
                        {150, true, false}, {200, true, false}, {200.5, false, false},
                        {400, false, false}};
    platform::Rect screen = platform::appkit::Screen::screens().front().frame();
    double top = screen.maxY();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.below);
        platform::Point p{300, top - row.below};
        EXPECT_EQ(HoverService::isInMenuBarZone(p), row.inZone);
        EXPECT_EQ(HoverService::isPointInMenuBarStrip(p, {screen}, 24), row.inStrip);
        EXPECT_DOUBLE_EQ(HoverService::distanceFromMenuBarTop(p), row.below);
    }
    platform::Point off{-50, top + 30};
    EXPECT_FALSE(HoverService::isInMenuBarZone(off));
    EXPECT_EQ(HoverService::distanceFromMenuBarTop(off), std::numeric_limits<double>::max());
}

TEST_F(HoverServiceTest, AHoverDwellReportsOnceAndLeavingIsReported) {
    hover->setIsEnabled(true);
    hover->setTrackMouseLeave(true);
    moveTo(10);
    EXPECT_TRUE(hover->isMouseInMenuBar);
    desktop.runFor(1.0);
    moveTo(150);  // resting inside does not restart the dwell
    desktop.runFor(0.95);
    EXPECT_THAT(take(), ElementsAre("hover"));
    moveTo(200);  // still inside
    EXPECT_THAT(take(), IsEmpty());
    moveTo(201);
    EXPECT_THAT(take(), ElementsAre("left"));
    EXPECT_FALSE(hover->isMouseInMenuBar);

    // Leaving before the dwell ends cancels it.
    moveTo(5);
    moveTo(300);
    desktop.runFor(3);
    EXPECT_THAT(take(), ElementsAre("left"));
}

TEST_F(HoverServiceTest, MouseMovesAreThrottledBeforeAnythingElse) {
    hover->setIsEnabled(true);
    hover->setTrackMouseLeave(true);
    moveTo(5);
    send(EventType::mouseMoved, 400);  // 0.06 s after the last one let through: handled
    desktop.runFor(0.02);
    send(EventType::mouseMoved, 5);  // 0.02 s later: dropped
    desktop.runUntilIdle();
    EXPECT_FALSE(hover->isMouseInMenuBar);
    EXPECT_THAT(take(), ElementsAre("left"));
}

TEST_F(HoverServiceTest, ScrollsCountAboveTheThresholdAndApartAndShareTheDwell) {
    hover->setScrollEnabled(true);
    moveTo(10);  // the pointer at the top; scrolls do not move it
    struct Step {
        double dy;
        double after;  // seconds since the previous step
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> reports;
    };
    const Row rows[] = {
        {"5.0 is ignored", {{5.0, 0}}, {}},
        {"5.01 counts", {{5.01, 0}}, {"scroll(up)"}},
        {"a second one 0.2 s later is ignored", {{-6, 0}, {6, 0.2}}, {"scroll(down)"}},
        {"one 0.31 s later rearms with its own direction", {{-6, 0}, {6, 0.31}}, {"scroll(up)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        desktop.runFor(1);
        for (const Step& step : row.steps) {
            desktop.runFor(step.after);
            scroll(step.dy);
        }
        desktop.runFor(2.5);
        EXPECT_EQ(take(), row.reports);
    }

    // Moving in with hover on, then scrolling: the scroll replaced the hover dwell.
    hover->setIsEnabled(true);
    moveTo(10);
    desktop.runFor(1);
    scroll(-8);
    desktop.runFor(2.5);
    EXPECT_THAT(take(), ElementsAre("scroll(down)"));
    EXPECT_FALSE(logs->messages("HoverService").empty());
}

TEST_F(HoverServiceTest, AScrollReportNeedsThePointerStillThere) {
    // Hover and leave tracking off: scrolling never marks the pointer in the menu bar.
    hover->setScrollEnabled(true);
    moveTo(10);
    scroll(10);
    EXPECT_FALSE(hover->isMouseInMenuBar);
    send(EventType::mouseMoved, 500);
    desktop.runFor(3);
    EXPECT_THAT(take(), IsEmpty());
}

TEST_F(HoverServiceTest, CommandDragsStartOnceAndEndOnce) {
    hover->setUserDragEnabled(true);
    hover->setClickEnabled(true);
    struct Row {
        const char* name;
        std::vector<std::pair<EventType, platform::events::EventFlags>> events;
        std::vector<std::string> reports;
    };
    const auto drag = EventType::leftMouseDragged, up = EventType::leftMouseUp,
               flags = EventType::flagsChanged;
    const Row rows[] = {
        {"Command released first, then the button",
         {{drag, flag::command}, {drag, flag::command}, {flags, 0}, {up, 0}},
         {"userDrag", "dragEnd"}},
        {"the button released with Command held",
         {{drag, flag::command}, {up, flag::command}},
         {"userDrag", "dragEnd"}},
        {"Command added during a plain drag",
         {{drag, 0}, {drag, flag::command}, {up, 0}},
         {"userDrag", "dragEnd"}},
        {"a plain drag", {{drag, 0}, {drag, 0}, {up, 0}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [type, f] : row.events)
            send(type, 10, f);
        desktop.runUntilIdle();
        EXPECT_EQ(take(), row.reports);
        EXPECT_FALSE(hover->isUserDragging);
    }
    // The program's own Command-drag (an icon move) is no gesture of the person's.
    for (auto [type, f] : {std::pair{EventType::leftMouseDown, flag::command},
                           std::pair{drag, flag::command}, std::pair{up, flag::command}}) {
        Event e;
        e.type = type;
        e.location = {300, 10};
        e.flags = f;
        input()->post(platform::events::EventTapLocation::hid, e);
    }
    desktop.runUntilIdle();
    EXPECT_THAT(take(), IsEmpty());
    EXPECT_FALSE(hover->isUserDragging);
    send(EventType::leftMouseDown, 150);
    desktop.runUntilIdle();
    EXPECT_THAT(take(), ElementsAre("click"));
    send(EventType::leftMouseDown, 250);  // below the zone
    desktop.runUntilIdle();
    EXPECT_THAT(take(), IsEmpty());
}

TEST_F(HoverServiceTest, SwitchesSuspensionAndAFailedInstall) {
    hover->setIsEnabled(true);
    hover->setIsEnabled(true);
    EXPECT_EQ(input()->monitorInstallCount(), 1u);
    hover->setClickEnabled(true);
    hover->setScrollEnabled(true);
    EXPECT_EQ(input()->monitorInstallCount(), 1u);

    hover->setSuspended(true);
    send(EventType::leftMouseDown, 10);
    scroll(20);
    moveTo(10);
    desktop.runFor(3);
    EXPECT_THAT(take(), IsEmpty());
    EXPECT_FALSE(hover->isMouseInMenuBar);
    hover->setSuspended(false);  // the pointer is inside: taken there, without a dwell
    EXPECT_TRUE(hover->isMouseInMenuBar);
    EXPECT_FALSE(hover->hasPendingHoverTimer());

    hover->startHoverTimer(Reason::hover());
    hover->setIsEnabled(false);
    hover->setClickEnabled(false);
    hover->setScrollEnabled(false);
    EXPECT_FALSE(hover->isMonitoring());
    EXPECT_FALSE(hover->isMouseInMenuBar);
    EXPECT_FALSE(hover->hasPendingHoverTimer());
    EXPECT_EQ(input()->monitorRemovalCount(), 1u);

    input()->failMonitorInstalls(1);  // as a scenario's "eventMonitors" makes it
    hover->setClickEnabled(true);
    EXPECT_FALSE(hover->isMonitoring());
    auto lines = logs->messages("HoverService");
    EXPECT_THAT(lines, ::testing::Contains(
                           "Failed to create global monitor - check Accessibility permissions"));
    send(EventType::leftMouseDown, 10);
    desktop.runUntilIdle();
    EXPECT_THAT(take(), IsEmpty());
}

}  // namespace
}  // namespace tovelin::test
