/*
 * Pins down which edges belong to a rectangle, the arithmetic of the rectangle operations, and the
 * conversion between AppKit coordinates, where y grows upwards, and event coordinates, where y
 * grows downwards. The conversions take the height of the primary screen's top edge as an argument
 * and are checked both ways, so each must undo the other.
 */
#include <gtest/gtest.h>

#include "platform/geometry/Geometry.h"

namespace tovelin::platform {
namespace {

TEST(Geometry, EdgeRules) {
    const Rect r{10, 20, 100, 50};  // x 10..110, y 20..70
    struct Row {
        const char* name;
        Point p;
        bool contains;
        bool mouseInUnflipped;
        bool mouseInFlipped;
    } rows[] = {
        {"min corner", {10, 20}, true, false, true},
        {"top edge", {50, 70}, false, true, false},
        {"bottom edge", {50, 20}, true, false, true},
        {"right edge", {110, 40}, false, false, false},
        {"left edge", {10, 40}, true, true, true},
        {"inside", {50, 40}, true, true, true},
        {"outside", {5, 40}, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(r.contains(row.p), row.contains);
        // Unflipped, the top edge is inside and the bottom edge outside: y = 70 hits and y = 20
        // misses. Flipped swaps the two, which here gives the same answers as contains. The left
        // edge counts in all three tests and the right edge in none.
        EXPECT_EQ(mouseInRect(row.p, r), row.mouseInUnflipped);
        EXPECT_EQ(mouseInRect(row.p, r, true), row.mouseInFlipped);
    }
}

TEST(Geometry, RectOperations) {
    Rect negative{110, 70, -100, -50};
    EXPECT_EQ(negative.standardized(), (Rect{10, 20, 100, 50}));
    // The result covers the whole source: x 0.5..10.5 grows to 0..11 and y 1.2..11.2 to 1..12, so
    // both sides become 11.
    EXPECT_EQ((Rect{0.5, 1.2, 10, 10}).integral(), (Rect{0, 1, 11, 11}));
    EXPECT_EQ((Rect{0, 0, 10, 10}).insetBy(2, 3), (Rect{2, 3, 6, 4}));
    EXPECT_EQ((Rect{0, 0, 10, 10}).unionWith(Rect{20, 5, 5, 10}), (Rect{0, 0, 25, 15}));
    EXPECT_EQ((Rect{0, 0, 10, 10}).unionWith(Rect{}), (Rect{0, 0, 10, 10}));
    EXPECT_EQ((Rect{0, 0, 10, 10}).intersection(Rect{5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
    EXPECT_FALSE(
        (Rect{0, 0, 10, 10}).intersection(Rect{10, 0, 5, 5}));  // touching edges share nothing
}

TEST(Geometry, ConversionUsesThePrimaryTopEdge) {
    // A primary screen 982 high and a screen above it: a point on the upper screen has a negative
    // event y, and a rectangle's top edge becomes its event origin.
    const double primaryMaxY = 982;
    struct Row {
        const char* name;
        Point appKit;
        Point event;
    } rows[] = {
        {"primary top-left", {0, 982}, {0, 0}},
        {"primary bottom", {100, 0}, {100, 982}},
        {"screen above", {200, 1500}, {200, -518}},
        {"screen left", {-300, 500}, {-300, 482}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(toEventPoint(row.appKit, primaryMaxY), row.event);
        EXPECT_EQ(toAppKitPoint(row.event, primaryMaxY), row.appKit);
    }
    Rect menuBarItem{1300, 945, 30, 37};
    // The origin comes from the top edge, not from y alone: 982 - (945 + 37) = 0, so an item
    // touching the top of the primary screen starts at event y 0.
    EXPECT_EQ(toEventRect(menuBarItem, primaryMaxY), (Rect{1300, 0, 30, 37}));
    EXPECT_EQ(toAppKitRect(toEventRect(menuBarItem, primaryMaxY), primaryMaxY), menuBarItem);
}

}  // namespace
}  // namespace tovelin::platform
