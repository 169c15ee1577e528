// Screens, their changes, and where the status items go.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/appkit/Screen.h"
#include "platform/appkit/StatusBar.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/system/DisplayServices.h"
#include "support/TestDesktop.h"

namespace tovelin::platform {
namespace {

using appkit::Screen;
namespace DisplayChange = desktop::DisplayChange;
using desktop::ScreenSpec;
using test::ScenarioBuilder;
using test::TestDesktop;

ScreenSpec external(std::uint32_t id, Rect frame) {
    ScreenSpec s;
    s.displayID = id;
    s.frame = frame;
    s.backingScale = 1;
    s.name = "External " + std::to_string(id);
    return s;
}

TEST(Screens, NotchedLaptopAsAppKitReportsIt) {
    TestDesktop d(ScenarioBuilder().laptop());
    auto screens = Screen::screens();
    ASSERT_EQ(screens.size(), 1u);
    const Screen& s = screens[0];
    EXPECT_EQ(s.frame(), (Rect{0, 0, 1512, 982}));
    EXPECT_EQ(s.visibleFrame(), (Rect{0, 0, 1512, 982 - 37}));
    EXPECT_EQ(s.backingScaleFactor(), 2);
    EXPECT_EQ(s.safeAreaInsets().top, 32);
    EXPECT_EQ(s.auxiliaryTopLeftArea(), (Rect{0, 950, 662, 32}));
    EXPECT_EQ(s.auxiliaryTopRightArea(), (Rect{850, 950, 662, 32}));
    EXPECT_EQ(s.deviceDescription().at("NSScreenNumber").asUInt64(), 1u);
    EXPECT_TRUE(system::isBuiltinDisplay(1));
    EXPECT_EQ(Screen::main(), s);
    EXPECT_EQ(Screen::containing({100, 982}), s);  // the top edge belongs to the screen
    EXPECT_FALSE(Screen::containing({100, 0}));    // the bottom edge does not
}

TEST(Screens, ScreenNumberMayBeMissingOrMistyped) {
    ScenarioBuilder b;
    b.screen(Rect{0, 0, 1440, 900});
    desktop::Scenario scenario = b.build();
    scenario.screens[0].screenNumberMissing = true;
    ScreenSpec odd = external(7, Rect{1440, 0, 1920, 1080});
    odd.screenNumber = PropertyList("seven");
    scenario.screens.push_back(odd);
    TestDesktop d(scenario);
    auto screens = Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_FALSE(screens[0].deviceDescription().count("NSScreenNumber"));
    EXPECT_EQ(screens[1].deviceDescription().at("NSScreenNumber"), PropertyList("seven"));
    EXPECT_FALSE(system::isBuiltinDisplay(7));
    EXPECT_FALSE(screens[1].auxiliaryTopRightArea());
}

struct Recorded {
    std::uint32_t display;
    std::uint32_t flags;
    std::thread::id thread;
};

TEST(Screens, ChangesPostTheNotificationAndCallBackFromAnotherThread) {
    TestDesktop d(ScenarioBuilder().laptop());
    std::mutex mutex;
    std::vector<Recorded> calls;
    auto registration = system::registerDisplayReconfigurationCallback(
        [&](std::uint32_t display, std::uint32_t flags) {
            std::lock_guard lock(mutex);
            calls.push_back({display, flags, std::this_thread::get_id()});
        });
    ASSERT_EQ(registration.error, 0);
    int notifications = 0;
    std::thread::id notifiedOn;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        Screen::didChangeScreenParametersNotification, nullptr, NotificationQueue::posting,
        [&](const Notification&) {
            ++notifications;
            notifiedOn = std::this_thread::get_id();
        });

    struct Step {
        const char* name;
        std::function<void()> change;
        std::uint32_t display;
        std::uint32_t flags;
        std::size_t screens;
    } steps[] = {
        {"add",
         [&] {
             d.desktop().addScreen(external(2, {1512, 0, 1920, 1080}));
         },
         2, DisplayChange::added | DisplayChange::enabled | DisplayChange::desktopShapeChanged, 2},
        {"resize",
         [&] {
             d.desktop().setScreenFrame(2, {1512, 0, 2560, 1440});
         },
         2, DisplayChange::setMode | DisplayChange::desktopShapeChanged, 2},
        {"move",
         [&] {
             d.desktop().setScreenFrame(2, {-2560, 0, 2560, 1440});
         },
         2, DisplayChange::moved | DisplayChange::desktopShapeChanged, 2},
        {"remove", [&] { d.desktop().removeScreen(2); }, 2,
         DisplayChange::removed | DisplayChange::disabled | DisplayChange::desktopShapeChanged, 1},
    };
    // A removal reconfigures the display that stays as well: two begins, then two reports.
    const std::size_t removalCalls = 4;
    int expectedNotifications = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        {
            std::lock_guard lock(mutex);
            calls.clear();
        }
        step.change();
        ++expectedNotifications;
        const bool removal = std::string_view(step.name) == "remove";
        const std::size_t expectedCalls = removal ? removalCalls : 2;
        ASSERT_TRUE(d.runUntil([&] {
            std::lock_guard lock(mutex);
            return calls.size() == expectedCalls && notifications == expectedNotifications;
        }));
        std::lock_guard lock(mutex);
        EXPECT_EQ(calls[0].display, step.display);
        EXPECT_EQ(calls[0].flags, DisplayChange::begin);
        EXPECT_EQ(calls[expectedCalls / 2].flags, step.flags);
        if (removal) {
            EXPECT_EQ(calls[1].display, 1u);
            EXPECT_EQ(calls[1].flags, DisplayChange::begin);
            EXPECT_EQ(calls[3].display, 1u);
            EXPECT_EQ(calls[3].flags, DisplayChange::desktopShapeChanged);
        }
        EXPECT_NE(calls[0].thread, std::this_thread::get_id());
        EXPECT_EQ(calls[0].thread, calls[1].thread);
        EXPECT_EQ(notifiedOn, std::this_thread::get_id());
        EXPECT_EQ(Screen::screens().size(), step.screens);
    }

    // Rearranged: the external screen becomes the primary. Every display concerned gets its
    // begin first, then its flags.
    {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    ScreenSpec laptop = d.desktop().screenWithDisplay(1)->spec;
    laptop.frame = {1920, 0, 1512, 982};
    d.desktop().arrangeScreens({external(4, {0, 0, 1920, 1080}), laptop});
    ASSERT_TRUE(d.runUntil([&] {
        std::lock_guard lock(mutex);
        return calls.size() == 4;
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(calls[0].flags, DisplayChange::begin);
        EXPECT_EQ(calls[1].flags, DisplayChange::begin);
        EXPECT_EQ(calls[2].display, 4u);
        EXPECT_EQ(calls[2].flags, DisplayChange::added | DisplayChange::enabled |
                                      DisplayChange::desktopShapeChanged);
        EXPECT_EQ(calls[3].display, 1u);
        EXPECT_EQ(calls[3].flags, DisplayChange::moved | DisplayChange::setMain |
                                      DisplayChange::desktopShapeChanged);
    }
    EXPECT_EQ(Screen::screens()[0].displayID(), 4u);
    EXPECT_EQ(d.desktop().primaryMaxY(), 1080);

    system::removeDisplayReconfigurationCallback(registration);
    {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    d.desktop().addScreen(external(3, {1512, 0, 800, 600}));
    d.runFor(0.1);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(calls.empty());  // nothing after removal
}

// A Mac's global coordinates start at the primary display's origin: making another display
// primary moves every display by its offset, however the new arrangement was written.
TEST(Screens, ThePrimaryDisplayStandsAtTheOrigin) {
    TestDesktop d(ScenarioBuilder().laptop());
    ASSERT_TRUE(d.desktop().addScreen(external(2, {1512, 0, 1920, 1080})));
    auto item = appkit::StatusBar::system().statusItem(20);
    d.desktop().arrangeScreens(
        {external(2, {1512, 0, 1920, 1080}), d.desktop().screenWithDisplay(1)->spec});
    ASSERT_EQ(Screen::screens().size(), 2u);
    EXPECT_EQ(Screen::screens()[0].displayID(), 2u);
    EXPECT_EQ(Screen::screens()[0].frame(), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(Screen::screens()[1].frame(), (Rect{-1512, 0, 1512, 982}));
    EXPECT_EQ(d.desktop().primaryMaxY(), 1080);
    // The bar's items stand on a screen that exists, where a click finds them.
    d.runFor(0.1);
    const Rect frame = item->button()->window()->frame();
    bool onAScreen = false;
    for (const auto& screen : Screen::screens())
        onAScreen = onAScreen || screen.frame().contains(Point{frame.midX(), frame.midY()});
    EXPECT_TRUE(onAScreen) << frame.minX() << "," << frame.minY();
}

// Another display made primary moves the laptop in the global coordinates, and the menu bar on it
// with it: every item stands at once where it stood on that screen, as far from its right end as
// before. Sliding there from where the old coordinates had it, an item read a moment later would
// stand over the other display, at a distance from the bar's end no slot holds.
TEST(Screens, TheBarMovesWithItsScreenAtOnce) {
    TestDesktop d(ScenarioBuilder().laptop());
    ASSERT_TRUE(d.desktop().addScreen(external(2, {-1920, 0, 1920, 1080})));
    ASSERT_TRUE(d.desktop().setStatusItemScreen(1));
    auto item = appkit::StatusBar::system().statusItem(20);
    d.runFor(1);
    auto window = item->button()->window();
    ASSERT_EQ(window->screen()->displayID(), 1u);
    const double distance = window->screen()->frame().maxX() - window->frame().maxX();

    d.desktop().arrangeScreens(
        {d.desktop().screenWithDisplay(2)->spec, d.desktop().screenWithDisplay(1)->spec});
    for (double after : {0.0, 0.02, 1.0}) {
        SCOPED_TRACE(after);
        d.runFor(after);
        ASSERT_EQ(window->screen()->displayID(), 1u);
        EXPECT_EQ(window->screen()->frame().minX(), 1920);
        EXPECT_NEAR(window->screen()->frame().maxX() - window->frame().maxX(), distance, 0.01);
    }
}

TEST(Screens, RegistrationCanFail) {
    TestDesktop d(ScenarioBuilder().laptop());
    d.desktop().setReconfigurationRegistrationError(1001);
    auto registration = system::registerDisplayReconfigurationCallback([](auto, auto) {});
    EXPECT_EQ(registration.error, 1001);
    EXPECT_FALSE(registration.registration);
}

TEST(Screens, StatusItemsFollowTheirScreenAndSoDoesTheMainScreenWithoutAKeyWindow) {
    TestDesktop d(ScenarioBuilder().laptop());
    d.desktop().addScreen(external(2, {-1920, 200, 1920, 1080}));
    auto item = appkit::StatusBar::system().statusItem(20);
    auto window = item->button()->window();
    EXPECT_EQ(window->screen()->displayID(), 1u);

    ASSERT_TRUE(d.desktop().setStatusItemScreen(2));
    Rect frame = window->frame();
    EXPECT_EQ(frame.maxY(), 1280);  // the external screen's top
    EXPECT_LE(frame.maxX(), 0);
    EXPECT_EQ(window->screen()->displayID(), 2u);
    // No key window: the main screen is the one whose menu bar is active.
    EXPECT_EQ(Screen::main()->displayID(), 2u);

    // A key window's screen is the main one, whichever menu bar a click made active.
    d.desktop().setMainScreen(1);
    EXPECT_EQ(Screen::main()->displayID(), 1u);
    d.desktop().setMainScreen(2);
    EXPECT_EQ(Screen::main()->displayID(), 2u);
    // Event coordinates still take the primary's top edge: the external screen's top is above it.
    EXPECT_EQ(d.desktop().toEventPoint({frame.minX(), frame.maxY()}).y, 982 - 1280);

    // The status-item screen goes away: the items come back to the primary.
    d.desktop().removeScreen(2);
    EXPECT_EQ(window->screen()->displayID(), 1u);
    EXPECT_EQ(Screen::main()->displayID(), 1u);
}

// Unplugging the primary display: the one that stays becomes the primary, the global coordinates
// start at its origin again, and it is reported moved and set main.
TEST(Screens, WithoutItsPrimaryTheDesktopStartsAtTheNextDisplay) {
    TestDesktop d(ScenarioBuilder().screen({0, 0, 2560, 1440}, 7).screen({2560, 0, 1512, 982}, 1));
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
    auto registration = system::registerDisplayReconfigurationCallback(
        [&](std::uint32_t display, std::uint32_t flags) {
            std::lock_guard lock(mutex);
            calls.emplace_back(display, flags);
        });
    ASSERT_TRUE(d.desktop().removeScreen(7));
    ASSERT_TRUE(d.runUntil([&] {
        std::lock_guard lock(mutex);
        return calls.size() == 4;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls[3], (std::pair<std::uint32_t, std::uint32_t>{
                            1, DisplayChange::moved | DisplayChange::setMain |
                                   DisplayChange::desktopShapeChanged}));
    EXPECT_EQ(Screen::screens().front().frame(), (Rect{0, 0, 1512, 982}));
}

TEST(Screens, NoScreensAtAll) {
    desktop::Scenario scenario;
    TestDesktop d(scenario);
    EXPECT_TRUE(Screen::screens().empty());
    EXPECT_FALSE(Screen::main());
    EXPECT_EQ(d.desktop().primaryMaxY(), 0);
    auto item = appkit::StatusBar::system().statusItem(20);
    EXPECT_FALSE(item->button()->window()->screen());
    EXPECT_FALSE(system::mainDisplayID());
}

TEST(Screens, HandleKeepsItsLastValuesOnceDisconnected) {
    TestDesktop d(ScenarioBuilder().laptop());
    d.desktop().addScreen(external(2, {1512, 0, 1920, 1080}));
    Screen second = Screen::screens()[1];
    d.desktop().removeScreen(2);
    EXPECT_FALSE(second.isConnected());
    EXPECT_EQ(second.frame(), (Rect{1512, 0, 1920, 1080}));
}

}  // namespace
}  // namespace tovelin::platform
