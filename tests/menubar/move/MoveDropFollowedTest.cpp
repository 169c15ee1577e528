// A move's own Command-drag while a person works in one of our windows: the person's plain press
// and release away from the menu bar reach us between the drag's events (our windows' events come
// by the application's own queue, the drag's by the system-wide monitor), and the drop must
// still be followed, so that the separator's stored position is where the drop left it and the
// next start puts every icon back in its section.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/StatusItem.h"
#include "platform/runtime/MainLoop.h"
#include "support/Person.h"

namespace tovelin::test {
namespace {

namespace appkit = platform::appkit;

class MoveDropFollowedTest : public MoveScenarioTest {
  protected:
    using MoveScenarioTest::MoveScenarioTest;

    /// The item's stored position (under `name`) is its distance from the right end now, and
    /// `more`.
    void expectStoredAtItsDistance(const std::shared_ptr<appkit::StatusItem>& item,
                                   const std::string& name, double more = 0) {
        ASSERT_NE(item, nullptr);
        const platform::Rect frame = item->button()->window()->frame();
        const double right = appkit::Screen::screens().front().frame().maxX();
        const auto stored = StatusBarController::storedPosition(name);
        ASSERT_TRUE(stored);
        EXPECT_NEAR(*stored, right - frame.maxX() + more, 0.5);
    }
    void expectSeparatorStoredAtItsDistance(double more = 0) {
        expectStoredAtItsDistance(manager->separatorItem(),
                                  StatusBarController::separatorAutosaveName(), more);
    }

    /// DropSync and QuickNote moved from Hidden into Visible: QuickNote, moved last, stands left
    /// of DropSync there.
    void bothIntoVisible() {
        ASSERT_EQ(moveStandard(kDropSync, false), true);
        ASSERT_EQ(moveStandard(kQuickNote, false), true);
        desktop.runFor(3);
        ASSERT_EQ(zoneName(desktopZone(kDropSync)), "visible");
        ASSERT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
    }

    /// Every application icon on the bar is in the same section after the program starts again.
    void expectEverySectionAfterARelaunch() {
        std::map<std::string, std::string> zones;
        for (const auto& other : desktop.desktop().statusItems())
            if (other.identifier && other.identifier->starts_with("com.example.") &&
                other.inMenuBar)
                zones[*other.identifier] = zoneName(desktopZone(*other.identifier));
        relaunch();
        for (const auto& [other, zone] : zones)
            EXPECT_EQ(zoneName(desktopZone(other)), zone) << other;
    }
};

TEST_F(MoveDropFollowedTest,
       APersonsClickInOurWindowDuringTheDragLeavesEverySectionForTheNextStart) {
    start();
    // Moving a Visible icon to Hidden shifts the separator right by the icon's width, which only
    // a followed drop stores.
    const std::string icon = "com.example.dropsync.status";
    ASSERT_EQ(moveStandard(icon, false), true);
    desktop.runFor(3);
    ASSERT_EQ(zoneName(desktopZone(icon)), "visible");

    StatusItemPositionFollower& follower = manager->statusItemSetupWorkflow().positionFollower;
    bool clicked = false;
    auto monitor = input->addGlobalMonitor(
        platform::desktop::EventTypeMask{1}
            << static_cast<int>(appkit::EventType::leftMouseDragged),
        [&](const platform::desktop::DeliveredEvent&) {
            if (std::exchange(clicked, true))
                return;
            // The person's click on a tile of the Icon Panel, far below the menu bar.
            follower.handle(appkit::Event::mouse(appkit::EventType::leftMouseDown, {300, 400}));
            follower.handle(appkit::Event::mouse(appkit::EventType::leftMouseUp, {300, 400}));
        });
    ASSERT_TRUE(monitor);
    EXPECT_EQ(moveStandard(icon, true), true);
    input->removeGlobalMonitor(*monitor);
    ASSERT_TRUE(clicked);
    ASSERT_EQ(zoneName(desktopZone(icon)), "hidden");

    desktop.runFor(3);
    // The separator's stored position is its distance from the right end where the drop left it.
    expectSeparatorStoredAtItsDistance();
    expectEverySectionAfterARelaunch();
}

// A drop keys every item where the bar lets it go, while the bar still slides into the slot the
// lifted icon left: QuickNote moves from Visible back to Hidden, and DropSync, right of that slot,
// quits a moment after the drop, before the move follows its items' slots. What DropSync took is
// its width and the bar's gap, not the hole still open beside it at the drop: read as more, our
// separators' stored positions would bring them back left of icons they stood right of.
TEST_F(MoveDropFollowedTest, AnIconQuittingAsTheDropSettlesLeavesEverySectionForTheNextStart) {
    start();
    ASSERT_NO_FATAL_FAILURE(bothIntoVisible());
    // DropSync's room: its width and the gap to QuickNote, left of it.
    const double room = info(kDropSync).frame.maxX() - info(kQuickNote).frame.maxX();
    bool quit = false;
    auto monitor = input->addGlobalMonitor(
        platform::desktop::EventTypeMask{1} << static_cast<int>(appkit::EventType::leftMouseUp),
        [&](const platform::desktop::DeliveredEvent&) {
            if (std::exchange(quit, true))
                return;
            platform::MainLoop::current()->postAfter(platform::seconds(0.05), [this] {
                (void)desktop.desktop().quit(desktop.pid("com.example.dropsync"));
            });
        });
    ASSERT_TRUE(monitor);
    EXPECT_EQ(moveStandard(kQuickNote, true), true);
    input->removeGlobalMonitor(*monitor);
    ASSERT_TRUE(quit);
    desktop.runFor(3);
    // The separator keeps the key the drop gave it: its distance from the right end now, and the
    // room DropSync gave back as it quit.
    expectSeparatorStoredAtItsDistance(room);
    expectEverySectionAfterARelaunch();
}

// A Command-drag on the camera housing lifts nothing, and our separator changes its length while
// it goes on (the hidden icons hidden again): every icon left of the separator slides, but none
// came up and nothing was dropped, so no position is stored. An icon launched right of our main
// icon since the last drop takes room the bar's keys do not hold: distances written now would
// bring the separator back on the other side of the icon next to it at the next start.
TEST_F(MoveDropFollowedTest, ADragThatLiftsNothingWhileTheSeparatorSlidesStoresNoPosition) {
    start();
    launchWithIcon("com.example.newcomer", "com.example.newcomer.icon", 20);
    desktop.runFor(3);
    show(1);
    const auto storedNow = [] {
        return std::pair{
            StatusBarController::storedPosition(StatusBarController::mainAutosaveName()),
            StatusBarController::storedPosition(StatusBarController::separatorAutosaveName())};
    };
    const auto before = storedNow();

    const appkit::Screen laptop = appkit::Screen::screens().front();
    ASSERT_TRUE(laptop.auxiliaryTopLeftArea() && laptop.auxiliaryTopRightArea());
    const double housing =
        (laptop.auxiliaryTopLeftArea()->maxX() + laptop.auxiliaryTopRightArea()->minX()) / 2;
    const double barY = laptop.frame().maxY() - 12;
    int step = 0;
    person::commandDrag({housing - 10, barY}, {housing + 10, barY}, [&] {
        if (++step == 4) {
            auto hidden = platform::spawn(
                [](std::shared_ptr<HidingService> h) { return h->hide(); }, manager->hidingService);
            ASSERT_TRUE(desktop.runUntil([&] { return hidden.isDone(); }, 10));
        }
        desktop.runFor(0.05);
    });
    desktop.runFor(3);
    EXPECT_EQ(storedNow(), before);
    expectEverySectionAfterARelaunch();
}

// A person's quick Command-drag reaches the follower only once the window server has handled all
// of it: the bar read at the press already has the icon up, over the drop point, and the bar read
// once it settled keeps every window's order. It is a drop all the same (the bar keyed every item
// by it), so the drop before it is not what the keys hold: DropSync, which quit in between, took
// no room from them, and a move's end that follows our slots after it stores their distances.
TEST_F(MoveDropFollowedTest, AQuickDropIsADropWhateverTheBarReadAtItsPress) {
    start();
    ASSERT_NO_FATAL_FAILURE(bothIntoVisible());
    ASSERT_TRUE(desktop.desktop().quit(desktop.pid("com.example.dropsync")));
    show(1);
    const platform::Rect separator = manager->separatorItem()->button()->window()->frame();
    person::commandDrag(info(kQuickNote).frame.center(), {separator.minX() - 3, separator.midY()});
    desktop.runFor(1);
    ASSERT_EQ(zoneName(desktopZone(kQuickNote)), "hidden");
    (void)manager->statusItemSetupWorkflow().positionFollower.writeCurrentPositions();
    expectSeparatorStoredAtItsDistance();
    expectEverySectionAfterARelaunch();
}

// Our separator, lengthened a moment (as the road past the housing lengthens it), gets its length
// back just as a person drops one Visible icon beside another: its window still slides back when
// the drop is made, but the drop keys every item by the bar with the separator's length given back.
// The always-hidden separator, left of it, keeps that key; read by the sliding window's width, the
// follower would store it as far from the right end as the separator had been long.
class ADropAsOurSeparatorSlidesTest : public MoveDropFollowedTest {
  protected:
    ADropAsOurSeparatorSlidesTest()
        : MoveDropFollowedTest(platform::desktop::Scenario::defaultDesktop(),
                               storedSettingsWithAlwaysHidden()) {}
};

TEST_F(ADropAsOurSeparatorSlidesTest, KeysTheAlwaysHiddenSeparatorByTheLengthGivenBack) {
    start();
    ASSERT_NO_FATAL_FAILURE(bothIntoVisible());
    show(1);
    auto separator = manager->separatorItem();
    const double length = separator->length();
    separator->setLength(length + 200);
    desktop.runFor(1);
    separator->setLength(length);
    person::commandDrag(info(kQuickNote).frame.center(),
                        {info(kDropSync).frame.maxX() - 2, info(kDropSync).frame.midY()});
    desktop.runFor(3);
    ASSERT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
    expectStoredAtItsDistance(manager->alwaysHiddenSeparatorItem(),
                              StatusBarController::alwaysHiddenSeparatorAutosaveName());
    expectEverySectionAfterARelaunch();
}

// The person takes our two spacers away while a drop of theirs settles: every item left of the
// spacers slides right by their room, as when an icon quits there, and keeps the key the drop gave
// it. Our separator must too: stored at the distance the slide left it, it would come back right of
// the Visible icon beside it, narrower than the spacers' room, and hide it.
class SpacersTakenAwayAsADropSettlesTest : public MoveDropFollowedTest {
  protected:
    SpacersTakenAwayAsADropSettlesTest()
        : MoveDropFollowedTest(platform::desktop::Scenario::defaultDesktop(), withSpacers()) {}
    static TovelinSettings withSpacers() {
        TovelinSettings stored = storedSettings();
        stored.spacerCount = 2;
        return stored;
    }
};

TEST_F(SpacersTakenAwayAsADropSettlesTest, LeaveEverySectionForTheNextStart) {
    start();
    ASSERT_NO_FATAL_FAILURE(bothIntoVisible());
    auto& spacers = manager->statusBarControllerStorage->spacerItems;
    ASSERT_EQ(spacers.size(), 2u);
    show(1);
    const auto separatorRight = [&] {
        return manager->separatorItem()->button()->window()->frame().maxX();
    };
    const double before = separatorRight();
    person::commandDrag(info(kQuickNote).frame.center(),
                        {info(kDropSync).frame.maxX() - 2, info(kDropSync).frame.midY()});
    desktop.runFor(0.05);
    manager->settings.modify([](TovelinSettings& s) { s.spacerCount = 0; });
    desktop.runFor(3);
    ASSERT_TRUE(spacers.empty());
    // The spacers' room, which the separator slid by (the drop reordered two Visible icons).
    const double room = separatorRight() - before;
    ASSERT_GT(room, 30);
    expectSeparatorStoredAtItsDistance(room);
    expectEverySectionAfterARelaunch();
}

// The top-bar host quits while a person's drop settles: the bar gives back the room it left the
// host beside the fixed system items, and every icon left of them, ours too, slides right by it.
// The drop keyed our items where it left them, and a next start must find them there, not where
// the host's leaving slid them: a separator stored nearer the right end would come back right of
// Visible icons and hide them.
// The host quits at once (before the drop reaches the follower) or once the follower has seen
// the drop; or later, with a display wider than the laptop plugged in beside it (the host's bar
// is as wide as the laptop that carries the menu bar, not as the widest screen).
struct HostQuit {
    const char* name;
    double after;
    bool widerDisplayBeside = false;
};

class ATopBarHostQuittingAsTheDropSettlesTest : public MoveDropFollowedTest,
                                                public ::testing::WithParamInterface<HostQuit> {};

TEST_P(ATopBarHostQuittingAsTheDropSettlesTest, LeavesEverySectionForTheNextStart) {
    start();
    if (GetParam().widerDisplayBeside) {
        platform::desktop::ScreenSpec wide;
        wide.displayID = 2;
        wide.frame = platform::Rect{1512, 0, 2560, 1440};
        wide.backingScale = 2;
        ASSERT_TRUE(desktop.desktop().addScreen(wide));
        desktop.runFor(5);
    }
    const std::optional<platform::desktop::Pid> host =
        desktop.desktop().pidOf("com.example.topbar");
    ASSERT_TRUE(host);
    const std::string icon = "com.example.dropsync.status";
    ASSERT_EQ(zoneName(desktopZone(icon)), "hidden");
    show(1);
    const platform::Rect separator = manager->separatorItem()->button()->window()->frame();
    person::commandDrag(info(icon).frame.center(), {separator.maxX() + 3, separator.midY()}, 0.01);
    desktop.runFor(GetParam().after);
    ASSERT_TRUE(desktop.desktop().quit(*host));
    desktop.runFor(3);
    ASSERT_EQ(zoneName(desktopZone(icon)), "visible");

    expectEverySectionAfterARelaunch();
}

INSTANTIATE_TEST_SUITE_P(MoveDropFollowedTest, ATopBarHostQuittingAsTheDropSettlesTest,
                         ::testing::Values(HostQuit{"AtOnce", 0}, HostQuit{"Later", 0.02},
                                           HostQuit{"LaterWithAWiderDisplayBeside", 0.02, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovelin::test
