#include "platform/desktop/MenuBarLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovelin::platform::desktop {

namespace {
// A pixel position within this distance of the cursor counts as the cursor itself, so a position
// written from a frame reads back to the same frame whatever the rounding of the subtraction.
constexpr double kSnap = 0.01;
}  // namespace

bool isUsableKey(std::optional<double> key) {
    return key && std::isfinite(*key) && *key >= 0;
}

bool isPixelPosition(double key) {
    return key > 10 && key < 9000;
}

std::vector<LayoutEntry> packingOrder(std::vector<LayoutEntry> entries) {
    std::stable_partition(entries.begin(), entries.end(),
                          [](const LayoutEntry& e) { return e.fixed; });
    auto firstMovable =
        std::find_if(entries.begin(), entries.end(), [](const LayoutEntry& e) { return !e.fixed; });
    std::stable_sort(firstMovable, entries.end(), [](const LayoutEntry& a, const LayoutEntry& b) {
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
    if (bar.housing && frame.maxX() > bar.housing->minX() && frame.minX() < bar.housing->maxX())
        return true;
    double menusMinX = bar.screenFrame.minX();
    return bar.frontMenusMaxX > menusMinX && frame.maxX() > menusMinX &&
           frame.minX() < bar.frontMenusMaxX;
}

std::vector<PlacedItem> placeInOrder(const LayoutBar& bar, const std::vector<LayoutEntry>& ordered,
                                     bool honourPixelPositions) {
    std::vector<PlacedItem> placed;
    placed.reserve(ordered.size());
    const double screenMaxX = bar.screenFrame.maxX();
    const double y = bar.screenFrame.maxY() - bar.barHeight;
    double cursor = screenMaxX - bar.rightInset;
    for (const LayoutEntry& e : ordered) {
        double right = cursor;
        if (honourPixelPositions && !e.fixed && isUsableKey(e.key) && isPixelPosition(*e.key)) {
            double wanted = screenMaxX - *e.key;
            if (wanted < cursor - kSnap)
                right = wanted;
        }
        double width = std::max(0.0, e.width);
        Rect frame{right - width, y, width, bar.barHeight};
        placed.push_back({e.id, frame, isOccluded(bar, frame)});
        cursor = frame.minX() - bar.gap;
    }
    return placed;
}

std::vector<PlacedItem> layOutMenuBar(const LayoutBar& bar, std::vector<LayoutEntry> entries) {
    return placeInOrder(bar, packingOrder(std::move(entries)));
}

std::optional<std::size_t> nearestSlot(const LayoutBar& bar, const std::vector<Rect>& slots,
                                       double x) {
    if (slots.empty())
        return std::nullopt;
    bool underHousing = bar.housing && x >= bar.housing->minX() && x < bar.housing->maxX();
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        double centre = slots[i].midX();
        // A slot that reaches under the housing would leave the dropped icon out of sight.
        if (underHousing && slots[i].minX() < bar.housing->maxX())
            continue;
        double distance = std::abs(centre - x);
        // Slots run right to left, so the first of two equal distances is the right-most.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (!best && underHousing) {
        LayoutBar plain = bar;
        plain.housing.reset();
        return nearestSlot(plain, slots, x);
    }
    return best;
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
        double w = kMenuTitleCharWidth * static_cast<double>(title.size()) + kMenuTitlePadding;
        frames.push_back({x, band.minY(), w, band.height()});
        x += w;
    }
    return frames;
}

}  // namespace tovelin::platform::desktop
