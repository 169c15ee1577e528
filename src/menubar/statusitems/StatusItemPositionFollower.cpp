#include "menubar/statusitems/StatusItemPositionFollower.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "platform/system/WindowList.h"
#include "platform/system/Workspace.h"

namespace tovelin {

namespace {

const platform::Logger kStatusItemPositionFollowerLog{"com.tovelin.app",
                                                      "StatusItemPositionFollower"};

/// No status item is wider: a window wider than this in the bar is a top-bar host's own bar or
/// a separator stretched to hide what stands left of it.
constexpr double kWidestIcon = 500;

using platform::Point;
using platform::Rect;
using platform::appkit::EventType;
using platform::appkit::ModifierFlags;
using ItemPointer = std::shared_ptr<platform::appkit::StatusItem>;

/// How much farther from the right end than its slot an item of ours is keyed after a drop: far
/// less than any two slots lie apart, so the bar's order keeps to the slots
/// (`storeLeftOfAVacatedRoom`).
constexpr double kLeftOfAVacatedRoom = 0.25;

/// Whether an AppKit point lies in a screen's menu bar band (between its visible frame and its
/// top edge); a screen without a menu bar has no band.
bool inMenuBar(Point p) {
    for (const auto& screen : platform::appkit::Screen::screens()) {
        const Rect frame = screen.frame();
        const double bandBottom = screen.visibleFrame().maxY();
        if (bandBottom < frame.maxY() && p.x >= frame.minX() && p.x <= frame.maxX() &&
            p.y >= bandBottom && p.y <= frame.maxY())
            return true;
    }
    return false;
}

/// The own items with an autosave name, and the name each is stored under.
std::vector<std::pair<ItemPointer, std::string>> autosavedItems(MenuBarManager& manager) {
    std::vector<std::pair<ItemPointer, std::string>> items;
    auto add = [&](const ItemPointer& item, std::string name) {
        if (item && !item->isRemoved())
            items.emplace_back(item, std::move(name));
    };
    add(manager.mainStatusItem(), StatusBarController::mainAutosaveName());
    add(manager.separatorItem(), StatusBarController::separatorAutosaveName());
    add(manager.alwaysHiddenSeparatorItem(),
        StatusBarController::alwaysHiddenSeparatorAutosaveName());
    if (StatusBarController* controller = manager.statusBarControllerStorage.get()) {
        for (std::size_t slot = 0; slot < controller->spacerItems.size(); ++slot)
            add(controller->spacerItems[slot],
                StatusBarController::spacerAutosaveName(static_cast<int>(slot)));
    }
    return items;
}

std::shared_ptr<platform::appkit::StatusBarWindow> windowOf(const ItemPointer& item) {
    auto button = item && !item->isRemoved() ? item->button() : nullptr;
    return button ? button->window() : nullptr;
}

std::int64_t windowNumberOf(const ItemPointer& item) {
    auto window = windowOf(item);
    return window ? static_cast<std::int64_t>(window->windowNumber()) : -1;
}

/// The lengths of our fixed-length items, by window.
std::map<std::int64_t, double> ourLengths(MenuBarManager& manager) {
    std::map<std::int64_t, double> lengths;
    for (const auto& [item, name] : autosavedItems(manager))
        if (item->length() > 0)
            lengths[windowNumberOf(item)] = item->length();
    return lengths;
}

struct Slot {
    Rect frame;
    double screenMaxX = 0;
};

/// The screen that holds a window's right end (a hiding separator's window reaches far left, into
/// the screens there, and mostly lies on them).
std::optional<platform::appkit::Screen> screenHoldingRightEnd(const Rect& frame) {
    const Point end{frame.maxX() - 0.5, frame.midY()};
    for (const auto& screen : platform::appkit::Screen::screens())
        if (screen.frame().contains(end))
            return screen;
    return std::nullopt;
}

/// An item's window and the right edge of the screen that holds the window's right end.
std::optional<Slot> slotOf(const ItemPointer& item) {
    auto window = windowOf(item);
    if (!window)
        return std::nullopt;
    const Rect frame = window->frame();
    auto screen = screenHoldingRightEnd(frame);
    if (!screen)
        return std::nullopt;
    return Slot{frame, screen->frame().maxX()};
}

/// The screen whose menu bar our items stand in: the one holding the right end of the main icon,
/// else of the separator (a hiding separator's window still ends in the bar).
std::optional<platform::appkit::Screen> barScreenOf(MenuBarManager& manager) {
    for (const ItemPointer& item : {manager.mainStatusItem(), manager.separatorItem()})
        if (auto window = windowOf(item))
            if (auto screen = screenHoldingRightEnd(window->frame()))
                return screen;
    return std::nullopt;
}

/// An item's slot in the menu bar our items stand in. A hiding separator pushes the items left of
/// it past the screen's left end, into no screen or into a display further left, but they stay in
/// that bar, which keys them by their distance from its right end like every other icon there:
/// measured against no screen, or another one, an item would keep a position that no longer sorts
/// between the keys of the icons beside it.
std::optional<Slot> slotInBar(const ItemPointer& item,
                              const std::optional<platform::appkit::Screen>& bar) {
    auto window = windowOf(item);
    if (!window || !bar)
        return slotOf(item);
    const Rect frame = window->frame();
    const Rect screen = bar->frame();
    const bool inBand = frame.midY() >= bar->visibleFrame().maxY() && frame.midY() <= screen.maxY();
    if (inBand && frame.maxX() <= screen.maxX())
        return Slot{frame, screen.maxX()};
    return slotOf(item);
}

std::vector<std::optional<Slot>> slotsOf(MenuBarManager& manager) {
    std::vector<std::optional<Slot>> slots;
    for (const auto& [item, name] : autosavedItems(manager))
        slots.push_back(slotOf(item));
    return slots;
}

bool sameSlots(const std::vector<std::optional<Slot>>& a,
               const std::vector<std::optional<Slot>>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].has_value() != b[i].has_value())
            return false;
        if (a[i] && (a[i]->frame != b[i]->frame || a[i]->screenMaxX != b[i]->screenMaxX))
            return false;
    }
    return true;
}

/// A window's bounds as the window list gives them (x as AppKit's, y down).
std::optional<Rect> boundsIn(const platform::PropertyList& bounds) {
    auto number = [&](const char* key) {
        const platform::PropertyList* value = bounds.find(key);
        return value ? value->numberValue() : std::nullopt;
    };
    auto x = number("X"), y = number("Y"), width = number("Width"), height = number("Height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return Rect{*x, *y, *width, *height};
}

/// Whether an item came up off the bar since `atStart`: a lifted item's window keeps its size and
/// follows the pointer, so it stands under the pointer (at one of `pointerXs`: the event's, and
/// where the pointer is by the time the event is read), moved by a distance of its own. Windows
/// that only slid (left of a separator of ours lengthened or shortened meanwhile, beside an icon
/// launched or quit) moved too, all of them by the same distance: none of those was lifted, even
/// one the slide brought under the pointer.
bool liftedUnderPointer(const StatusItemPositionFollower::BarWindows& atStart,
                        const std::optional<StatusItemPositionFollower::BarWindows>& now,
                        std::initializer_list<double> pointerXs) {
    if (!now)
        return false;
    std::vector<std::pair<Rect, double>> moved;  // each moved window and how far it moved
    for (const auto& [number, bounds] : *now) {
        auto then = atStart.find(number);
        auto window = boundsIn(bounds);
        auto before = then == atStart.end() ? std::nullopt : boundsIn(then->second);
        if (window && before && *window != *before &&
            std::abs(window->width() - before->width()) < 0.5)
            moved.emplace_back(*window, window->minX() - before->minX());
    }
    return std::any_of(moved.begin(), moved.end(), [&](const auto& candidate) {
        const Rect& window = candidate.first;
        const double distance = candidate.second;
        const bool underPointer = std::any_of(pointerXs.begin(), pointerXs.end(), [&](double x) {
            return x >= window.minX() - 0.5 && x <= window.maxX() + 0.5;
        });
        const auto slidAlike = [&](const auto& other) {
            return &other != &candidate && std::abs(other.second - distance) < 0.5;
        };
        return underPointer && std::none_of(moved.begin(), moved.end(), slidAlike);
    });
}

/// Whether no window that stands in both layouts passed another of its bar between them: a
/// launch, a quit or a length changed since moves windows but reorders none, and a drop does.
/// Windows ending at the same point in either (icons pushed past the screen's left end stand on
/// top of each other) have no order there, and one parked off the bar (its item held off it) none
/// with the bar's.
bool sameOrder(const StatusItemPositionFollower::BarWindows& a,
               const std::optional<StatusItemPositionFollower::BarWindows>& b) {
    if (!b)
        return false;
    std::vector<std::pair<Rect, Rect>> common;  // each window in both, as in a and as in b
    for (const auto& [number, bounds] : a) {
        auto other = b->find(number);
        auto then = boundsIn(bounds);
        auto now = other == b->end() ? std::nullopt : boundsIn(other->second);
        if (then && now)
            common.emplace_back(*then, *now);
    }
    // -1, 0 or 1: left of, on top of or right of the other window, by right edges (the bar packs
    // items from its right end, and a separator's length grows to the left); 0 in another bar.
    const auto side = [](const Rect& one, const Rect& other) {
        if (std::abs(one.midY() - other.midY()) > std::max(one.height(), other.height()))
            return 0;
        const double apart = one.maxX() - other.maxX();
        return apart < -0.5 ? -1 : apart > 0.5 ? 1 : 0;
    };
    for (std::size_t i = 0; i < common.size(); ++i)
        for (std::size_t j = i + 1; j < common.size(); ++j)
            if (side(common[i].first, common[j].first) * side(common[i].second, common[j].second) <
                0)
                return false;
    return true;
}

/// The windows of top-bar hosts' own bars in `layout`: 20 to 40 points high and at least 70 % as
/// wide as the screen they stand on (a host draws across the screen that carries the bar, which a
/// wider display beside it does not make any less of a bar). The bar leaves such a host room for
/// its items beside the fixed system items, so its coming or going moves every item of ours by a
/// room no window of its items shows.
std::set<std::int64_t> hostBars(const StatusItemPositionFollower::BarWindows& layout,
                                const std::set<std::int64_t>& ours) {
    const std::vector<platform::appkit::Screen> screens = platform::appkit::Screen::screens();
    // Screens share x in either convention: the one whose width holds the window's centre.
    auto widthUnder = [&](const Rect& window) -> std::optional<double> {
        for (const auto& screen : screens)
            if (window.midX() >= screen.frame().minX() && window.midX() < screen.frame().maxX())
                return screen.frame().width();
        return std::nullopt;
    };
    std::set<std::int64_t> bars;
    for (const auto& [number, bounds] : layout) {
        auto window = boundsIn(bounds);
        if (!window || ours.contains(number) || window->height() < 20 || window->height() > 40)
            continue;
        if (auto width = widthUnder(*window); width && window->width() >= 0.7 * *width)
            bars.insert(number);
    }
    return bars;
}

/// The gap the bar leaves between two items in `layout`: the one most adjacent windows in the bar
/// of `self` keep (a bar still sliding after a drop overlaps some and leaves holes between others).
/// None when no two windows stand side by side there.
std::optional<double> barGap(const StatusItemPositionFollower::BarWindows& layout,
                             const Rect& self) {
    std::vector<Rect> bar;
    for (const auto& [number, bounds] : layout)
        if (auto window = boundsIn(bounds);
            window && std::abs(window->midY() - self.midY()) <= self.height())
            bar.push_back(*window);
    std::sort(bar.begin(), bar.end(),
              [](const Rect& a, const Rect& b) { return a.minX() < b.minX(); });
    std::map<long, int> seen;
    for (std::size_t i = 1; i < bar.size(); ++i) {
        const double gap = bar[i].minX() - bar[i - 1].maxX();
        if (gap > 0 && gap <= 2 * self.height())
            ++seen[std::lround(gap * 2)];
    }
    if (seen.empty())
        return std::nullopt;
    auto most = std::max_element(seen.begin(), seen.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return most->first / 2.0;
}

/// Whether a press at `x` fell in a hole of the bar in `layout`: no icon's window under it (a
/// bar's own window, or a separator stretched to hide, is wider), icons on both sides of it, and
/// more room between them than the bar's gap. The hole a lifted icon leaves; a press between two
/// icons, or left of them all, is none.
bool pressedInAHole(const StatusItemPositionFollower::BarWindows& layout, double x) {
    std::optional<Rect> left, right;
    for (const auto& [number, bounds] : layout) {
        auto window = boundsIn(bounds);
        if (!window || window->width() > kWidestIcon)
            continue;
        if (x >= window->minX() - 0.5 && x <= window->maxX() + 0.5)
            return false;
        if (window->maxX() < x && (!left || window->maxX() > left->maxX()))
            left = *window;
        if (window->minX() > x && (!right || window->minX() < right->minX()))
            right = *window;
    }
    if (!left || !right || std::abs(left->midY() - right->midY()) > right->height())
        return false;
    const std::optional<double> gap = barGap(layout, *right);
    return gap && right->minX() - left->maxX() > *gap + 1;
}

/// How far the bar packed an item (its window `item`) left since the drop by the other
/// applications' status items that came into its bar right of it since, less those that left from
/// there: an arrival moves every item left of it by its room (its width and the gap to the item
/// left of it), a departure moves them back by as much. The drop keyed every item by its distance
/// then; these moves change distances, not keys. An item the system holds off the bar (hidden, or
/// kept out) keeps its window, parked off the bar: it arrives when it comes into the bar and
/// leaves when it is parked, as one launched or quit does. Our own windows (`ours`: those of items
/// there then and now) are left out: a recreated item of ours came back at its stored position,
/// which is no arrival.
double shiftSinceDrop(std::int64_t item, const StatusItemPositionFollower::BarWindows& atDrop,
                      const StatusItemPositionFollower::BarWindows& now,
                      const std::set<std::int64_t>& ours,
                      const std::map<std::int64_t, double>& ourLengthsAtDrop,
                      const std::map<std::int64_t, double>& ourLengthsNow) {
    using BarWindows = StatusItemPositionFollower::BarWindows;
    auto boundsAt = [](std::int64_t number, const BarWindows& layout) -> std::optional<Rect> {
        auto found = layout.find(number);
        return found == layout.end() ? std::nullopt : boundsIn(found->second);
    };
    auto sameBar = [](const Rect& a, const Rect& b) {
        return std::abs(a.midY() - b.midY()) <= std::max(a.height(), b.height());
    };
    // The room a window takes: its width and the gap to the item packed left of it. Read in a
    // bar still sliding after the drop, the item left of it may not stand in its slot yet (the
    // lifted icon left a hole there): no more than its width and the gap the bar keeps.
    auto room = [&](const Rect& window, const BarWindows& layout) {
        std::optional<double> leftNeighbour;
        for (const auto& [number, bounds] : layout) {
            auto other = boundsIn(bounds);
            if (other && *other != window && sameBar(*other, window) &&
                other->maxX() <= window.minX() + 0.5 &&
                (!leftNeighbour || other->maxX() > *leftNeighbour))
                leftNeighbour = other->maxX();
        }
        const double measured = leftNeighbour ? window.maxX() - *leftNeighbour : window.width();
        const std::optional<double> gap = barGap(layout, window);
        return gap ? std::min(measured, window.width() + *gap) : measured;
    };
    // Whether `window` stands right of the item in `layout`.
    auto rightOfItem = [&](const Rect& window, const BarWindows& layout) {
        auto self = boundsAt(item, layout);
        return self && sameBar(window, *self) && window.minX() >= self->maxX() - 0.5;
    };
    // Whether the window `number` stands in the item's bar in `layout` (in the list at all where
    // the item itself is not).
    auto inItemsBar = [&](std::int64_t number, const BarWindows& layout) {
        auto window = boundsAt(number, layout);
        auto self = boundsAt(item, layout);
        return window && (!self || sameBar(*window, *self));
    };
    double shift = 0;
    for (const auto& [number, bounds] : now) {
        auto window = boundsIn(bounds);
        if (!inItemsBar(number, atDrop) && !ours.contains(number) && window &&
            rightOfItem(*window, now))
            shift += room(*window, now);
    }
    for (const auto& [number, bounds] : atDrop) {
        auto window = boundsIn(bounds);
        if (!inItemsBar(number, now) && !ours.contains(number) && window &&
            rightOfItem(*window, atDrop))
            shift -= room(*window, atDrop);
    }
    // A window right of the item then and now that changed its length since (our separator
    // lengthened to slide an icon out from under the housing, or hiding): it moved the item as
    // far, and the key the drop gave it does not hold that either.
    for (const auto& [number, bounds] : now) {
        if (number == item)
            continue;
        auto found = atDrop.find(number);
        auto window = boundsIn(bounds);
        auto then = found == atDrop.end() ? std::nullopt : boundsIn(found->second);
        if (!window || !then || !rightOfItem(*window, now) || !rightOfItem(*then, atDrop))
            continue;
        // One of ours sliding to a length given just before the drop shows a width the drop's
        // keys do not hold: its lengths then and now tell what it gave or took.
        auto lengthThen = ourLengthsAtDrop.find(number);
        auto lengthNow = ourLengthsNow.find(number);
        if (lengthThen != ourLengthsAtDrop.end() && lengthNow != ourLengthsNow.end())
            shift += lengthNow->second - lengthThen->second;
        else
            shift += window->width() - then->width();
    }
    return shift;
}

/// Keys our item a hair farther from the right end than `distance`, its slot's, which a drop just
/// gave it. An item of ours that slid into the room of an icon gone since (quit, or held off the
/// bar) got that icon's very distance, the key the icon still holds, and the bar orders equal
/// keys by age: relaunched, the youngest, the icon would come back left of ours, in the next
/// section, and our next start would turn the two round again. Given its autosave name again,
/// the item takes the stored key now, as at its creation (the bar reads it only then), unless
/// the system stored under that name that the item is not shown: the item, in the bar, would be
/// hidden for it.
void storeLeftOfAVacatedRoom(const ItemPointer& item, const std::string& name, double distance) {
    StatusBarController::setPreferredPosition(distance + kLeftOfAVacatedRoom, name);
    if (!StatusBarController::visibilityOverriddenOff(name))
        item->setAutosaveName(name);
}

/// A drop keys every item by its distance, even one that left the bar as it stood: each item of
/// ours in the bar when the drag began (`atDragStart`), stored at its distance now, is keyed a
/// hair farther, as a drop followed leaves it (`writeCurrentPositions`).
void keepLeftOfVacatedRooms(MenuBarManager& manager,
                            const StatusItemPositionFollower::BarWindows& atDragStart) {
    const std::optional<platform::appkit::Screen> bar = barScreenOf(manager);
    for (const auto& [item, name] : autosavedItems(manager)) {
        auto slot = slotInBar(item, bar);
        auto stored = StatusBarController::storedPosition(name);
        if (!slot || !stored || !atDragStart.contains(windowNumberOf(item)))
            continue;
        const double distance = slot->screenMaxX - slot->frame.maxX();
        if (std::abs(*stored - distance) < kLeftOfAVacatedRoom / 2)
            storeLeftOfAVacatedRoom(item, name, distance);
    }
}

platform::Async<void> followOnceSettled(
    std::weak_ptr<MenuBarManager> weak, std::uint64_t generation,
    std::optional<StatusItemPositionFollower::BarWindows> atDragStart, bool pickedUp) {
    using Self = StatusItemPositionFollower;
    std::vector<std::optional<Slot>> last;
    for (double waited = 0; waited <= Self::kSettleLimit; waited += Self::kSettlePause) {
        (void)co_await platform::sleep(platform::seconds(Self::kSettlePause));
        auto manager = weak.lock();
        if (!manager)
            co_return;
        StatusItemPositionFollower& follower = manager->statusItemSetupWorkflow().positionFollower;
        if (follower.generation() != generation)
            co_return;
        std::vector<std::optional<Slot>> now = slotsOf(*manager);
        if (!last.empty() && sameSlots(now, last)) {
            if (atDragStart && !pickedUp && sameOrder(*atDragStart, Self::barWindows())) {
                kStatusItemPositionFollowerLog.info(
                    "Command-drag in the menu bar moved no item; own item positions left as "
                    "stored");
                follower.takeBackLastDrop();
                keepLeftOfVacatedRooms(*manager, *atDragStart);
                co_return;
            }
            follower.writeCurrentPositions(atDragStart);
            co_return;
        }
        last = std::move(now);
    }
    kStatusItemPositionFollowerLog.error(
        "Menu bar did not settle after a drop; own item positions left as stored");
}

/// Waits until the main icon's slot reads the same three times 0.1 s apart (a launched
/// application's icon takes its place, and every icon left of it slides), at most 2 s, then
/// records where the bar put the main icon: not while a Command-drag or a move carries icons
/// across the bar, whose slots then are no layout.
platform::Async<void> recordOnceSettled(std::weak_ptr<MenuBarManager> weak,
                                        std::uint64_t generation) {
    std::optional<Slot> last;
    int same = 0;
    for (double waited = 0; waited <= 2.0; waited += 0.1) {
        (void)co_await platform::sleep(platform::seconds(0.1));
        auto manager = weak.lock();
        if (!manager)
            co_return;
        StatusItemPositionFollower& follower = manager->statusItemSetupWorkflow().positionFollower;
        if (follower.placementGeneration() != generation)
            co_return;
        auto main = manager->mainStatusItem();
        std::optional<Slot> now = main ? slotOf(main) : std::nullopt;
        const bool unchanged =
            now && last && now->frame == last->frame && now->screenMaxX == last->screenMaxX;
        same = unchanged ? same + 1 : 0;
        last = now;
        if (same < 2)
            continue;
        if (follower.commandDragUnderWay() || manager->moveTaskCoordinator().isMoveRunning() ||
            manager->isExecutingStatusItemRecovery)
            co_return;
        (void)follower.recordMainPlacement();
        co_return;
    }
}

/// Held off the bar, the main icon kept its position while every item left of its slot slid right
/// and took its distance at the drop: the separator, just left of it, may have taken the main
/// icon's very distance. Coming back at its old position the main icon would stand left of the
/// separator; just right of it, it stands where it stood, between the separator and the icon
/// that was right of it.
void keepMainRightOfSeparator() {
    const std::string mainName = StatusBarController::mainAutosaveName();
    auto main = StatusBarController::storedPosition(mainName);
    auto separator =
        StatusBarController::storedPosition(StatusBarController::separatorAutosaveName());
    if (!main || !separator || *main < *separator || *separator - 1 <= 10)
        return;
    StatusBarController::setPreferredPosition(*separator - 1, mainName);
    kStatusItemPositionFollowerLog.info(
        "The main icon is held off the bar: its position follows the separator's (main=%{public}f, "
        "separator=%{public}f)",
        *separator - 1, *separator);
}

}  // namespace

std::optional<StatusItemPositionFollower::BarWindows> StatusItemPositionFollower::barWindows() {
    auto list = platform::system::copyWindowInfo(platform::system::WindowListOption::all);
    const platform::PropertyList::Array* windows = list ? list->ifArray() : nullptr;
    if (!windows)
        return std::nullopt;
    BarWindows bar;
    for (const auto& window : *windows) {
        const platform::PropertyList* layer = window.find(platform::system::WindowKey::layer);
        const platform::PropertyList* number = window.find(platform::system::WindowKey::number);
        const platform::PropertyList* bounds = window.find(platform::system::WindowKey::bounds);
        auto id = number ? number->asInt() : std::nullopt;
        if (!layer || layer->numberValue() != 25 || !id || !bounds)
            continue;
        bar.emplace(*id, *bounds);
    }
    return bar;
}

StatusItemPositionFollower::~StatusItemPositionFollower() {
    stop();
}

bool StatusItemPositionFollower::start() {
    if (monitor_)
        return true;
    constexpr platform::appkit::EventMask mask =
        platform::appkit::maskOf(EventType::leftMouseDown) |
        platform::appkit::maskOf(EventType::leftMouseDragged) |
        platform::appkit::maskOf(EventType::leftMouseUp);
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    monitor_ = platform::events::addGlobalMonitorForEvents(
        mask, [weak](const platform::appkit::Event& event) {
            auto strong = weak.lock();
            if (!strong)
                return;
            strong->statusItemSetupWorkflow().positionFollower.handle(event);
        });
    if (!monitor_)
        kStatusItemPositionFollowerLog.error(
            "Could not watch the menu bar for drops; own item positions follow no drop");
    if (launchObservers_.empty()) {
        auto& workspace = platform::system::Workspace::shared().notificationCenter();
        for (const char* name : {platform::system::Workspace::didLaunchApplicationNotification,
                                 platform::system::Workspace::didTerminateApplicationNotification})
            launchObservers_.push_back(
                workspace.addObserver(name, nullptr, platform::NotificationQueue::main,
                                      [weak](const platform::Notification&) {
                                          if (auto strong = weak.lock())
                                              strong->statusItemSetupWorkflow()
                                                  .positionFollower.recordPlacementOnceSettled();
                                      }));
    }
    // A drag of one of our own items goes to our own windows, not to the system-wide monitor.
    if (!localMonitor_)
        localMonitor_ = platform::appkit::Event::addLocalMonitorForEvents(
            mask,
            [weak](const platform::appkit::Event& event) -> std::optional<platform::appkit::Event> {
                if (auto strong = weak.lock())
                    strong->statusItemSetupWorkflow().positionFollower.handle(event);
                return event;
            });
    return monitor_.has_value();
}

void StatusItemPositionFollower::stop() {
    if (monitor_)
        platform::events::removeGlobalMonitor(*monitor_);
    monitor_.reset();
    if (localMonitor_)
        platform::appkit::Event::removeMonitor(*localMonitor_);
    localMonitor_.reset();
    launchObservers_.clear();
    ++placementGeneration_;
    commandDown_ = dragged_ = pickedUp_ = false;
    atDragStart_.reset();
}

void StatusItemPositionFollower::handle(const platform::appkit::Event& event) {
    const bool command = has(event.modifierFlags, ModifierFlags::command);
    // While a Command-press in the menu bar is under way, a plain press, drag or release away
    // from every menu bar is another hand's (a person working in a window while a move's drag
    // runs): it neither ends the drag nor starts one, or the drop that follows would be missed
    // and our items would keep the distances of the bar before it.
    if (commandDown_ && !command && !inMenuBar(event.locationInWindow))
        return;
    switch (event.type) {
        case EventType::leftMouseDown: {
            commandDown_ = command && inMenuBar(event.locationInWindow);
            const bool ours = event.sourcePid ==
                              platform::appkit::RunningApplication::current().processIdentifier();
            if (commandDown_ && !ours)
                ++othersCommandPresses_;
            if (command && ours)
                othersCommandPressesAtOurLastPress_ = othersCommandPresses_;
            dragged_ = pickedUp_ = false;
            atDragStart_ = commandDown_ ? barWindows() : std::nullopt;
            // The monitor hears of a press only after the window server has handled it, and of a
            // quick drag's every event at once: with the press in a hole of the bar read now, the
            // pressed icon had already come up, and the drop that follows is one even if the
            // windows read at its end kept their order.
            if (atDragStart_ && pressedInAHole(*atDragStart_, event.locationInWindow.x))
                pickedUp_ = true;
            return;
        }
        case EventType::leftMouseDragged:
            if (commandDown_ && command) {
                dragged_ = true;
                // A lifted item's window follows the pointer: an item came up, even if it is
                // let go in the slot it left.
                if (!pickedUp_ && atDragStart_)
                    pickedUp_ = liftedUnderPointer(
                        *atDragStart_, barWindows(),
                        {event.locationInWindow.x, platform::appkit::Event::mouseLocation().x});
            }
            return;
        case EventType::leftMouseUp: {
            // Without Command, or ended off every menu bar, the icon went back where it was.
            const bool dropped =
                commandDown_ && dragged_ && command && inMenuBar(event.locationInWindow);
            const bool pickedUp = pickedUp_;
            commandDown_ = dragged_ = pickedUp_ = false;
            std::optional<BarWindows> atDragStart = std::move(atDragStart_);
            atDragStart_.reset();
            if (dropped) {
                // The drop keys every item by its distance now: what the bar does afterwards
                // moves items, not keys.
                dropBefore_ = std::exchange(lastDrop_, {barWindows(), {}, ourLengths(manager)});
                for (const auto& [item, name] : autosavedItems(manager))
                    lastDrop_.ours.emplace(windowNumberOf(item), name);
                followSlotsOnceSettled(std::move(atDragStart), pickedUp);
            }
            return;
        }
        default:
            return;
    }
}

void StatusItemPositionFollower::takeBackLastDrop() {
    lastDrop_ = std::exchange(dropBefore_, {});
}

void StatusItemPositionFollower::followSlotsOnceSettled(std::optional<BarWindows> atDragStart,
                                                        bool pickedUp) {
    platform::spawn(followOnceSettled, manager.weak_from_this(), ++generation_,
                    std::move(atDragStart), pickedUp);
}

int StatusItemPositionFollower::writeCurrentPositions(const std::optional<BarWindows>& inBarThen) {
    int written = 0;
    bool mainOffTheBar = false;
    const std::optional<platform::appkit::Screen> bar = barScreenOf(manager);
    const std::optional<BarWindows> now = lastDrop_.bar ? barWindows() : std::nullopt;
    // Our windows then and now. An item of ours recreated since came back at its stored
    // position, the key the drop gave it: its new window arrived nowhere. One taken away since (a
    // spacer the person no longer wants), or added since, left or took its room as any icon does.
    std::set<std::int64_t> ours;
    std::set<std::string> namesThen, namesNow;
    for (const auto& [number, name] : lastDrop_.ours) {
        ours.insert(number);
        namesThen.insert(name);
    }
    std::map<std::int64_t, std::string> oursNow;
    for (const auto& [item, name] : autosavedItems(manager)) {
        ours.insert(windowNumberOf(item));
        namesNow.insert(name);
        oursNow.emplace(windowNumberOf(item), name);
    }
    std::set<std::int64_t> oursStaying = ours;
    for (const auto& [number, name] : lastDrop_.ours)
        if (!namesNow.contains(name))
            oursStaying.erase(number);
    for (const auto& [number, name] : oursNow)
        if (!namesThen.contains(name))
            oursStaying.erase(number);
    const std::map<std::int64_t, double> lengthsNow = ourLengths(manager);
    // Every key the drop gave our items is stored already (AppKit writes them at the drop):
    // distances measured across a room nobody can measure would only scramble the order.
    // Taken when the drag began too: the drop may reach us only after the bar changed.
    const auto hostCameOrWent = [&](const std::optional<BarWindows>& then) {
        return then && now && hostBars(*then, ours) != hostBars(*now, ours);
    };
    if (hostCameOrWent(lastDrop_.bar) || hostCameOrWent(inBarThen)) {
        kStatusItemPositionFollowerLog.info(
            "Own item positions keep the keys of the drop: a top-bar host's bar came or went "
            "since");
        (void)recordMainPlacement();
        return 0;
    }
    for (const auto& [item, name] : autosavedItems(manager)) {
        auto slot = slotInBar(item, bar);
        if (!slot) {
            mainOffTheBar = mainOffTheBar || item == manager.mainStatusItem();
            continue;
        }
        // An item that came into the bar after the drag began (the always-hidden separator the
        // Icon Panel creates while the drop settles) was not re-keyed by the drop: its stored
        // position is the one it was created at, and its distance now is the key of the icon
        // whose slot it took, which would order it on the wrong side of that icon next time.
        if (inBarThen && !inBarThen->contains(windowNumberOf(item)))
            continue;
        const double distance = slot->screenMaxX - slot->frame.maxX();
        double position = distance;
        // An icon launched (or one quit) right of the item since the last drop moved it by its
        // room, which the key the drop gave it does not hold.
        if (lastDrop_.bar && now)
            position -= shiftSinceDrop(windowNumberOf(item), *lastDrop_.bar, *now, oursStaying,
                                       lastDrop_.ourLengths, lengthsNow);
        if (!std::isfinite(position) || position < 0)
            continue;
        auto stored = StatusBarController::storedPosition(name);
        // Keyed by the drop and not moved since, the item's key in the bar is its distance. One
        // created since keeps the key it was created at, which the bar orders it by now.
        const bool keyedAtItsDistance = lastDrop_.bar &&
                                        lastDrop_.bar->contains(windowNumberOf(item)) &&
                                        std::abs(position - distance) < kLeftOfAVacatedRoom / 2;
        if (keyedAtItsDistance) {
            if (stored &&
                std::abs(*stored - distance - kLeftOfAVacatedRoom) < kLeftOfAVacatedRoom / 2)
                continue;
            storeLeftOfAVacatedRoom(item, name, distance);
        } else {
            if (stored && std::abs(*stored - position) < 0.5)
                continue;
            StatusBarController::setPreferredPosition(position, name);
        }
        ++written;
    }
    if (written > 0)
        kStatusItemPositionFollowerLog.info(
            "Own item positions follow their slots after a drop (%{public}ld written)",
            static_cast<long>(written));
    if (mainOffTheBar)
        keepMainRightOfSeparator();
    (void)recordMainPlacement();
    return written;
}

bool StatusItemPositionFollower::recordMainPlacement() {
    auto main = manager.mainStatusItem();
    auto slot = main && !main->isRemoved() ? slotOf(main) : std::nullopt;
    if (!slot)
        return false;
    StatusBarController::recordMainIconPlacement(slot->screenMaxX - slot->frame.minX());
    return true;
}

void StatusItemPositionFollower::recordPlacementOnceSettled() {
    platform::spawn(recordOnceSettled, manager.weak_from_this(), ++placementGeneration_);
}

}  // namespace tovelin
