#include "triggers/HoverService.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/Screen.h"

namespace tovelin {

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
    return "hover";
}

HoverService::~HoverService() {
    hoverTimer_.cancel();
}

void HoverService::setIsEnabled(bool on) {
    hoverEnabled_ = on;
    updateMonitoring();
}

void HoverService::setScrollEnabled(bool on) {
    scrollEnabled_ = on;
    updateMonitoring();
}

void HoverService::setClickEnabled(bool on) {
    clickEnabled_ = on;
    updateMonitoring();
}

void HoverService::setUserDragEnabled(bool on) {
    userDragEnabled_ = on;
    updateMonitoring();
}

void HoverService::setTrackMouseLeave(bool on) {
    trackMouseLeave_ = on;
    updateMonitoring();
}

void HoverService::updateMonitoring() {
    if (hoverEnabled_ || scrollEnabled_ || clickEnabled_ || userDragEnabled_ || trackMouseLeave_) {
        startMonitoring();
    } else {
        stopMonitoring();
    }
}

void HoverService::startHoverTimer(TriggerReason reason) {
    hoverTimer_.cancel();
    // The timer dies with the service (destructor), so the raw pointer never dangles.
    hoverTimer_ = platform::mainLoop().postAfter(platform::seconds(hoverDelay), [this, reason] {
        if (onTrigger)
            onTrigger(reason);
    });
}

void HoverService::cancelHoverTimer() {
    hoverTimer_.cancel();
    hoverTimer_ = {};
}

void HoverService::setSuspended(bool suspended) {
    const bool was = isSuspended;
    isSuspended = suspended;
    if (suspended && !was)
        cancelHoverTimer();
    else if (!suspended && was)
        refreshMouseInMenuBarState();
}

void HoverService::refreshMouseInMenuBarState() {
    const platform::Point pointer = platform::appkit::Event::mouseLocation();
    for (const auto& screen : platform::appkit::Screen::screens()) {
        const platform::Rect frame = screen.frame();
        if (!platform::mouseInRect(pointer, frame))
            continue;
        const double belowTop = frame.maxY() - pointer.y;
        isInMenuBar = belowTop <= detectionZone || (belowTop > 0 && belowTop <= leaveThreshold);
        return;
    }
    isInMenuBar = false;
}

bool HoverService::isPointInMenuBarStrip(platform::Point point,
                                         const std::vector<platform::Rect>& screens,
                                         double height) {
    for (const platform::Rect& frame : screens) {
        if (!platform::mouseInRect(point, frame))
            continue;
        return point.y >= frame.maxY() - height && point.y <= frame.maxY();
    }
    return false;
}

void HoverService::startMonitoring() {
    monitoring_ = true;
}

void HoverService::stopMonitoring() {
    monitoring_ = false;
    cancelHoverTimer();
    isInMenuBar = false;
}

}  // namespace tovelin
