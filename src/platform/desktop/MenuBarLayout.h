#pragma once
// The menu bar's layout contract, as pure functions of the items and the screen: where every status
// item stands, which ones are hidden from view, and where a drop lands. The world calls them
// whenever it is read; tests call them directly.
//
// Packing runs from the right end of the status-item screen leftwards, with no holes: the fixed
// system items first (clock, Control Center), in their own order, then every other item ordered by
// its sort key. A key is the stored preferred position P: 0 to 10 are ordinal seeds next to the
// system items, 10 < P < 9000 the distance in points from the screen's right edge to the item's
// right edge when it was written (it sorts as that distance), P ≥ 9000 sorts left of every pixel
// position; ties go by creation order, older first. An item without a key (or with a negative or
// non-finite one) goes next to the system items, the newest right-most. Each item's right edge is
// the running cursor, which then moves past the item and the inter-item gap: a key orders, it does
// not place, so removing or shrinking an item moves every item to its left right by the space it
// freed. A long item simply pushes the rest left of the screen: nothing is clipped or wrapped.
// A top-bar host keeps room for its own items between the fixed items and the others: its bar is
// drawn over the menu bar, so the status items stand clear of where it draws them.
//
// Occlusion: an item that overlaps the camera housing, or the front application's menus at the
// left of the bar, is out of sight (it keeps its frame).
//
// Drops: a dragged item dropped at x lands between the two neighbours around x, whichever way it
// travelled — left of every other movable item whose centre is at x or right of it, right of every
// one whose centre is left of x (so a drop exactly on an item's centre lands just left of it). A
// drop under the camera housing (housing.minX ≤ x < housing.maxX) lands in the left-most place
// where the dropped item itself stands wholly right of the housing (the items there move left,
// under it if they must); when no place is wholly right of it, in the right-most place. A drop
// that slips a slot (a drag landing one slot off) never comes to rest under the housing when the
// place it was aimed at was clear of it: it rests as a drop under the housing does.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/Geometry.h"

namespace tovelin::platform::desktop {

/// One item to place. `width` is its window width (its length, or its content plus padding).
struct LayoutEntry {
    std::uint64_t id = 0;
    double width = 0;
    bool fixed = false;               // a system item pinned at the right end
    std::optional<double> key;        // the sort key (stored position), see the header comment
    std::uint64_t creationOrder = 0;  // smaller is older
};

struct LayoutBar {
    Rect screenFrame;             // the status-item screen, AppKit coordinates
    double barHeight = 24;        // the menu bar band at the screen's top
    double gap = 8;               // "NSStatusItemSpacing"
    double rightInset = 0;        // space right of the right-most item
    std::optional<Rect> housing;  // the camera housing's part of the band, when notched
    double frontMenusMaxX = 0;    // where the front application's menus end (x)
    double hostRoom = 0;          // left of the fixed items for top-bar hosts' items and gaps
};

struct PlacedItem {
    std::uint64_t id = 0;
    Rect frame;             // AppKit coordinates
    bool occluded = false;  // under the housing or the front application's menus
};

/// Whether a key orders as a position at all (finite and not negative).
bool isUsableKey(std::optional<double> key);
/// Whether a key is a pixel position (10 < P < 9000).
bool isPixelPosition(double key);

/// Sorts the entries into packing order (right to left): fixed items first, in the order given,
/// then the others by key as described above.
std::vector<LayoutEntry> packingOrder(std::vector<LayoutEntry> entries);

/// Places entries that are already in packing order, tightly from the right.
std::vector<PlacedItem> placeInOrder(const LayoutBar& bar, const std::vector<LayoutEntry>& ordered);

/// Where the top-bar hosts' room begins (its right edge) once `placed` stands: left of the fixed
/// items, which come first in packing order.
double hostRoomMaxX(const LayoutBar& bar, const std::vector<PlacedItem>& placed,
                    std::size_t fixedCount);

/// packingOrder then placeInOrder.
std::vector<PlacedItem> layOutMenuBar(const LayoutBar& bar, std::vector<LayoutEntry> entries);

/// Whether a frame is out of sight on this bar (see the header comment).
bool isOccluded(const LayoutBar& bar, const Rect& frame);

/// Where a drop at AppKit x lands (see the header comment): the index among `others` — the other
/// movable items in packing order, right to left, with `shown` their frames as the bar shows them
/// now — at which `dropped` is inserted. `fixed` are the fixed items that stand right of them all.
std::size_t dropIndex(const LayoutBar& bar, const std::vector<LayoutEntry>& fixed,
                      const std::vector<LayoutEntry>& others, const std::vector<Rect>& shown,
                      const LayoutEntry& dropped, double x);

/// Where a drop that slipped from index `aimed` to `slipped` (a drag landing a slot off) comes
/// to rest: a slip never leaves the item under the camera housing when the place aimed at was
/// clear of it; it rests in the left-most place clear of the housing on its right, as a drop
/// under the housing does.
std::size_t restingPlace(const LayoutBar& bar, const std::vector<LayoutEntry>& fixed,
                         const std::vector<LayoutEntry>& others, const LayoutEntry& dropped,
                         std::size_t aimed, std::size_t slipped);

/// AppKit frames of the Apple menu and the front application's menu titles, left to right from
/// the band's left edge, with a fixed text metric per title; none when the application has no
/// menus. The menus' right end is where they start hiding status items.
std::vector<Rect> menuTitleFrames(const Rect& band, const std::vector<std::string>& menus);

}  // namespace tovelin::platform::desktop
