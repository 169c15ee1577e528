/*
 * Turns a list of status items and one bar's measurements into frames, and a drop point into an
 * index in that list. Layout runs packingOrder, then placeInOrder, which walks a cursor leftwards
 * and asks isOccluded about each frame. Where the camera housing matters, the drop functions place
 * trial orders through placeInOrder, so a tried place follows the same rules as the real layout.
 * Indexes run right to left, so a larger index stands further left. No state is kept between
 * calls.
 */
#include "platform/desktop/MenuBarLayout.h"

#include <algorithm>
#include <cmath>

namespace tovelin::platform::desktop {

bool isUsableKey(std::optional<double> key) {
    return key && std::isfinite(*key) && *key >= 0;
}

bool isPixelPosition(double key) {
    return key > 10 && key < 9000;
}

std::vector<LayoutEntry> packingOrder(std::vector<LayoutEntry> entries) {
    // Both sorts must be stable: the fixed items keep the order they were given in, and the second
    // sort starts after them.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const LayoutEntry& e) { return e.fixed; });
    auto firstMovable =
        std::find_if(entries.begin(), entries.end(), [](const LayoutEntry& e) { return !e.fixed; });
    std::stable_sort(firstMovable, entries.end(), [](const LayoutEntry& a, const LayoutEntry& b) {
        // Testing usability first keeps NaN out of the comparisons below, which would otherwise
        // break the ordering std::stable_sort requires. Keys 200, none and 5 come out as none, 5,
        // 200 from the right.
        bool aKeyed = isUsableKey(a.key), bKeyed = isUsableKey(b.key);
        if (aKeyed != bKeyed)
            return !aKeyed;  // unkeyed right-most
        if (!aKeyed)
            return a.creationOrder > b.creationOrder;  // newest first
        if (*a.key != *b.key)
            return *a.key < *b.key;
        return a.creationOrder < b.creationOrder;
    });
    return entries;
}

bool isOccluded(const LayoutBar& bar, const Rect& frame) {
    if (frame.width() <= 0)
        return false;
    // The comparisons are strict, so touching is not overlapping: with a housing from 700 to 900,
    // a frame starting at 900 is in sight and one starting at 899 is not.
    if (bar.housing && frame.maxX() > bar.housing->minX() && frame.minX() < bar.housing->maxX())
        return true;
    double menusMinX = bar.screenFrame.minX();
    // An item pushed wholly past the screen's left edge does not count as under the menus.
    return bar.frontMenusMaxX > menusMinX && frame.maxX() > menusMinX &&
           frame.minX() < bar.frontMenusMaxX;
}

std::vector<PlacedItem> placeInOrder(const LayoutBar& bar,
                                     const std::vector<LayoutEntry>& ordered) {
    std::vector<PlacedItem> placed;
    placed.reserve(ordered.size());
    const double y = bar.screenFrame.maxY() - bar.barHeight;
    double cursor = bar.screenFrame.maxX() - bar.rightInset;
    bool pastFixed = false;
    for (const LayoutEntry& e : ordered) {
        // The host room is taken once, before the first movable item, which relies on the fixed
        // items coming first. With the right end at 1440, a gap of 8, a fixed item 60 wide and a
        // room of 100, the cursor goes 1440, 1372, 1272, and the first movable item ends at 1272.
        if (!e.fixed && !pastFixed) {
            cursor -= bar.hostRoom;
            pastFixed = true;
        }
        double width = std::max(0.0, e.width);
        Rect frame{cursor - width, y, width, bar.barHeight};
        placed.push_back({e.id, frame, isOccluded(bar, frame)});
        // The gap is taken even after an item of zero width.
        cursor = frame.minX() - bar.gap;
    }
    return placed;
}

double hostRoomMaxX(const LayoutBar& bar, const std::vector<PlacedItem>& placed,
                    std::size_t fixedCount) {
    // Repeats the cursor of placeInOrder up to the point where it subtracts the room; with no
    // fixed items this is the bar's right end less the inset.
    double cursor = bar.screenFrame.maxX() - bar.rightInset;
    for (std::size_t k = 0; k < fixedCount && k < placed.size(); ++k)
        cursor = placed[k].frame.minX() - bar.gap;
    return cursor;
}

std::vector<PlacedItem> layOutMenuBar(const LayoutBar& bar, std::vector<LayoutEntry> entries) {
    return placeInOrder(bar, packingOrder(std::move(entries)));
}

namespace {

/// Where the dropped item would stand inserted at index `k` of `others`.
Rect frameAt(const LayoutBar& bar, const std::vector<LayoutEntry>& fixed,
             const std::vector<LayoutEntry>& others, const LayoutEntry& dropped, std::size_t k) {
    // Items from `k` on are left out because they would stand left of the dropped one and cannot
    // move it.
    std::vector<LayoutEntry> order = fixed;
    order.insert(order.end(), others.begin(), others.begin() + static_cast<long>(k));
    order.push_back(dropped);
    return placeInOrder(bar, order).back().frame;
}

/// The left-most place at or right of `k` where the dropped item stands clear of the housing on
/// its right; the right-most place when there is none.
std::size_t clearOfHousingFrom(const LayoutBar& bar, const std::vector<LayoutEntry>& fixed,
                               const std::vector<LayoutEntry>& others, const LayoutEntry& dropped,
                               std::size_t k) {
    // Raising `k` first lets the unsigned loop test the starting index and still stop after 0:
    // from 2 it tries 2, 1, 0. The housing must be present here, as the callers make sure.
    for (++k; k-- > 0;)
        if (frameAt(bar, fixed, others, dropped, k).minX() >= bar.housing->maxX())
            return k;
    return 0;
}

}  // namespace

std::size_t dropIndex(const LayoutBar& bar, const std::vector<LayoutEntry>& fixed,
                      const std::vector<LayoutEntry>& others, const std::vector<Rect>& shown,
                      const LayoutEntry& dropped, double x) {
    if (bar.housing && x >= bar.housing->minX() && x < bar.housing->maxX())
        return clearOfHousingFrom(bar, fixed, others, dropped, others.size());
    // Counts the shown items whose centre is at or right of x: centres 1200, 1160, 1120 and x =
    // 1160 give index 2.
    std::size_t k = 0;
    while (k < others.size() && k < shown.size() && shown[k].midX() >= x)
        ++k;
    return k;
}

std::size_t restingPlace(const LayoutBar& bar, const std::vector<LayoutEntry>& fixed,
                         const std::vector<LayoutEntry>& others, const LayoutEntry& dropped,
                         std::size_t aimed, std::size_t slipped) {
    auto underHousing = [&](std::size_t k) {
        const Rect frame = frameAt(bar, fixed, others, dropped, k);
        return frame.maxX() > bar.housing->minX() && frame.minX() < bar.housing->maxX();
    };
    // The order of these tests matters: underHousing dereferences the housing, so its absence has
    // to be ruled out first.
    if (slipped == aimed || !bar.housing || !underHousing(slipped) || underHousing(aimed))
        return slipped;
    // The search starts at the slipped index and only goes down, so the item rests there or
    // further right.
    return clearOfHousingFrom(bar, fixed, others, dropped, slipped);
}

std::vector<Rect> menuTitleFrames(const Rect& band, const std::vector<std::string>& menus) {
    constexpr double kMenusLeftMargin = 12;
    constexpr double kAppleMenuWidth = 30;
    constexpr double kMenuTitleCharWidth = 7;
    constexpr double kMenuTitlePadding = 20;
    std::vector<Rect> frames;
    if (menus.empty())
        return frames;
    double x = band.minX() + kMenusLeftMargin;
    frames.push_back({x, band.minY(), kAppleMenuWidth, band.height()});
    x += kAppleMenuWidth;
    for (const auto& title : menus) {
        // With the band starting at 0, the Apple menu spans 12 to 42 and "File" is 4 * 7 + 20 = 48
        // wide, so it spans 42 to 90, where the next title begins.
        double w = kMenuTitleCharWidth * static_cast<double>(title.size()) + kMenuTitlePadding;
        frames.push_back({x, band.minY(), w, band.height()});
        x += w;
    }
    return frames;
}

}  // namespace tovelin::platform::desktop
