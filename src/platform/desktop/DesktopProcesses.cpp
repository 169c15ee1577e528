/*
 * Keeps the applications, bundles and windows of an in-memory desktop and answers queries about
 * them from one World guarded by mutex_. Methods that notify observers collect closures while they
 * hold the lock and pass them to deliver once it is released, so that an observer can call back
 * into Desktop. An application's record outlives its run: quitting marks it terminated and takes
 * its pid out of the running list. The full window list merges two sources, the table of
 * application windows and the windows derived from the status items' current layout, and sorts
 * them front to back.
 */
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>

#include "platform/desktop/World.h"
#include "platform/runtime/Clock.h"

namespace tovelin::platform::desktop {

// ---- applications ---------------------------------------------------------------------------

ProcessEntry& Desktop::World::putProcess(const ProcessInfo& info) {
    // The index keeps a pointer into this map, so a record is overwritten in place and the pointer
    // stays good. Code that erased a record would have to drop its index entry as well.
    ProcessEntry& entry = processes[info.pid];
    entry = {info};
    processIndex[info.pid] = &entry;
    return entry;
}

// Finds terminated applications too, since their records stay. The pointer leads into the world's
// own map and must not be used after the lock is released.
const ProcessEntry* Desktop::World::findProcess(Pid pid) const {
    if (auto it = processIndex.find(pid); it != processIndex.end())
        return it->second;
    // A record made in place by `processes[pid]` is not indexed.
    auto it = processes.find(pid);
    return it == processes.end() ? nullptr : &it->second;
}

// An unknown pid and an application without a name both give an empty string. A terminated
// application still gives its name.
std::string Desktop::World::ownerName(Pid pid) const {
    const ProcessEntry* p = findProcess(pid);
    return p ? p->info.localizedName.value_or("") : std::string();
}

// Null both for a pid without a record and for one that has quit; findProcess tells the two apart.
const ProcessInfo* Desktop::World::runningProcess(Pid pid) const {
    const ProcessEntry* p = findProcess(pid);
    return p && !p->info.isTerminated ? &p->info : nullptr;
}

std::optional<std::string> Desktop::World::bundleOf(Pid pid) const {
    const ProcessEntry* p = findProcess(pid);
    return p ? p->info.bundleIdentifier : std::nullopt;
}

// The order is that of launching: launch appends the pid and quit removes it without reordering
// the rest. The lookup with at() throws if a running pid has no record, so the record has to exist
// before the pid is listed.
std::vector<ProcessInfo> Desktop::runningApplications() const {
    std::lock_guard lock(mutex_);
    std::vector<ProcessInfo> out;
    for (Pid pid : world_->running)
        out.push_back(world_->processes.at(pid).info);
    return out;
}

std::optional<ProcessInfo> Desktop::process(Pid pid) const {
    std::lock_guard lock(mutex_);
    if (const ProcessInfo* p = world_->runningProcess(pid))
        return *p;
    return std::nullopt;
}

// Unlike process(), this also returns the record of an application that has quit.
std::optional<ProcessInfo> Desktop::processRecord(Pid pid) const {
    std::lock_guard lock(mutex_);
    if (const ProcessEntry* p = world_->findProcess(pid))
        return p->info;
    return std::nullopt;
}

// Hands out the record itself instead of a copy, under a shared lock so that several readers can
// run at once. The callback must not keep the reference, nor call a Desktop method that takes the
// lock, because the mutex cannot be taken twice by one thread.
bool Desktop::readProcessRecord(Pid pid,
                                const std::function<void(const ProcessInfo&)>& read) const {
    std::shared_lock lock(mutex_);
    const ProcessEntry* p = world_->findProcess(pid);
    if (!p)
        return false;
    read(p->info);
    return true;
}

// The callback runs once for each running application with the shared lock held throughout, so the
// limits of readProcessRecord apply to it.
void Desktop::readRunningApplications(const std::function<void(const ProcessInfo&)>& read) const {
    std::shared_lock lock(mutex_);
    for (Pid pid : world_->running)
        read(world_->processes.at(pid).info);
}

// Ids need not be unique: two runs of one bundle can share its identifier. The one launched first
// is found.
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

// Empty when nothing is in front, for instance after the front application quit and no earlier one
// is left in the activation history.
std::optional<Pid> Desktop::frontmostPid() const {
    std::lock_guard lock(mutex_);
    return world_->front;
}

// Posts nothing itself; it appends a closure for the caller to pass to deliver after unlocking.
// The center, name and user info are captured by value, so the closure reads nothing from the
// world when it runs later, and onLoop then does the posting.
void Desktop::collectWorkspace(const std::string& name, UserInfo userInfo,
                               std::vector<std::function<void()>>& out) {
    auto center = workspaceCenter_;
    out.push_back([center, name, userInfo] {
        onLoop([center, name, userInfo] { center->post(name, nullptr, userInfo); });
    });
}

UserInfo applicationInfo(Pid pid) {
    UserInfo info;
    info[WorkspaceNotification::applicationKey] = pid;
    return info;
}

// Registers the application, its windows and, for a top-bar host, its bar under one lock, then
// adds the ordinary status items and announces the launch with the lock released. The returned pid
// may differ from the one asked for.
Pid Desktop::launch(const ApplicationSpec& spec, const std::vector<StatusItemSpec>& items) {
    std::vector<std::function<void()>> out;
    Pid pid = 0;
    std::vector<StatusItemSpec> toAdd;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        pid = spec.pid.value_or(0);
        // A requested pid is used only if it is positive and no record has it, and records of
        // terminated applications count, so their pids are not reused. Otherwise the counter skips
        // taken pids: with nextPid 100 and records for 100 and 101, the application gets 102 and
        // nextPid becomes 103.
        if (pid <= 0 || w.processes.count(pid)) {
            while (w.processes.count(w.nextPid))
                ++w.nextPid;
            pid = w.nextPid++;
        }
        ProcessInfo p;
        p.pid = pid;
        // The first of these that is present becomes the id: the given id, the bundle identifier,
        // the name, and last a text made from the pid, such as "pid-102".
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
        // The record goes in before the pid is listed as running, because readers look up each
        // running pid with at().
        w.putProcess(p);
        w.running.push_back(pid);
        for (const auto& win : spec.windows) {
            WindowEntry e{w.nextWindow++, pid, win};
            w.windows[e.number] = e;
        }
        // Each item is copied so that its owner can be set to the id settled above, whatever owner
        // the caller's spec named.
        for (auto item : items) {
            item.owner = p.id;
            toAdd.push_back(item);
        }
        // A top-bar host draws its own bar and its items in it whenever it starts, as it did when
        // the desktop started with it running.
        if (spec.topBarHost) {
            w.changeLayout(now(), [&] {
                for (const auto& item : spec.barItems) {
                    ItemEntry e = w.newItem(item, pid, ItemPlace::topBar);
                    e.autosaveName = item.autosaveName;
                    w.items[e.id] = std::move(e);
                }
            });
            // This one window stands for the whole bar: listedWindows skips items placed in the
            // top bar. The spec's frame is left unset because windowBounds works out a host bar's
            // frame from the screen.
            WindowSpec bar;
            bar.layer = kTopBarLayer;
            WindowEntry e{w.nextWindow++, pid, bar, true};
            w.windows[e.number] = e;
        }
        collectWorkspace(WorkspaceNotification::didLaunchApplication, applicationInfo(pid), out);
    }
    // The items are added before the launch is announced, so an observer of the launch finds them
    // already there.
    for (const auto& item : toAdd)
        addStatusItem(item);
    deliver(out);
    return pid;
}

// Refuses the desktop's own process and one that is not running. It does not ask refusesToQuit;
// that is the business of requestTerminate, so a direct call ends even an application that
// refuses.
bool Desktop::quit(Pid pid) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        if (!w.isRunning(pid) || pid == w.selfPid)
            return false;
        // The record is kept and only marked, so processRecord and ownerName go on answering for
        // this pid.
        auto& info = w.processes[pid].info;
        info.isTerminated = true;
        info.isActive = false;
        w.running.erase(std::remove(w.running.begin(), w.running.end(), pid), w.running.end());
        // Its items go at once; the ones to their left close ranks over the settle time.
        w.changeLayout(now(), [&] {
            for (auto it = w.items.begin(); it != w.items.end();)
                it = it->second.owner == pid ? w.items.erase(it) : std::next(it);
            // A drag refers to its item by id. If that item has just been erased the drag ends
            // here, or it would go on with an item that no longer exists.
            if (w.drag && !w.items.count(w.drag->item))
                w.drag.reset();
        });
        for (auto it = w.windows.begin(); it != w.windows.end();)
            it = it->second.owner == pid ? w.windows.erase(it) : std::next(it);
        // The pid has to leave the history before the next front application is chosen below, or
        // back() could name the one that is quitting.
        w.activationHistory.erase(
            std::remove(w.activationHistory.begin(), w.activationHistory.end(), pid),
            w.activationHistory.end());
        collectWorkspace(WorkspaceNotification::didTerminateApplication, applicationInfo(pid), out);
        // The front passes to the application activated most recently before. With a history of
        // 10, 20, 30 and 30 quitting, 20 comes forward; with an empty history nothing is in front.
        // The termination was collected first, so observers hear of it before the activation.
        if (w.front == pid) {
            w.front.reset();
            w.changed();  // the front application's menus cover other items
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

// True means that the request reached a running application, not that it ended: one that refuses,
// and the desktop's own process, also give true and keep running.
bool Desktop::requestTerminate(Pid pid) {
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        if (!w.isRunning(pid))
            return false;
        if (pid == w.selfPid || w.processes[pid].info.refusesToQuit)
            return true;
    }
    // The lock is released first because quit takes it again. The application may end in between;
    // quit then returns false, which is ignored because the outcome is the one asked for.
    quit(pid);
    return true;
}

// Brings a running application to the front and returns false for any other pid. The activation
// policy is not consulted.
bool Desktop::activate(Pid pid) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        if (!w.isRunning(pid))
            return false;
        // Activating the front application again succeeds without a notification or a change to
        // the history.
        if (w.front == pid)
            return true;
        // The old front is marked inactive and its notification collected first, so observers hear
        // the deactivation before the activation.
        if (w.front) {
            w.processes[*w.front].info.isActive = false;
            collectWorkspace(WorkspaceNotification::didDeactivateApplication,
                             applicationInfo(*w.front), out);
        }
        w.front = pid;
        w.changed();  // the front application's menus cover other items
        w.processes[pid].info.isActive = true;
        // Removing the pid before appending it keeps it in the history once, with the latest at
        // the end: activating 10 in 10, 20, 30 gives 20, 30, 10. quit relies on that order to pick
        // its successor.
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
    // find is used because operator[] would create an empty record for an unknown pid. Such a pid
    // is ignored.
    if (auto it = world_->processes.find(pid); it != world_->processes.end())
        it->second.info.refusesToQuit = refuses;
}

void Desktop::setActivationPolicy(Pid pid, int policy) {
    std::lock_guard lock(mutex_);
    if (auto it = world_->processes.find(pid); it != world_->processes.end())
        it->second.info.activationPolicy = policy;
}

std::optional<BundleSpec> Desktop::bundle(const std::string& path) const {
    std::optional<BundleSpec> found;
    readBundle(path, [&](const BundleSpec& spec) { found = spec; });
    return found;
}

// A bundle whose spec does not open is treated like a path that is not registered. The callback
// runs under the shared lock, so it must not keep the reference or call locking Desktop methods.
bool Desktop::readBundle(std::string_view path,
                         const std::function<void(const BundleSpec&)>& read) const {
    std::shared_lock lock(mutex_);
    auto it = world_->bundles.find(path);
    if (it == world_->bundles.end() || !it->second.spec.opens)
        return false;
    read(it->second.spec);
    return true;
}

// The two levels of optional answer different questions. The outer one is empty when the bundle is
// unknown or does not open; the inner one is empty when it opens but has no text under the key,
// which includes a key whose value is not a string.
std::optional<std::optional<std::string>> Desktop::bundleInfoString(std::string_view path,
                                                                    std::string_view key) const {
    std::shared_lock lock(mutex_);
    auto it = world_->bundles.find(path);
    if (it == world_->bundles.end() || !it->second.spec.opens)
        return std::nullopt;
    std::optional<std::string> text;
    for (const auto& [name, value] : it->second.texts)
        if (name == key) {  // the lengths first
            text = value;
            break;
        }
    // Even an empty text is wrapped in a filled outer optional here, which is how a missing key
    // differs from the nullopt returned above.
    return text;
}

// Copies the string values out of the information dictionary so that bundleInfoString can answer
// without going through JSON. The texts are taken once, here, so a changed dictionary has to be
// registered again. The dictionary pointer must not be null.
void Desktop::World::putBundle(const BundleSpec& bundle) {
    OpenedBundle opened{bundle, {}};
    // As the bundle's constructor reads it: an information dictionary that is no object has no
    // keys.
    if (bundle.infoDictionary->is_object())
        for (const auto& [name, value] : bundle.infoDictionary->items())
            if (value.is_string())
                opened.texts.emplace_back(name, value.get<std::string>());
    // Registering a path a second time replaces the earlier bundle and its texts together.
    bundles.insert_or_assign(bundle.path, std::move(opened));
}

void Desktop::addBundle(const BundleSpec& bundle) {
    std::lock_guard lock(mutex_);
    world_->putBundle(bundle);
}

// A registered bundle wins over a running application. Between several registered ones the
// smallest path is taken, so "/Applications/A.app" beats "/Applications/B.app" whichever was added
// first.
std::optional<std::string> Desktop::bundlePathFor(const std::string& bundleIdentifier) const {
    std::lock_guard lock(mutex_);
    // The first such path in the order of the paths.
    const std::string* first = nullptr;
    for (const auto& [path, b] : world_->bundles)
        if (b.spec.bundleIdentifier == bundleIdentifier && (!first || path < *first))
            first = &path;
    if (first)
        return *first;
    // With no registered bundle, the path of a running application with this identifier serves,
    // the earliest launched first; those without a path are passed over.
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
    postWorkspaceNotification(name, application ? applicationInfo(*application) : UserInfo());
}

// Takes no lock, since collecting touches only the notification center and not the world.
void Desktop::postWorkspaceNotification(const std::string& name, UserInfo userInfo) {
    std::vector<std::function<void()>> out;
    collectWorkspace(name, std::move(userInfo), out);
    deliver(out);
}

// Opens the bundle at a path: an instance already running from there is reused, otherwise one is
// launched. The work is split around the lock because launch and activate each take it themselves.
Result<Pid> Desktop::openApplication(const OpenApplicationRequest& request) {
    std::optional<Pid> running;
    BundleSpec bundle;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        // Recorded before anything can fail, so openApplicationRequests also lists the requests
        // that were turned down.
        w.openRequests.push_back(request);
        if (w.openApplicationFailure)
            return fail(*w.openApplicationFailure);
        auto it = w.bundles.find(request.path);
        if (it == w.bundles.end() || !it->second.spec.opens)
            return fail(makeError("NSCocoaErrorDomain", 260,
                                  "The application \"" + request.path + "\" could not be opened."));
        // The spec is copied because it is used below, after the lock is released.
        bundle = it->second.spec;
        // The loop does not stop at the first match, so of several instances the last launched is
        // taken: with 40 and then 52 running from this path, 52.
        for (Pid pid : w.running)
            if (w.processes.at(pid).info.bundlePath == request.path)
                running = pid;
    }
    if (!running) {
        ApplicationSpec spec;
        // For "/Applications/Editor.app" this gives "Editor.app" and then "Editor". A path without
        // a slash is used whole, because npos + 1 wraps to 0.
        std::string stem = request.path.substr(request.path.find_last_of('/') + 1);
        if (auto dot = stem.rfind(".app"); dot != std::string::npos)
            stem.resize(dot);
        spec.bundleIdentifier = bundle.bundleIdentifier;
        spec.id = bundle.bundleIdentifier.value_or(request.path);
        // The JSON find returns end() for a value that is no object, so an odd dictionary, like a
        // missing or non-string name, falls back to the stem.
        auto name = bundle.infoDictionary->find("CFBundleName");
        spec.name = name != bundle.infoDictionary->end() && name->is_string()
                        ? name->get<std::string>()
                        : stem;
        spec.bundlePath = request.path;
        // The executable is named after the bundle's file name, even when CFBundleName gives the
        // application another name.
        spec.executablePath = request.path + "/Contents/MacOS/" + stem;
        spec.activationPolicy = static_cast<int>(ActivationPolicy::regular);
        running = launch(spec);
    }
    // Without this flag a newly launched application stays behind the current front one.
    if (request.activates)
        activate(*running);
    return *running;
}

// The failure holds for every later request, not just the next, until it is cleared with nullopt.
void Desktop::setOpenApplicationFailure(std::optional<Error> failure) {
    std::lock_guard lock(mutex_);
    world_->openApplicationFailure = std::move(failure);
}

std::vector<OpenApplicationRequest> Desktop::openApplicationRequests() const {
    std::lock_guard lock(mutex_);
    return world_->openRequests;
}

// Each call is kept as one entry, so the paths of separate calls are not mixed.
void Desktop::revealInFileViewer(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    world_->fileViewerSelections.push_back(paths);
}

std::vector<std::vector<std::string>> Desktop::fileViewerSelections() const {
    std::lock_guard lock(mutex_);
    return world_->fileViewerSelections;
}

// Only records the URL and returns the result chosen with setOpenURLResult; the URL is recorded
// even when that result is false.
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
        // Setting the value it already has posts no notification.
        if (world_->reduceTransparency == value)
            return;
        world_->reduceTransparency = value;
        collectWorkspace(WorkspaceNotification::accessibilityDisplayOptionsDidChange, UserInfo(),
                         out);
    }
    deliver(out);
}

// ---- windows --------------------------------------------------------------------------------

namespace {

// A higher layer comes first and, within a layer, a higher number, which for windows numbered by
// nextWindow means the newer one. Layer and number pairs (0, 7), (25, 3), (0, 9) come out as (25,
// 3), (0, 9), (0, 7).
void sortFrontToBack(std::vector<WindowInfo>& windows) {
    // The order is found on indices and each entry then moved once: an entry is too big to be
    // moved about while sorting a list of hundreds.
    std::vector<std::size_t> order(windows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (windows[a].layer != windows[b].layer)
            return windows[a].layer > windows[b].layer;
        return windows[a].number > windows[b].number;
    });
    std::vector<WindowInfo> sorted;
    sorted.reserve(windows.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(windows[i]));
    windows = std::move(sorted);
}

bool listed(const WindowInfo& win, bool onScreenOnly, bool excludeDesktopElements) {
    return !(onScreenOnly && !win.onScreen) && !(excludeDesktopElements && win.desktopElement);
}

}  // namespace

// Stored frames are in AppKit coordinates, where y grows upwards, which is why the bar's origin is
// maxY less its height. The result is in event coordinates, measured from the primary screen's
// top. If no screen carries the status items, a host bar keeps the frame in its spec.
Rect Desktop::World::windowBounds(const WindowEntry& e) const {
    Rect frame = e.spec.frame;
    // A top-bar host draws its bar across the top of the screen that carries the status items.
    if (const ScreenState* s = statusScreen(); e.hostBar && s)
        frame =
            Rect{s->frame.minX(), s->frame.maxY() - kTopBarHeight, s->frame.width(), kTopBarHeight};
    return platform::toEventRect(frame, primaryTop());
}

// The bounds and the owner's name are worked out on each call, so they follow later changes to the
// screens and to the process record.
WindowInfo Desktop::World::windowInfo(const WindowEntry& e) const {
    WindowInfo win;
    win.number = e.number;
    win.ownerPid = e.owner;
    win.ownerName = ownerName(e.owner);
    win.layer = e.spec.layer;
    win.alpha = e.spec.alpha;
    win.bounds = windowBounds(e);
    win.onScreen = e.spec.onScreen;
    win.name = e.spec.title;
    win.desktopElement = e.spec.desktopElement || e.spec.layer == kDesktopWindowLayer;
    win.fullScreen = e.spec.fullScreen;
    win.ignoresMouse = e.spec.ignoresMouse;
    return win;
}

// Covers the application window table only; the windows of status items appear in listedWindows
// alone.
std::vector<WindowInfo> Desktop::World::applicationWindows(std::optional<Pid> owner,
                                                           bool onScreenOnly,
                                                           bool excludeDesktopElements) const {
    std::vector<WindowInfo> out;
    for (const auto& [number, e] : windows)
        if (!owner || e.owner == *owner)
            if (WindowInfo win = windowInfo(e); listed(win, onScreenOnly, excludeDesktopElements))
                out.push_back(std::move(win));
    sortFrontToBack(out);
    return out;
}

// Builds the light list behind windowList and windowListHeads. In each entry exactly one of the
// two pointers is set, to a status item or to a window; they lead into the world's maps, so the
// caller must hold the lock until it has finished with the list.
std::vector<Desktop::World::ListedWindow> Desktop::World::listedWindows(bool onScreenOnly,
                                                                        bool excludeDesktopElements,
                                                                        Instant at) const {
    const double top = primaryTop();
    const BarLayout& l = layout();
    std::vector<ListedWindow> out;
    out.reserve(items.size() + windows.size());
    // Each status item's window as the item stands: in packing order, then those without a slot.
    auto statusWindow = [&](const ItemEntry& e) {
        if (e.place == ItemPlace::topBar)
            return;
        // The placement is taken at the given instant, so an item that is still moving is listed
        // where it is at that time.
        const ItemPlacement p = placement(e, l, at);
        if (onScreenOnly && !p.onScreen)
            return;
        out.push_back(
            {{e.windowNumber, e.owner, kStatusWindowLayer, 1, platform::toEventRect(p.frame, top)},
             p.onScreen,
             &e,
             nullptr});
    };
    for (const ItemEntry* e : l.placedEntries)
        statusWindow(*e);
    // Items the layout has no slot for are added here, and those it has were added above, so none
    // is listed twice.
    for (const auto& [id, e] : items)
        if (!l.find(id))
            statusWindow(e);
    for (const auto& [number, e] : windows) {
        const bool desktopElement = e.spec.desktopElement || e.spec.layer == kDesktopWindowLayer;
        // Filtered before the bounds are worked out, which spares that work for windows that are
        // left out.
        if ((onScreenOnly && !e.spec.onScreen) || (excludeDesktopElements && desktopElement))
            continue;
        out.push_back({{e.number, e.owner, e.spec.layer, e.spec.alpha, windowBounds(e)},
                       e.spec.onScreen,
                       nullptr,
                       &e});
    }
    // Front to back; the heads are small, so the list itself is sorted.
    std::stable_sort(out.begin(), out.end(), [](const ListedWindow& a, const ListedWindow& b) {
        // The same order as in sortFrontToBack; the two must agree, or the full list and the
        // application list would rank the same windows differently.
        if (a.head.layer != b.head.layer)
            return a.head.layer > b.head.layer;
        return a.head.number > b.head.number;
    });
    return out;
}

std::vector<WindowInfo> Desktop::windowList(bool onScreenOnly, bool excludeDesktopElements) const {
    Instant at = now();
    std::lock_guard lock(mutex_);
    const World& w = *world_;
    const std::vector<World::ListedWindow> listed =
        w.listedWindows(onScreenOnly, excludeDesktopElements, at);
    std::vector<WindowInfo> out;
    out.reserve(listed.size());
    for (const World::ListedWindow& window : listed) {
        // An application window gets its full description from windowInfo. A status item's is
        // filled in from the head, with the item's id in statusItem and fields such as name left
        // at their defaults.
        if (window.window) {
            out.push_back(w.windowInfo(*window.window));
            continue;
        }
        WindowInfo win;
        win.number = window.head.number;
        win.ownerPid = window.head.ownerPid;
        win.ownerName = w.ownerName(window.head.ownerPid);
        win.layer = window.head.layer;
        win.alpha = window.head.alpha;
        win.bounds = window.head.bounds;
        win.onScreen = window.onScreen;
        win.statusItem = window.item->id;
        out.push_back(std::move(win));
    }
    return out;
}

// Gives the same windows in the same order as windowList would for the same state and instant, but
// without looking up owner names or copying titles.
std::vector<WindowListHead> Desktop::windowListHeads(bool onScreenOnly,
                                                     bool excludeDesktopElements) const {
    Instant at = now();
    std::lock_guard lock(mutex_);
    const std::vector<World::ListedWindow> listed =
        world_->listedWindows(onScreenOnly, excludeDesktopElements, at);
    std::vector<WindowListHead> heads;
    heads.reserve(listed.size());
    for (const World::ListedWindow& window : listed)
        heads.push_back(window.head);
    return heads;
}

std::vector<WindowInfo> Desktop::applicationWindows(std::optional<Pid> owner, bool onScreenOnly,
                                                    bool excludeDesktopElements) const {
    std::lock_guard lock(mutex_);
    return world_->applicationWindows(owner, onScreenOnly, excludeDesktopElements);
}

// Looks only in the application window table, so a status item's window is not found this way.
std::optional<WindowInfo> Desktop::window(WindowNumber number) const {
    std::lock_guard lock(mutex_);
    auto it = world_->windows.find(number);
    if (it == world_->windows.end())
        return std::nullopt;
    return world_->windowInfo(it->second);
}

// The owner is not checked against the running applications. Numbers come from the counter that
// launch uses, so within a layer a later window lists in front of an earlier one.
WindowNumber Desktop::addWindow(Pid owner, const WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    WindowEntry e{world_->nextWindow++, owner, spec};
    world_->windows[e.number] = e;
    return e.number;
}

// Takes AppKit coordinates, while window() reports event coordinates, so a frame read back there
// must not be passed in unconverted. Unknown numbers are ignored.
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
    // Replaces the whole spec, so fields the caller leaves unset go back to their defaults. The
    // number and the owner stay.
    if (auto it = world_->windows.find(number); it != world_->windows.end())
        it->second.spec = spec;
}

void Desktop::removeWindow(WindowNumber number) {
    std::lock_guard lock(mutex_);
    world_->windows.erase(number);
}

// Only stored here for whoever asks windowListFault; windowList and windowListHeads do not consult
// it.
void Desktop::setWindowListFault(WindowListFault fault) {
    std::lock_guard lock(mutex_);
    world_->windowListFault = fault;
}

WindowListFault Desktop::windowListFault() const {
    std::lock_guard lock(mutex_);
    return world_->windowListFault;
}

// Passing nullopt does not remove an override: it stores the key with no value, which readers can
// tell from a key that was never set. The number need not belong to an existing window, and
// setting a key again replaces its value.
void Desktop::setWindowInfoOverride(WindowNumber number, const std::string& key,
                                    std::optional<PropertyList> value) {
    std::lock_guard lock(mutex_);
    world_->windowOverrides[number][key] = std::move(value);
}

std::map<std::string, std::optional<PropertyList>> Desktop::windowInfoOverrides(
    WindowNumber number) const {
    std::lock_guard lock(mutex_);
    // find leaves the table alone for a number without overrides, where operator[] would add an
    // empty entry.
    auto it = world_->windowOverrides.find(number);
    if (it == world_->windowOverrides.end())
        return {};
    return it->second;
}

std::map<WindowNumber, std::map<std::string, std::optional<PropertyList>>>
Desktop::windowInfoOverrides() const {
    std::lock_guard lock(mutex_);
    return world_->windowOverrides;
}

}  // namespace tovelin::platform::desktop
