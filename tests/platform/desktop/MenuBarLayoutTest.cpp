#include <gtest/gtest.h>

#include "platform/desktop/MenuBarLayout.h"

namespace tovelin::platform::desktop {
namespace {

LayoutBar plainBar(double gap = 8) {
    LayoutBar bar;
    bar.screenFrame = Rect{0, 0, 1512, 982};
    bar.barHeight = 24;
    bar.gap = gap;
    return bar;
}

std::vector<double> rightEdges(const std::vector<PlacedItem>& placed) {
    std::vector<double> out;
    for (const auto& p : placed)
        out.push_back(p.frame.maxX());
    return out;
}

std::vector<std::uint64_t> ids(const std::vector<PlacedItem>& placed) {
    std::vector<std::uint64_t> out;
    for (const auto& p : placed)
        out.push_back(p.id);
    return out;
}

TEST(MenuBarLayout, PacksFromTheRightWithTheGap) {
    // Two fixed items, then three items in listed order (keys that pack tightly).
    std::vector<LayoutEntry> entries{
        {1, 100, true, std::nullopt, 1}, {2, 30, true, std::nullopt, 2}, {3, 24, false, 146, 3},
        {4, 40, false, 178, 4},          {5, 20, false, 226, 5},
    };
    auto placed = layOutMenuBar(plainBar(8), entries);
    EXPECT_EQ(ids(placed), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(rightEdges(placed), (std::vector<double>{1512, 1404, 1366, 1334, 1286}));
    for (const auto& p : placed) {
        EXPECT_EQ(p.frame.maxY(), 982);
        EXPECT_EQ(p.frame.height(), 24);
    }
    // The gap is what separates neighbours.
    EXPECT_EQ(placed[1].frame.minX() - placed[2].frame.maxX(), 8);
    auto wide = layOutMenuBar(plainBar(20), entries);
    EXPECT_EQ(wide[0].frame.minX() - wide[1].frame.maxX(), 20);
}

TEST(MenuBarLayout, OrdersByStoredPosition) {
    struct Row {
        const char* name;
        std::vector<LayoutEntry> entries;
        std::vector<std::uint64_t> order;
    } rows[] = {
        {"ordinals next to the system items, pixels after",
         {{1, 20, false, 300, 1}, {2, 20, false, 1, 2}, {3, 20, false, 0, 3}},
         {3, 2, 1}},
        {"9000 and more sorts left of every pixel position",
         {{1, 20, false, 10000, 1}, {2, 20, false, 8999, 2}, {3, 20, false, 9000, 3}},
         {2, 3, 1}},
        {"ties go by creation order", {{7, 20, false, 400, 9}, {8, 20, false, 400, 4}}, {8, 7}},
        {"no position: next to the system items, newest first",
         {{1, 20, false, 0, 1}, {2, 20, false, std::nullopt, 2}, {3, 20, false, std::nullopt, 3}},
         {3, 2, 1}},
        {"negative or not finite counts as none",
         {{1, 20, false, 50, 1}, {2, 20, false, -40, 2}, {3, 20, false, NAN, 3}},
         {3, 2, 1}},
        {"fixed items first whatever their keys",
         {{1, 20, false, 0, 1}, {2, 20, true, 500, 2}},
         {2, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ids(layOutMenuBar(plainBar(), row.entries)), row.order);
    }
}

TEST(MenuBarLayout, PixelPositionIsTheDistanceFromTheRightEdge) {
    // Stored 600 and 300 with room to spare: the right edges stand exactly there.
    auto placed = layOutMenuBar(plainBar(), {{1, 24, false, 600, 1}, {2, 24, false, 300, 2}});
    EXPECT_EQ(rightEdges(placed), (std::vector<double>{1212, 912}));
    // Without room the item moves left of its neighbour instead of overlapping it.
    placed = layOutMenuBar(plainBar(), {{1, 400, false, 20, 1}, {2, 24, false, 100, 2}});
    EXPECT_EQ(placed[1].frame.maxX(), placed[0].frame.minX() - 8);
}

TEST(MenuBarLayout, LongSeparatorPushesItemsOffAndBack) {
    std::vector<LayoutEntry> entries{
        {1, 24, false, 0, 1},    // main icon
        {2, 14, false, 1, 2},    // separator
        {3, 26, false, 200, 3},  // items to its left
        {4, 30, false, 240, 4},
    };
    auto shown = layOutMenuBar(plainBar(), entries);
    entries[1].width = 10000;
    auto hidden = layOutMenuBar(plainBar(), entries);
    EXPECT_EQ(hidden[1].frame.width(), 10000);
    EXPECT_LT(hidden[1].frame.minX(), 0);
    for (std::size_t i = 2; i < hidden.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(hidden[i].frame.maxX(), -8000);  // entirely left of the screen
    }
    entries[1].width = 14;
    EXPECT_EQ(ids(layOutMenuBar(plainBar(), entries)), ids(shown));
    EXPECT_EQ(rightEdges(layOutMenuBar(plainBar(), entries)), rightEdges(shown));
}

TEST(MenuBarLayout, Occlusion) {
    LayoutBar bar = plainBar();
    bar.housing = Rect{662, 945, 188, 37};
    bar.frontMenusMaxX = 300;
    struct Row {
        const char* name;
        Rect frame;
        bool occluded;
    } rows[] = {
        {"clear of both", Rect{900, 945, 24, 37}, false},
        {"touches the housing's right edge", Rect{850, 945, 24, 37}, false},
        {"overlaps the housing", Rect{840, 945, 24, 37}, true},
        {"under the housing", Rect{700, 945, 24, 37}, true},
        {"overlaps the menus", Rect{290, 945, 24, 37}, true},
        {"left of the screen", Rect{-500, 945, 24, 37}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isOccluded(bar, row.frame), row.occluded);
    }
}

TEST(MenuBarLayout, NearestSlot) {
    LayoutBar bar = plainBar();
    bar.housing = Rect{662, 945, 188, 37};
    // Slots right to left: centres 1000, 900, 600.
    std::vector<Rect> slots{{988, 945, 24, 37}, {888, 945, 24, 37}, {588, 945, 24, 37}};
    struct Row {
        const char* name;
        double x;
        std::size_t slot;
    } rows[] = {
        {"on a slot", 1000, 0},
        {"nearer the second", 940, 1},
        {"equal distances take the right-most", 950, 0},
        {"left of everything", 100, 2},
        {"under the housing: nearest right of it", 700, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(nearestSlot(bar, slots, row.x), row.slot);
    }
    EXPECT_FALSE(nearestSlot(bar, {}, 500));
    // A slot whose centre is right of the housing but which reaches under it is passed over.
    EXPECT_EQ(nearestSlot(bar, {{988, 945, 24, 37}, {844, 945, 24, 37}}, 700), 0u);
    // With no slot right of the housing, the nearest one anywhere.
    EXPECT_EQ(nearestSlot(bar, {{588, 945, 24, 37}}, 700), 0u);
}

}  // namespace
}  // namespace tovelin::platform::desktop
