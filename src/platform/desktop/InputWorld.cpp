/*
 * Carries each input event through the desktop, whether posted by the program or made by the user.
 * Both kinds meet in apply, which clamps the location, logs the event, offers keys to the hot
 * keys, moves the pointer, works out menu bar gestures and last sends copies to the application's
 * sink or the global monitors. A gesture spans several events, so the press leaves its state in
 * drag_ or click_ for the later move and release. mutex_ guards the shared state in short sections
 * and is not held across calls into Desktop or to handlers. The rest is faults, counters and
 * cursor bookkeeping.
 */
#include "platform/desktop/InputWorld.h"

#include <algorithm>

#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/HotKeyWorld.h"
#include "platform/desktop/PerDesktop.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Processes.h"
#include "platform/runtime/Threads.h"

namespace tovelin::platform::desktop {

using events::Event;
using events::EventTapLocation;
using events::EventType;

namespace {

PerDesktop<InputWorld> gInputWorlds;

bool hasCommand(const Event& e) {
    return (e.flags & events::flag::command) != 0;
}

// Every mouse event moves the pointer to its location; key and scroll events leave it.
bool movesPointer(EventType t) {
    return events::isMouseEventType(static_cast<std::uint32_t>(t));
}

// Delivery on the main loop, as the application's event handling runs there.
void onInputLoop(std::function<void()> fn) {
    if (MainLoop* loop = MainLoop::current()) {
        loop->post(std::move(fn));
    } else {
        fn();
    }
}

}  // namespace

std::shared_ptr<InputWorld> InputWorld::of(const std::shared_ptr<Desktop>& desktop) {
    return gInputWorlds.of(desktop);
}

std::shared_ptr<InputWorld> InputWorld::current() {
    return of(Desktop::current());
}

InputWorld::InputWorld(const std::shared_ptr<Desktop>& desktop) : desktop_(desktop) {}

// ---- input ----------------------------------------------------------------------------------

void InputWorld::post(EventTapLocation tap, const Event& event) {
    std::optional<Duration> stall;
    {
        std::lock_guard lock(mutex_);
        // Counted before the stall, so postCount includes an event whose poster ends while waiting
        // and which therefore never reaches the log.
        std::size_t index = ++posts_;
        if (auto it = stalls_.find(index); it != stalls_.end()) {
            stall = it->second;
            // A stall serves one post: it is taken out as soon as its index comes up.
            stalls_.erase(it);
        }
    }
    // The stall is waited out before the event exists for anyone, with no lock held.
    if (stall)
        blockingSleep(*stall);
    // A poster whose process ended during the stall is gone, and its event with it.
    if (callingProcessEnded())
        return;
    Event stamped = event;
    if (auto desktop = desktop_.lock())
        stamped.sourcePid = desktop->selfPid();
    apply(tap, stamped, true);
}

// Source pid 0 marks a device event. It skips the post counter and its stalls, and with
// synthesized false the rules for ignored drags do not apply to it.
void InputWorld::userInput(const Event& event) {
    Event fromDevice = event;
    fromDevice.sourcePid = 0;
    apply(EventTapLocation::hid, fromDevice, false);
}

void InputWorld::apply(EventTapLocation tap, const Event& posted, bool synthesized) {
    // The shared pointer taken here keeps the desktop alive until apply returns; once the desktop
    // is gone the event is dropped unlogged.
    auto desktop = desktop_.lock();
    if (!desktop)
        return;
    Desktop& d = *desktop;
    // The pointer cannot leave the screens: an event's location is kept within them, as the
    // pointer's is.
    Event event = posted;
    event.location = d.clampToScreens(event.location);
    bool dragsIgnored = false;
    {
        std::lock_guard lock(mutex_);
        // Logged with its clamped location and before the hot keys are asked, so a swallowed key
        // is recorded too. logged_ goes on counting when old entries fall out, so the numbers show
        // how many are gone.
        log_.push_back({event, tap, synthesized, ++logged_, now()});
        if (log_.size() > kPostedEventLimit)
            log_.pop_front();
        dragsIgnored = synthesized && ignoredTaps_.count(tap) > 0;
    }
    // A held hot key's press goes to its holder alone.
    if (event.isKey() && HotKeyWorld::of(desktop)->consume(event))
        return;
    // Takes mutex_ itself, which is why press and dragMove call it outside their own locked
    // sections.
    auto ignoresItem = [this, tap, synthesized](ItemId item) {
        if (!synthesized)
            return false;
        std::lock_guard lock(mutex_);
        auto it = ignoredItemTaps_.find(item);
        return it != ignoredItemTaps_.end() && it->second.count(tap) > 0;
    };
    if (movesPointer(event.type))
        d.setPointerLocation(d.toAppKitPoint(event.location));
    // Gestures come before delivery, so dispatch chooses the receiver from the desktop as this
    // event has left it, for example after a press brought another application to the front.
    recognise(d, event, dragsIgnored, ignoresItem);
    dispatch(d, event);
}

// The virtual key code of Escape on every layout.
constexpr int kEscapeKeyCode = 53;

// A press on another application's ordinary window brings that application to the front, with
// its menus in the menu bar (our own windows are the application's business).
void InputWorld::activateWindowOwnerAt(Desktop& d, Point p) {
    for (const auto& w : d.windowList(true, true)) {
        if (w.statusItem || w.ignoresMouse || !w.bounds.contains(p))
            continue;
        if (w.layer == 0 && w.ownerPid != d.selfPid())
            d.activate(w.ownerPid);
        // The first window hit settles it, even when it activates nothing: a window of another
        // layer, or one of ours, shields those listed after it.
        return;
    }
}

// The window server's handling of presses on the menu bar: the Command-drag of status items and
// clicks reaching their owners.
void InputWorld::recognise(Desktop& d, const Event& e, bool dragsIgnored,
                           const std::function<bool(ItemId)>& ignoresItem) {
    switch (e.type) {
        case EventType::leftMouseDown:
        case EventType::rightMouseDown:
            press(d, e, dragsIgnored, ignoresItem);
            return;
        // Only left drags matter here; a right drag falls to the default and still moves the
        // pointer and reaches dispatch.
        case EventType::leftMouseDragged:
            dragMove(d, e, dragsIgnored, ignoresItem);
            return;
        case EventType::leftMouseUp:
        case EventType::rightMouseUp:
            release(d, e, dragsIgnored);
            return;
        case EventType::keyDown:
            // Escape ends another application's open menu, as menu tracking does.
            if (e.keyCode == kEscapeKeyCode)
                d.closeMenus();
            return;
        default:
            return;
    }
}

// A press arms a Command-drag of the movable item under it, or a click of whatever is there.
void InputWorld::press(Desktop& d, const Event& e, bool dragsIgnored,
                       const std::function<bool(ItemId)>& ignoresItem) {
    const Point p = e.location;
    bool right = e.type == EventType::rightMouseDown;
    // A new press ends a drag whose release never came: the item goes back.
    if (d.draggedStatusItem())
        d.putBackStatusItem();
    // Looked up after the put-back, which may change what lies under the pointer.
    auto id = d.statusItemAt(p);
    // With separate Spaces a click makes its screen's menu bar the active one.
    d.activateScreenAt(p);
    if (!right && hasCommand(e)) {
        // The put-back and the screen activation above have already happened; an ignored tap only
        // keeps the press from arming a drag.
        if (dragsIgnored)
            return;
        auto item = id ? d.statusItem(*id) : std::nullopt;
        // An item whose drags this tap ignores is neither dragged nor clicked: the press only
        // moved the pointer.
        bool ignored = item && ignoresItem(item->id);
        std::lock_guard lock(mutex_);
        // Both are cleared before either is armed, so a press leaves at most one gesture waiting.
        click_.reset();
        drag_.reset();
        // The item must be in the menu bar, movable and not ignored. It is only armed here;
        // dragMove picks it up once the pointer moves.
        if (item && item->inMenuBar && !item->fixed && !ignored)
            drag_ = Drag{item->id, p, false};
        // A left Command-press ends here whether or not it armed a drag: it clicks nothing, closes
        // no menus and brings no window forward.
        return;
    }
    {
        std::lock_guard lock(mutex_);
        drag_.reset();
        click_.reset();
        if (id)
            click_ = Click{*id, right};
    }
    // Off the status items, a press closes open menus and may bring the window's owner forward.
    if (!id) {
        d.closeMenus();
        activateWindowOwnerAt(d, p);
        return;
    }
    // Our own item hears of the press now and of the release later; another application's item is
    // told at the release alone.
    auto item = d.statusItem(*id);
    if (item && item->owner == d.selfPid())
        d.clickStatusItem(*id, StatusItemClick{right, false, e.flags});
}

// The item comes up once the pointer has moved away from where it went down.
void InputWorld::dragMove(Desktop& d, const Event& e, bool dragsIgnored,
                          const std::function<bool(ItemId)>& ignoresItem) {
    const Point p = e.location;
    // A move without Command leaves the drag armed, so pressing Command again lets a later move
    // pick the item up.
    if (dragsIgnored || !hasCommand(e))
        return;
    std::optional<Drag> pending;
    {
        std::lock_guard lock(mutex_);
        // A drag event at the very point of the press does not count: down at (100, 5), a move to
        // (100, 5) changes nothing and one to (101, 5) picks the item up.
        if (drag_ && !drag_->pickedUp && p != drag_->downAt)
            pending = drag_;
    }
    // The pick-up gets the point of the press, not the current one. If it is refused, pickedUp
    // stays false and the next move tries again.
    if (!pending || ignoresItem(pending->item) ||
        !d.pickUpStatusItem(pending->item, pending->downAt))
        return;
    // The lock was released during the pick-up, so another thread's press may have replaced drag_;
    // only the same item's drag is marked.
    std::lock_guard lock(mutex_);
    if (drag_ && drag_->item == pending->item)
        drag_->pickedUp = true;
}

// A release drops the dragged item (with Command still down) or puts it back, or ends a click on
// the item it began on.
void InputWorld::release(Desktop& d, const Event& e, bool dragsIgnored) {
    const Point p = e.location;
    bool right = e.type == EventType::rightMouseUp;
    std::optional<Drag> drag;
    std::optional<Click> click;
    {
        std::lock_guard lock(mutex_);
        // A right release or one through an ignored tap does not end a drag, which stays armed.
        if (!right && drag_ && !dragsIgnored) {
            drag = drag_;
            drag_.reset();
        }
        // The button must match: a right release does not use up a click begun with the left
        // button.
        if (click_ && click_->right == right) {
            click = click_;
            click_.reset();
        }
    }
    if (drag) {
        if (!drag->pickedUp)
            return;  // a Command-click
        DragDrop drop{drag->item, p, hasCommand(e), {}};
        // Command is judged at the release, not at the press. Both endings are recorded in drops_,
        // but only a real drop fills in an outcome.
        if (drop.withCommand) {
            drop.outcome = d.dropStatusItem(drag->item, p);
        } else {
            d.putBackStatusItem();
        }
        std::lock_guard lock(mutex_);
        drops_.push_back(std::move(drop));
        // Goes on counting after drops_ is full and its oldest entries are let go.
        ++dropCount_;
        if (drops_.size() > kDropLimit)
            drops_.pop_front();
        return;
    }
    // Pressing on one item and releasing on another, or on none, clicks nothing.
    if (click && d.statusItemAt(p) == click->item)
        d.clickStatusItem(click->item, StatusItemClick{right, true, e.flags});
}

// Copies for the monitors: the application's own events to its sink, the rest to the global
// monitors.
void InputWorld::dispatch(Desktop& d, const Event& e) {
    bool toSelf = false;
    // Keys follow the frontmost application; other events follow what lies under their location,
    // status items before windows.
    if (e.isKey() || e.type == EventType::flagsChanged) {
        toSelf = d.frontmostPid() == d.selfPid();
    } else {
        Pid self = d.selfPid();
        if (auto id = d.statusItemAt(e.location)) {
            auto item = d.statusItem(*id);
            toSelf = item && item->owner == self;
        } else {
            for (const auto& w : d.windowList(true, true)) {
                if (w.statusItem || w.ignoresMouse || !w.bounds.contains(e.location))
                    continue;
                // The first window that takes the mouse decides. With no window and no item there,
                // the event counts as someone else's and goes to the monitors.
                toSelf = w.ownerPid == self;
                break;
            }
        }
    }
    DeliveredEvent copy{e, d.toAppKitPoint(e.location)};
    // One bit for each type value: a type numbered 10 gives 1 << 10 = 1024, and a monitor wants it
    // when its mask has that bit.
    EventTypeMask bit = EventTypeMask{1} << static_cast<int>(e.type);
    // Our own events end at the sink, set or not, so global monitors do not see them.
    if (toSelf) {
        std::function<void(const DeliveredEvent&)> sink;
        {
            std::lock_guard lock(mutex_);
            sink = sink_;
        }
        if (sink)
            onInputLoop([sink, copy] { sink(copy); });
        return;
    }
    // Monitors get other applications' key events only while the process is trusted for
    // accessibility.
    if (e.isKey()) {
        auto ax = AccessibilityWorld::of(desktop_.lock());
        if (!ax || !ax->isTrusted())
            return;
    }
    std::vector<Monitor> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, m] : monitors_)
            if (m.mask & bit)
                targets.push_back(m);
    }
    if (targets.empty())
        return;
    // The copies share their active flag with the entries in monitors_, so a monitor removed after
    // this post but before the loop runs it is skipped.
    onInputLoop([targets, copy] {
        for (const auto& m : targets)
            if (*m.active)
                m.fn(copy);
    });
}

// ---- creation -------------------------------------------------------------------------------

bool InputWorld::admitsCreation(std::optional<EventType> type) {
    std::lock_guard lock(mutex_);
    if (failAllCreation_)
        return false;
    if (!type)
        return true;
    auto it = creationFaults_.find(*type);
    if (it == creationFaults_.end())
        return true;
    // SIZE_MAX is not counted down and so fails for good. With a count of 2, two creations fail,
    // the entry is erased at 0 and the third succeeds.
    if (it->second != SIZE_MAX && --it->second == 0)
        creationFaults_.erase(it);
    return false;
}

void InputWorld::failEventCreation(EventType type, std::size_t times) {
    std::lock_guard lock(mutex_);
    if (times == 0)
        creationFaults_.erase(type);
    else
        creationFaults_[type] = times;
}

void InputWorld::failAllEventCreation(bool fail) {
    std::lock_guard lock(mutex_);
    failAllCreation_ = fail;
}

void InputWorld::clearCreationFaults() {
    std::lock_guard lock(mutex_);
    creationFaults_.clear();
    failAllCreation_ = false;
}

// ---- post faults and records ----------------------------------------------------------------

void InputWorld::stallPost(std::size_t nth, Duration duration) {
    std::lock_guard lock(mutex_);
    if (nth == 0)
        return;
    // Counted from the posts already made: after 5 posts, nth 2 stalls post number 7. An nth of 0
    // would name a post already past, hence the return above.
    stalls_[posts_ + nth] = duration;
}

void InputWorld::clearPostStalls() {
    std::lock_guard lock(mutex_);
    stalls_.clear();
}

void InputWorld::ignoreDragsAt(EventTapLocation tap, bool ignore) {
    std::lock_guard lock(mutex_);
    if (ignore)
        ignoredTaps_.insert(tap);
    else
        ignoredTaps_.erase(tap);
}

void InputWorld::ignoreCommandDragsOf(ItemId item, std::set<EventTapLocation> taps) {
    std::lock_guard lock(mutex_);
    if (taps.empty())
        ignoredItemTaps_.erase(item);
    else
        ignoredItemTaps_[item] = std::move(taps);
}

std::set<EventTapLocation> InputWorld::ignoredCommandDragTaps(ItemId item) const {
    std::lock_guard lock(mutex_);
    auto it = ignoredItemTaps_.find(item);
    return it == ignoredItemTaps_.end() ? std::set<EventTapLocation>{} : it->second;
}

std::vector<PostedEvent> InputWorld::postedEvents() const {
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

void InputWorld::clearPostedEvents() {
    std::lock_guard lock(mutex_);
    log_.clear();
    // Only the log's numbering starts over; posts_ goes on, because waiting stalls are keyed by
    // it.
    logged_ = 0;
}

std::size_t InputWorld::postCount() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

std::vector<DragDrop> InputWorld::drops() const {
    std::lock_guard lock(mutex_);
    return {drops_.begin(), drops_.end()};
}

std::size_t InputWorld::dropCount() const {
    std::lock_guard lock(mutex_);
    return dropCount_;
}

// ---- cursor ---------------------------------------------------------------------------------

void InputWorld::hideCursor() {
    const std::uint64_t process = callingProcess();
    std::lock_guard lock(mutex_);
    // Hides of ended processes are settled first, so the new one is added to a current count.
    releaseEndedHidesLocked();
    ++hideCalls_;
    ++hideCount_;
    ++hidesByProcess_[process];
}

void InputWorld::showCursor() {
    const std::uint64_t process = callingProcess();
    std::lock_guard lock(mutex_);
    releaseEndedHidesLocked();
    ++showCalls_;
    // The total stops at 0, so a show too many does not cancel a later hide. showCalls_ counts it
    // all the same.
    if (hideCount_ > 0)
        --hideCount_;
    if (auto it = hidesByProcess_.find(process); it != hidesByProcess_.end() && --it->second == 0)
        hidesByProcess_.erase(it);
}

// The caller holds mutex_. Nothing here runs when a process ends, so its hides are settled on the
// next hide, show or query that needs the count. Process 0 is not checked for its end, and its
// hides stay until shown.
void InputWorld::releaseEndedHidesLocked() const {
    for (auto it = hidesByProcess_.begin(); it != hidesByProcess_.end();) {
        if (it->first == 0 || !processHasEnded(it->first)) {
            ++it;
            continue;
        }
        // The floor matters when another process did the showing: 7 hides twice, 9 shows once, 7
        // ends, and max(0, 1 - 2) gives 0.
        hideCount_ = std::max(0, hideCount_ - it->second);
        hidesLetGo_ += static_cast<std::size_t>(it->second);
        it = hidesByProcess_.erase(it);
    }
}

int InputWorld::cursorHideCount() const {
    std::lock_guard lock(mutex_);
    releaseEndedHidesLocked();
    return hideCount_;
}

std::size_t InputWorld::cursorHideCalls() const {
    std::lock_guard lock(mutex_);
    return hideCalls_;
}

std::size_t InputWorld::cursorShowCalls() const {
    std::lock_guard lock(mutex_);
    return showCalls_;
}

// Unlike the hide count this may go below zero: two hides, one show and two let go give 2 - 1 - 2
// = -1.
long long InputWorld::cursorHideBalance() const {
    std::lock_guard lock(mutex_);
    releaseEndedHidesLocked();
    return static_cast<long long>(hideCalls_) - static_cast<long long>(showCalls_) -
           static_cast<long long>(hidesLetGo_);
}

// ---- monitors -------------------------------------------------------------------------------

std::optional<std::uint64_t> InputWorld::addGlobalMonitor(
    EventTypeMask mask, std::function<void(const DeliveredEvent&)> fn) {
    std::lock_guard lock(mutex_);
    // A planned failure is used up before fn is looked at, so a call with an empty function spends
    // one too.
    if (failInstalls_ > 0) {
        --failInstalls_;
        return std::nullopt;
    }
    if (!fn)
        return std::nullopt;
    std::uint64_t id = nextMonitor_++;
    monitors_[id] = Monitor{mask, std::move(fn), std::make_shared<std::atomic<bool>>(true)};
    ++installs_;
    return id;
}

void InputWorld::removeGlobalMonitor(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = monitors_.find(id);
    // An unknown or already removed id is not counted, so installs less removals equals the
    // monitors still active.
    if (it == monitors_.end())
        return;
    *it->second.active = false;
    monitors_.erase(it);
    ++removals_;
}

void InputWorld::failMonitorInstalls(std::size_t count) {
    std::lock_guard lock(mutex_);
    failInstalls_ = count;
}

std::size_t InputWorld::monitorInstallCount() const {
    std::lock_guard lock(mutex_);
    return installs_;
}

std::size_t InputWorld::monitorRemovalCount() const {
    std::lock_guard lock(mutex_);
    return removals_;
}

std::size_t InputWorld::activeMonitorCount() const {
    std::lock_guard lock(mutex_);
    return monitors_.size();
}

// Replaces the sink for later events; a delivery already posted to the main loop carries its own
// copy of the earlier one.
void InputWorld::setApplicationEventSink(std::function<void(const DeliveredEvent&)> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

}  // namespace tovelin::platform::desktop
