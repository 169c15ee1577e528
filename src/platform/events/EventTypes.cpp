#include "platform/events/EventTypes.h"

namespace tovelin::platform::events {

std::string_view name(EventTapLocation tap) {
    switch (tap) {
        case EventTapLocation::hid:
            return "hid";
        case EventTapLocation::session:
            return "session";
        case EventTapLocation::annotatedSession:
            return "annotatedSession";
    }
    return "hid";
}

bool Event::isMouse() const {
    switch (type) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::mouseMoved:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::otherMouseDown:
        case EventType::otherMouseUp:
        case EventType::otherMouseDragged:
            return true;
        default:
            return false;
    }
}

bool Event::isKey() const {
    return type == EventType::keyDown || type == EventType::keyUp;
}

}  // namespace tovelin::platform::events
