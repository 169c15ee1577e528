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

// A new always-hidden separator starts left of every icon on every screen, notched or not, so
// that no icon changes section when it appears; one that holds a usable position keeps it.
TEST(AlwaysHiddenSeedTest, LeftOfEveryIconOnEveryScreenUnlessItHoldsItsPlace) {
    auto scenario = twoScreens();
    scenario.screens[1].frame = Rect{1512, 0, 1512, 982};
    scenario.screens[1].cameraHousing = std::pair{662.0, 188.0};
    test::TestDesktop desktop(scenario, {.inMemoryPreferences = true});
    const auto screens = Screen::screens();
    ASSERT_EQ(screens.size(), 2u);
    ASSERT_TRUE(screens[0].auxiliaryTopRightArea());
    for (const auto& screen : {std::optional<Screen>(screens[0]), std::optional<Screen>(screens[1]),
                               std::optional<Screen>()})
        EXPECT_EQ(StatusBarController::alwaysHiddenSeparatorSeedPosition(screen),
                  StatusBarController::kFarLeftSeed);

    const std::string name = StatusBarController::alwaysHiddenSeparatorAutosaveName();
    struct Row {
        const char* name;
        std::optional<double> held;
        double seeded;
    };
    const Row rows[] = {
        {"nothing held", std::nullopt, StatusBarController::kFarLeftSeed},
        {"its slot, right of the housing", 482, 482},
        {"its slot, left of the housing", 1000, 1000},
        {"below the lowest seed: corrupt", 150, StatusBarController::kFarLeftSeed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.held)
            StatusBarController::setPreferredPosition(*row.held, name);
        else
            StatusBarController::removePreferredPosition(name);
        StatusBarController::seedAlwaysHiddenSeparatorPosition(screens[0]);
        EXPECT_EQ(StatusBarController::storedPosition(name), row.seeded);
    }
}

TEST(AlwaysHiddenSeedTest, NoScreenAtAll) {
    auto scenario = twoScreens();
    scenario.screens.clear();
    test::TestDesktop desktop(scenario, {.inMemoryPreferences = true});
    EXPECT_EQ(StatusBarController::alwaysHiddenSeparatorSeedPosition(),
              StatusBarController::kFarLeftSeed);
    EXPECT_FALSE(StatusBarController::resolvePositionScreen(std::nullopt));
}

}  // namespace
}  // namespace tovelin
