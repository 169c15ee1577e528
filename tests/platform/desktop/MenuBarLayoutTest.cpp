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

TEST(MenuBarLayout, APositionOrdersAndThePackingHasNoHoles) {
    // Stored 600 and 300: a pixel position sorts by its distance, but the bar packs tightly.
    auto placed = layOutMenuBar(plainBar(), {{1, 24, false, 600, 1}, {2, 24, false, 300, 2}});
    EXPECT_EQ(ids(placed), (std::vector<std::uint64_t>{2, 1}));
    EXPECT_EQ(rightEdges(placed), (std::vector<double>{1512, 1480}));
    // Taking an item away (or shrinking it) moves every item to its left right by what it freed.
    std::vector<LayoutEntry> three{
        {1, 24, false, 20, 1}, {2, 40, false, 60, 2}, {3, 24, false, 120, 3}};
    double before = layOutMenuBar(plainBar(), three)[2].frame.maxX();
    three[1].width = 10;
    EXPECT_EQ(layOutMenuBar(plainBar(), three)[2].frame.maxX(), before + 30);
    three.erase(three.begin() + 1);
    EXPECT_EQ(layOutMenuBar(plainBar(), three)[1].frame.maxX(), before + 48);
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

TEST(MenuBarLayout, ADropLandsBetweenTheNeighboursAroundItsX) {
    LayoutBar bar = plainBar();
    bar.housing = Rect{662, 958, 188, 24};
    // One fixed item (the clock, 100 wide), then five 24-point items, packed with an 8-point gap:
    // right edges 1404, 1372, 1340, 1308, 1276, so centres 1392, 1360, 1328, 1296, 1264.
    std::vector<LayoutEntry> fixed{{100, 100, true, std::nullopt, 0}};
    std::vector<LayoutEntry> others;
    std::vector<Rect> shown;
    for (std::uint64_t k = 0; k < 5; ++k) {
        others.push_back({k + 1, 24, false, 100.0 + 32 * k, k + 1});
        shown.push_back({1380.0 - 32 * k, 958, 24, 24});
    }
    LayoutEntry dropped{9, 24, false, std::nullopt, 9};
    struct Row {
        const char* name;
        double x;
        std::size_t index;
    } rows[] = {
        {"right of every centre", 1400, 0},
        {"on the clock", 1450, 0},
        {"between the first two centres", 1380, 1},
        {"exactly on a centre: just left of it", 1360, 2},
        {"a hair right of that centre", 1360.5, 1},
        {"left of every centre", 1000, 5},
        {"far left", 10, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dropIndex(bar, fixed, others, shown, dropped, row.x), row.index);
    }
}

TEST(MenuBarLayout, ADropUnderTheHousingLandsWhollyRightOfIt) {
    LayoutBar bar = plainBar();
    bar.housing = Rect{662, 958, 188, 24};
    auto packed = [](const std::vector<double>& widths) {
        std::vector<LayoutEntry> entries;
        for (std::size_t k = 0; k < widths.size(); ++k)
            entries.push_back({k + 1, widths[k], false, std::nullopt, k + 1});
        return entries;
    };
    auto framesOf = [&](const std::vector<LayoutEntry>& entries) {
        std::vector<Rect> frames;
        for (const auto& p : placeInOrder(bar, entries))
            frames.push_back(p.frame);
        return frames;
    };
    LayoutEntry dropped{9, 40, false, std::nullopt, 9};
    // Items 300, 200 and 30 wide: the third stands at 966..996, and the dropped item fits after
    // it at 918..958, clear of the housing (662..850).
    auto three = packed({300, 200, 30});
    EXPECT_EQ(dropIndex(bar, {}, three, framesOf(three), dropped, 700), 3u);
    // A third item 100 wide (896..996) leaves 848..888 after it, under the housing's edge: the
    // drop lands before it.
    auto wider = packed({300, 200, 100});
    EXPECT_EQ(dropIndex(bar, {}, wider, framesOf(wider), dropped, 700), 2u);
    // The same wherever under the housing, its left edge included; its right edge is outside,
    // where the neighbours count again.
    EXPECT_EQ(dropIndex(bar, {}, wider, framesOf(wider), dropped, 662), 2u);
    EXPECT_EQ(dropIndex(bar, {}, wider, framesOf(wider), dropped, 850), 3u);
    // No place wholly right of the housing for an item this wide: the right-most place.
    auto one = packed({24});
    LayoutEntry huge{9, 700, false, std::nullopt, 9};
    EXPECT_EQ(dropIndex(bar, {}, one, framesOf(one), huge, 700), 0u);
}

// A drag landing a slot off slips from the place it was aimed at to the next one; a slip never
// leaves the item under the housing when the place aimed at was clear of it.
TEST(MenuBarLayout, ASlipNeverRestsUnderTheHousingWhenTheAimWasClear) {
    LayoutBar bar = plainBar();
    bar.housing = Rect{662, 958, 188, 24};
    // Items 300, 200, 300 and 24 wide stand at 1212..1512, 1004..1204, 696..996 and 664..688. A
    // dropped item 40 wide stands at 616..656 as the last (index 4), left of the housing; at
    // 648..688 at index 3, under it; at 956..996 at index 2, clear of it on its right.
    std::vector<LayoutEntry> others;
    const double widths[] = {300, 200, 300, 24};
    for (std::uint64_t k = 0; k < 4; ++k)
        others.push_back({k + 1, widths[k], false, std::nullopt, k + 1});
    const LayoutEntry dropped{9, 40, false, std::nullopt, 9};
    struct Row {
        const char* name;
        std::size_t aimed, slipped, rests;
    } rows[] = {
        {"no slip rests where it was aimed, under the housing too", 3, 3, 3},
        {"a slip from a clear place under the housing rests right of it", 4, 3, 2},
        {"a slip from under the housing to a clear place stays", 3, 4, 4},
        {"a slip between clear places stays", 2, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(restingPlace(bar, {}, others, dropped, row.aimed, row.slipped), row.rests);
    }
}

}  // namespace
}  // namespace tovelin::platform::desktop
