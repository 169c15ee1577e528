#pragma once
// The inside of the desktop, shared by the files that model its parts: the world's entries and the
// `Desktop::World` that holds them, with its queries (all called with the desktop's lock held).
// Only the desktop's own sources include this header.
//
//   Desktop.cpp             the current desktop, construction from a scenario, the pointer
//   DesktopScreens.cpp      screens, the coordinate conversion, reconfiguration callbacks
//   DesktopProcesses.cpp    applications, the workspace, bundles, windows and the window list
//   DesktopMenuBar.cpp      the menu bar: status items, their layout, visibility, clicks, drops
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/MenuBarLayout.h"

namespace tovelin::platform::desktop {

constexpr int kTopBarLayer = kStatusWindowLayer;
constexpr double kTopBarHeight = 28;
constexpr double kTopBarItemGap = 6;

struct Motion {
    Rect from;
    Instant start;
    Duration duration;
};

struct VisibilityObserver {
    std::function<void(bool)> fn;
    std::atomic<bool> active{true};
};

struct TrackingArea {
    std::uint64_t id = 0;
    std::function<void()> entered;
    std::function<void()> exited;
    bool inside = false;
};

enum class ItemPlace { menuBar, topBar };

struct ItemEntry {
    ItemId id = 0;
    Pid owner = 0;
    ItemPlace place = ItemPlace::menuBar;
    WindowNumber windowNumber = 0;
    std::uint64_t creationOrder = 0;
    double length = kVariableLength;
    double contentWidth = 16;
    unsigned behavior = 0;
    std::optional<std::string> autosaveName;
    std::optional<double> key;
    bool visible = true;
    bool suppressed = false;
    bool fixed = false;
    bool accessible = true;
    bool menuOpen = false;
    std::optional<std::string> identifier;
    std::string title;
    std::string description;
    std::vector<std::string> menu;
    nlohmann::json accessibility = nlohmann::json::object();
    std::optional<Motion> motion;
    std::map<std::uint64_t, std::shared_ptr<VisibilityObserver>> visibilityObservers;
    std::map<std::uint64_t, std::function<void(const StatusItemClick&)>> clickHandlers;
    std::vector<TrackingArea> tracking;
};

struct WindowEntry {
    WindowNumber number = 0;
    Pid owner = 0;
    WindowSpec spec;
};

struct ProcessEntry {
    ProcessInfo info;
};

/// What a screen description makes on this desktop.
ScreenState deriveScreen(const ScreenSpec& spec, std::uint64_t uid);
/// One icon object per process, made from a seed.
std::shared_ptr<const Image> makeIcon(const std::string& seed);
/// Work a real system would do on the application's main thread: on the loop when there is one.
void onLoop(std::function<void()> fn);
/// Work a real system would do on a thread of its own.
void onDesktopThread(std::function<void()> fn);
/// The workspace notifications' user info of an application.
UserInfo applicationInfo(Pid pid);
/// The observations of an item's visibility, to run once the lock is released.
std::vector<std::function<void()>> visibilityDeliveries(ItemEntry& e, bool visible);

inline double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

struct Desktop::World {
    std::string name;
    nlohmann::json system;
    std::shared_ptr<StatusItemPreferences> prefs;

    std::vector<ScreenState> screens;
    std::uint64_t nextScreenUid = 1;
    std::optional<std::uint32_t> mainDisplay;
    std::optional<std::uint32_t> menuBarDisplay;

    std::map<Pid, ProcessEntry> processes;  // every process seen, quit ones included
    std::vector<Pid> running;               // system order
    std::vector<Pid> activationHistory;     // most recent last
    Pid selfPid = 0;
    Pid nextPid = 500;
    std::optional<Pid> front;
    std::map<std::string, BundleSpec> bundles;

    std::map<ItemId, ItemEntry> items;
    ItemId nextItem = 1;
    std::uint64_t nextCreation = 1;
    std::map<WindowNumber, WindowEntry> windows;
    std::map<WindowNumber, std::map<std::string, std::optional<PropertyList>>> windowOverrides;
    WindowNumber nextWindow = 100;

    double spacing = 8;
    double padding = 8;
    double rightInset = 0;
    Duration settle{0.04};
    int dropOffset = 0;
    Point pointer;

    std::uint64_t nextRegistration = 1;
    std::map<std::uint64_t, std::function<void(std::uint32_t, std::uint32_t)>> reconfig;
    int reconfigError = 0;
    std::vector<OpenApplicationRequest> openRequests;
    std::optional<Error> openApplicationFailure;
    std::vector<std::vector<std::string>> fileViewerSelections;
    std::vector<std::string> openedURLs;
    bool openURLResult = true;
    bool reduceTransparency = false;
    WindowListFault windowListFault = WindowListFault::none;

    // ---- queries (lock held) ----

    const ScreenState* screenByDisplay(std::uint32_t id) const {
        for (const auto& s : screens)
            if (s.spec.displayID == id)
                return &s;
        return nullptr;
    }
    const ScreenState* statusScreen() const {
        if (menuBarDisplay)
            if (const ScreenState* s = screenByDisplay(*menuBarDisplay))
                return s;
        return screens.empty() ? nullptr : &screens.front();
    }
    double primaryTop() const { return screens.empty() ? 0 : screens.front().frame.maxY(); }

    bool isRunning(Pid pid) const {
        return std::find(running.begin(), running.end(), pid) != running.end();
    }

    double itemWidth(const ItemEntry& e) const {
        if (e.length >= 0)
            return e.length;
        if (e.length == kSquareLength) {
            const ScreenState* s = statusScreen();
            return s ? s->menuBarHeight - 2 : 22;
        }
        return std::max(0.0, e.contentWidth) + padding;
    }
    /// A new item of `owner` as a scenario describes it; its sort key and autosave name are the
    /// caller's, since a scenario's items and those added at run time read them differently.
    ItemEntry newItem(const StatusItemSpec& spec, Pid owner, ItemPlace place) {
        ItemEntry e;
        e.id = nextItem++;
        e.owner = owner;
        e.place = place;
        e.windowNumber = place == ItemPlace::menuBar ? nextWindow++ : 0;
        e.creationOrder = nextCreation++;
        e.length = spec.width;
        e.fixed = spec.fixed;
        e.visible = spec.visible;
        e.suppressed = spec.suppressed;
        e.accessible = spec.accessible;
        e.identifier = spec.identifier;
        e.title = spec.title;
        e.description = spec.description;
        e.menu = spec.menu;
        e.accessibility = spec.accessibility;
        return e;
    }

    bool inMenuBar(const ItemEntry& e) const {
        return e.place == ItemPlace::menuBar && e.visible && !e.suppressed;
    }

    double frontMenusMaxX(const ScreenState& s) const {
        if (!front)
            return s.frame.minX();
        auto it = processes.find(*front);
        if (it == processes.end() || it->second.info.menus.empty())
            return s.frame.minX();
        return menuTitleFrames(s.menuBarFrame(), it->second.info.menus).back().maxX();
    }

    LayoutBar bar() const {
        LayoutBar b;
        b.gap = spacing;
        b.rightInset = rightInset;
        if (const ScreenState* s = statusScreen()) {
            b.screenFrame = s->frame;
            b.barHeight = s->menuBarHeight;
            b.housing = s->housing;
            b.frontMenusMaxX = frontMenusMaxX(*s);
        }
        return b;
    }

    std::vector<LayoutEntry> rowEntries() const {
        std::vector<LayoutEntry> entries;
        for (const auto& [id, e] : items) {
            if (!inMenuBar(e))
                continue;
            entries.push_back({id, itemWidth(e), e.fixed, e.key, e.creationOrder});
        }
        return entries;
    }

    /// The settled layout of the menu bar, in packing order.
    std::vector<PlacedItem> layout() const { return layOutMenuBar(bar(), rowEntries()); }

    /// Frames of a top-bar host's items, right to left in its bar.
    std::map<ItemId, Rect> topBarFrames() const {
        std::map<ItemId, Rect> frames;
        const ScreenState* s = statusScreen();
        if (!s)
            return frames;
        std::map<Pid, double> cursor;
        for (const auto& [id, e] : items) {
            if (e.place != ItemPlace::topBar)
                continue;
            double& x = cursor.try_emplace(e.owner, s->frame.maxX() - kTopBarItemGap).first->second;
            double w = itemWidth(e);
            frames[id] = Rect{x - w, s->frame.maxY() - kTopBarHeight, w, kTopBarHeight};
            x -= w + kTopBarItemGap;
        }
        return frames;
    }

    Rect parkedFrame(const ItemEntry& e) const {
        const ScreenState* s = statusScreen();
        double h = s ? s->menuBarHeight : 24;
        return Rect{0, -h, itemWidth(e), h};
    }

    StatusItemInfo info(const ItemEntry& e, const std::map<ItemId, PlacedItem>& placed,
                        const std::map<ItemId, Rect>& topBar, Instant at) const {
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
        i.autosaveName = e.autosaveName;
        i.sortKey = e.key;
        i.identifier = e.identifier;
        i.title = e.title;
        i.description = e.description;
        i.accessible = e.accessible;
        i.menuOpen = e.menuOpen;
        i.menu = e.menu;
        i.accessibility = e.accessibility;
        i.creationOrder = e.creationOrder;
        i.inTopBar = e.place == ItemPlace::topBar;
        if (auto p = placed.find(e.id); p != placed.end()) {
            i.inMenuBar = true;
            i.targetFrame = p->second.frame;
            i.occluded = p->second.occluded;
            i.frame = i.targetFrame;
            if (e.motion) {
                double elapsed = (at - e.motion->start).count();
                double total = e.motion->duration.count();
                if (total > 0 && elapsed < total) {
                    double t = std::clamp(elapsed / total, 0.0, 1.0);
                    const Rect& f = e.motion->from;
                    i.frame = Rect{lerp(f.origin.x, i.targetFrame.origin.x, t),
                                   lerp(f.origin.y, i.targetFrame.origin.y, t),
                                   lerp(f.size.width, i.targetFrame.size.width, t),
                                   lerp(f.size.height, i.targetFrame.size.height, t)};
                    i.isSettling = true;
                }
            }
            i.onScreen = !i.occluded;
        } else if (auto t = topBar.find(e.id); t != topBar.end()) {
            i.frame = i.targetFrame = t->second;
            i.onScreen = true;
        } else {
            i.frame = i.targetFrame = parkedFrame(e);
            i.onScreen = false;
        }
        return i;
    }

    std::map<ItemId, PlacedItem> placedById() const {
        std::map<ItemId, PlacedItem> m;
        for (const auto& p : layout())
            m[p.id] = p;
        return m;
    }

    std::vector<StatusItemInfo> allItems(Instant at) const {
        std::vector<PlacedItem> order = layout();
        std::map<ItemId, PlacedItem> placed;
        for (const auto& p : order)
            placed[p.id] = p;
        auto topBar = topBarFrames();
        std::vector<StatusItemInfo> out;
        for (const auto& p : order)
            out.push_back(info(items.at(p.id), placed, topBar, at));
        for (const auto& [id, e] : items)
            if (!placed.count(id))
                out.push_back(info(e, placed, topBar, at));
        return out;
    }

    std::optional<StatusItemInfo> itemInfo(ItemId id, Instant at) const {
        auto it = items.find(id);
        if (it == items.end())
            return std::nullopt;
        return info(it->second, placedById(), topBarFrames(), at);
    }

    std::string ownerName(Pid pid) const {
        auto it = processes.find(pid);
        if (it == processes.end())
            return {};
        return it->second.info.localizedName.value_or("");
    }
};

}  // namespace tovelin::platform::desktop
