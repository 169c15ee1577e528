#pragma once
// The inside of the desktop, shared by the files that model its parts: the world's entries and the
// `Desktop::World` that holds them, with its queries (all called with the desktop's lock held).
// Only the desktop's own sources include this header.
//
//   Desktop.cpp             the current desktop, construction from a scenario, the pointer
//   DesktopScreens.cpp      screens, the coordinate conversion, reconfiguration callbacks
//   DesktopProcesses.cpp    applications, the workspace, bundles, windows and the window list
//   DesktopMenuBar.cpp      the menu bar: status items, their layout and settling, visibility,
//                           clicks, drags and drops
//   DesktopPreferences.cpp  what the status bar reads and writes in the owners' domains
//   DesktopReactions.cpp    how other applications answer a press of their status items
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/MenuBarLayout.h"

namespace tovelin::platform::desktop {

/// Hashes a path given as a view, so that a lookup by a caller's view copies nothing. Not
/// noexcept on purpose: the standard library here then keeps each key's hash in its node, so that
/// a lookup passes the other paths of a bucket by their hashes instead of hashing or comparing
/// their texts, which a crowd's hundreds of bundles would bring in from memory one by one.
struct BundlePathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const {
        return std::hash<std::string_view>{}(path);
    }
};

constexpr int kTopBarLayer = kStatusWindowLayer;
constexpr double kTopBarHeight = 28;

/// A frame sliding to its slot: from where it was shown, over the settle time.
struct Motion {
    Rect from;
    Instant start;
    Duration duration;
};

/// The item a Command-drag has picked up: its frame follows the pointer at this offset.
struct ItemDrag {
    ItemId item = 0;
    Point offset;  // frame origin minus pointer, AppKit coordinates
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
    std::string defaultName;  // "Item-<n>": its owner's n-th item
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
    StatusItemContent content;
    std::optional<Motion> motion;
    std::map<std::uint64_t, std::shared_ptr<VisibilityObserver>> visibilityObservers;
    std::map<std::uint64_t, std::function<void(const StatusItemClick&)>> clickHandlers;
    std::vector<TrackingArea> tracking;
};

struct WindowEntry {
    WindowNumber number = 0;
    Pid owner = 0;
    WindowSpec spec;
    bool hostBar = false;  // a top-bar host's own bar: it stands wherever the status items are
};

struct ProcessEntry {
    ProcessInfo info;
};

/// What a screen description makes on this desktop, with or without a menu bar.
ScreenState deriveScreen(const ScreenSpec& spec, std::uint64_t uid, bool hasMenuBar);
/// "spans-displays" of "com.apple.spaces": the scenario's, else the stored one (current host, then
/// any host), else false.
bool readSpansDisplays(std::optional<bool> fromScenario);
/// One icon object per process, drawn from a seed (DesktopIcons.cpp).
std::shared_ptr<const Image> makeIcon(const std::string& seed);
/// Work a real system would do on the application's main thread: on the loop when there is one.
void onLoop(std::function<void()> fn);
/// Work a real system would do on a thread of its own.
void onDesktopThread(std::function<void()> fn);
/// The workspace notifications' user info of an application.
UserInfo applicationInfo(Pid pid);
/// The observations of an item's visibility, to run once the lock is released.
std::vector<std::function<void()>> visibilityDeliveries(ItemEntry& e, bool visible);

/// A write to a preference domain, collected under the lock and made after it.
struct PreferenceWrite {
    std::string bundle;  // the owner's application domain; empty: the host domain
    std::string key;
    std::optional<PropertyList> value;  // none removes the key
};

/// The menu bar as it settles: the bar, every slot in packing order, the top-bar hosts' items.
/// Made again after every change of the items, so its pointers to their entries hold as long as
/// it does.
struct BarLayout {
    LayoutBar bar;
    std::uint64_t screenUid = 0;  // the status-item screen's (0: none)
    std::vector<PlacedItem> placed;
    /// The entry of each slot of `placed`, at the same index: a walk of the slots reads its items
    /// without looking each one up.
    std::vector<const ItemEntry*> placedEntries;
    std::map<ItemId, Rect> topBar;
    /// Where each item stands in this layout.
    struct Place {
        const ItemEntry* entry = nullptr;
        const PlacedItem* slot = nullptr;  // in `placed`; none off the menu bar
        const Rect* topBar = nullptr;      // in `topBar`; none outside a top-bar host's bar
    };
    /// Every item by number, hashed: one message reads one item in a crowd of any size at the
    /// same cost (the ordered `items` keep the order the desktop answers in).
    std::unordered_map<ItemId, Place> places;
    /// Every item of each owner, with a slot or not, in creation order: what one application's
    /// reads walk instead of every item.
    std::unordered_map<Pid, std::vector<const ItemEntry*>> byOwner;
    const Place* place(ItemId id) const {
        auto it = places.find(id);
        return it == places.end() ? nullptr : &it->second;
    }
    const PlacedItem* find(ItemId id) const {
        const Place* p = place(id);
        return p ? p->slot : nullptr;
    }
    const ItemEntry* entry(ItemId id) const {
        const Place* p = place(id);
        return p ? p->entry : nullptr;
    }
};

/// Where an item stands at an instant and whether it can be seen there (StatusItemInfo's part
/// that follows from the layout).
struct ItemPlacement {
    Rect frame;
    Rect targetFrame;
    bool isSettling = false;
    bool inMenuBar = false;
    bool occluded = false;
    bool onScreen = false;
};

/// Where the items of the menu bar stood before a change: shown and settled frames.
struct BarSnapshot {
    std::uint64_t screenUid = 0;
    Rect screenFrame;                                // the status-item screen's, AppKit coordinates
    std::map<ItemId, std::pair<Rect, Rect>> frames;  // (shown, target)
    std::optional<ItemId> dragged;
};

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
    std::optional<std::uint32_t> activeDisplay;  // the screen of the last click or key window
    bool spansDisplays = false;                  // "spans-displays" of "com.apple.spaces"
    bool asleep = false;
    bool screensAsleep = false;
    bool sessionActive = true;

    std::map<Pid, ProcessEntry> processes;  // every process seen, quit ones included
    /// `processes` hashed by pid, for the lookups of every message (the ordered map keeps the
    /// order the desktop lists them in). Entries are never removed from either.
    std::unordered_map<Pid, ProcessEntry*> processIndex;
    /// Set by Desktop::setResponding; else the scenario's accessibility "responds".
    std::map<Pid, bool> responding;
    /// The window each application's last "window" reaction brought up.
    std::map<Pid, WindowNumber> reactionWindows;
    /// System order. A process is here from its launch until it quits, exactly while its record
    /// is not terminated (quit pids are never handed out again).
    std::vector<Pid> running;
    std::vector<Pid> activationHistory;  // most recent last
    Pid selfPid = 0;
    Pid nextPid = 500;
    std::optional<Pid> front;
    /// A bundle as the system keeps one it opened: its record, and the texts of its information
    /// dictionary in one block (a read of one key compares the keys' lengths in place, and only
    /// the bytes of a key as long, instead of walking a tree of nodes spread over memory).
    struct OpenedBundle {
        BundleSpec spec;
        std::vector<std::pair<std::string, std::string>> texts;  // by key, the string values
    };
    /// By path, hashed as the system's own cache of the bundles it opened is: a scan reads one
    /// key of every owner's bundle, each found by a view of its path.
    std::unordered_map<std::string, OpenedBundle, BundlePathHash, std::equal_to<>> bundles;
    /// Adds or replaces the bundle at its path.
    void putBundle(const BundleSpec& bundle);

    std::map<ItemId, ItemEntry> items;
    ItemId nextItem = 1;
    std::uint64_t nextCreation = 1;
    std::map<Pid, std::uint32_t> itemsMade;  // per process, for the default autosave names
    std::optional<ItemDrag> drag;
    std::map<WindowNumber, WindowEntry> windows;
    std::map<WindowNumber, std::map<std::string, std::optional<PropertyList>>> windowOverrides;
    WindowNumber nextWindow = 100;

    double spacing = 8;
    double padding = 8;
    double rightInset = 0;
    Duration settleTime{0.04};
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

    // ---- Screens (DesktopScreens.cpp) ----
    const ScreenState* screenByDisplay(std::uint32_t id) const;
    /// The screen whose menu bar carries the status items: the primary when the displays share
    /// one Space, else the active screen (the primary until a click or a key window says other).
    const ScreenState* statusScreen() const;
    double primaryTop() const { return screens.empty() ? 0 : screens.front().frame.maxY(); }
    /// Whether a frame (AppKit) shares some area with a screen.
    bool onSomeScreen(const Rect& frame) const;
    /// The nearest point (event coordinates) the pointer can be at: within the union of the
    /// screens. Unchanged without screens.
    Point clampToScreens(Point eventPoint) const;
    /// Each screen derived again from its description, as the arrangement and the Spaces mode say
    /// (a screen without a menu bar keeps its whole height).
    void rederiveScreens();

    // ---- Processes (DesktopProcesses.cpp) ----
    /// Records a process seen for the first time, or its record anew.
    ProcessEntry& putProcess(const ProcessInfo& info);
    /// The record of a process seen, quit or not; null for a pid never seen.
    const ProcessEntry* findProcess(Pid pid) const;
    bool isRunning(Pid pid) const {
        const ProcessEntry* p = findProcess(pid);
        return p && !p->info.isTerminated;
    }
    /// The record of a running process, in place; null for one that is not running.
    const ProcessInfo* runningProcess(Pid pid) const;
    std::string ownerName(Pid pid) const;
    std::optional<std::string> bundleOf(Pid pid) const;
    /// The window-list entry of an application window (not a status item's).
    WindowInfo windowInfo(const WindowEntry& e) const;
    /// An application window's bounds in the window list (event coordinates).
    Rect windowBounds(const WindowEntry& e) const;
    /// A window of the window list: its head, and the status item or application window it is.
    struct ListedWindow {
        WindowListHead head;
        bool onScreen = true;
        const ItemEntry* item = nullptr;
        const WindowEntry* window = nullptr;
    };
    /// The window list front to back (layers descending, newest first within a layer), at `at`.
    std::vector<ListedWindow> listedWindows(bool onScreenOnly, bool excludeDesktopElements,
                                            Instant at) const;
    /// The applications' own windows, of one owner or all, front to back.
    std::vector<WindowInfo> applicationWindows(std::optional<Pid> owner, bool onScreenOnly,
                                               bool excludeDesktopElements) const;

    // ---- The menu bar (DesktopMenuBar.cpp) ----
    double itemWidth(const ItemEntry& e) const;
    /// A new item of `owner` as a scenario describes it, with its default autosave name; its sort
    /// key is the caller's, since a scenario's items and those added at run time read them
    /// differently.
    ItemEntry newItem(const StatusItemSpec& spec, Pid owner, ItemPlace place);
    /// A bare entry of `owner`, with its number, window and default name.
    ItemEntry newEntry(Pid owner, ItemPlace place);
    bool inMenuBar(const ItemEntry& e) const {
        return e.place == ItemPlace::menuBar && e.visible && !e.suppressed;
    }
    /// The settled layout, made once per change (`changed` drops it).
    const BarLayout& layout() const;
    void changed() { cachedLayout.reset(); }
    /// Where an item is shown at `at`: following the pointer while dragged, sliding while it
    /// settles, else its slot.
    Rect shownFrame(const ItemEntry& e, const Rect& target, Instant at, bool* settling) const;
    /// Where an item stands at `at`: its slot, its place in a top-bar host's bar, or parked at
    /// the origin off the menu bar.
    ItemPlacement placement(const ItemEntry& e, const BarLayout& l, Instant at) const;
    /// The same for an item known to stand in `slot`.
    ItemPlacement slotPlacement(const ItemEntry& e, const PlacedItem& slot, const BarLayout& l,
                                Instant at) const;
    StatusItemInfo info(const ItemEntry& e, const BarLayout& l, Instant at) const;
    /// The items of one owner, with a slot or not, in creation order.
    std::vector<const ItemEntry*> itemsOf(Pid owner) const;
    std::optional<StatusItemInfo> itemInfo(ItemId id, Instant at) const;
    std::vector<StatusItemInfo> allItems(Instant at) const;
    /// The item in sight whose shown frame holds the point (AppKit), the dragged one first.
    std::optional<ItemId> itemAt(Point appKit, Instant at) const;
    const ItemEntry* entryAt(Point appKit, Instant at) const;
    /// Whether an item is where clicks and presses reach it: shown on a screen, not occluded.
    bool inSight(const StatusItemInfo& i) const {
        return (i.inMenuBar || i.inTopBar) && i.onScreen && !i.occluded;
    }
    BarSnapshot snapshot(Instant at) const;
    /// After a change: every item whose slot moved slides from where it was shown to its new slot
    /// over the settle time; items new to the bar (or a bar on another screen) stand there at once.
    void settle(const BarSnapshot& before, Instant at);
    /// Runs `change` as one layout change.
    template <class F>
    void changeLayout(Instant at, F&& change) {
        BarSnapshot before = snapshot(at);
        change();
        settle(before, at);
    }

    // ---- Preferences (DesktopPreferences.cpp) ----
    /// The writes that make an item's visibility persist under its autosave name.
    std::vector<PreferenceWrite> visibilityWrites(const ItemEntry& e, bool visible) const;

    mutable std::shared_ptr<const BarLayout> cachedLayout;
    mutable std::uint64_t layoutPasses = 0;
    /// When the last frame set sliding by `settle` arrives: from then on none is in motion, and a
    /// point is looked up in the slots alone.
    Instant motionsEnd{};
};

}  // namespace tovelin::platform::desktop
