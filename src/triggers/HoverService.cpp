/*
 * Follows one event from the system-wide monitor to a report. The monitor's callback enters
 * handleEvent, which drops this process's own events, thins out mouse moves and posts the rest to
 * the main loop, where dispatch picks a handler. Handlers that start something check their switch,
 * the suspension and the zone first. Clicks and Command-drags report at once, while hovering and
 * scrolling go through the shared dwell timer. isMouseInMenuBar and isUserDragging carry state
 * from one event to the next, so that one stay or one drag is not reported over and over.
 */
#include "triggers/HoverService.h"

#include <cmath>

#include "platform/appkit/RunningApplication.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"

namespace tovelin {

namespace {

const platform::Logger kHoverServiceLog{"com.tovelin.app", "HoverService"};

namespace appkit = platform::appkit;

/// The first of the frames that holds the point by the mouse-in-rectangle rule.
std::optional<platform::Rect> screenFrameUnder(platform::Point point,
                                               const std::vector<platform::Rect>& screens) {
    // The first match wins, so the order of the list decides if frames overlap.
    for (const auto& frame : screens) {
        if (platform::mouseInRect(point, frame))
            return frame;
    }
    return std::nullopt;
}

// Nothing is kept between calls: every zone question asks for the screens again.
std::vector<platform::Rect> screenFrames() {
    std::vector<platform::Rect> frames;
    for (const auto& screen : appkit::Screen::screens())
        frames.push_back(screen.frame());
    return frames;
}

platform::Point pointer() {
    return appkit::Event::mouseLocation();
}

int ownPid() {
    return appkit::RunningApplication::current().processIdentifier();
}

bool hasCommand(const appkit::Event& event) {
    return appkit::has(event.modifierFlags, appkit::ModifierFlags::command);
}

}  // namespace

std::string HoverService::TriggerReason::description() const {
    switch (kind) {
        case Kind::hover:
            return "hover";
        case Kind::click:
            return "click";
        case Kind::userDrag:
            return "userDrag";
        case Kind::scroll:
            return direction == ScrollDirection::up ? "scroll(up)" : "scroll(down)";
    }
    // The switch names all four kinds; this return only serves a value outside the enum.
    return "hover";
}

// Tears down directly rather than through the virtual stopMonitoring, since a virtual call from a
// destructor would not reach an override.
HoverService::~HoverService() {
    hoverTimer.cancel();
    if (globalMonitor)
        platform::events::removeGlobalMonitor(*globalMonitor);
}

// ---- Switches
// ------------------------------------------------------------------------------------

void HoverService::setSwitch(bool& which, bool on) {
    if (which == on)
        return;
    // The flag is stored before updateMonitoring runs, because that reads all five flags to
    // decide.
    which = on;
    updateMonitoring();
}

void HoverService::setIsEnabled(bool on) {
    setSwitch(hoverEnabled_, on);
}

void HoverService::setScrollEnabled(bool on) {
    setSwitch(scrollEnabled_, on);
}

void HoverService::setClickEnabled(bool on) {
    setSwitch(clickEnabled_, on);
}

void HoverService::setUserDragEnabled(bool on) {
    setSwitch(userDragEnabled_, on);
}

void HoverService::setTrackMouseLeave(bool on) {
    setSwitch(trackMouseLeave_, on);
}

void HoverService::updateMonitoring() {
    // Turning scroll off while hover is still on lands in startMonitoring, which returns at once
    // as the monitor is there.
    if (hoverEnabled_ || scrollEnabled_ || clickEnabled_ || userDragEnabled_ || trackMouseLeave_)
        startMonitoring();
    else
        stopMonitoring();
}

void HoverService::setSuspended(bool suspended) {
    if (isSuspended == suspended)
        return;
    isSuspended = suspended;
    // After resuming with the pointer already in the zone, the flag is set, so further moves there
    // arm no dwell; the pointer must leave and come back first.
    if (suspended)
        cancelHoverTimer();
    else
        refreshMouseInMenuBarState();
}

// ---- Monitor and dwell
// ---------------------------------------------------------------------------

void HoverService::startMonitoring() {
    // A second monitor would deliver each event twice, and its token would overwrite the one
    // needed to remove the first.
    if (globalMonitor)
        return;
    kHoverServiceLog.info("Starting hover/scroll/click/drag monitoring");
    // This needs the service to be owned by a shared_ptr; otherwise the weak pointer is empty and
    // every event is dropped.
    std::weak_ptr<HoverService> weak = weak_from_this();
    globalMonitor =
        platform::events::addGlobalMonitorForEvents(kEventMask, [weak](const appkit::Event& event) {
            if (auto service = weak.lock())
                service->handleEvent(event);
        });
    // A failed installation leaves the token empty, so isMonitoring stays false and the next call
    // tries again.
    if (!globalMonitor)
        kHoverServiceLog.error("Failed to create global monitor - check Accessibility permissions");
}

void HoverService::stopMonitoring() {
    if (globalMonitor) {
        platform::events::removeGlobalMonitor(*globalMonitor);
        globalMonitor.reset();
        kHoverServiceLog.info("Stopped hover/scroll/click monitoring");
    }
    // The dwell and the flag are cleared even when no monitor was installed, as startHoverTimer
    // can be called without one.
    cancelHoverTimer();
    isMouseInMenuBar = false;
}

void HoverService::startHoverTimer(TriggerReason reason) {
    hoverTimer.cancel();
    std::weak_ptr<HoverService> weak = weak_from_this();
    // hoverDelay is read when the timer is armed, so a new delay applies from the next dwell. A
    // scroll arms the timer without setting isMouseInMenuBar, which is why the check at the end
    // may have to measure the pointer itself.
    hoverTimer = platform::mainLoop().postAfter(platform::seconds(hoverDelay), [weak, reason] {
        platform::mainLoop().post([weak, reason] {
            auto service = weak.lock();
            if (!service)
                return;
            // The dwell ends where it began: still in the zone (or taken to be).
            if (!service->isMouseInMenuBar && !isInMenuBarZone(pointer()))
                return;
            if (service->onTrigger)
                service->onTrigger(reason);
        });
    });
}

void HoverService::cancelHoverTimer() {
    hoverTimer.cancel();
    hoverTimer = {};
}

void HoverService::markMouseInMenuBar() {
    // With the flag set, handleMouseMoved takes the pointer as resting inside, so no hover report
    // follows the click on the icon until the pointer has left.
    cancelHoverTimer();
    isMouseInMenuBar = true;
}

void HoverService::refreshMouseInMenuBarState() {
    // Only the flag changes here: onLeaveMenuBar is not called even if it goes from true to false.
    isMouseInMenuBar = isInMenuBarZone(pointer());
}

// ---- Events
// --------------------------------------------------------------------------------------

void HoverService::handleEvent(const appkit::Event& event) {
    // The icon moves' own Command-drags pass through the menu bar too; they are this program's
    // hand, not a person's gesture, and must not reveal (or ask for a password) a second time.
    if (event.sourcePid != 0 && event.sourcePid == ownPid())
        return;
    if (event.type == appkit::EventType::mouseMoved) {
        double time = platform::now().time_since_epoch().count();
        if (lastMouseMovedTime && time - *lastMouseMovedTime < mouseMovedThrottleInterval)
            return;
        // Only a move that is let through sets the time. With moves at 0, 0.02, 0.04 and 0.06 s,
        // those at 0 and 0.06 pass.
        lastMouseMovedTime = time;
    }
    std::weak_ptr<HoverService> weak = weak_from_this();
    // The task holds its own copy of the event, and the handlers read the pointer when the task
    // runs, not when the event occurred.
    platform::mainLoop().post([weak, event] {
        if (auto service = weak.lock())
            service->dispatch(event);
    });
}

void HoverService::dispatch(const appkit::Event& event) {
    switch (event.type) {
        case appkit::EventType::leftMouseDown:
            handleClick();
            break;
        case appkit::EventType::leftMouseUp:
            handleMouseUp();
            break;
        case appkit::EventType::mouseMoved:
            handleMouseMoved();
            break;
        case appkit::EventType::leftMouseDragged:
            handleDrag(event);
            break;
        case appkit::EventType::flagsChanged:
            handleFlagsChanged(event);
            break;
        case appkit::EventType::scrollWheel:
            handleScroll(event);
            break;
        default:
            break;
    }
}

void HoverService::handleMouseMoved() {
    if ((!hoverEnabled_ && !trackMouseLeave_) || isSuspended)
        return;
    platform::Point p = pointer();
    if (isInMenuBarZone(p)) {
        if (isMouseInMenuBar)
            return;  // resting inside: the dwell is not restarted
        // Set even when hover is off, since leave tracking can only report a pointer that was
        // known to be inside.
        isMouseInMenuBar = true;
        if (hoverEnabled_)
            startHoverTimer(TriggerReason::hover());
        return;
    }
    // With a screen top at 900, y = 700 is still inside and y = 699 has left. A point off every
    // screen also counts as left.
    if (isMouseInMenuBar && distanceFromMenuBarTop(p) > leaveThreshold) {
        // Cleared before the callback, so each stay gives at most one leave report.
        isMouseInMenuBar = false;
        cancelHoverTimer();
        if (trackMouseLeave_ && onLeaveMenuBar)
            onLeaveMenuBar();
    }
}

void HoverService::handleScroll(const appkit::Event& event) {
    if (!scrollEnabled_ || isSuspended || !isInMenuBarZone(pointer()))
        return;
    double dy = event.scrollingDeltaY;
    // A delta of exactly 5 is ignored; 5.5 and -6 both count.
    if (std::abs(dy) <= scrollThreshold)
        return;
    platform::Instant now = platform::now();
    if (lastScrollTime && (now - *lastScrollTime).count() <= scrollSpacing)
        return;
    // Rejected scrolls do not move this time. Each accepted one arms the dwell anew: with a 2 s
    // delay, scrolls at 0 and 1 s give one report at about 3 s.
    lastScrollTime = now;
    ScrollDirection direction = dy > 0 ? ScrollDirection::up : ScrollDirection::down;
    kHoverServiceLog.debug("Scroll dwell started in menu bar: %s",
                           direction == ScrollDirection::up ? "up" : "down");
    startHoverTimer(TriggerReason::scroll(direction));
}

void HoverService::handleClick() {
    if (!clickEnabled_ || isSuspended || !isInMenuBarZone(pointer()))
        return;
    // Without this, a dwell already running would report a second time after the click.
    cancelHoverTimer();
    kHoverServiceLog.debug("Click trigger detected in menu bar");
    if (onTrigger)
        onTrigger(TriggerReason::click());
}

void HoverService::handleDrag(const appkit::Event& event) {
    // The test runs on each drag event, so a drag that enters the zone from below also starts
    // here, once Command is held. isUserDragging limits it to one report.
    if (!userDragEnabled_ || isSuspended || !hasCommand(event) || !isInMenuBarZone(pointer()) ||
        isUserDragging)
        return;
    isUserDragging = true;
    kHoverServiceLog.debug("⌘+drag started in menu bar - revealing all icons");
    if (onTrigger)
        onTrigger(TriggerReason::userDrag());
}

void HoverService::handleFlagsChanged(const appkit::Event& event) {
    // Neither the switch nor the suspension is checked, so a start already reported gets its end.
    // Pressing Command again in the same drag can report a new start.
    if (!isUserDragging || hasCommand(event))
        return;
    isUserDragging = false;
    kHoverServiceLog.debug("⌘ released during drag - allowing auto-hide");
    if (onUserDragEnd)
        onUserDragEnd();
}

void HoverService::handleMouseUp() {
    // Ordinary mouse-ups stop here, as does one that follows a Command release which already ended
    // the drag.
    if (!isUserDragging)
        return;
    isUserDragging = false;
    kHoverServiceLog.debug("⌘+drag ended - allowing auto-hide");
    if (onUserDragEnd)
        onUserDragEnd();
}

// ---- Zone geometry
// -------------------------------------------------------------------------------

bool HoverService::isInMenuBarZone(platform::Point point) {
    auto frame = screenFrameUnder(point, screenFrames());
    if (!frame)
        return false;
    double top = frame->maxY();
    // This test takes in the top edge itself, where the distance is 0 and the second test fails.
    if (top - detectionZoneHeight <= point.y && point.y <= top)
        return true;
    double distance = top - point.y;
    return distance > 0 && distance <= leaveThreshold;
}

double HoverService::distanceFromMenuBarTop(platform::Point point) {
    auto frame = screenFrameUnder(point, screenFrames());
    // The huge value exceeds any threshold, so callers need no separate off-screen case.
    return frame ? frame->maxY() - point.y : std::numeric_limits<double>::max();
}

bool HoverService::isPointInMenuBarStrip(platform::Point point,
                                         const std::vector<platform::Rect>& screens,
                                         double height) {
    // Both ends count: with a top of 900 and a height of 24, y = 876 and y = 900 are in, 875 is
    // not. An empty list gives false.
    auto frame = screenFrameUnder(point, screens);
    return frame && frame->maxY() - height <= point.y && point.y <= frame->maxY();
}

}  // namespace tovelin
