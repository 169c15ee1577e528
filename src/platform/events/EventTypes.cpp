/*
 * Names the event taps and sorts events into mouse and key kinds, the mouse test going through the
 * shared type table.
 */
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
    // Reached only by a value outside the enumerators.
    return "hid";
}

bool Event::isMouse() const {
    return isMouseEventType(static_cast<std::uint32_t>(type));
}

bool Event::isKey() const {
    return type == EventType::keyDown || type == EventType::keyUp;
}

}  // namespace tovelin::platform::events
