#include "platform/desktop/Desktop.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

#include "platform/desktop/MenuBarLayout.h"
#include "platform/foundation/ProcessContext.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform::desktop {

namespace {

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

ScreenState deriveScreen(const ScreenSpec& spec, std::uint64_t uid) {
    ScreenState s;
    s.uid = uid;
    s.spec = spec;
    s.frame = spec.frame.standardized();
    bool notched = spec.cameraHousing.has_value();
    s.safeAreaTop = spec.safeAreaTop.value_or(notched ? 32.0 : 0.0);
    s.menuBarHeight = spec.menuBarHeight.value_or(notched ? 37.0 : 24.0);
    double top = s.frame.maxY();
    s.visibleFrame = Rect{s.frame.minX(), s.frame.minY() + spec.dockHeight, s.frame.width(),
                          std::max(0.0, s.frame.height() - s.menuBarHeight - spec.dockHeight)};
    if (notched) {
        double hx = s.frame.minX() + spec.cameraHousing->first;
        double hw = std::max(0.0, spec.cameraHousing->second);
        double areaHeight = s.safeAreaTop > 0 ? s.safeAreaTop : s.menuBarHeight;
        s.housing = Rect{hx, top - s.menuBarHeight, hw, s.menuBarHeight};
        s.auxiliaryTopLeftArea =
            Rect{s.frame.minX(), top - areaHeight, std::max(0.0, hx - s.frame.minX()), areaHeight};
        s.auxiliaryTopRightArea =
            Rect{hx + hw, top - areaHeight, std::max(0.0, s.frame.maxX() - hx - hw), areaHeight};
    }
    return s;
}

std::shared_ptr<const Image> makeIcon(const std::string& seed) {
    std::uint8_t h = static_cast<std::uint8_t>(std::hash<std::string>{}(seed)&0xff);
    Image image(Bitmap::filled(16, 16, {h, static_cast<std::uint8_t>(255 - h), 128, 255}),
                ImageSize{32, 32});
    image.setAccessibilityDescription(seed);
    return std::make_shared<const Image>(std::move(image));
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

}  // namespace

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

// ---- construction -------------------------------------------------------------------------

namespace {
std::mutex gCurrentMutex;
std::shared_ptr<Desktop> gCurrent;
}  // namespace

std::shared_ptr<Desktop> Desktop::current() {
    std::lock_guard lock(gCurrentMutex);
    return gCurrent;
}

std::shared_ptr<Desktop> Desktop::install(std::shared_ptr<Desktop> desktop) {
    std::lock_guard lock(gCurrentMutex);
    std::swap(gCurrent, desktop);
    return desktop;
}

Desktop::Desktop()
    : world_(std::make_unique<World>()), workspaceCenter_(std::make_shared<NotificationCenter>()) {}
Desktop::~Desktop() = default;

std::shared_ptr<Desktop> Desktop::make(const Scenario& scenario, Options options) {
    std::shared_ptr<Desktop> d(new Desktop());
    World& w = *d->world_;
    w.name = scenario.name;
    w.system = scenario.system;
    w.prefs = options.preferences ? options.preferences : makeSystemStatusItemPreferences();
    w.spacing = scenario.statusItemSpacing;
    w.padding = scenario.selectionPadding;
    if (auto v = storedNumber(w.prefs->hostValue("NSStatusItemSpacing")); v && *v >= 0)
        w.spacing = *v;
    if (auto v = storedNumber(w.prefs->hostValue("NSStatusItemSelectionPadding")); v && *v >= 0)
        w.padding = *v;
    w.rightInset = scenario.rightInset;
    w.settle = Duration(std::max(0.0, scenario.settleTime));
    w.pointer = scenario.pointer;
    for (const auto& s : scenario.screens)
        w.screens.push_back(deriveScreen(s, w.nextScreenUid++));
    w.mainDisplay = scenario.mainScreen;
    w.menuBarDisplay = scenario.menuBarScreen;
    for (const auto& b : scenario.bundles)
        w.bundles[b.path] = b;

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
        w.processes[self.pid] = {self};
    }
    std::vector<std::pair<ApplicationSpec, Pid>> launched;
    for (const auto& app : scenario.applications) {
        Pid pid = app.pid.value_or(0);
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
        w.processes[pid] = {p};
        launched.emplace_back(app, pid);
        if (app.bundlePath && !w.bundles.count(*app.bundlePath)) {
            BundleSpec b;
            b.path = *app.bundlePath;
            b.bundleIdentifier = app.bundleIdentifier;
            if (app.bundleIdentifier)
                b.infoDictionary["CFBundleIdentifier"] = *app.bundleIdentifier;
            if (app.name)
                b.infoDictionary["CFBundleName"] = *app.name;
            w.bundles[b.path] = b;
        }
    }
    // Launch order: by launch date, the scenario's order among equals, ours where its date puts it.
    std::vector<Pid> order{w.selfPid};
    for (const auto& [app, pid] : launched)
        order.push_back(pid);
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
    double cursor = screenMaxX - w.rightInset;
    std::vector<std::pair<StatusItemSpec, ItemId>> withNames;
    auto addItem = [&](const StatusItemSpec& spec, Pid owner, ItemPlace place) {
        ItemEntry e = w.newItem(spec, owner, place);
        e.autosaveName = spec.autosaveName;
        if (place == ItemPlace::menuBar) {
            bool shown = spec.visible && !spec.suppressed;
            if (spec.position) {
                e.key = spec.position;
            } else if (!spec.fixed && shown) {
                e.key = screenMaxX - cursor;
            }
            if (shown)
                cursor -= spec.width + w.spacing;
        }
        if (spec.autosaveName)
            withNames.emplace_back(spec, e.id);
        w.items[e.id] = std::move(e);
    };
    for (const auto& spec : scenario.menuBar) {
        for (const auto& [app, pid] : launched)
            if (app.id == spec.owner)
                addItem(spec, pid, ItemPlace::menuBar);
    }
    for (const auto& [app, pid] : launched) {
        if (!app.topBarHost)
            continue;
        for (const auto& spec : app.barItems)
            addItem(spec, pid, ItemPlace::topBar);
        WindowSpec bar;
        bar.title = "";
        bar.layer = kTopBarLayer;
        if (screen)
            bar.frame = Rect{screen->frame.minX(), screen->frame.maxY() - kTopBarHeight,
                             screen->frame.width(), kTopBarHeight};
        WindowEntry e{w.nextWindow++, pid, bar};
        w.windows[e.number] = e;
    }
    // Items with an autosave name keep their position in their owner's domain, as AppKit would
    // have stored it; writing it there now lets the desktop read it back as at any creation.
    auto prefs = w.prefs;
    for (const auto& [spec, id] : withNames) {
        const auto& owner = w.processes[w.items[id].owner].info;
        if (spec.position && owner.bundleIdentifier)
            prefs->setApplicationValue(*owner.bundleIdentifier,
                                       kPreferredPositionPrefix + *spec.autosaveName,
                                       PropertyList(*spec.position));
    }
    for (const auto& [spec, id] : withNames)
        d->setAutosaveName(id, spec.autosaveName);
    return d;
}

// ---- small accessors ------------------------------------------------------------------------

void Desktop::deliver(std::vector<std::function<void()>>& deliveries) {
    for (auto& fn : deliveries)
        fn();
    deliveries.clear();
}

namespace {
// Work a real system would do on the application's main thread: on the loop when there is one.
void onLoop(std::function<void()> fn) {
    if (MainLoop* loop = MainLoop::current()) {
        loop->post(std::move(fn));
    } else {
        fn();
    }
}
// Work a real system would do on a thread of its own.
void onDesktopThread(std::function<void()> fn) {
    if (MainLoop::current()) {
        globalQueue().async(std::move(fn));
    } else {
        fn();
    }
}
}  // namespace

const std::string& Desktop::scenarioName() const {
    return world_->name;
}
const nlohmann::json& Desktop::systemState() const {
    return world_->system;
}
std::shared_ptr<StatusItemPreferences> Desktop::preferences() const {
    return world_->prefs;
}

// ---- screens --------------------------------------------------------------------------------

std::vector<ScreenState> Desktop::screens() const {
    std::lock_guard lock(mutex_);
    return world_->screens;
}

std::optional<ScreenState> Desktop::screen(std::uint64_t uid) const {
    std::lock_guard lock(mutex_);
    for (const auto& s : world_->screens)
        if (s.uid == uid)
            return s;
    return std::nullopt;
}

std::optional<ScreenState> Desktop::screenWithDisplay(std::uint32_t displayID) const {
    std::lock_guard lock(mutex_);
    if (const ScreenState* s = world_->screenByDisplay(displayID))
        return *s;
    return std::nullopt;
}

std::optional<ScreenState> Desktop::mainScreen() const {
    std::lock_guard lock(mutex_);
    if (world_->mainDisplay)
        if (const ScreenState* s = world_->screenByDisplay(*world_->mainDisplay))
            return *s;
    if (world_->screens.empty())
        return std::nullopt;
    return world_->screens.front();
}

std::optional<ScreenState> Desktop::statusItemScreen() const {
    std::lock_guard lock(mutex_);
    if (const ScreenState* s = world_->statusScreen())
        return *s;
    return std::nullopt;
}

double Desktop::primaryMaxY() const {
    std::lock_guard lock(mutex_);
    return world_->primaryTop();
}

Point Desktop::toEventPoint(Point appKit) const {
    return platform::toEventPoint(appKit, primaryMaxY());
}
Point Desktop::toAppKitPoint(Point event) const {
    return platform::toAppKitPoint(event, primaryMaxY());
}
Rect Desktop::toEventRect(const Rect& appKit) const {
    return platform::toEventRect(appKit, primaryMaxY());
}
Rect Desktop::toAppKitRect(const Rect& event) const {
    return platform::toAppKitRect(event, primaryMaxY());
}

namespace {
struct ScreenChange {
    std::uint32_t display;
    std::uint32_t flags;
};
}  // namespace

// Collected under the lock: the reconfiguration callbacks and the screen-parameters
// notification, delivered after it.
static void collectScreenChange(
    const std::map<std::uint64_t, std::function<void(std::uint32_t, std::uint32_t)>>& callbacks,
    std::vector<ScreenChange> changes, std::vector<std::function<void()>>& out) {
    if (changes.empty())
        return;
    std::vector<std::function<void(std::uint32_t, std::uint32_t)>> cbs;
    for (const auto& [id, cb] : callbacks)
        cbs.push_back(cb);
    if (!cbs.empty()) {
        out.push_back([cbs, changes] {
            onDesktopThread([cbs, changes] {
                for (const auto& cb : cbs)
                    for (const auto& c : changes)
                        cb(c.display, DisplayChange::begin);
                for (const auto& cb : cbs)
                    for (const auto& c : changes)
                        cb(c.display, c.flags);
            });
        });
    }
    out.push_back([] {
        onLoop([] {
            NotificationCenter::defaultCenter().post(
                "NSApplicationDidChangeScreenParametersNotification");
        });
    });
}

bool Desktop::addScreen(const ScreenSpec& spec, std::optional<std::size_t> index) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        if (w.screenByDisplay(spec.displayID))
            return false;
        ScreenState s = deriveScreen(spec, w.nextScreenUid++);
        std::size_t at = std::min(index.value_or(w.screens.size()), w.screens.size());
        w.screens.insert(w.screens.begin() + static_cast<std::ptrdiff_t>(at), s);
        collectScreenChange(w.reconfig,
                            {{spec.displayID, DisplayChange::added | DisplayChange::enabled |
                                                  DisplayChange::desktopShapeChanged}},
                            out);
    }
    deliver(out);
    return true;
}

bool Desktop::removeScreen(std::uint32_t displayID) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        auto it = std::find_if(w.screens.begin(), w.screens.end(),
                               [&](const ScreenState& s) { return s.spec.displayID == displayID; });
        if (it == w.screens.end())
            return false;
        w.screens.erase(it);
        collectScreenChange(w.reconfig,
                            {{displayID, DisplayChange::removed | DisplayChange::disabled |
                                             DisplayChange::desktopShapeChanged}},
                            out);
    }
    deliver(out);
    return true;
}

bool Desktop::setScreenFrame(std::uint32_t displayID, const Rect& frame) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        auto it = std::find_if(w.screens.begin(), w.screens.end(),
                               [&](const ScreenState& s) { return s.spec.displayID == displayID; });
        if (it == w.screens.end())
            return false;
        Rect old = it->frame;
        Rect next = frame.standardized();
        if (old == next)
            return true;
        it->spec.frame = next;
        *it = deriveScreen(it->spec, it->uid);
        std::uint32_t flags = DisplayChange::desktopShapeChanged;
        if (old.origin != next.origin)
            flags |= DisplayChange::moved;
        if (old.size != next.size)
            flags |= DisplayChange::setMode;
        collectScreenChange(w.reconfig, {{displayID, flags}}, out);
    }
    deliver(out);
    return true;
}

void Desktop::arrangeScreens(const std::vector<ScreenSpec>& screens) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        std::vector<ScreenChange> changes;
        std::vector<ScreenState> next;
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const ScreenSpec& spec = screens[i];
            const ScreenState* old = w.screenByDisplay(spec.displayID);
            ScreenState s = deriveScreen(spec, old ? old->uid : w.nextScreenUid++);
            std::uint32_t flags = DisplayChange::desktopShapeChanged;
            if (!old) {
                flags |= DisplayChange::added | DisplayChange::enabled;
            } else {
                if (old->frame.origin != s.frame.origin)
                    flags |= DisplayChange::moved;
                if (old->frame.size != s.frame.size)
                    flags |= DisplayChange::setMode;
                bool wasPrimary = !w.screens.empty() && w.screens.front().uid == old->uid;
                if (wasPrimary != (i == 0))
                    flags |= DisplayChange::setMain;
            }
            changes.push_back({spec.displayID, flags});
            next.push_back(s);
        }
        for (const auto& old : w.screens) {
            bool kept = std::any_of(screens.begin(), screens.end(), [&](const ScreenSpec& s) {
                return s.displayID == old.spec.displayID;
            });
            if (!kept)
                changes.push_back({old.spec.displayID, DisplayChange::removed |
                                                           DisplayChange::disabled |
                                                           DisplayChange::desktopShapeChanged});
        }
        w.screens = std::move(next);
        collectScreenChange(w.reconfig, std::move(changes), out);
    }
    deliver(out);
}

void Desktop::setMainScreen(std::optional<std::uint32_t> displayID) {
    std::lock_guard lock(mutex_);
    world_->mainDisplay = displayID;
}

bool Desktop::setStatusItemScreen(std::uint32_t displayID) {
    std::lock_guard lock(mutex_);
    if (!world_->screenByDisplay(displayID))
        return false;
    world_->menuBarDisplay = displayID;
    return true;
}

Registration Desktop::addReconfigurationCallback(
    std::function<void(std::uint32_t, std::uint32_t)> callback) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = world_->nextRegistration++;
    world_->reconfig[id] = std::move(callback);
    std::weak_ptr<Desktop> weak = weak_from_this();
    return Registration([weak, id] {
        if (auto d = weak.lock()) {
            std::lock_guard lock(d->mutex_);
            d->world_->reconfig.erase(id);
        }
    });
}

void Desktop::setReconfigurationRegistrationError(int error) {
    std::lock_guard lock(mutex_);
    world_->reconfigError = error;
}

int Desktop::reconfigurationRegistrationError() const {
    std::lock_guard lock(mutex_);
    return world_->reconfigError;
}

// ---- applications ---------------------------------------------------------------------------

std::vector<ProcessInfo> Desktop::runningApplications() const {
    std::lock_guard lock(mutex_);
    std::vector<ProcessInfo> out;
    for (Pid pid : world_->running)
        out.push_back(world_->processes.at(pid).info);
    return out;
}

std::optional<ProcessInfo> Desktop::process(Pid pid) const {
    std::lock_guard lock(mutex_);
    if (!world_->isRunning(pid))
        return std::nullopt;
    return world_->processes.at(pid).info;
}

std::optional<ProcessInfo> Desktop::processRecord(Pid pid) const {
    std::lock_guard lock(mutex_);
    auto it = world_->processes.find(pid);
    if (it == world_->processes.end())
        return std::nullopt;
    return it->second.info;
}

std::optional<Pid> Desktop::pidOf(const std::string& applicationId) const {
    std::lock_guard lock(mutex_);
    for (Pid pid : world_->running)
        if (world_->processes.at(pid).info.id == applicationId)
            return pid;
    return std::nullopt;
}

Pid Desktop::selfPid() const {
    std::lock_guard lock(mutex_);
    return world_->selfPid;
}

std::optional<Pid> Desktop::frontmostPid() const {
    std::lock_guard lock(mutex_);
    return world_->front;
}

void Desktop::collectWorkspace(const std::string& name, UserInfo userInfo,
                               std::vector<std::function<void()>>& out) {
    auto center = workspaceCenter_;
    out.push_back([center, name, userInfo] {
        onLoop([center, name, userInfo] { center->post(name, nullptr, userInfo); });
    });
}

namespace {
UserInfo applicationInfo(Pid pid) {
    UserInfo info = UserInfo::object();
    info[WorkspaceNotification::applicationKey] = pid;
    return info;
}
}  // namespace

Pid Desktop::launch(const ApplicationSpec& spec, const std::vector<StatusItemSpec>& items) {
    std::vector<std::function<void()>> out;
    Pid pid = 0;
    std::vector<StatusItemSpec> toAdd;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        pid = spec.pid.value_or(0);
        if (pid <= 0 || w.processes.count(pid)) {
            while (w.processes.count(w.nextPid))
                ++w.nextPid;
            pid = w.nextPid++;
        }
        ProcessInfo p;
        p.pid = pid;
        p.id = spec.id.empty()
                   ? spec.bundleIdentifier.value_or(spec.name.value_or(fmt::format("pid-{}", pid)))
                   : spec.id;
        p.bundleIdentifier = spec.bundleIdentifier;
        p.localizedName = spec.name;
        p.bundlePath = spec.bundlePath;
        p.executablePath = spec.executablePath;
        p.activationPolicy = spec.activationPolicy;
        p.launchDate = spec.launchDate ? Date::fromReference(*spec.launchDate) : wallNow();
        p.icon = makeIcon(p.id);
        p.refusesToQuit = spec.refusesToQuit;
        p.hasExtrasMenuBar = spec.hasExtrasMenuBar;
        p.topBarHost = spec.topBarHost;
        p.menus = spec.menus;
        p.accessibility = spec.accessibility;
        w.processes[pid] = {p};
        w.running.push_back(pid);
        for (const auto& win : spec.windows) {
            WindowEntry e{w.nextWindow++, pid, win};
            w.windows[e.number] = e;
        }
        for (auto item : items) {
            item.owner = p.id;
            toAdd.push_back(item);
        }
        collectWorkspace(WorkspaceNotification::didLaunchApplication, applicationInfo(pid), out);
    }
    for (const auto& item : toAdd)
        addStatusItem(item);
    deliver(out);
    return pid;
}

bool Desktop::quit(Pid pid) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        if (!w.isRunning(pid) || pid == w.selfPid)
            return false;
        auto& info = w.processes[pid].info;
        info.isTerminated = true;
        info.isActive = false;
        w.running.erase(std::remove(w.running.begin(), w.running.end(), pid), w.running.end());
        for (auto it = w.items.begin(); it != w.items.end();)
            it = it->second.owner == pid ? w.items.erase(it) : std::next(it);
        for (auto it = w.windows.begin(); it != w.windows.end();)
            it = it->second.owner == pid ? w.windows.erase(it) : std::next(it);
        w.activationHistory.erase(
            std::remove(w.activationHistory.begin(), w.activationHistory.end(), pid),
            w.activationHistory.end());
        collectWorkspace(WorkspaceNotification::didTerminateApplication, applicationInfo(pid), out);
        if (w.front == pid) {
            w.front.reset();
            if (!w.activationHistory.empty()) {
                w.front = w.activationHistory.back();
                w.processes[*w.front].info.isActive = true;
                collectWorkspace(WorkspaceNotification::didActivateApplication,
                                 applicationInfo(*w.front), out);
            }
        }
    }
    deliver(out);
    return true;
}

bool Desktop::requestTerminate(Pid pid) {
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        if (!w.isRunning(pid))
            return false;
        if (pid == w.selfPid || w.processes[pid].info.refusesToQuit)
            return true;
    }
    quit(pid);
    return true;
}

bool Desktop::activate(Pid pid) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        if (!w.isRunning(pid))
            return false;
        if (w.front == pid)
            return true;
        if (w.front) {
            w.processes[*w.front].info.isActive = false;
            collectWorkspace(WorkspaceNotification::didDeactivateApplication,
                             applicationInfo(*w.front), out);
        }
        w.front = pid;
        w.processes[pid].info.isActive = true;
        w.activationHistory.erase(
            std::remove(w.activationHistory.begin(), w.activationHistory.end(), pid),
            w.activationHistory.end());
        w.activationHistory.push_back(pid);
        collectWorkspace(WorkspaceNotification::didActivateApplication, applicationInfo(pid), out);
    }
    deliver(out);
    return true;
}

void Desktop::setRefusesToQuit(Pid pid, bool refuses) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->processes.find(pid); it != world_->processes.end())
        it->second.info.refusesToQuit = refuses;
}

void Desktop::setActivationPolicy(Pid pid, int policy) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->processes.find(pid); it != world_->processes.end())
        it->second.info.activationPolicy = policy;
}

std::optional<BundleSpec> Desktop::bundle(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = world_->bundles.find(path);
    if (it == world_->bundles.end() || !it->second.opens)
        return std::nullopt;
    return it->second;
}

void Desktop::addBundle(const BundleSpec& bundle) {
    std::lock_guard lock(mutex_);
    world_->bundles[bundle.path] = bundle;
}

std::optional<std::string> Desktop::bundlePathFor(const std::string& bundleIdentifier) const {
    std::lock_guard lock(mutex_);
    for (const auto& [path, b] : world_->bundles)
        if (b.bundleIdentifier == bundleIdentifier)
            return path;
    for (Pid pid : world_->running) {
        const auto& info = world_->processes.at(pid).info;
        if (info.bundleIdentifier == bundleIdentifier && info.bundlePath)
            return info.bundlePath;
    }
    return std::nullopt;
}

// ---- workspace ------------------------------------------------------------------------------

NotificationCenter& Desktop::workspaceNotificationCenter() {
    return *workspaceCenter_;
}

void Desktop::postWorkspaceNotification(const std::string& name, std::optional<Pid> application) {
    postWorkspaceNotification(name,
                              application ? applicationInfo(*application) : UserInfo::object());
}

void Desktop::postWorkspaceNotification(const std::string& name, UserInfo userInfo) {
    std::vector<std::function<void()>> out;
    collectWorkspace(name, std::move(userInfo), out);
    deliver(out);
}

Result<Pid> Desktop::openApplication(const OpenApplicationRequest& request) {
    std::optional<Pid> running;
    BundleSpec bundle;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        w.openRequests.push_back(request);
        if (w.openApplicationFailure)
            return fail(*w.openApplicationFailure);
        auto it = w.bundles.find(request.path);
        if (it == w.bundles.end() || !it->second.opens)
            return fail(makeError("NSCocoaErrorDomain", 260,
                                  "The application \"" + request.path + "\" could not be opened."));
        bundle = it->second;
        for (Pid pid : w.running)
            if (w.processes.at(pid).info.bundlePath == request.path)
                running = pid;
    }
    if (!running) {
        ApplicationSpec spec;
        std::string stem = request.path.substr(request.path.find_last_of('/') + 1);
        if (auto dot = stem.rfind(".app"); dot != std::string::npos)
            stem.resize(dot);
        spec.bundleIdentifier = bundle.bundleIdentifier;
        spec.id = bundle.bundleIdentifier.value_or(request.path);
        auto name = bundle.infoDictionary.find("CFBundleName");
        spec.name = name != bundle.infoDictionary.end() && name->is_string()
                        ? name->get<std::string>()
                        : stem;
        spec.bundlePath = request.path;
        spec.executablePath = request.path + "/Contents/MacOS/" + stem;
        spec.activationPolicy = static_cast<int>(ActivationPolicy::regular);
        running = launch(spec);
    }
    if (request.activates)
        activate(*running);
    return *running;
}

void Desktop::setOpenApplicationFailure(std::optional<Error> failure) {
    std::lock_guard lock(mutex_);
    world_->openApplicationFailure = std::move(failure);
}

std::vector<OpenApplicationRequest> Desktop::openApplicationRequests() const {
    std::lock_guard lock(mutex_);
    return world_->openRequests;
}

void Desktop::revealInFileViewer(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    world_->fileViewerSelections.push_back(paths);
}

std::vector<std::vector<std::string>> Desktop::fileViewerSelections() const {
    std::lock_guard lock(mutex_);
    return world_->fileViewerSelections;
}

bool Desktop::openURL(const std::string& url) {
    std::lock_guard lock(mutex_);
    world_->openedURLs.push_back(url);
    return world_->openURLResult;
}

void Desktop::setOpenURLResult(bool succeeds) {
    std::lock_guard lock(mutex_);
    world_->openURLResult = succeeds;
}

std::vector<std::string> Desktop::openedURLs() const {
    std::lock_guard lock(mutex_);
    return world_->openedURLs;
}

bool Desktop::accessibilityDisplayShouldReduceTransparency() const {
    std::lock_guard lock(mutex_);
    return world_->reduceTransparency;
}

void Desktop::setAccessibilityDisplayShouldReduceTransparency(bool value) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        if (world_->reduceTransparency == value)
            return;
        world_->reduceTransparency = value;
        collectWorkspace(WorkspaceNotification::accessibilityDisplayOptionsDidChange,
                         UserInfo::object(), out);
    }
    deliver(out);
}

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

namespace {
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
}  // namespace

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

// ---- windows --------------------------------------------------------------------------------

std::vector<WindowInfo> Desktop::windowList(bool onScreenOnly, bool excludeDesktopElements) const {
    Instant at = now();
    std::lock_guard lock(mutex_);
    const World& w = *world_;
    double top = w.primaryTop();
    std::vector<WindowInfo> out;
    for (const auto& info : w.allItems(at)) {
        if (info.inTopBar)
            continue;
        WindowInfo win;
        win.number = info.windowNumber;
        win.ownerPid = info.owner;
        win.ownerName = w.ownerName(info.owner);
        win.layer = kStatusWindowLayer;
        win.alpha = 1;
        win.bounds = platform::toEventRect(info.frame, top);
        win.onScreen = info.onScreen;
        win.statusItem = info.id;
        out.push_back(win);
    }
    for (const auto& [number, e] : w.windows) {
        WindowInfo win;
        win.number = number;
        win.ownerPid = e.owner;
        win.ownerName = w.ownerName(e.owner);
        win.layer = e.spec.layer;
        win.alpha = e.spec.alpha;
        win.bounds = platform::toEventRect(e.spec.frame, top);
        win.onScreen = e.spec.onScreen;
        win.name = e.spec.title;
        win.desktopElement = e.spec.desktopElement || e.spec.layer == kDesktopWindowLayer;
        win.fullScreen = e.spec.fullScreen;
        out.push_back(win);
    }
    std::erase_if(out, [&](const WindowInfo& win) {
        return (onScreenOnly && !win.onScreen) || (excludeDesktopElements && win.desktopElement);
    });
    std::stable_sort(out.begin(), out.end(), [](const WindowInfo& a, const WindowInfo& b) {
        if (a.layer != b.layer)
            return a.layer > b.layer;
        return a.number > b.number;
    });
    return out;
}

WindowNumber Desktop::addWindow(Pid owner, const WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    WindowEntry e{world_->nextWindow++, owner, spec};
    world_->windows[e.number] = e;
    return e.number;
}

void Desktop::setWindowFrame(WindowNumber number, const Rect& appKitFrame) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->windows.find(number); it != world_->windows.end())
        it->second.spec.frame = appKitFrame;
}

void Desktop::setWindowOnScreen(WindowNumber number, bool onScreen) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->windows.find(number); it != world_->windows.end())
        it->second.spec.onScreen = onScreen;
}

void Desktop::updateWindow(WindowNumber number, const WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->windows.find(number); it != world_->windows.end())
        it->second.spec = spec;
}

void Desktop::removeWindow(WindowNumber number) {
    std::lock_guard lock(mutex_);
    world_->windows.erase(number);
}

void Desktop::setWindowListFault(WindowListFault fault) {
    std::lock_guard lock(mutex_);
    world_->windowListFault = fault;
}

WindowListFault Desktop::windowListFault() const {
    std::lock_guard lock(mutex_);
    return world_->windowListFault;
}

void Desktop::setWindowInfoOverride(WindowNumber number, const std::string& key,
                                    std::optional<PropertyList> value) {
    std::lock_guard lock(mutex_);
    world_->windowOverrides[number][key] = std::move(value);
}

std::map<std::string, std::optional<PropertyList>> Desktop::windowInfoOverrides(
    WindowNumber number) const {
    std::lock_guard lock(mutex_);
    auto it = world_->windowOverrides.find(number);
    if (it == world_->windowOverrides.end())
        return {};
    return it->second;
}

// ---- pointer --------------------------------------------------------------------------------

Point Desktop::pointerLocation() const {
    std::lock_guard lock(mutex_);
    return world_->pointer;
}

void Desktop::setPointerLocation(Point appKit) {
    std::vector<std::function<void()>> out;
    {
        Instant at = now();
        std::lock_guard lock(mutex_);
        World& w = *world_;
        w.pointer = appKit;
        auto placed = w.placedById();
        for (auto& [id, e] : w.items) {
            if (e.tracking.empty())
                continue;
            auto info = w.info(e, placed, {}, at);
            bool inside = info.inMenuBar && !info.occluded && mouseInRect(appKit, info.frame);
            for (auto& area : e.tracking) {
                if (area.inside == inside)
                    continue;
                area.inside = inside;
                auto fn = inside ? area.entered : area.exited;
                if (fn)
                    out.push_back([fn] { onLoop(fn); });
            }
        }
    }
    deliver(out);
}

Registration Desktop::addTrackingArea(ItemId item, std::function<void()> entered,
                                      std::function<void()> exited) {
    Instant at = now();
    std::lock_guard lock(mutex_);
    World& w = *world_;
    auto it = w.items.find(item);
    if (it == w.items.end())
        return {};
    std::uint64_t id = w.nextRegistration++;
    auto info = w.info(it->second, w.placedById(), {}, at);
    bool inside = info.inMenuBar && !info.occluded && mouseInRect(w.pointer, info.frame);
    it->second.tracking.push_back({id, std::move(entered), std::move(exited), inside});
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
        if (info.inTopBar) {
            where = "in its own top bar";
        } else if (!info.visible) {
            where = "not visible";
        } else if (info.suppressed) {
            where = "suppressed by the system";
        } else if (info.frame.maxX() <= screen->frame.minX()) {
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
        if (info.autosaveName)
            notes.push_back("autosave " + *info.autosaveName);
        std::string noteText;
        for (const auto& n : notes)
            noteText += ", " + n;
        lines.push_back(fmt::format("{:>2}. {} [{}] \"{}\" x={} w={}: {}{}", ++index,
                                    owner.empty() ? "(unnamed)" : owner,
                                    info.identifier.value_or("no identifier"),
                                    info.title.empty() ? info.description : info.title,
                                    info.frame.minX(), info.width, where, noteText));
    }
    return lines;
}

}  // namespace tovelin::platform::desktop
