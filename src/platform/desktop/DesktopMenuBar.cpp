#include <algorithm>

#include "platform/desktop/World.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin::platform::desktop {

// ---- status items ---------------------------------------------------------------------------

ItemId Desktop::createStatusItem(Pid owner, double length) {
    std::lock_guard lock(mutex_);
    World& w = *world_;
    ItemEntry e;
    e.id = w.nextItem++;
    e.owner = owner;
    e.windowNumber = w.nextWindow++;
    e.creationOrder = w.nextCreation++;
    e.length = length;
    ItemId id = e.id;
    w.items[id] = std::move(e);
    return id;
}

std::optional<ItemId> Desktop::addStatusItem(const StatusItemSpec& spec) {
    std::optional<ItemId> id;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        std::optional<Pid> owner;
        for (Pid pid : w.running)
            if (w.processes.at(pid).info.id == spec.owner)
                owner = pid;
        if (!owner)
            return std::nullopt;
        ItemEntry e = w.newItem(spec, *owner, ItemPlace::menuBar);
        e.key = spec.position;
        id = e.id;
        w.items[e.id] = std::move(e);
    }
    if (spec.autosaveName)
        setAutosaveName(*id, spec.autosaveName);
    return id;
}

void Desktop::removeStatusItem(ItemId item) {
    // The item's observations end with it, without a change being reported.
    std::map<std::uint64_t, std::shared_ptr<VisibilityObserver>> observers;
    {
        std::lock_guard lock(mutex_);
        auto it = world_->items.find(item);
        if (it == world_->items.end())
            return;
        observers = std::move(it->second.visibilityObservers);
        world_->items.erase(it);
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
    auto all = statusItems();
    std::erase_if(all, [&](const StatusItemInfo& i) { return i.owner != owner; });
    return all;
}

std::optional<ItemId> Desktop::findStatusItem(const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    for (const auto& [id, e] : world_->items)
        if (e.identifier == identifier)
            return id;
    return std::nullopt;
}

void Desktop::setLength(ItemId item, double length) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->items.find(item); it != world_->items.end())
        it->second.length = length;
}

void Desktop::setContentWidth(ItemId item, double width) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->items.find(item); it != world_->items.end())
        it->second.contentWidth = width;
}

void Desktop::setBehavior(ItemId item, unsigned behavior) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->items.find(item); it != world_->items.end())
        it->second.behavior = behavior;
}

std::vector<std::function<void()>> visibilityDeliveries(ItemEntry& e, bool visible) {
    std::vector<std::function<void()>> out;
    for (const auto& [id, o] : e.visibilityObservers) {
        auto observer = o;
        out.push_back([observer, visible] {
            if (observer->active)
                observer->fn(visible);
        });
    }
    return out;
}

void Desktop::setAutosaveName(ItemId item, const std::optional<std::string>& name) {
    std::optional<std::string> bundleId;
    {
        std::lock_guard lock(mutex_);
        auto it = world_->items.find(item);
        if (it == world_->items.end())
            return;
        it->second.autosaveName = name;
        if (!name)
            return;
        bundleId = world_->processes[it->second.owner].info.bundleIdentifier;
    }
    // Read the owner's stored values without the lock: the preference store is outside the world.
    std::optional<double> position;
    std::optional<bool> visible;
    auto prefs = world_->prefs;
    if (bundleId) {
        position =
            storedNumber(prefs->applicationValue(*bundleId, kPreferredPositionPrefix + *name));
        if (auto v = prefs->applicationValue(*bundleId, kVisiblePrefix + *name))
            visible = v->asBoolAllowingText();
    }
    if (!position)
        position =
            storedNumber(prefs->hostValue(kPreferredPositionPrefix + hostPreferenceName(*name)));
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        auto it = world_->items.find(item);
        if (it == world_->items.end() || it->second.autosaveName != name)
            return;
        ItemEntry& e = it->second;
        if (position && isUsableKey(position)) {
            e.key = position;
            e.motion.reset();
        }
        if (visible == false && e.visible) {
            e.visible = false;
            out = visibilityDeliveries(e, false);
        }
    }
    deliver(out);
}

void Desktop::setItemTexts(ItemId item, const std::optional<std::string>& identifier,
                           const std::string& title, const std::string& description) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->items.find(item); it != world_->items.end()) {
        it->second.identifier = identifier;
        it->second.title = title;
        it->second.description = description;
    }
}

void Desktop::setVisible(ItemId item, bool visible) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        auto it = world_->items.find(item);
        if (it == world_->items.end() || it->second.visible == visible)
            return;
        it->second.visible = visible;
        it->second.motion.reset();
        if (!visible)
            it->second.menuOpen = false;
        out = visibilityDeliveries(it->second, visible);
    }
    deliver(out);
}

void Desktop::flapVisibility(ItemId item, int flips, Duration interval) {
    MainLoop* loop = MainLoop::current();
    std::weak_ptr<Desktop> weak = weak_from_this();
    for (int k = 1; k <= flips; ++k) {
        auto flip = [weak, item] {
            auto d = weak.lock();
            if (!d)
                return;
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

void Desktop::setSuppressed(ItemId item, bool suppressed) {
    std::optional<std::pair<std::string, std::string>> write;  // bundle, key
    {
        std::lock_guard lock(mutex_);
        auto it = world_->items.find(item);
        if (it == world_->items.end() || it->second.suppressed == suppressed)
            return;
        ItemEntry& e = it->second;
        e.suppressed = suppressed;
        e.motion.reset();
        e.menuOpen = false;
        auto bundleId = world_->processes[e.owner].info.bundleIdentifier;
        if (suppressed && e.autosaveName && bundleId)
            write.emplace(*bundleId, kVisiblePrefix + *e.autosaveName);
    }
    if (write)
        world_->prefs->setApplicationValue(write->first, write->second, PropertyList(false));
}

Registration Desktop::observeVisibility(ItemId item, std::function<void(bool)> observer) {
    std::lock_guard lock(mutex_);
    auto it = world_->items.find(item);
    if (it == world_->items.end())
        return {};
    std::uint64_t id = world_->nextRegistration++;
    auto o = std::make_shared<VisibilityObserver>();
    o->fn = std::move(observer);
    it->second.visibilityObservers[id] = o;
    std::weak_ptr<Desktop> weak = weak_from_this();
    return Registration([weak, item, id, o] {
        o->active = false;
        if (auto d = weak.lock()) {
            std::lock_guard lock(d->mutex_);
            if (auto it = d->world_->items.find(item); it != d->world_->items.end())
                it->second.visibilityObservers.erase(id);
        }
    });
}

Registration Desktop::onClick(ItemId item, std::function<void(const StatusItemClick&)> handler) {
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

bool Desktop::clickStatusItem(ItemId item, const StatusItemClick& click) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        auto info = w.itemInfo(item, now());
        if (!info || !(info->inMenuBar || info->inTopBar) || info->occluded)
            return false;
        ItemEntry& e = w.items.at(item);
        if (e.owner == w.selfPid) {
            std::vector<std::function<void(const StatusItemClick&)>> handlers;
            for (const auto& [id, h] : e.clickHandlers)
                handlers.push_back(h);
            if (!handlers.empty())
                out.push_back([handlers, click] {
                    onLoop([handlers, click] {
                        for (const auto& h : handlers)
                            h(click);
                    });
                });
        } else if (click.mouseUp || !click.rightButton) {
            bool open = !e.menuOpen && !e.menu.empty();
            for (auto& [id, other] : w.items)
                other.menuOpen = false;
            e.menuOpen = open;
        }
    }
    deliver(out);
    return true;
}

void Desktop::closeMenus() {
    std::lock_guard lock(mutex_);
    for (auto& [id, e] : world_->items)
        e.menuOpen = false;
}

DropOutcome Desktop::dropStatusItem(ItemId item, Point eventPoint) {
    DropOutcome outcome;
    std::string bundleId;
    std::vector<std::pair<std::string, double>> writes;  // autosave name, position
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        Instant at = now();
        auto it = w.items.find(item);
        const ScreenState* screen = w.statusScreen();
        if (it == w.items.end() || !screen || !w.inMenuBar(it->second) || it->second.fixed)
            return outcome;
        LayoutBar bar = w.bar();
        std::vector<LayoutEntry> ordered = packingOrder(w.rowEntries());
        std::vector<PlacedItem> placed = placeInOrder(bar, ordered);
        std::vector<LayoutEntry> fixed, movable;
        std::vector<Rect> slots;
        std::map<ItemId, Rect> before;
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            before[ordered[i].id] = placed[i].frame;
            if (ordered[i].fixed) {
                fixed.push_back(ordered[i]);
            } else {
                movable.push_back(ordered[i]);
                slots.push_back(placed[i].frame);
            }
        }
        auto from = std::find_if(movable.begin(), movable.end(),
                                 [&](const LayoutEntry& e) { return e.id == item; });
        outcome.fromSlot = outcome.toSlot = static_cast<std::size_t>(from - movable.begin());
        Point p = platform::toAppKitPoint(eventPoint, w.primaryTop());
        if (!mouseInRect(p, screen->menuBarFrame()))
            return outcome;
        auto slot = nearestSlot(bar, slots, p.x);
        if (!slot)
            return outcome;
        long target = static_cast<long>(*slot) + w.dropOffset;
        target = std::clamp(target, 0L, static_cast<long>(movable.size()) - 1);
        outcome.moved = true;
        outcome.toSlot = static_cast<std::size_t>(target);

        LayoutEntry moving = *from;
        movable.erase(from);
        movable.insert(movable.begin() + target, moving);
        std::vector<LayoutEntry> next = fixed;
        next.insert(next.end(), movable.begin(), movable.end());
        std::vector<PlacedItem> after = placeInOrder(bar, next, false);

        double maxX = screen->frame.maxX();
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (next[i].fixed)
                continue;
            ItemEntry& e = w.items.at(next[i].id);
            const Rect& newFrame = after[i].frame;
            bool changed = before[e.id] != newFrame;
            if (changed && w.settle.count() > 0) {
                Rect shown =
                    w.info(e, {{e.id, PlacedItem{e.id, before[e.id], false}}}, {}, at).frame;
                e.motion = Motion{shown, at, w.settle};
            }
            double position = maxX - newFrame.maxX();
            e.key = position;
            if (e.owner == it->second.owner && e.autosaveName && (changed || e.id == item))
                writes.emplace_back(*e.autosaveName, position);
        }
        bundleId = w.processes[it->second.owner].info.bundleIdentifier.value_or("");
    }
    // AppKit in the owning process writes the positions: its application domain, then the
    // per-host global domain under the host form of the name.
    if (!bundleId.empty()) {
        for (const auto& [name, position] : writes) {
            world_->prefs->setApplicationValue(bundleId, kPreferredPositionPrefix + name,
                                               PropertyList(position));
            world_->prefs->setHostValue(kPreferredPositionPrefix + hostPreferenceName(name),
                                        PropertyList(position));
            outcome.writtenPositions.emplace_back(kPreferredPositionPrefix + name, position);
        }
    }
    return outcome;
}

void Desktop::setDropSlotOffset(int slots) {
    std::lock_guard lock(mutex_);
    world_->dropOffset = slots;
}

Duration Desktop::settleTime() const {
    std::lock_guard lock(mutex_);
    return world_->settle;
}

void Desktop::setSettleTime(Duration d) {
    std::lock_guard lock(mutex_);
    world_->settle = Duration(std::max(0.0, d.count()));
}

double Desktop::statusItemSpacing() const {
    std::lock_guard lock(mutex_);
    return world_->spacing;
}

double Desktop::selectionPadding() const {
    std::lock_guard lock(mutex_);
    return world_->padding;
}

std::optional<ItemId> Desktop::statusItemAt(Point eventPoint) const {
    Instant at = now();
    std::lock_guard lock(mutex_);
    Point p = platform::toAppKitPoint(eventPoint, world_->primaryTop());
    for (const auto& info : world_->allItems(at)) {
        if (!(info.inMenuBar || info.inTopBar) || info.occluded)
            continue;
        if (mouseInRect(p, info.frame))
            return info.id;
    }
    return std::nullopt;
}


}  // namespace tovelin::platform::desktop
