// Screens: their arrangement and what follows from it (menu bars, the active screen, where the
// pointer can be), the coordinate conversion, and the reconfiguration callbacks.
#include <algorithm>
#include <cmath>

#include "platform/desktop/World.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin::platform::desktop {

// Works out everything that depends on the spec, in AppKit coordinates with y growing upwards, so
// the menu bar is taken off the top and the Dock off the bottom. A frame 1000 high at y 0 with a
// 37 point menu bar and a 70 point Dock has a visible frame from y 70, 893 high.
ScreenState deriveScreen(const ScreenSpec& spec, std::uint64_t uid, bool hasMenuBar) {
    ScreenState s;
    s.uid = uid;
    s.spec = spec;
    s.frame = spec.frame.standardized();
    s.hasMenuBar = hasMenuBar;
    bool notched = spec.cameraHousing.has_value();
    // A value given in the spec wins, even zero; the defaults differ only by whether the screen
    // has a camera housing.
    s.safeAreaTop = spec.safeAreaTop.value_or(notched ? 32.0 : 0.0);
    s.menuBarHeight = spec.menuBarHeight.value_or(notched ? 37.0 : 24.0);
    double top = s.frame.maxY();
    double menuBar = hasMenuBar ? s.menuBarHeight : 0;
    // The height stops at zero when the menu bar and Dock together are taller than the screen.
    s.visibleFrame = Rect{s.frame.minX(), s.frame.minY() + spec.dockHeight, s.frame.width(),
                          std::max(0.0, s.frame.height() - menuBar - spec.dockHeight)};
    if (notched) {
        // The housing is given as an offset from the screen's left edge and a width. On a screen
        // from x 0 to 1500, an offset of 650 and a width of 200 leave a left area of 0 to 650 and
        // a right area of 850 to 1500.
        double hx = s.frame.minX() + spec.cameraHousing->first;
        double hw = std::max(0.0, spec.cameraHousing->second);
        // The side areas follow the safe area while the housing follows the menu bar: by default
        // 32 and 37 points high. An explicit safe area of zero makes the side areas as high as the
        // menu bar instead.
        double areaHeight = s.safeAreaTop > 0 ? s.safeAreaTop : s.menuBarHeight;
        s.housing = Rect{hx, top - s.menuBarHeight, hw, s.menuBarHeight};
        s.auxiliaryTopLeftArea =
            Rect{s.frame.minX(), top - areaHeight, std::max(0.0, hx - s.frame.minX()), areaHeight};
        s.auxiliaryTopRightArea =
            Rect{hx + hw, top - areaHeight, std::max(0.0, s.frame.maxX() - hx - hw), areaHeight};
    }
    return s;
}

// ---- the world's screens (lock held) --------------------------------------------------------

const ScreenState* Desktop::World::screenByDisplay(std::uint32_t id) const {
    // The result points into the screens vector, so it holds only under the lock and until the
    // vector is changed. Callers that leave the lock return a copy.
    for (const auto& s : screens)
        if (s.spec.displayID == id)
            return &s;
    return nullptr;
}

const ScreenState* Desktop::World::statusScreen() const {
    // The active display matters only when displays have separate Spaces. When they are spanned,
    // or the active display is no longer attached, the first screen is used; null means there are
    // no screens.
    if (!spansDisplays && activeDisplay)
        if (const ScreenState* s = screenByDisplay(*activeDisplay))
            return s;
    return screens.empty() ? nullptr : &screens.front();
}

bool Desktop::World::onSomeScreen(const Rect& frame) const {
    return std::any_of(screens.begin(), screens.end(),
                       [&](const ScreenState& s) { return frame.intersects(s.frame); });
}

// Takes and returns event coordinates, with y growing downwards, while screen frames are stored in
// AppKit ones; hence the conversion of each frame. A point on a screen comes back unchanged, and
// so does any point when there are no screens.
Point Desktop::World::clampToScreens(Point p) const {
    if (screens.empty())
        return p;
    const double top = primaryTop();
    std::optional<Point> best;
    double bestDistance = 0;
    for (const auto& s : screens) {
        Rect r = platform::toEventRect(s.frame, top);
        if (r.contains(p))
            return p;
        // The last whole point inside the right and bottom edges.
        Point q{std::clamp(p.x, r.minX(), std::max(r.minX(), r.maxX() - 1)),
                std::clamp(p.y, r.minY(), std::max(r.minY(), r.maxY() - 1))};
        double distance = std::hypot(q.x - p.x, q.y - p.y);
        // The strict comparison lets the earlier screen win when two are equally near. The first
        // pass always sets best, so the dereference after the loop has a value.
        if (!best || distance < bestDistance) {
            best = q;
            bestDistance = distance;
        }
    }
    return *best;
}

// Rebuilds each screen from its spec and keeps its uid. A change must therefore be made in the
// spec first: one made to a derived field such as frame is overwritten here. With spanned displays
// only the first screen has a menu bar.
void Desktop::World::rederiveScreens() {
    for (std::size_t i = 0; i < screens.size(); ++i)
        screens[i] = deriveScreen(screens[i].spec, screens[i].uid, !spansDisplays || i == 0);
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
    // A main display that is set but not attached falls through to the status screen, just like
    // one that is not set.
    if (world_->mainDisplay)
        if (const ScreenState* s = world_->screenByDisplay(*world_->mainDisplay))
            return *s;
    // Without a key window's screen the main screen is the one whose menu bar is active, as on a
    // Mac: a click on another display's desktop makes both that display's.
    if (const ScreenState* s = world_->statusScreen())
        return *s;
    return std::nullopt;
}

std::optional<ScreenState> Desktop::statusItemScreen() const {
    std::lock_guard lock(mutex_);
    if (const ScreenState* s = world_->statusScreen())
        return *s;
    return std::nullopt;
}

bool Desktop::spansDisplays() const {
    std::lock_guard lock(mutex_);
    return world_->spansDisplays;
}

Point Desktop::clampToScreens(Point eventPoint) const {
    std::lock_guard lock(mutex_);
    return world_->clampToScreens(eventPoint);
}

// The height about which the conversions below flip y. It takes the lock, so code that already
// holds it calls the platform functions with primaryTop() instead, as clampToScreens and
// activateScreenAt do.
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
// One display and the flags its callbacks get in the second round, after the begin round.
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
    // The callbacks are copied because they run later, without the lock. One that is unregistered
    // in between still receives this change.
    std::vector<std::function<void(std::uint32_t, std::uint32_t)>> cbs;
    for (const auto& [id, cb] : callbacks)
        cbs.push_back(cb);
    if (!cbs.empty()) {
        out.push_back([cbs, changes] {
            // Each callback hears begin for all the displays before any callback gets the real
            // flags. Two callbacks and two displays make four begin calls, then four with flags.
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
    // Queued even when no callback is registered, and after the callbacks' entry in the list.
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
        // Display IDs are the key by which screens are looked up, so a second screen with the same
        // one is refused.
        if (w.screenByDisplay(spec.displayID))
            return false;
        w.changeLayout(now(), [&] {
            ScreenState s;
            s.uid = w.nextScreenUid++;
            s.spec = spec;
            // Without an index the screen goes last, and an index past the end is brought back to
            // it: 9 with two screens inserts at 2. Index 0 makes the new screen the first, and so
            // the primary.
            std::size_t at = std::min(index.value_or(w.screens.size()), w.screens.size());
            w.screens.insert(w.screens.begin() + static_cast<std::ptrdiff_t>(at), s);
            w.rederiveScreens();
        });
        collectScreenChange(w.reconfig,
                            {{spec.displayID, DisplayChange::added | DisplayChange::enabled |
                                                  DisplayChange::desktopShapeChanged}},
                            out);
    }
    // Delivered after the block has released mutex_, so that what runs from here can call back
    // into the desktop.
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
        // Read before the erase, which invalidates the iterator.
        const bool wasPrimary = it == w.screens.begin();
        // The removed display leads the list; the closure below appends the ones that stay. The
        // list is handed on right after changeLayout, so the closure has to have run by then.
        std::vector<ScreenChange> changes{{displayID, DisplayChange::removed |
                                                          DisplayChange::disabled |
                                                          DisplayChange::desktopShapeChanged}};
        w.changeLayout(now(), [&] {
            w.screens.erase(it);
            // The displays that stay are reconfigured too. Without the primary, the next one
            // becomes the primary and the global coordinates start at its origin again.
            Point shift{0, 0};
            // If the primary goes and the next display starts at x 1440, the shift is -1440: that
            // display lands at 0 and one at 2880 lands at 1440. When another display is removed
            // the shift stays zero and nothing moves.
            if (wasPrimary && !w.screens.empty())
                shift = {-w.screens.front().spec.frame.minX(),
                         -w.screens.front().spec.frame.minY()};
            for (std::size_t i = 0; i < w.screens.size(); ++i) {
                ScreenSpec& spec = w.screens[i].spec;
                std::uint32_t flags = DisplayChange::desktopShapeChanged;
                if (shift.x != 0 || shift.y != 0) {
                    spec.frame.origin = {spec.frame.minX() + shift.x, spec.frame.minY() + shift.y};
                    flags |= DisplayChange::moved;
                }
                // Only the display that has just become the first one is told that it is now the
                // main one.
                if (wasPrimary && i == 0)
                    flags |= DisplayChange::setMain;
                changes.push_back({spec.displayID, flags});
            }
            w.rederiveScreens();
        });
        collectScreenChange(w.reconfig, std::move(changes), out);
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
        // A copy, because rederiving overwrites the screen's frame and the flags below compare the
        // two.
        Rect old = it->frame;
        Rect next = frame.standardized();
        // Setting the frame a screen already has succeeds without a layout change, callbacks or a
        // notification.
        if (old == next)
            return true;
        w.changeLayout(now(), [&] {
            it->spec.frame = next;
            w.rederiveScreens();
        });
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

// Replaces the whole arrangement. Displays are matched by ID: a known one keeps its uid, a new one
// gets the next uid, and one missing from the list is reported as removed. An empty list removes
// them all.
void Desktop::arrangeScreens(const std::vector<ScreenSpec>& screens) {
    std::vector<std::function<void()>> out;
    {
        std::lock_guard lock(mutex_);
        World& w = *world_;
        std::vector<ScreenChange> changes;
        std::vector<ScreenState> next;
        // The first display is the primary, and the global coordinates start at its origin: an
        // arrangement that makes another display primary moves every display by its offset.
        const Point shift = screens.empty() ? Point{0, 0}
                                            : Point{-screens.front().frame.standardized().minX(),
                                                    -screens.front().frame.standardized().minY()};
        for (std::size_t i = 0; i < screens.size(); ++i) {
            ScreenSpec spec = screens[i];
            spec.frame = spec.frame.standardized();
            spec.frame.origin = {spec.frame.minX() + shift.x, spec.frame.minY() + shift.y};
            // Points into the present screens, which is why they are replaced only after both
            // loops.
            const ScreenState* old = w.screenByDisplay(spec.displayID);
            // The menu bar argument is provisional: rederiveScreens settles it once the list is in
            // place. The frame compared below does not depend on it.
            ScreenState s = deriveScreen(spec, old ? old->uid : w.nextScreenUid++, true);
            std::uint32_t flags = DisplayChange::desktopShapeChanged;
            if (!old) {
                flags |= DisplayChange::added | DisplayChange::enabled;
            } else {
                if (old->frame.origin != s.frame.origin)
                    flags |= DisplayChange::moved;
                if (old->frame.size != s.frame.size)
                    flags |= DisplayChange::setMode;
                bool wasPrimary = !w.screens.empty() && w.screens.front().uid == old->uid;
                // Differs both for the display that becomes the primary and for the one that stops
                // being it, so both get the flag.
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
        w.changeLayout(now(), [&] {
            w.screens = std::move(next);
            w.rederiveScreens();
        });
        collectScreenChange(w.reconfig, std::move(changes), out);
    }
    deliver(out);
}

void Desktop::setMainScreen(std::optional<std::uint32_t> displayID) {
    std::lock_guard lock(mutex_);
    World& w = *world_;
    // Stored even when no such display is attached; mainScreen then falls back. Clearing it leaves
    // the active display as it was.
    w.mainDisplay = displayID;
    // The key window's screen is the active one.
    if (displayID && w.screenByDisplay(*displayID))
        w.changeLayout(now(), [&] { w.activeDisplay = displayID; });
}

bool Desktop::setStatusItemScreen(std::uint32_t displayID) {
    std::lock_guard lock(mutex_);
    World& w = *world_;
    // With spanned displays statusScreen ignores the active display, so the request is refused
    // rather than accepted without effect.
    if (!w.screenByDisplay(displayID) || w.spansDisplays)
        return false;
    w.changeLayout(now(), [&] { w.activeDisplay = displayID; });
    return true;
}

void Desktop::activateScreenAt(Point eventPoint) {
    std::lock_guard lock(mutex_);
    World& w = *world_;
    const double top = w.primaryTop();
    // The first screen that contains the point decides. A point on no screen changes nothing, and
    // a click on the display that is already active causes no layout change.
    for (const auto& s : w.screens) {
        if (!platform::toEventRect(s.frame, top).contains(eventPoint))
            continue;
        if (w.activeDisplay != s.spec.displayID) {
            std::uint32_t display = s.spec.displayID;
            w.changeLayout(now(), [&] { w.activeDisplay = display; });
        }
        return;
    }
}

Registration Desktop::addReconfigurationCallback(
    std::function<void(std::uint32_t, std::uint32_t)> callback) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = world_->nextRegistration++;
    world_->reconfig[id] = std::move(callback);
    // The registration holds the desktop weakly, so it does not keep it alive and does nothing
    // once it is gone.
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
    // Only stored for callers to read back; addReconfigurationCallback does not consult it.
    world_->reconfigError = error;
}

int Desktop::reconfigurationRegistrationError() const {
    std::lock_guard lock(mutex_);
    return world_->reconfigError;
}

}  // namespace tovelin::platform::desktop
