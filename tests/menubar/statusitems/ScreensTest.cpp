// The screen of the own status items, and the always-hidden separator's seed, on one screen and
// on two.
#include <gtest/gtest.h>

#include "menubar/statusitems/StatusBarController.h"
#include "menubar/statusitems/StatusItemScreenResolver.h"
#include "platform/appkit/StatusBar.h"
#include "support/TestDesktop.h"

namespace tovelin {
namespace {

using namespace platform;
using appkit::Screen;

desktop::Scenario twoScreens() {
    return test::ScenarioBuilder()
        .screen(Rect{0, 0, 1512, 982}, 1)
        .builtIn()
        .notch()
        .systemItems()
        .screen(Rect{1512, 0, 1920, 1080}, 2)
        .build();
}

std::optional<std::uint32_t> display(const std::optional<Screen>& screen) {
    return StatusItemScreenResolver::displayID(screen);
}

TEST(StatusItemScreenTest, ResolutionOrder) {
    test::TestDesktop desktop(twoScreens(), {.inMemoryPreferences = true});
    StatusItemScreenResolver resolver;
    EXPECT_TRUE(resolver.isLastKnownDisplayAvailable());

    // With a window, the item's screen is the answer and is remembered.
    auto main = appkit::StatusBar::system().statusItem(appkit::StatusItem::variableLength);
    EXPECT_EQ(display(resolver.resolveScreen(main, nullptr)), 1u);
    EXPECT_EQ(resolver.lastKnownStatusItemDisplayID, 1u);

    // Without windows, the remembered display wins over the pointer.
    desktop.desktop().setPointerLocation({2000, 500});
    EXPECT_EQ(display(resolver.resolveScreen(nullptr, nullptr)), 1u);

    // Once it is gone, the screen under the pointer is taken and remembered.
    resolver.lastKnownStatusItemDisplayID = 9;
    EXPECT_FALSE(resolver.isLastKnownDisplayAvailable());
    EXPECT_EQ(display(resolver.resolveScreen(nullptr, nullptr)), 2u);
    EXPECT_EQ(resolver.lastKnownStatusItemDisplayID, 2u);

    // Nothing remembered and the pointer nowhere: the main screen.
    resolver.lastKnownStatusItemDisplayID.reset();
    desktop.desktop().setPointerLocation({-5000, -5000});
    auto fallback = resolver.resolveScreen(nullptr, nullptr);
    EXPECT_EQ(display(fallback), display(Screen::main()));
    EXPECT_EQ(resolver.lastKnownStatusItemDisplayID, display(Screen::main()));
    appkit::StatusBar::system().removeStatusItem(main);
}

TEST(StatusItemScreenTest, ExternalDisplays) {
    auto scenario = twoScreens();
    scenario.screens.push_back(scenario.screens[1]);
    scenario.screens[2].displayID = 3;
    scenario.screens[2].frame = Rect{-1920, 0, 1920, 1080};
    scenario.screens[2].screenNumberMissing = true;
    test::TestDesktop desktop(scenario, {.inMemoryPreferences = true});
    const auto screens = Screen::screens();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_FALSE(StatusItemScreenResolver::isExternalDisplay(screens[0]));
    EXPECT_TRUE(StatusItemScreenResolver::isExternalDisplay(screens[1]));
    EXPECT_EQ(display(screens[2]), std::nullopt);
    EXPECT_TRUE(StatusItemScreenResolver::isExternalDisplay(screens[2]));
    EXPECT_TRUE(StatusItemScreenResolver::isExternalDisplay(std::nullopt));
}

TEST(AlwaysHiddenSeedTest, SeedFollowsTheHousingOfTheGivenScreen) {
    auto scenario = twoScreens();
    // A second notched screen right of the primary: its housing counts from its own left edge.
    scenario.screens[1].frame = Rect{1512, 0, 1512, 982};
    scenario.screens[1].cameraHousing = std::pair{662.0, 188.0};
    test::TestDesktop desktop(scenario, {.inMemoryPreferences = true});
    const auto screens = Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    ASSERT_TRUE(screens[0].auxiliaryTopRightArea());
    const double a = screens[0].auxiliaryTopRightArea()->minX();
    const double expected = std::max(1512 - (a + 180), 200.0);
    EXPECT_EQ(StatusBarController::alwaysHiddenSeparatorSeedPosition(screens[0]), expected);
    EXPECT_EQ(StatusBarController::alwaysHiddenSeparatorSeedPosition(screens[1]), expected);

    StatusBarController::seedAlwaysHiddenSeparatorPosition(screens[1]);
    EXPECT_EQ(StatusBarController::storedPosition(
                  StatusBarController::alwaysHiddenSeparatorAutosaveName()),
              expected);
}

TEST(AlwaysHiddenSeedTest, FarLeftWithoutAHousingOrAScreen) {
    test::TestDesktop desktop(twoScreens(), {.inMemoryPreferences = true});
    EXPECT_EQ(StatusBarController::alwaysHiddenSeparatorSeedPosition(Screen::screens()[1]), 10000);
    // Without a screen argument, the main screen (whose menu bar carries the status items),
    // wherever the pointer is.
    desktop.desktop().setPointerLocation({2000, 500});
    EXPECT_LT(StatusBarController::alwaysHiddenSeparatorSeedPosition(), 10000);
    desktop.desktop().setPointerLocation({700, 500});
    EXPECT_LT(StatusBarController::alwaysHiddenSeparatorSeedPosition(), 10000);
    desktop.desktop().setMainScreen(2);
    EXPECT_EQ(StatusBarController::alwaysHiddenSeparatorSeedPosition(), 10000);
}

TEST(AlwaysHiddenSeedTest, NoScreenAtAll) {
    auto scenario = twoScreens();
    scenario.screens.clear();
    test::TestDesktop desktop(scenario, {.inMemoryPreferences = true});
    EXPECT_EQ(StatusBarController::alwaysHiddenSeparatorSeedPosition(), 10000);
    EXPECT_FALSE(StatusBarController::resolvePositionScreen(std::nullopt));
}

}  // namespace
}  // namespace tovelin
