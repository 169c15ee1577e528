#pragma once
// The one table of input event types. Quartz and AppKit number their mouse, key and scroll events
// alike, so both enums (events::EventType, appkit::EventType) and what each type is (a mouse event,
// and of which button) come from these rows; AppKit's own kinds (tracking, cursor, application
// defined, …) are rows Quartz lacks. A plain header: it includes nothing.

// X(name, number, button): button -1 for no mouse event, 0 left, 1 right, 2 other.
#define TOVELIN_SHARED_EVENT_TYPES(X) \
    X(leftMouseDown, 1, 0)            \
    X(leftMouseUp, 2, 0)              \
    X(rightMouseDown, 3, 1)           \
    X(rightMouseUp, 4, 1)             \
    X(mouseMoved, 5, 0)               \
    X(leftMouseDragged, 6, 0)         \
    X(rightMouseDragged, 7, 1)        \
    X(keyDown, 10, -1)                \
    X(keyUp, 11, -1)                  \
    X(flagsChanged, 12, -1)           \
    X(scrollWheel, 22, -1)            \
    X(otherMouseDown, 25, 2)          \
    X(otherMouseUp, 26, 2)            \
    X(otherMouseDragged, 27, 2)

// AppKit's alone: X(name, number, -1).
#define TOVELIN_APPKIT_EVENT_TYPES(X) \
    X(mouseEntered, 8, -1)            \
    X(mouseExited, 9, -1)             \
    X(appKitDefined, 13, -1)          \
    X(systemDefined, 14, -1)          \
    X(applicationDefined, 15, -1)     \
    X(periodic, 16, -1)               \
    X(cursorUpdate, 17, -1)

namespace tovelin::platform::events {

/// The button of a mouse event type's number (0 left, 1 right, 2 other; a move counts as left),
/// or -1 for any other type, Quartz's or AppKit's.
constexpr int mouseButtonOfEventType(long long number) {
    switch (number) {
#define TOVELIN_EVENT_TYPE_BUTTON(name, number, button) \
    case number:                                        \
        return button;
        TOVELIN_SHARED_EVENT_TYPES(TOVELIN_EVENT_TYPE_BUTTON)
#undef TOVELIN_EVENT_TYPE_BUTTON
        default:
            return -1;
    }
}

/// Whether a type's number is a mouse event's: a press, a release, a drag or a move.
constexpr bool isMouseEventType(long long number) {
    return mouseButtonOfEventType(number) >= 0;
}

}  // namespace tovelin::platform::events
