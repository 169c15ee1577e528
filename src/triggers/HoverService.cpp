#include "triggers/HoverService.h"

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

void HoverService::startMonitoring() {
    monitoring_ = true;
}

void HoverService::stopMonitoring() {
    monitoring_ = false;
    cancelHoverTimer();
    isInMenuBar = false;
}

}  // namespace tovelin
