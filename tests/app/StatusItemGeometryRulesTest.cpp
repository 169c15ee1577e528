/*
 * Checks the static geometry rules of MenuBarManager with plain numbers, so no manager or desktop
 * is built. Most tests walk a table whose neighbouring rows sit on either side of a limit, which
 * pins both the limit and whether it is inclusive. Rectangles are x, y, width and height with y
 * growing upwards, so a frame's top edge is y plus height. Missing measurements go in as nullopt.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/MenuBarManager.h"

namespace tovelin {
namespace {

using platform::Rect;
using Context = MenuBarOperationCoordinator::PositionValidationContext;

TEST(StatusItemGeometryRulesTest, ValidationTiming) {
    struct Case {
        Context context;
        double first, retry;
    };
    const Case rows[] = {{Context::startupFollowUp, 1.5, 2.0},
                         {Context::screenParametersChanged, 2.0, 2.5},
                         {Context::activeSpaceChanged, 2.0, 2.5},
                         {Context::wakeResume, 2.0, 2.5},
                         {Context::manualLayoutRestore, 0.35, 0.75}};
    for (const Case& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.context)));
        // The flag picks the delay: false gives the first validation's, true the retry's, which is
        // the longer one in each row.
        EXPECT_EQ(MenuBarManager::positionValidationTiming(row.context, false), row.first);
        EXPECT_EQ(MenuBarManager::positionValidationTiming(row.context, true), row.retry);
    }
}

TEST(StatusItemGeometryRulesTest, PlausibleFrames) {
    const Rect screen{0, 0, 1512, 982};
    struct Case {
        const char* name;
        Rect frame;
        bool plausible;
    };
    // The limits are measured between edges. At x -32 a 24 wide frame ends at -8, which passes,
    // while -32.5 ends at -8.5 and fails. The 10000 wide frame ends at 1000, well on the screen,
    // so its width alone must reject it.
    const Case rows[] = {
        {"24 wide, 10 below the top, 5 left of the screen", {-5, 948, 24, 24}, true},
        {"10000 wide", {-9000, 958, 10000, 24}, false},
        {"zero width", {100, 958, 0, 24}, false},
        {"right edge 8 left of the screen", {-32, 958, 24, 24}, true},
        {"right edge 8.5 left of the screen", {-32.5, 958, 24, 24}, false},
        {"left edge 8 past the right", {1520, 958, 24, 24}, true},
        {"left edge 9 past the right", {1521, 958, 24, 24}, false},
        {"top 50 below", {100, 908, 24, 24}, true},
        {"top 51 below", {100, 907, 24, 24}, false},
        {"top 50 above", {100, 1008, 24, 24}, true},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MenuBarManager::isPlausibleStatusItemFrame(row.frame, screen), row.plausible);
    }
    EXPECT_FALSE(MenuBarManager::isPlausibleStatusItemFrame({100, 958, 24, 24}, std::nullopt));
}

TEST(StatusItemGeometryRulesTest, ScreenFrameContaining) {
    const Rect left{0, 0, 1512, 982}, right{1512, 0, 1512, 982}, alsoRight{1512, 0, 1600, 982};
    const Rect onRight{2000, 958, 24, 24};
    // A given screen wins outright, even though this frame starts at 2000, beyond its right edge
    // at 1512.
    EXPECT_EQ(MenuBarManager::screenFrameContaining(left, {right}, onRight), left);
    EXPECT_EQ(
        MenuBarManager::screenFrameContaining(std::nullopt, {left, right, alsoRight}, onRight),
        right);
    EXPECT_EQ(MenuBarManager::screenFrameContaining(std::nullopt, {left}, onRight), std::nullopt);
    // The frame spans 2000 to 3000, inside a screen that ends at 3024, and still gets no screen:
    // at 1000 wide it is refused for its size.
    EXPECT_EQ(MenuBarManager::screenFrameContaining(std::nullopt, {right}, {2000, 958, 1000, 24}),
              std::nullopt);
}

TEST(StatusItemGeometryRulesTest, SeparatorRightEdge) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> candidate, separator, expected;
    };
    // A candidate counts when it lies past the separator by at most 250: 350 is kept for a
    // separator at 100, 351 is not. Otherwise the edge is the separator plus 20. An infinite value
    // is treated as absent.
    const Case rows[] = {
        {120.0, 100.0, 120.0},
        {100.0, 100.0, 120.0},
        {351.0, 100.0, 120.0},
        {350.0, 100.0, 350.0},
        {80.0, std::nullopt, 80.0},
        {std::nullopt, std::nullopt, std::nullopt},
        {80.0, inf, 80.0},
        {inf, std::nullopt, std::nullopt},
        {std::nullopt, 100.0, 120.0},
        // Where adding 20 changes nothing, 1 is added instead.
        {std::nullopt, 1e300, 1e300 + 1},
    };
    for (const Case& row : rows) {
        EXPECT_EQ(MenuBarManager::separatorRightEdge(row.candidate, row.separator), row.expected);
    }
}

TEST(StatusItemGeometryRulesTest, WideIconBlock) {
    // At 120 the block ends between 137 and 138, and at 119 it does not apply even against 10.
    // Zero or NaN as the second value does not block.
    EXPECT_TRUE(MenuBarManager::shouldBlockHiddenMoveForWideIcon(120, 137));
    EXPECT_FALSE(MenuBarManager::shouldBlockHiddenMoveForWideIcon(120, 138));
    EXPECT_FALSE(MenuBarManager::shouldBlockHiddenMoveForWideIcon(119, 10));
    EXPECT_FALSE(MenuBarManager::shouldBlockHiddenMoveForWideIcon(200, 0));
    EXPECT_FALSE(MenuBarManager::shouldBlockHiddenMoveForWideIcon(200, std::nan("")));
}

}  // namespace
}  // namespace tovelin
