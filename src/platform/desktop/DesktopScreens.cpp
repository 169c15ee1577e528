#include <algorithm>

#include "platform/desktop/World.h"
#include "platform/runtime/NotificationCenter.h"

namespace tovelin::platform::desktop {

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


}  // namespace tovelin::platform::desktop
