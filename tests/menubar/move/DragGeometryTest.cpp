#include <gtest/gtest.h>

#include "menubar/move/AccessibilityInteractionPolicy.h"

namespace tovelin {
namespace {

using platform::Point;
using platform::Rect;
using Policy = AccessibilityInteractionPolicy;
using Lane = Policy::MoveTargetLane;

ScreenSnapshot screens(std::vector<Rect> frames) {
    ScreenSnapshot s;
    for (const Rect& f : frames)
        s.screens.push_back({f, 0, std::nullopt});
    if (!frames.empty())
        s.mainScreenFrame = frames.front();
    return s;
}

const Rect kPrimary{0, 0, 1440, 900};

TEST(DragGeometryTest, ResolveScreenPoint) {
    const std::vector<Rect> two = {kPrimary, {1440, 0, 1440, 900}};
    EXPECT_EQ(Policy::resolveScreenPoint({}, std::nullopt, {5000, 5}, 2), (Point{5000, 5}));
    // A screen-local point of the reference screen is shifted onto it.
    EXPECT_EQ(Policy::resolveScreenPoint(two, two[1], {100, 10}, 2), (Point{1540, 10}));
    // A point on a screen stays.
    EXPECT_EQ(Policy::resolveScreenPoint(two, std::nullopt, {100, 10}, 2), (Point{100, 10}));
    // Off every screen: the nearest screen-local reading; equal distances favour the first.
    const std::vector<Rect> far = {{3000, 0, 500, 900}, {-3500, 0, 500, 900}};
    EXPECT_EQ(Policy::resolveScreenPoint(far, std::nullopt, {100, 10}, 2), (Point{3100, 10}));
    const std::vector<Rect> tie = {{2600, 0, 500, 900}, {-2600, 0, 500, 900}};
    EXPECT_EQ(Policy::resolveScreenPoint(tie, std::nullopt, {100, 10}, 2), (Point{2700, 10}));
    EXPECT_EQ(Policy::resolveScreenPoint(two, std::nullopt, {100, 5000}, 2), (Point{100, 5000}));
}

TEST(DragGeometryTest, EventPointOnOneScreen) {
    const auto one = screens({kPrimary});
    EXPECT_EQ(Policy::eventPoint(std::nullopt, {50, 888}, one), (Point{50, 12}));
    EXPECT_EQ(Policy::eventPoint(std::nullopt, {50, 12}, one), (Point{50, 12}));
    EXPECT_EQ(Policy::eventPoint(std::nullopt, {50, 905}, one), (Point{50, 1}));
    // Without screens the main screen (here none) gives the top: y ends at 1.
    EXPECT_EQ(Policy::eventPoint(std::nullopt, {50, 12}, ScreenSnapshot{}), (Point{50, 1}));
}

TEST(DragGeometryTest, EventPointWithAScreenAboveThePrimary) {
    // The upper screen's menu bar lies at y -900 to -876 in event coordinates.
    const auto stacked = screens({kPrimary, {0, 900, 1440, 900}});
    struct Case {
        const char* name;
        Point given;
        Point expected;
    };
    const Case rows[] = {
        {"event point on the upper bar stays", {100, -888}, {100, -888}},
        {"AppKit point on the upper bar flips", {100, 1788}, {100, -888}},
        {"event point on the primary bar stays", {100, 12}, {100, 12}},
        {"AppKit point on the primary bar flips", {100, 888}, {100, 12}},
        {"far above is clamped to the upper screen", {100, -950}, {100, -899}},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Policy::eventPoint(std::nullopt, row.given, stacked), row.expected);
    }
}

TEST(DragGeometryTest, EventPointWithScreensOfDifferentTops) {
    // A 1920 x 1080 screen right of the primary, bottoms aligned: its top is 180 points higher,
    // its menu bar at event y -180 to -156.
    const auto side = screens({kPrimary, {1440, 0, 1920, 1080}});
    EXPECT_EQ(Policy::eventPoint(std::nullopt, {2000, -168}, side), (Point{2000, -168}));
    EXPECT_EQ(Policy::eventPoint(std::nullopt, {2000, 1068}, side), (Point{2000, -168}));
    EXPECT_EQ(Policy::eventPoint(std::nullopt, {100, 888}, side), (Point{100, 12}));
}

TEST(DragGeometryTest, OnScreenTestUsesTheAccessibilityConvention) {
    const auto stacked = screens({kPrimary, {0, 900, 1440, 900}});
    // The centre of an icon on the upper screen's menu bar, as Accessibility reports it.
    EXPECT_TRUE(Policy::isPointOnScreen({100, -888}, stacked));
    // 1 point beyond an edge is still on screen, 2.5 points beyond is not.
    EXPECT_TRUE(Policy::isPointOnScreen({-1, 12}, stacked));
    EXPECT_FALSE(Policy::isPointOnScreen({-2.5, 12}, stacked));
    EXPECT_FALSE(Policy::isPointOnScreen({100, -903}, stacked));
    // A point in the hole below the primary screen (AppKit y -888 would be this as an event y).
    EXPECT_FALSE(Policy::isPointOnScreen({100, 1788}, stacked));
    EXPECT_FALSE(Policy::isPointOnScreen({100, 12}, ScreenSnapshot{}));

    const auto side = screens({kPrimary, {1440, 0, 1920, 1080}});
    EXPECT_TRUE(Policy::isPointOnScreen({2000, -168}, side));
    EXPECT_FALSE(Policy::isPointOnScreen({100, -168}, side));
}

// A move keeps the frame of the screen its bar stood on when it began. The laptop (right of a
// 2560-wide display) is then made primary: it now starts at x 0. Read against the frame it had,
// an icon's centre on its bar would count as local to that frame and be shifted 2560 points
// right, off every screen; the move would not find the icon it had half moved.
TEST(DragGeometryTest, AReferenceScreenTheDisplaysNoLongerHaveIsLeftOut) {
    const Rect laptopBefore{2560, 0, 1512, 982};
    const auto after = screens({{0, 0, 1512, 982}, {-2560, 0, 2560, 1440}});
    const Point icon{962, 12};
    EXPECT_TRUE(Policy::isPointOnScreen(icon, after, laptopBefore));
    EXPECT_EQ(Policy::eventPoint(laptopBefore, icon, after), icon);
    // While the displays still have the reference, a point local to it is shifted onto it.
    const auto before = screens({{0, 0, 2560, 1440}, laptopBefore});
    EXPECT_EQ(Policy::eventPoint(laptopBefore, {100, 470}, before).x, 2660);
}

TEST(DragGeometryTest, NotchSafeDragSource) {
    const Rect notched{0, 0, 1512, 982};
    ScreenGeometry screen{notched, 32, Rect{838, 945, 674, 37}};
    const std::vector<ScreenGeometry> list = {screen};
    // Icon 830–852 next to an area starting at 838: the drag starts at 848.
    auto adjusted = Policy::notchSafeDragSource(std::nullopt, list, {830, 6, 22, 24});
    ASSERT_TRUE(adjusted);
    EXPECT_EQ(adjusted->x, 848);
    EXPECT_EQ(adjusted->y, 18);
    // Wholly left of the area: no safe point.
    EXPECT_FALSE(Policy::notchSafeDragSource(std::nullopt, list, {800, 6, 46, 24}));
    // Clear of the housing: the centre.
    EXPECT_EQ(Policy::notchSafeDragSource(std::nullopt, list, {1000, 6, 22, 24}),
              (Point{1011, 18}));
    // Below the top band, or on a screen without an area: the centre.
    EXPECT_EQ(Policy::notchSafeDragSource(std::nullopt, list, {800, 400, 46, 24}),
              (Point{823, 412}));
    const std::vector<ScreenGeometry> plain = {{notched, 0, std::nullopt}};
    EXPECT_EQ(Policy::notchSafeDragSource(std::nullopt, plain, {800, 6, 46, 24}), (Point{823, 18}));

    // A notched screen above a plain primary: its icons are found in Accessibility terms.
    const std::vector<ScreenGeometry> stacked = {
        {{0, 0, 1440, 900}, 0, std::nullopt}, {{0, 900, 1512, 982}, 32, Rect{838, 1845, 674, 37}}};
    EXPECT_FALSE(Policy::notchSafeDragSource(std::nullopt, stacked, {800, -976, 46, 24}));
    auto upper = Policy::notchSafeDragSource(std::nullopt, stacked, {830, -976, 22, 24});
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->x, 848);
}

TEST(DragGeometryTest, UnderTheCameraHousing) {
    // The housing of a 1512-point screen spans 662 to 850, between its band's two parts.
    const Rect notched{0, 0, 1512, 982};
    const std::vector<ScreenGeometry> list = {
        {notched, 32, Rect{850, 945, 662, 37}, Rect{0, 945, 662, 37}},
        {{1512, 0, 1920, 1080}, 0, std::nullopt, std::nullopt}};
    EXPECT_TRUE(Policy::isUnderCameraHousing(779.7, std::nullopt, list));
    EXPECT_TRUE(Policy::isUnderCameraHousing(663, notched, list));
    EXPECT_FALSE(Policy::isUnderCameraHousing(662, std::nullopt, list));
    EXPECT_FALSE(Policy::isUnderCameraHousing(850, std::nullopt, list));
    EXPECT_FALSE(Policy::isUnderCameraHousing(1000, std::nullopt, list));
    // The named screen decides; a screen without a housing has none.
    EXPECT_FALSE(Policy::isUnderCameraHousing(779.7, Rect{1512, 0, 1920, 1080}, list));
    EXPECT_FALSE(Policy::isUnderCameraHousing(1700, std::nullopt, list));
    EXPECT_FALSE(Policy::isUnderCameraHousing(779.7, std::nullopt, {}));
}

TEST(DragGeometryTest, NotchSafeDragSourceOnScreensBelowAndLeftOfThePrimary) {
    // Icons in Accessibility terms on a notched screen below a plain primary (its menu bar at
    // event y 900 to 937), and on one left of it and 500 points lower (its bar at 418 to 455).
    // Only icons in the top band of their own screen are moved clear of the housing.
    const Rect primary{0, 0, 1440, 900};
    const std::vector<ScreenGeometry> below = {{primary, 0, std::nullopt},
                                               {{0, -982, 1512, 982}, 32, Rect{838, -37, 674, 37}}};
    const std::vector<ScreenGeometry> left = {
        {primary, 0, std::nullopt}, {{-1512, -500, 1512, 982}, 32, Rect{-674, 445, 674, 37}}};
    struct Row {
        const char* name;
        const std::vector<ScreenGeometry>& screens;
        Rect icon;
        std::optional<Point> expected;
    };
    const Row rows[] = {
        {"below: on the bar next to the housing", below, {830, 906, 22, 24}, Point{848, 918}},
        {"below: on the bar under the housing", below, {800, 906, 46, 24}, std::nullopt},
        {"below: far below the bar", below, {800, 1300, 46, 24}, Point{823, 1312}},
        {"left: on the bar next to the housing", left, {-682, 424, 22, 24}, Point{-664, 436}},
        {"left: on the bar under the housing", left, {-712, 424, 46, 24}, std::nullopt},
        {"left: below the bar", left, {-700, 700, 46, 24}, Point{-677, 712}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Policy::notchSafeDragSource(std::nullopt, row.screens, row.icon), row.expected);
    }
}

TEST(DragGeometryTest, FrameInLane) {
    auto frameAt = [](double mid) { return Rect{mid - 5, 0, 10, 22}; };
    struct Case {
        const char* name;
        Lane lane;
        std::optional<double> boundary;
        double mid;
        double separator;
        bool inLane;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case rows[] = {
        {"hidden band lower edge", Lane::hidden, 900.0, 906, 1000, true},
        {"hidden band below the margin", Lane::hidden, 900.0, 905.9, 1000, false},
        {"hidden band upper edge", Lane::hidden, 900.0, 994, 1000, true},
        {"hidden narrow band", Lane::hidden, 995.0, 996.25, 1000, true},
        {"hidden narrow band below", Lane::hidden, 995.0, 996.2, 1000, false},
        {"hidden strict band", Lane::hidden, 998.0, 999.5, 1000, true},
        {"hidden strict band edge", Lane::hidden, 998.0, 998, 1000, false},
        {"hidden without boundary", Lane::hidden, std::nullopt, 993.9, 1000, true},
        {"hidden without boundary, near", Lane::hidden, std::nullopt, 994, 1000, false},
        {"hidden with boundary right of separator", Lane::hidden, 1100.0, 50, 1000, true},
        {"from always hidden needs a boundary", Lane::hiddenFromAlwaysHidden, std::nullopt, 950,
         1000, false},
        {"from always hidden in band", Lane::hiddenFromAlwaysHidden, 900.0, 950, 1000, true},
        {"from always hidden non-finite separator", Lane::hiddenFromAlwaysHidden, 900.0, 950, nan,
         false},
        {"always hidden", Lane::alwaysHidden, std::nullopt, 993.9, 1000, true},
        {"always hidden near", Lane::alwaysHidden, std::nullopt, 994, 1000, false},
        {"visible without boundary", Lane::visible, std::nullopt, 994, 1000, true},
        {"visible band", Lane::visible, 1200.0, 1006, 1000, true},
        {"visible band below margin", Lane::visible, 1200.0, 1005, 1000, false},
        {"visible from always hidden band end", Lane::visibleFromAlwaysHidden, 1200.0, 1194, 1000,
         true},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Policy::isFrameInLane(row.lane, row.boundary, frameAt(row.mid), row.separator, 6),
                  row.inLane);
    }
    // A cap below 1 is the margin itself.
    EXPECT_TRUE(Policy::isFrameInLane(Lane::hidden, 900.0, frameAt(900.5), 1000, 0.5));
}

TEST(DragGeometryTest, DropTargetX) {
    struct Case {
        Lane lane;
        std::optional<double> boundary;
        double width;
        double separator;
        double expected;
    };
    const Case rows[] = {
        {Lane::hidden, 900.0, 22, 1000, 967.1},
        {Lane::hidden, 980.0, 22, 1000, 990},
        {Lane::hidden, std::nullopt, 22, 1000, 918},
        {Lane::hidden, std::nullopt, 60, 1000, 790},
        {Lane::hidden, 700.0, 60, 1000, 880},
        {Lane::hidden, 1000.0, 22, 1000, 918},  // no gap: the fallback
        {Lane::hiddenFromAlwaysHidden, 980.0, 22, 1000, 985},
        {Lane::hiddenFromAlwaysHidden, std::nullopt, 60, 1000, 880},
        {Lane::alwaysHidden, std::nullopt, 22, 600, 558},
        {Lane::alwaysHidden, std::nullopt, 60, 600, 500},
        {Lane::visible, 1200.0, 22, 1000, 1100},
        {Lane::visible, 1030.0, 22, 1000, 1011},
        {Lane::visible, std::nullopt, 22, 1000, 1001},
        {Lane::visibleFromAlwaysHidden, 1001.0, 22, 1000, 1001},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(std::string(moveTargetLaneName(row.lane)) + " " +
                     std::to_string(row.boundary.value_or(-1)));
        EXPECT_NEAR(Policy::dropTargetX(row.lane, row.boundary, row.width, row.separator),
                    row.expected, 1e-9);
    }
}

// The housing of the default laptop spans 662–850: a drop there would rest right of it, so a
// lane left of the separators takes its drop just left of the housing, or none when the lane
// does not reach there; a visible lane, a drop clear of the housing or a screen without one keep
// theirs.
TEST(DragGeometryTest, HousingClearDropX) {
    const Rect notched{0, 0, 1512, 982};
    const std::vector<ScreenGeometry> list = {
        {notched, 32, Rect{850, 945, 662, 37}, Rect{0, 945, 662, 37}}};
    const std::vector<ScreenGeometry> plain = {{notched, 0, std::nullopt}};
    struct Case {
        const char* what;
        Lane lane;
        std::optional<double> boundary;
        double separator;
        double x;
        std::optional<double> expected;
        const std::vector<ScreenGeometry>* screens;
    };
    const Case rows[] = {
        {"Always Hidden reaching under the housing", Lane::alwaysHidden, std::nullopt, 774, 730,
         646.0, &list},
        {"Hidden without a boundary", Lane::hidden, std::nullopt, 814, 785, 646.0, &list},
        {"Hidden reaching left of the housing", Lane::hidden, 318.0, 814, 764, 646.0, &list},
        {"Hidden wholly under the housing", Lane::hiddenFromAlwaysHidden, 774.0, 814, 785,
         std::nullopt, &list},
        {"Hidden lane starting at the housing", Lane::hidden, 640.0, 814, 785, std::nullopt, &list},
        {"a drop clear of the housing", Lane::alwaysHidden, std::nullopt, 600, 558, 558.0, &list},
        {"a drop right of the housing", Lane::hidden, 860.0, 1000, 967, 967.0, &list},
        {"a visible lane", Lane::visible, 1100.0, 800, 810, 810.0, &list},
        {"no housing", Lane::hiddenFromAlwaysHidden, 774.0, 814, 785, 785.0, &plain},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Policy::housingClearDropX(row.lane, row.boundary, 24, row.separator, row.x,
                                            notched, *row.screens),
                  row.expected);
    }
}

}  // namespace
}  // namespace tovelin
