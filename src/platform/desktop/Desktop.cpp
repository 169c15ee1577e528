/*
 * Turns a Scenario into a live Desktop and keeps one Desktop as the process-wide current one.
 * `make` fills a World in dependent steps (settings, screens, bundles, processes, windows, items,
 * stored positions) before another thread can see it; `install` then publishes it and `current`
 * finds it, mostly without a lock. From then on the pointer, tracking and description methods take
 * `mutex_` to work on the World. Callbacks are collected under that mutex and run after it is
 * released, either through the main loop or directly when there is none.
 */
#include "platform/desktop/Desktop.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>

#include "platform/desktop/World.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform::desktop {

// ---- construction -------------------------------------------------------------------------

namespace {
// Guards `gCurrent`. `gInstalls` is raised under it too, but may be read without it.
std::mutex gCurrentMutex;
std::shared_ptr<Desktop> gCurrent;
/// Counts the installs, so that a thread can tell that the desktop it saw last is still current.
std::atomic<std::uint64_t> gInstalls{0};
}  // namespace

std::shared_ptr<Desktop> Desktop::current() {
    // Every Accessibility message asks, from many threads at once: a thread that saw the current
    // desktop since the last install takes it again without the lock.
    struct Seen {
        // Starts at the largest value, which the counter does not hold at the start, so a thread's
        // first call takes the lock and fills the cache.
        std::uint64_t installs = ~std::uint64_t{0};
        // Weak, so that a thread which does not ask again cannot keep a replaced desktop alive.
        std::weak_ptr<Desktop> desktop;
        // Tells "nothing is installed" from "the desktop seen has since been destroyed"; an empty
        // weak pointer looks the same in both cases.
        bool none = false;
    };
    thread_local Seen seen;
    // The acquire pairs with the release in install(). On an equal count the cached answer stands;
    // if the weak pointer has expired, control falls through to the locked path.
    if (gInstalls.load(std::memory_order_acquire) == seen.installs) {
        if (seen.none)
            return nullptr;
        if (auto d = seen.desktop.lock())
            return d;
    }
    std::lock_guard lock(gCurrentMutex);
    // Count and pointer are read under one lock, so they belong to the same install. Relaxed is
    // enough, since the mutex already orders this read after the increment.
    seen = {gInstalls.load(std::memory_order_relaxed), gCurrent, gCurrent == nullptr};
    return gCurrent;
}

// Makes `desktop` current, or leaves none with null, and returns the previous one. The caller then
// owns that reference, so if it was the last one the old desktop is destroyed after the lock is
// released.
std::shared_ptr<Desktop> Desktop::install(std::shared_ptr<Desktop> desktop) {
    std::lock_guard lock(gCurrentMutex);
    std::swap(gCurrent, desktop);
    // Raised after the swap and still under the lock: raised earlier, it would announce a desktop
    // that is not yet in place.
    gInstalls.fetch_add(1, std::memory_order_release);
    return desktop;
}

std::uint64_t Desktop::installCount() {
    return gInstalls.load(std::memory_order_acquire);
}

Desktop::Desktop()
    : world_(std::make_unique<World>()), workspaceCenter_(std::make_shared<NotificationCenter>()) {}
// Defined here, where World is a complete type, as the unique_ptr that owns it needs for deletion.
Desktop::~Desktop() = default;

// Takes no lock, because the new desktop is not shared until it is returned. The steps build on
// each other: processes need the bundles, items need the processes and the status screen, and the
// stored positions need the finished items.
std::shared_ptr<Desktop> Desktop::make(const Scenario& scenario, Options options) {
    // Owned by a shared_ptr from the start, since addTrackingArea relies on weak_from_this().
    std::shared_ptr<Desktop> d(new Desktop());
    World& w = *d->world_;
    w.name = scenario.name;
    w.system = scenario.system;
    w.prefs = options.preferences ? options.preferences : makeSystemStatusItemPreferences();
    w.spacing = scenario.statusItemSpacing;
    w.padding = scenario.selectionPadding;
    // A stored spacing overrides the scenario's, but a missing or negative one is ignored. Zero is
    // accepted. The padding below follows the same rule.
    if (auto v = storedNumber(w.prefs->hostValue("NSStatusItemSpacing")); v && *v >= 0)
        w.spacing = *v;
    if (auto v = storedNumber(w.prefs->hostValue("NSStatusItemSelectionPadding")); v && *v >= 0)
        w.padding = *v;
    w.rightInset = scenario.rightInset;
    w.settleTime = Duration(std::max(0.0, scenario.settleTime));
    w.spansDisplays = readSpansDisplays(scenario.spansDisplays);
    for (const auto& s : scenario.screens) {
        ScreenState screen;
        screen.uid = w.nextScreenUid++;
        screen.spec = s;
        w.screens.push_back(screen);
    }
    w.rederiveScreens();
    // The pointer is clamped in event coordinates and kept in AppKit ones, so it is converted
    // there and back with the same primary top. This has to come after rederiveScreens(), as the
    // loop above fills in just the uid and spec of a screen.
    w.pointer = platform::toAppKitPoint(
        w.clampToScreens(platform::toEventPoint(scenario.pointer, w.primaryTop())), w.primaryTop());
    w.mainDisplay = scenario.mainScreen;
    w.activeDisplay = scenario.menuBarScreen ? scenario.menuBarScreen : scenario.mainScreen;
    // Comes before the applications, so that a bundle given by the scenario is found by its path
    // and not replaced by a plain one.
    for (const auto& b : scenario.bundles)
        w.putBundle(b);

    // Read once, so our process and the applications without a date of their own have equal launch
    // dates and the stable sort below keeps them in order.
    Date started = wallNow();
    auto context = ProcessContext::current();
    // Our own process first: the system order lists it where it was launched.
    {
        ProcessInfo self;
        self.pid = scenario.selfPid;
        self.id = context->mainBundle.bundleIdentifier;
        self.bundleIdentifier = context->mainBundle.bundleIdentifier;
        self.localizedName = scenario.selfName;
        self.bundlePath = context->mainBundle.bundlePath;
        self.executablePath =
            context->mainBundle.bundlePath + "/Contents/MacOS/" + scenario.selfName;
        self.activationPolicy = static_cast<int>(ActivationPolicy::accessory);
        self.launchDate = started;
        self.icon = makeIcon(self.id);
        self.isSelf = true;
        w.selfPid = self.pid;
        w.putProcess(self);
    }
    std::vector<std::pair<ApplicationSpec, Pid>> launched;
    for (const auto& app : scenario.applications) {
        Pid pid = app.pid.value_or(0);
        // A missing, non-positive or taken pid is replaced by the next free one. Our own process
        // is already entered, so an application asking for its pid is renumbered; of two
        // applications asking for 310, the first gets it.
        if (pid <= 0 || w.processes.count(pid)) {
            while (w.processes.count(w.nextPid))
                ++w.nextPid;
            pid = w.nextPid++;
        }
        ProcessInfo p;
        p.pid = pid;
        p.id = app.id;
        p.bundleIdentifier = app.bundleIdentifier;
        p.localizedName = app.name;
        p.bundlePath = app.bundlePath;
        p.executablePath = app.executablePath;
        p.activationPolicy = app.activationPolicy;
        p.launchDate = app.launchDate ? Date::fromReference(*app.launchDate) : started;
        p.icon = makeIcon(app.id);
        p.refusesToQuit = app.refusesToQuit;
        p.hasExtrasMenuBar = app.hasExtrasMenuBar;
        p.topBarHost = app.topBarHost;
        p.menus = app.menus;
        p.accessibility = app.accessibility;
        w.putProcess(p);
        // Later steps use this pid and not the one in the spec, which may have been replaced.
        launched.emplace_back(app, pid);
        if (app.bundlePath && !w.bundles.count(*app.bundlePath)) {
            BundleSpec b;
            b.path = *app.bundlePath;
            b.bundleIdentifier = app.bundleIdentifier;
            if (app.bundleIdentifier)
                b.infoDictionary["CFBundleIdentifier"] = *app.bundleIdentifier;
            if (app.name)
                b.infoDictionary["CFBundleName"] = *app.name;
            w.putBundle(b);
        }
    }
    // Launch order: by launch date, the scenario's order among equals, ours where its date puts it.
    std::vector<Pid> order{w.selfPid};
    for (const auto& [app, pid] : launched)
        order.push_back(pid);
    // An application dated before `started` moves ahead of our process; one without a date stays
    // behind it.
    std::stable_sort(order.begin(), order.end(), [&](Pid a, Pid b) {
        return w.processes[a].info.launchDate < w.processes[b].info.launchDate;
    });
    w.running = order;

    for (const auto& [app, pid] : launched) {
        for (const auto& win : app.windows) {
            WindowEntry e{w.nextWindow++, pid, win};
            w.windows[e.number] = e;
        }
    }
    // If several applications share the id, the last one listed is in front. Without a match
    // `front` stays unset and our own process takes it.
    if (scenario.frontApplication) {
        for (const auto& [app, pid] : launched)
            if (app.id == *scenario.frontApplication)
                w.front = pid;
    }
    if (!w.front)
        w.front = w.selfPid;
    w.activationHistory.push_back(*w.front);
    d->world_->processes[*w.front].info.isActive = true;

    // The menu bar as the scenario lists it, right to left. Items without a stored position keep
    // the place they are listed in: their key is the distance their right edge has from the
    // screen's right edge when packed in that order.
    const ScreenState* screen = w.statusScreen();
    double screenMaxX = screen ? screen->frame.maxX() : 0;
    // The key is the distance from the right edge. With an inset of 0 and a spacing of 16, a clock
    // of 118 and a control item of 30 put the next item at 118 + 16 + 30 + 16 = 180, and if that
    // one is 34 wide the following at 230. The screen's edge cancels out, so the keys are the same
    // without a screen.
    double cursor = screenMaxX - w.rightInset;
    std::vector<ItemId> menuBarItems;
    auto addItem = [&](const StatusItemSpec& spec, Pid owner, ItemPlace place) {
        ItemEntry e = w.newItem(spec, owner, place);
        e.autosaveName = spec.autosaveName;
        if (place == ItemPlace::menuBar) {
            // A hidden or suppressed item takes no room and gets no packed key, though a position
            // given in its spec is kept.
            bool shown = spec.visible && !spec.suppressed;
            if (spec.position) {
                e.key = spec.position;
            } else if (!spec.fixed && shown) {
                e.key = screenMaxX - cursor;
            }
            // Fixed items and those with a position of their own move the cursor too, so the items
            // after them are packed as if they stood in their listed place.
            if (shown)
                cursor -= spec.width + w.spacing;
            menuBarItems.push_back(e.id);
        }
        w.items[e.id] = std::move(e);
    };
    for (const auto& spec : scenario.menuBar) {
        for (const auto& [app, pid] : launched)
            if (app.id == spec.owner)
                addItem(spec, pid, ItemPlace::menuBar);
    }
    // Comes after the menu bar items, and gives each top bar host one window besides its items.
    // These items stay out of `menuBarItems`, so the two preference passes below skip them.
    for (const auto& [app, pid] : launched) {
        if (!app.topBarHost)
            continue;
        for (const auto& spec : app.barItems)
            addItem(spec, pid, ItemPlace::topBar);
        WindowSpec bar;
        bar.title = "";
        bar.layer = kTopBarLayer;
        WindowEntry e{w.nextWindow++, pid, bar, true};
        w.windows[e.number] = e;
    }
    // Every item keeps its position in its owner's domain under its autosave name (the default
    // one without a name of its own), as AppKit would have stored it when the bar was arranged
    // so. What a domain already holds (an earlier run's) wins: it is read back as at any creation.
    auto prefs = w.prefs;
    for (ItemId id : menuBarItems) {
        const ItemEntry& e = w.items.at(id);
        auto bundle = w.bundleOf(e.owner);
        std::string key = kPreferredPositionPrefix + e.autosaveName.value_or(e.defaultName);
        // Skips an item whose owner has no bundle or that has no key, such as a fixed one without
        // a position. Items of one owner under the same autosave name share this entry: the first
        // one listed writes it and the next finds it taken.
        if (bundle && e.key && !prefs->applicationValue(*bundle, key))
            prefs->setApplicationValue(*bundle, key, PropertyList(*e.key));
    }
    // A second pass, so that the positions are written before the first item reads its own back.
    for (ItemId id : menuBarItems)
        d->takeStoredValues(id);
    // The desktop starts settled.
    for (auto& [id, e] : w.items)
        e.motion.reset();
    return d;
}

// ---- small accessors ------------------------------------------------------------------------

bool readSpansDisplays(std::optional<bool> fromScenario) {
    // The scenario's answer wins. Otherwise the setting for this host is tried before the one for
    // any host, a value that does not read as a boolean is passed over, and the result is false if
    // neither helps.
    if (fromScenario)
        return *fromScenario;
    auto store = Preferences::current();
    for (auto host : {Preferences::Host::current, Preferences::Host::any})
        if (auto v = store->copyValue(kSpansDisplaysKey, kSpacesDomain, host))
            if (auto b = v->asBoolAllowingText())
                return *b;
    return false;
}

// Call this without holding `mutex_`, as a callback may run at once and come back into the
// desktop. A callback must not add to the same list, which would invalidate the loop over it.
void Desktop::deliver(std::vector<std::function<void()>>& deliveries) {
    for (auto& fn : deliveries)
        fn();
    deliveries.clear();
}

// With a main loop `fn` runs later; without one it has run by the time this returns, so a caller
// must not hold a lock that `fn` needs.
void onLoop(std::function<void()> fn) {
    if (MainLoop* loop = MainLoop::current()) {
        loop->post(std::move(fn));
    } else {
        fn();
    }
}
// The main loop serves just as a test here: if there is one, the work goes to the global queue and
// not to the loop.
void onDesktopThread(std::function<void()> fn) {
    if (MainLoop::current()) {
        globalQueue().async(std::move(fn));
    } else {
        fn();
    }
}

const std::string& Desktop::scenarioName() const {
    return world_->name;
}
// The reference points into the World, so it is valid no longer than the desktop itself.
const nlohmann::json& Desktop::systemState() const {
    return world_->system;
}
std::shared_ptr<StatusItemPreferences> Desktop::preferences() const {
    return world_->prefs;
}

// ---- pointer --------------------------------------------------------------------------------

Point Desktop::pointerLocation() const {
    std::lock_guard lock(mutex_);
    return world_->pointer;
}

// Moves the pointer to the nearest place the screens allow and reports the tracking areas whose
// state this changes.
void Desktop::setPointerLocation(Point appKit) {
    std::vector<std::function<void()>> out;
    {
        Instant at = now();
        std::lock_guard lock(mutex_);
        World& w = *world_;
        w.pointer = platform::toAppKitPoint(
            w.clampToScreens(platform::toEventPoint(appKit, w.primaryTop())), w.primaryTop());
        const BarLayout& l = w.layout();
        for (auto& [id, e] : w.items) {
            if (e.tracking.empty())
                continue;
            auto info = w.info(e, l, at);
            bool inside = w.inSight(info) && mouseInRect(w.pointer, info.frame);
            for (auto& area : e.tracking) {
                // Callbacks follow changes, not positions: moving within an icon from x = 10 to x
                // = 12 calls nothing, while leaving it calls `exited` once.
                if (area.inside == inside)
                    continue;
                area.inside = inside;
                auto fn = inside ? area.entered : area.exited;
                // The function is copied into the delivery, because the area may be removed
                // between releasing the lock and running it.
                if (fn)
                    out.push_back([fn] { onLoop(fn); });
            }
        }
    }
    deliver(out);
}

// Returns an empty Registration for an unknown item. Otherwise the area lasts until the
// Registration's cleanup function runs.
Registration Desktop::addTrackingArea(ItemId item, std::function<void()> entered,
                                      std::function<void()> exited) {
    Instant at = now();
    std::lock_guard lock(mutex_);
    World& w = *world_;
    auto it = w.items.find(item);
    if (it == w.items.end())
        return {};
    std::uint64_t id = w.nextRegistration++;
    auto info = w.info(it->second, w.layout(), at);
    // The starting state is recorded without a call: if the pointer is already on the icon,
    // `entered` comes after it has left and returned.
    bool inside = w.inSight(info) && mouseInRect(w.pointer, info.frame);
    it->second.tracking.push_back({id, std::move(entered), std::move(exited), inside});
    // The Registration may outlive the desktop or the item, so it holds a weak pointer and an id
    // and looks both up again when it ends.
    std::weak_ptr<Desktop> weak = weak_from_this();
    return Registration([weak, item, id] {
        if (auto d = weak.lock()) {
            std::lock_guard lock(d->mutex_);
            if (auto it = d->world_->items.find(item); it != d->world_->items.end())
                std::erase_if(it->second.tracking,
                              [id](const TrackingArea& a) { return a.id == id; });
        }
    });
}

// ---- description ----------------------------------------------------------------------------

std::vector<std::string> Desktop::describeMenuBar() const {
    Instant at = now();
    std::lock_guard lock(mutex_);
    const World& w = *world_;
    std::vector<std::string> lines;
    const ScreenState* screen = w.statusScreen();
    // The lines below read the screen's frame and housing, so this return has to come first.
    if (!screen) {
        lines.push_back("no screen carries a menu bar");
        return lines;
    }
    lines.push_back(fmt::format("menu bar on \"{}\" ({}x{} at {},{}), {} status items",
                                screen->spec.name, screen->frame.width(), screen->frame.height(),
                                screen->frame.minX(), screen->frame.minY(), w.items.size()));
    int index = 0;
    for (const auto& info : w.allItems(at)) {
        std::string owner = w.ownerName(info.owner);
        std::string where;
        // The first reason that applies is the one printed, so the order matters: a hidden item
        // that is also off screen reads "not visible". An occluded item is put down to the camera
        // housing if its frame touches it, and otherwise to the front application's menus.
        if (info.inTopBar) {
            where = "in its own top bar";
        } else if (!info.visible) {
            where = "not visible";
        } else if (info.suppressed) {
            where = "suppressed by the system";
        } else if (!w.onSomeScreen(info.frame)) {
            where = "off screen";
        } else if (info.occluded && screen->housing && info.frame.intersects(*screen->housing)) {
            where = "out of sight under the camera housing";
        } else if (info.occluded) {
            where = "out of sight behind the front application's menus";
        } else {
            where = "shown";
        }
        std::vector<std::string> notes;
        if (info.fixed)
            notes.push_back("fixed");
        if (!info.accessible)
            notes.push_back("window only");
        if (info.autosaveName && !info.hasDefaultAutosaveName)
            notes.push_back("autosave " + *info.autosaveName);
        std::string noteText;
        for (const auto& n : notes)
            noteText += ", " + n;
        // Falls back to the description for an item without a title, so a battery icon with an
        // empty title appears as "Battery 80%".
        lines.push_back(fmt::format("{:>2}. {} [{}] \"{}\" x={} w={}: {}{}", ++index,
                                    owner.empty() ? "(unnamed)" : owner,
                                    info.identifier.value_or("no identifier"),
                                    info.title.empty() ? info.description : info.title,
                                    info.frame.minX(), info.width, where, noteText));
    }
    return lines;
}

}  // namespace tovelin::platform::desktop
