// The menu bar: status items, where they settle and how they get there, their visibility, clicks
// reaching them, and the drag and drop that reorders them.
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/desktop/World.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin::platform::desktop {

// ---- the layout (lock held) -----------------------------------------------------------------

double Desktop::World::itemWidth(const ItemEntry& e) const {
    // A length of zero or more is the width itself. Below zero it is a mode: kSquareLength follows
    // the height of the bar, and any other negative value follows the content.
    if (e.length >= 0)
        return e.length;
    if (e.length == kSquareLength) {
        // Two points less than the bar is high: a bar of 24 gives 22, the same width as without a
        // status screen.
        const ScreenState* s = statusScreen();
        return s ? s->menuBarHeight - 2 : 22;
    }
    // A negative content width counts as zero, so an item with nothing to show still takes up the
    // padding. With a padding of 16, a content of 18 gives 34.
    return std::max(0.0, e.contentWidth) + padding;
}

// Uses up an id and a creation number but does not put the entry into items: the caller inserts
// it, inside a layout change.
ItemEntry Desktop::World::newEntry(Pid owner, ItemPlace place) {
    ItemEntry e;
    e.id = nextItem++;
    e.owner = owner;
    e.place = place;
    e.creationOrder = nextCreation++;
    if (place == ItemPlace::menuBar) {
        e.windowNumber = nextWindow++;
        // The count is kept per owner, so two applications can both have an "Item-0". It does not
        // go down when an item is removed, so a later item does not take over the name.
        e.defaultName = fmt::format("Item-{}", itemsMade[owner]++);
    }
    return e;
}

// Copies the spec onto a fresh entry. The position and the autosave name are left out:
// addStatusItem sets them itself on the entry it gets back.
ItemEntry Desktop::World::newItem(const StatusItemSpec& spec, Pid owner, ItemPlace place) {
    ItemEntry e = newEntry(owner, place);
    e.length = spec.width;
    e.fixed = spec.fixed;
    e.visible = spec.visible;
    e.suppressed = spec.suppressed;
    e.accessible = spec.accessible;
    // A spec can grant removal but not termination on removal; that flag can come in through
    // setBehavior.
    e.behavior = spec.removable ? StatusItemBehavior::removalAllowed : 0;
    e.identifier = spec.identifier;
    e.title = spec.title;
    e.description = spec.description;
    e.menu = spec.menu;
    e.accessibility = spec.accessibility;
    return e;
}

namespace {

// The x where the front application's menus end. Without a front application, or when its process
// is no longer known, this is the left edge of the screen, as if the menus took no room.
double frontMenusMaxX(const Desktop::World& w, const ScreenState& s) {
    if (!w.front)
        return s.frame.minX();
    auto it = w.processes.find(*w.front);
    if (it == w.processes.end())
        return s.frame.minX();
    // The system menu stands at the left of every menu bar, also for a front application without
    // menus of its own (ours, an accessory): an item stretched that far is cut off there as well.
    const std::vector<std::string>& menus = it->second.info.menus;
    if (menus.empty())
        return menuTitleFrames(s.menuBarFrame(), {std::string()}).front().maxX();
    return menuTitleFrames(s.menuBarFrame(), menus).back().maxX();
}

}  // namespace

// Built on the first request and kept in cachedLayout, so the lock must be held even though the
// method is const. The result holds raw pointers into items and into its own lists: a change to
// the set of items, their widths, keys or visibility has to drop the cache, and a reference to it
// must not be used past that.
const BarLayout& Desktop::World::layout() const {
    if (cachedLayout)
        return *cachedLayout;
    // Counts builds, not requests: ten queries answered from one cached layout add one pass.
    ++layoutPasses;
    auto l = std::make_shared<BarLayout>();
    l->bar.gap = spacing;
    l->bar.rightInset = rightInset;
    // Without a status screen the bar keeps its default geometry and top-bar items get no frame,
    // but the items are still entered in the places, so lookups by id go on working.
    const ScreenState* s = statusScreen();
    if (s) {
        l->screenUid = s->uid;
        l->bar.screenFrame = s->frame;
        l->bar.barHeight = s->menuBarHeight;
        l->bar.housing = s->housing;
        l->bar.frontMenusMaxX = frontMenusMaxX(*this, *s);
    }
    std::vector<LayoutEntry> entries;
    std::vector<const ItemEntry*> hostItems;
    l->places.reserve(items.size());
    // Item numbers are handed out in creation order: walking them in order keeps each owner's
    // list in creation order.
    for (const auto& [id, e] : items) {
        l->byOwner[e.owner].push_back(&e);
        // Hidden and suppressed items get a place too. Its slot and topBar pointers are filled in
        // further down for the items that have one, and placement() reads their absence as
        // "parked".
        BarLayout::Place& place = l->places[id];
        place.entry = &e;
        if (inMenuBar(e))
            entries.push_back({id, itemWidth(e), e.fixed, e.key, e.creationOrder});
        if (e.place == ItemPlace::topBar && s) {
            hostItems.push_back(&e);
            // The room has to be complete before layOutMenuBar runs, because it is handed over in
            // the bar. Items of 30 and 40 with a gap of 8 add 38 and 48.
            l->bar.hostRoom += itemWidth(e) + l->bar.gap;
        }
    }
    l->placed = layOutMenuBar(l->bar, std::move(entries));
    // placedEntries runs parallel to placed: index k is the same item in both, and entryAt and
    // snapshot count on it. From here on placed must not grow or be reordered, since the places
    // keep the addresses of its elements.
    l->placedEntries.reserve(l->placed.size());
    std::size_t fixedCount = 0;
    for (const PlacedItem& slot : l->placed) {
        BarLayout::Place& place = l->places.at(slot.id);
        place.slot = &slot;
        l->placedEntries.push_back(place.entry);
        fixedCount += place.entry->fixed;
    }
    // A top-bar host draws its items right to left in its own bar, in the room the status items
    // leave it beside the fixed system items, so they cover neither the clock nor any icon.
    double x = s ? hostRoomMaxX(l->bar, l->placed, fixedCount) : 0;
    // hostItems is filled only when there is a screen, so s is not null in here. The oldest item
    // stands rightmost: with x at 1000, a width of 30 and a gap of 8, it covers 970 to 1000 and
    // the next one ends at 962.
    for (const ItemEntry* e : hostItems) {
        double width = itemWidth(*e);
        auto frame = l->topBar.insert_or_assign(
            e->id, Rect{x - width, s->frame.maxY() - kTopBarHeight, width, kTopBarHeight});
        l->places.at(e->id).topBar = &frame.first->second;
        x -= width + l->bar.gap;
    }
    // Moving the shared pointer leaves the BarLayout where it is, so the addresses stored inside
    // it stay valid.
    cachedLayout = std::move(l);
    return *cachedLayout;
}

// Takes no lock, unlike makeLayout, so the caller must already hold mutex_. It only looks for a
// cached layout and does not build one.
bool Desktop::hasLayoutLocked() const {
    return world_->cachedLayout != nullptr;
}

// Builds the layout ahead of need, so that a following query finds it in the cache; with one
// already there, nothing happens.
void Desktop::makeLayout() const {
    std::lock_guard lock(mutex_);
    (void)world_->layout();
}

// Where the item is drawn at the given time: under the pointer while dragged, between two frames
// while in motion, else in its slot. settling may be null and is only ever set to true, so the
// caller must start it at false.
Rect Desktop::World::shownFrame(const ItemEntry& e, const Rect& target, Instant at,
                                bool* settling) const {
    // The drag comes before any motion the entry still carries, and a dragged item does not count
    // as settling. The size is that of the slot.
    if (drag && drag->item == e.id)
        return Rect{pointer.x + drag->offset.x, pointer.y + drag->offset.y, target.width(),
                    target.height()};
    if (e.motion) {
        double elapsed = (at - e.motion->start).count();
        double total = e.motion->duration.count();
        // The clock's rounding must not leave a frame a hair short of its slot at the end.
        if (total > 0 && elapsed < total - 1e-9) {
            // Several callers read the time before they take the lock, so the time can lie before
            // a motion begun in between; the clamp then holds the item at its start. From x 900 to
            // 960 in 0.25 s, 0.1 s in, t is 0.4 and x is 924.
            double t = std::clamp(elapsed / total, 0.0, 1.0);
            const Rect& f = e.motion->from;
            if (settling)
                *settling = true;
            return Rect{lerp(f.origin.x, target.origin.x, t), lerp(f.origin.y, target.origin.y, t),
                        lerp(f.size.width, target.size.width, t),
                        lerp(f.size.height, target.size.height, t)};
        }
    }
    return target;
}

// Occlusion and presence on a screen are judged by the frame shown now, not by the slot: an item
// on its way can be occluded although its slot is clear, and the other way round.
ItemPlacement Desktop::World::slotPlacement(const ItemEntry& e, const PlacedItem& slot,
                                            const BarLayout& l, Instant at) const {
    ItemPlacement p;
    p.inMenuBar = true;
    p.targetFrame = slot.frame;
    p.frame = shownFrame(e, slot.frame, at, &p.isSettling);
    p.occluded = isOccluded(l.bar, p.frame);
    p.onScreen = !p.occluded && onSomeScreen(p.frame);
    return p;
}

// Three cases: a slot in the menu bar, a frame in a host's top bar, or parked. inMenuBar is set
// for the first alone. Top-bar items do not slide, so both their frames are the same.
ItemPlacement Desktop::World::placement(const ItemEntry& e, const BarLayout& l, Instant at) const {
    ItemPlacement p;
    const BarLayout::Place* place = l.place(e.id);
    if (place && place->slot) {
        p = slotPlacement(e, *place->slot, l, at);
    } else if (place && place->topBar) {
        p.frame = p.targetFrame = *place->topBar;
        p.occluded = isOccluded(l.bar, p.frame);
        p.onScreen = !p.occluded && onSomeScreen(p.frame);
    } else {
        // Off the menu bar the window is parked at the origin, out of sight.
        const ScreenState* s = statusScreen();
        double h = s ? s->menuBarHeight : 24;
        // With a height of 24 the window reaches from y -24 up to 0. It keeps its width, so
        // callers can still ask how wide the item would be.
        p.frame = p.targetFrame = Rect{0, -h, itemWidth(e), h};
    }
    return p;
}

// A copy of the entry's state together with its placement at one moment. The layout passed in must
// be the current one, as the entry is looked up in it by id.
StatusItemInfo Desktop::World::info(const ItemEntry& e, const BarLayout& l, Instant at) const {
    StatusItemInfo i;
    i.id = e.id;
    i.owner = e.owner;
    i.windowNumber = e.windowNumber;
    i.length = e.length;
    i.width = itemWidth(e);
    i.visible = e.visible;
    i.suppressed = e.suppressed;
    i.fixed = e.fixed;
    i.behavior = e.behavior;
    // A name the application chose wins. The default name is reported with a flag, so that the two
    // can be told apart; top-bar items are given no default name in newEntry.
    if (e.autosaveName) {
        i.autosaveName = e.autosaveName;
    } else if (!e.defaultName.empty()) {
        i.autosaveName = e.defaultName;
        i.hasDefaultAutosaveName = true;
    }
    i.sortKey = e.key;
    i.identifier = e.identifier;
    i.title = e.title;
    i.description = e.description;
    i.accessible = e.accessible;
    i.menuOpen = e.menuOpen;
    i.menu = e.menu;
    i.accessibility = e.accessibility;
    i.creationOrder = e.creationOrder;
    i.content = e.content;
    i.inTopBar = e.place == ItemPlace::topBar;
    i.isDragged = drag && drag->item == e.id;
    const ItemPlacement p = placement(e, l, at);
    i.inMenuBar = p.inMenuBar;
    i.frame = p.frame;
    i.targetFrame = p.targetFrame;
    i.isSettling = p.isSettling;
    i.occluded = p.occluded;
    i.onScreen = p.onScreen;
    return i;
}

// The list is a copy, but the pointers lead into items and hold only while the lock is held and no
// item is erased. An owner without items gets an empty list.
std::vector<const ItemEntry*> Desktop::World::itemsOf(Pid owner) const {
    std::vector<const ItemEntry*> out;
    const BarLayout& l = layout();
    if (auto it = l.byOwner.find(owner); it != l.byOwner.end())
        out = it->second;
    return out;
}

std::optional<StatusItemInfo> Desktop::World::itemInfo(ItemId id, Instant at) const {
    const BarLayout& l = layout();
    const ItemEntry* e = l.entry(id);
    if (!e)
        return std::nullopt;
    return info(*e, l, at);
}

// Items with a slot come first, from right to left as they are packed, then the others in order of
// id. The two loops split on whether there is a slot, so no item is listed twice.
std::vector<StatusItemInfo> Desktop::World::allItems(Instant at) const {
    const BarLayout& l = layout();
    std::vector<StatusItemInfo> out;
    out.reserve(items.size());
    for (const ItemEntry* e : l.placedEntries)
        out.push_back(info(*e, l, at));
    for (const auto& [id, e] : items)
        if (!l.find(id))
            out.push_back(info(e, l, at));
    return out;
}

std::optional<ItemId> Desktop::World::itemAt(Point appKit, Instant at) const {
    const ItemEntry* e = entryAt(appKit, at);
    return e ? std::optional<ItemId>(e->id) : std::nullopt;
}

// The topmost item under the point: first the dragged one, then the slots, then the top-bar items.
// Null when nothing visible is there.
const ItemEntry* Desktop::World::entryAt(Point appKit, Instant at) const {
    const BarLayout& l = layout();
    auto inSightAt = [&](const ItemPlacement& p, const ItemEntry& e) {
        return (p.inMenuBar || e.place == ItemPlace::topBar) && p.onScreen && !p.occluded &&
               mouseInRect(appKit, p.frame);
    };
    // The dragged item is over every other.
    if (drag)
        if (const ItemEntry* dragged = l.entry(drag->item);
            dragged && inSightAt(placement(*dragged, l, at), *dragged))
            return dragged;
    // k indexes placed and placedEntries alike. The test uses the shown frame, so an item that is
    // on its way is hit where it is drawn and not at its empty slot.
    auto slotHit = [&](std::size_t k) {
        const ItemEntry& e = *l.placedEntries[k];
        return inSightAt(slotPlacement(e, l.placed[k], l, at), e);
    };
    // motionsEnd is no earlier than the end of any motion settle has started. Up to then a frame
    // may be away from its slot and the order of the slots says nothing about what is under the
    // point, so all of them are looked at.
    if (at < motionsEnd) {
        for (std::size_t k = 0; k < l.placed.size(); ++k) {
            bool moving = false;
            (void)shownFrame(*l.placedEntries[k], l.placed[k].frame, at, &moving);
            // Only a frame on its way can stand anywhere but its slot.
            if ((moving || mouseInRect(appKit, l.placed[k].frame)) && slotHit(k))
                return l.placedEntries[k];
        }
    } else {
        // Nothing is on its way, so only a slot under the point can hold it. The slots run right
        // to left without overlapping: their left edges never grow along the list.
        auto slot =
            std::partition_point(l.placed.begin(), l.placed.end(),
                                 [&](const PlacedItem& p) { return p.frame.minX() > appKit.x; });
        // The search skips the slots that begin right of the point. With slots at 970-1000 and
        // 930-962, an x of 950 lands on the second and tests it; an x of 965 lands there too, but
        // 962 is not beyond it, so the loop ends in the gap. Slots without width hold no point and
        // are stepped over, as a wider one may follow.
        for (;
             slot != l.placed.end() && (slot->frame.maxX() > appKit.x || slot->frame.width() <= 0);
             ++slot) {
            const auto k = static_cast<std::size_t>(slot - l.placed.begin());
            if (mouseInRect(appKit, slot->frame) && slotHit(k))
                return l.placedEntries[k];
        }
    }
    for (const auto& [id, frame] : l.topBar)
        if (mouseInRect(appKit, frame) && !isOccluded(l.bar, frame))
            return l.entry(id);
    return nullptr;
}

// For each placed item the pair holds the frame shown now first and its slot second; settle and
// dropStatusItem read them in that order. Items without a slot are absent, which settle takes to
// mean that they were not in the bar.
BarSnapshot Desktop::World::snapshot(Instant at) const {
    const BarLayout& l = layout();
    BarSnapshot s;
    s.screenUid = l.screenUid;
    s.screenFrame = l.bar.screenFrame;
    if (drag)
        s.dragged = drag->item;
    for (std::size_t k = 0; k < l.placed.size(); ++k)
        s.frames[l.placed[k].id] = {shownFrame(*l.placedEntries[k], l.placed[k].frame, at, nullptr),
                                    l.placed[k].frame};
    return s;
}

// Turns the difference between the bar before and after a change into motions. The snapshot must
// be taken before the change. layout() returns a cached layout when there is one, so it is asked
// only after changed().
void Desktop::World::settle(const BarSnapshot& before, Instant at) {
    changed();
    const BarLayout& l = layout();
    // The bar rides with its screen: another display made primary starts the global coordinates
    // elsewhere, and every item stands at once where it stood on that screen. Only what changed
    // on the screen slides.
    const double dx = l.bar.screenFrame.minX() - before.screenFrame.minX();
    // If the screen's left edge goes from 0 to -1440, dx is -1440 and an item shown at 1000 counts
    // as shown at -440, which is the same spot on that screen.
    const double dy = l.bar.screenFrame.minY() - before.screenFrame.minY();
    for (auto& [id, e] : items) {
        const PlacedItem* p = l.find(id);
        auto was = before.frames.find(id);
        // There is nothing to slide from or to when the item had no slot, has none now, or the bar
        // is on another screen: it stands in its place at once.
        if (!p || was == before.frames.end() || before.screenUid != l.screenUid) {
            e.motion.reset();
            continue;
        }
        // A motion that goes on below keeps its start time, but its starting frame must move along
        // with the screen, or the item would come sliding in from the old coordinates.
        if (e.motion)
            e.motion->from = e.motion->from.offsetBy(dx, dy);
        const Rect shown = was->second.first.offsetBy(dx, dy);
        const Rect target = was->second.second.offsetBy(dx, dy);
        // The dragged item is excepted because its slot may be unchanged while it is shown under
        // the pointer: it still has to travel back from there.
        if (target == p->frame && before.dragged != id)
            continue;  // still on its way to the same slot
        // A new slide begins at the frame shown now, so an item redirected halfway does not jump,
        // and it takes the full settle time again. With a settle time of zero items go straight to
        // their slots.
        if (settleTime.count() > 0 && shown != p->frame) {
            e.motion = Motion{shown, at, settleTime};
            // The later end is kept, because a motion begun under a longer settle time may outlast
            // this one, and entryAt relies on the bound.
            motionsEnd = std::max(motionsEnd, at + settleTime);
        } else {
            e.motion.reset();
        }
    }
}

// ---- items ----------------------------------------------------------------------------------

ItemId Desktop::createStatusItem(Pid owner, double length) {
    ItemId id = 0;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        w.changeLayout(now(), [&] {
            ItemEntry e = w.newEntry(owner, ItemPlace::menuBar);
            e.length = length;
            id = e.id;
            w.items[id] = std::move(e);
        });
    }
    // Called once the block above has released the lock, when the item is already in the bar.
    takeStoredValues(id);
    return id;
}

// Returns nothing when no running application has the owner's identifier; no id is used up then.
std::optional<ItemId> Desktop::addStatusItem(const StatusItemSpec& spec) {
    std::optional<ItemId> id;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        std::optional<Pid> owner;
        // The loop does not stop at a match: of several running processes with the same
        // identifier, the last in the list becomes the owner.
        for (Pid pid : w.running)
            if (w.processes.at(pid).info.id == spec.owner)
                owner = pid;
        if (!owner)
            return std::nullopt;
        w.changeLayout(now(), [&] {
            ItemEntry e = w.newItem(spec, *owner, ItemPlace::menuBar);
            e.key = spec.position;
            e.autosaveName = spec.autosaveName;
            id = e.id;
            w.items[e.id] = std::move(e);
        });
    }
    takeStoredValues(*id);
    return id;
}

// An unknown id is ignored, so removing an item twice does no harm.
void Desktop::removeStatusItem(ItemId item) {
    // The item's observations end with it, without a change being reported.
    std::map<std::uint64_t, std::shared_ptr<VisibilityObserver>> observers;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        auto it = w.items.find(item);
        if (it == w.items.end())
            return;
        w.changeLayout(now(), [&] {
            // Taken out before the entry is erased, so that they outlive it and can be switched
            // off below. A delivery already queued shares the same observer and checks the flag
            // when it runs.
            observers = std::move(it->second.visibilityObservers);
            // A drag must not outlive its item: left in place, it would name an id that is no
            // longer in items.
            if (w.drag && w.drag->item == item)
                w.drag.reset();
            w.items.erase(it);
        });
    }
    for (auto& [id, o] : observers)
        o->active = false;
}

std::optional<StatusItemInfo> Desktop::statusItem(ItemId item) const {
    Instant at = now();
    std::lock_guard lock(mutex_);
    return world_->itemInfo(item, at);
}

std::vector<StatusItemInfo> Desktop::statusItems() const {
    Instant at = now();
    std::lock_guard lock(mutex_);
    return world_->allItems(at);
}

std::vector<StatusItemInfo> Desktop::statusItems(Pid owner) const {
    Instant at = now();
    std::lock_guard lock(mutex_);
    const World& w = *world_;
    const BarLayout& l = w.layout();
    // The owner's items alone, in packing order, then those without a slot in creation order.
    std::vector<std::pair<std::size_t, const ItemEntry*>> slotted;
    std::vector<const ItemEntry*> unslotted;
    for (const ItemEntry* e : w.itemsOf(owner)) {
        // The distance from the start of placed is the slot's index, counted from the right.
        // itemsOf lists in creation order, so the sort below is what brings the items into packing
        // order.
        if (const PlacedItem* slot = l.find(e->id))
            slotted.emplace_back(static_cast<std::size_t>(slot - l.placed.data()), e);
        else
            unslotted.push_back(e);
    }
    std::sort(slotted.begin(), slotted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<StatusItemInfo> out;
    out.reserve(slotted.size() + unslotted.size());
    for (const auto& [slot, e] : slotted)
        out.push_back(w.info(*e, l, at));
    for (const ItemEntry* e : unslotted)
        out.push_back(w.info(*e, l, at));
    return out;
}

// Identifiers need not be unique: the match with the lowest id, which is the oldest item, is
// returned. An item without an identifier matches nothing.
std::optional<ItemId> Desktop::findStatusItem(const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, e] : world_->items)
        if (e.identifier == identifier)
            return id;
    return std::nullopt;
}

namespace {

// Changes one item's entry as one layout change; false when there is no such item.
template <class F>
bool changeItem(Desktop::World& w, ItemId item, F&& change) {
    // The caller holds the lock. The entry stays in the map while it is changed, so a caller's own
    // iterator to it remains valid.
    auto it = w.items.find(item);
    if (it == w.items.end())
        return false;
    w.changeLayout(now(), [&] { change(it->second); });
    return true;
}

}  // namespace

void Desktop::setLength(ItemId item, double length) {
    std::lock_guard lock(mutex_);
    changeItem(*world_, item, [&](ItemEntry& e) { e.length = length; });
}

// Has an effect on the bar only for a length that follows the content; with a fixed or square
// length the value is kept but itemWidth does not read it.
void Desktop::setContentWidth(ItemId item, double width) {
    std::lock_guard lock(mutex_);
    changeItem(*world_, item, [&](ItemEntry& e) { e.contentWidth = width; });
}

// Not a layout change: the behavior has no part in width or order and is read when the item is
// dropped.
void Desktop::setBehavior(ItemId item, unsigned behavior) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->items.find(item); it != world_->items.end())
        it->second.behavior = behavior;
}

// Collects the calls under the lock for the caller to deliver after releasing it. The visibility
// is the one at collection time, while the active flag is checked at the call, so an observer that
// ended in between hears nothing.
std::vector<std::function<void()>> visibilityDeliveries(ItemEntry& e, bool visible) {
    std::vector<std::function<void()>> out;
    for (const auto& [id, o] : e.visibilityObservers) {
        // The copy shares ownership, so the observer lives until the call even if the item is
        // erased first.
        auto observer = o;
        out.push_back([observer, visible] {
            if (observer->active)
                observer->fn(visible);
        });
    }
    return out;
}

void Desktop::setItemTexts(ItemId item, const std::optional<std::string>& identifier,
                           const std::string& title, const std::string& description) {
    // No layout change is needed, as itemWidth uses the length and the content width and not the
    // texts. A longer title widens the item once setContentWidth is called.
    std::lock_guard lock(mutex_);
    if (auto it = world_->items.find(item); it != world_->items.end()) {
        it->second.identifier = identifier;
        it->second.title = title;
        it->second.description = description;
    }
}

void Desktop::setItemContent(ItemId item, StatusItemContent content) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->items.find(item); it != world_->items.end())
        it->second.content = std::move(content);
}

// Setting the value an item already has does nothing, so observers hear of real changes alone. The
// preference is written before the observers are called, both after the lock is released.
void Desktop::setVisible(ItemId item, bool visible) {
    std::vector<std::function<void()>> out;
    std::vector<PreferenceWrite> writes;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        auto it = w.items.find(item);
        if (it == w.items.end() || it->second.visible == visible)
            return;
        changeItem(w, item, [&](ItemEntry& e) {
            e.visible = visible;
            if (!visible) {
                // A hidden item can neither keep its menu open nor stay in the user's hand.
                e.menuOpen = false;
                if (w.drag && w.drag->item == item)
                    w.drag.reset();
            }
            out = visibilityDeliveries(e, visible);
            writes = w.visibilityWrites(e, visible);
        });
    }
    write(writes);
    deliver(out);
}

// Flips the visibility the given number of times. With a main loop, three flips at 0.1 s come
// after 0.1, 0.2 and 0.3 s; without one they all run here at once and the interval is not used. A
// count of zero or less does nothing.
void Desktop::flapVisibility(ItemId item, int flips, Duration interval) {
    MainLoop* loop = MainLoop::current();
    // The flips hold the desktop weakly: a pending one does not keep it alive and does nothing
    // once it is gone.
    std::weak_ptr<Desktop> weak = weak_from_this();
    for (int k = 1; k <= flips; ++k) {
        auto flip = [weak, item] {
            auto d = weak.lock();
            if (!d)
                return;
            // The state is read anew at each flip, so a change made by someone else in between is
            // turned round as well, and a removed item is passed over.
            auto info = d->statusItem(item);
            if (info)
                d->setVisible(item, !info->visible);
        };
        if (loop) {
            loop->postAfter(interval * k, flip);
        } else {
            flip();
        }
    }
}

// Holding an item off the bar leaves its own visible flag alone and tells no visibility observer.
// The preferences written are those of hiding it; letting it back writes none here.
void Desktop::setSuppressed(ItemId item, bool suppressed) {
    std::vector<PreferenceWrite> writes;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        auto it = w.items.find(item);
        if (it == w.items.end() || it->second.suppressed == suppressed)
            return;
        changeItem(w, item, [&](ItemEntry& e) {
            e.suppressed = suppressed;
            e.menuOpen = false;
            if (w.drag && w.drag->item == item)
                w.drag.reset();
            if (suppressed)
                writes = w.visibilityWrites(e, false);
        });
    }
    write(writes);
    // Let back into the bar, the item is placed as at its creation: where its owner's domain
    // says. A drop while it was held off gave every placed item a new key, and its owner may have
    // stored where it now belongs among them.
    if (!suppressed)
        takeStoredValues(item, true);
}

Registration Desktop::observeVisibility(ItemId item, std::function<void(bool)> observer) {
    std::lock_guard lock(mutex_);
    auto it = world_->items.find(item);
    if (it == world_->items.end())
        return {};
    // One counter serves both visibility observers and click handlers, and it only goes up, so no
    // id is given out again.
    std::uint64_t id = world_->nextRegistration++;
    auto o = std::make_shared<VisibilityObserver>();
    o->fn = std::move(observer);
    it->second.visibilityObservers[id] = o;
    std::weak_ptr<Desktop> weak = weak_from_this();
    return Registration([weak, item, id, o] {
        // Switched off first, since a delivery may already have been collected and would otherwise
        // still call the observer. The rest is tidying up and is skipped when the desktop or the
        // item is gone.
        o->active = false;
        if (auto d = weak.lock()) {
            std::lock_guard lock(d->mutex_);
            if (auto it = d->world_->items.find(item); it != d->world_->items.end())
                it->second.visibilityObservers.erase(id);
        }
    });
}

// ---- clicks ---------------------------------------------------------------------------------

Registration Desktop::onClick(ItemId item, std::function<void(const StatusItemClick&)> handler) {
    // Handlers run in the order they were registered, as their ids rise. They have no active flag:
    // a click that has already collected its handlers still reaches one whose registration ends
    // right after.
    std::lock_guard lock(mutex_);
    auto it = world_->items.find(item);
    if (it == world_->items.end())
        return {};
    std::uint64_t id = world_->nextRegistration++;
    it->second.clickHandlers[id] = std::move(handler);
    std::weak_ptr<Desktop> weak = weak_from_this();
    return Registration([weak, item, id] {
        if (auto d = weak.lock()) {
            std::lock_guard lock(d->mutex_);
            if (auto it = d->world_->items.find(item); it != d->world_->items.end())
                it->second.clickHandlers.erase(id);
        }
    });
}

// False means that the item does not exist or is not in sight. True says that the click landed,
// even if an item of ours has no handler for it.
bool Desktop::clickStatusItem(ItemId item, const StatusItemClick& click) {
    std::vector<std::function<void()>> out;
    bool pressed = false;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        auto info = w.itemInfo(item, now());
        if (!info || !w.inSight(*info))
            return false;
        ItemEntry& e = w.items.at(item);
        if (e.owner == w.selfPid) {
            std::vector<std::function<void(const StatusItemClick&)>> handlers;
            // Copied under the lock and run later without it, so a handler may add or end
            // registrations while it runs.
            for (const auto& [id, h] : e.clickHandlers)
                handlers.push_back(h);
            if (!handlers.empty())
                out.push_back([handlers, click] {
                    onLoop([handlers, click] {
                        for (const auto& h : handlers)
                            h(click);
                    });
                });
        } else {
            // For another application's item a right click counts at mouse up alone: right down
            // gives false, right up true, and the left button gives true either way.
            pressed = click.mouseUp || !click.rightButton;
        }
    }
    deliver(out);
    if (pressed)
        (void)pressStatusItem(item);
    return true;
}

// An open menu has no influence on the width or order of items, so the layout stays as it is.
void Desktop::closeMenus() {
    std::lock_guard lock(mutex_);
    for (auto& [id, e] : world_->items)
        e.menuOpen = false;
}

// The point is in event coordinates, with y growing downwards, while the frames are in AppKit's,
// with y growing upwards; hence the conversion by the top of the primary screen.
std::optional<ItemId> Desktop::statusItemAt(Point eventPoint) const {
    Instant at = now();
    std::lock_guard lock(mutex_);
    const World& w = *world_;
    // Nothing outside every screen answers: no window is shown there.
    if (w.clampToScreens(eventPoint) != eventPoint)
        return std::nullopt;
    return w.itemAt(platform::toAppKitPoint(eventPoint, w.primaryTop()), at);
}

// ---- drag and drop --------------------------------------------------------------------------

bool Desktop::pickUpStatusItem(ItemId item, Point eventGrabPoint) {
    // Refused for an item that is unknown, fixed, outside the menu bar or not in sight. Otherwise
    // it replaces any drag under way.
    Instant at = now();
    std::lock_guard lock(mutex_);
    World& w = *world_;
    auto info = w.itemInfo(item, at);
    if (!info || !info->inMenuBar || info->fixed || !w.inSight(*info))
        return false;
    Point grab = platform::toAppKitPoint(eventGrabPoint, w.primaryTop());
    w.changeLayout(at, [&] {
        // The offset is taken from the shown frame, so an item caught while sliding does not jump.
        // Grabbed at 910 with its left edge at 900, it gets an x offset of -10, and with the
        // pointer at 700 it is drawn from 690.
        w.drag = ItemDrag{item, {info->frame.origin.x - grab.x, info->frame.origin.y - grab.y}};
    });
    return true;
}

std::optional<ItemId> Desktop::draggedStatusItem() const {
    std::lock_guard lock(mutex_);
    if (!world_->drag)
        return std::nullopt;
    return world_->drag->item;
}

// Ends the drag without touching any key, so the item returns to the slot its key gives it.
// Without a drag nothing changes.
void Desktop::putBackStatusItem() {
    std::lock_guard lock(mutex_);
    World& w = *world_;
    if (w.drag)
        w.changeLayout(now(), [&] { w.drag.reset(); });
}

namespace {

// Whether the point (AppKit) is on a menu bar: every screen's when each has one, else the
// primary's.
bool onSomeMenuBar(const Desktop::World& w, Point p) {
    for (const auto& s : w.screens)
        if (s.hasMenuBar && mouseInRect(p, s.menuBarFrame()))
            return true;
    return false;
}

}  // namespace

// Ends the drag in one of three ways: a refusal, a drop outside the status screen's bar, which
// removes the item or sends it back, or a new order in the bar. It decides under the lock and
// collects what has to be written, delivered or quit afterwards.
DropOutcome Desktop::dropStatusItem(ItemId item, Point eventPoint) {
    DropOutcome outcome;
    std::vector<PreferenceWrite> writes;
    std::vector<std::function<void()>> out;
    std::optional<Pid> terminates;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        Instant at = now();
        auto it = w.items.find(item);
        const ScreenState* screen = w.statusScreen();
        // The outcome stays at its defaults here. Only a drag of this very item is ended; one of
        // another item goes on.
        if (it == w.items.end() || !screen || !w.inMenuBar(it->second) || it->second.fixed) {
            if (w.drag && w.drag->item == item)
                w.changeLayout(at, [&] { w.drag.reset(); });
            return outcome;
        }
        ItemEntry& dropped = it->second;
        // Must come before the drag is reset: it records which item was dragged and its frame
        // under the pointer, from where settle lets it slide.
        BarSnapshot before = w.snapshot(at);
        const BarLayout& l = w.layout();
        std::vector<LayoutEntry> fixed, others;
        std::vector<Rect> shown;
        LayoutEntry self;
        for (const auto& p : l.placed) {
            const ItemEntry& e = w.items.at(p.id);
            LayoutEntry entry{p.id, p.frame.width(), e.fixed, e.key, e.creationOrder};
            if (e.fixed) {
                fixed.push_back(entry);
            } else if (p.id == item) {
                self = entry;
                // Slots are counted from the right among the movable items, without the fixed
                // ones. Behind a fixed clock, with A, B and C to its left, C has fromSlot 2.
                outcome.fromSlot = outcome.toSlot = others.size();
            } else {
                others.push_back(entry);
                // Parallel to others, and holding the frames as they are on screen now rather than
                // their slots.
                shown.push_back(before.frames.at(p.id).first);
            }
        }
        Point p = platform::toAppKitPoint(eventPoint, w.primaryTop());
        LayoutBar bar = l.bar;
        w.drag.reset();
        if (!mouseInRect(p, screen->menuBarFrame())) {
            // Dragged off every menu bar, an item that may be removed leaves it; any other goes
            // back to its slot.
            if (!onSomeMenuBar(w, p) && (dropped.behavior & StatusItemBehavior::removalAllowed)) {
                // Removal hides the item and leaves its entry in items, so setVisible can bring it
                // back.
                outcome.removed = true;
                dropped.visible = false;
                dropped.menuOpen = false;
                out = visibilityDeliveries(dropped, false);
                writes = w.visibilityWrites(dropped, false);
                // Termination needs its own flag besides the one for removal, and our own process
                // is excepted.
                if ((dropped.behavior & StatusItemBehavior::terminationOnRemoval) &&
                    dropped.owner != w.selfPid)
                    terminates = dropped.owner;
            }
            // Settled against the snapshot from above, which still knows of the drag that has been
            // reset since.
            w.settle(before, at);
        } else {
            // The offset slips the aimed index by whole slots; signed arithmetic keeps a negative
            // result from wrapping. With five others, 4 slipped by 3 becomes 5, which is left of
            // them all, and 1 slipped by -2 becomes 0.
            const std::size_t aimed = dropIndex(bar, fixed, others, shown, self, p.x);
            const long slipped = std::clamp(static_cast<long>(aimed) + w.dropOffset, 0L,
                                            static_cast<long>(others.size()));
            const long k = static_cast<long>(
                restingPlace(bar, fixed, others, self, aimed, static_cast<std::size_t>(slipped)));
            outcome.moved = true;
            outcome.toSlot = static_cast<std::size_t>(k);
            // Fixed items first, then the others with the dropped one at index k: A, B and C with
            // k 1 give A, the dropped item, B, C from right to left. after[i] is the place of
            // next[i].
            std::vector<LayoutEntry> next = fixed;
            next.insert(next.end(), others.begin(), others.begin() + k);
            next.push_back(self);
            next.insert(next.end(), others.begin() + k, others.end());
            std::vector<PlacedItem> after = placeInOrder(bar, next);
            // Every moved item's key becomes its distance from the right edge, so the bar keeps
            // this order. AppKit in the dragging process writes it for that process's items
            // whose slot changed. Every application (the dragging one too, for its items that
            // kept their slot) stores each of its items the drop gave a new key, at the drop, so
            // that its icons come back in this order when it starts again (after a restart of the
            // whole machine too): a key held only in memory would bring a second icon of the
            // dragged one's owner back where it stood before the drop. Ours are no exception:
            // AppKit in our process records the new place of an item of ours that another
            // application's icon carried along (our separator, when an icon is dropped across
            // it), and a kill of the program a moment later keeps it.
            double maxX = screen->frame.maxX();
            // Starts past the fixed items, whose keys are left alone.
            for (std::size_t i = fixed.size(); i < next.size(); ++i) {
                ItemEntry& e = w.items.at(next[i].id);
                // With the screen ending at 1440, an item whose right edge is at 1200 gets 240.
                // One of 30 before it and a gap of 8 put the next right edge at 1162 and its key
                // at 278, so keys grow towards the left.
                double position = maxX - after[i].frame.maxX();
                bool slotChanged = before.frames.at(e.id).second != after[i].frame;
                // Has to be compared before the new key is stored on the line below.
                bool keyChanged = e.key != position;
                e.key = position;
                const bool dragging = e.owner == dropped.owner;
                // The dropped item is written even when it lands in its old slot; its owner's
                // other items only when their slot changed.
                const bool appKitWrites = dragging && (slotChanged || e.id == item);
                const bool ownerStores = keyChanged;
                if (!appKitWrites && !ownerStores)
                    continue;
                // An owner without a bundle has no preference domain to write to, so its new key
                // lives in memory alone.
                std::optional<std::string> bundle = w.bundleOf(e.owner);
                if (!bundle)
                    continue;
                PropertyList value(position);
                std::string name = e.autosaveName.value_or(e.defaultName);
                writes.push_back({*bundle, kPreferredPositionPrefix + name, value});
                // Default names are not unique across applications: only a name the
                // application chose has a host form.
                if (e.autosaveName)
                    writes.push_back(
                        {"", kPreferredPositionPrefix + hostPreferenceName(name), value});
                // The outcome reports the positions written by the dragging process's AppKit, not
                // those the applications store for themselves.
                if (appKitWrites)
                    outcome.writtenPositions.emplace_back(kPreferredPositionPrefix + name,
                                                          position);
            }
            w.settle(before, at);
        }
    }
    // After the lock is released, and in this order: the preferences are written and the observers
    // called before the owner is asked to quit.
    write(writes);
    deliver(out);
    if (terminates)
        quit(*terminates);
    return outcome;
}

// Applies to later drops. Slots count from the right, so a positive offset lands the item further
// left.
void Desktop::setDropSlotOffset(int slots) {
    std::lock_guard lock(mutex_);
    world_->dropOffset = slots;
}

Duration Desktop::settleTime() const {
    std::lock_guard lock(mutex_);
    return world_->settleTime;
}

// A negative time becomes zero, which turns sliding off in settle. Motions under way keep the
// duration they began with.
void Desktop::setSettleTime(Duration d) {
    std::lock_guard lock(mutex_);
    world_->settleTime = Duration(std::max(0.0, d.count()));
}

std::uint64_t Desktop::layoutPasses() const {
    std::lock_guard lock(mutex_);
    return world_->layoutPasses;
}

double Desktop::statusItemSpacing() const {
    std::lock_guard lock(mutex_);
    return world_->spacing;
}

double Desktop::selectionPadding() const {
    std::lock_guard lock(mutex_);
    return world_->padding;
}

}  // namespace tovelin::platform::desktop
