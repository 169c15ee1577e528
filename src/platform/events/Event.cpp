/*
 * Builds input events as plain values and passes them to the simulated desktop's current input
 * world. A creator gives a result only if that world admits it, and sets the source and timestamp
 * there and then, so a later post sends them unchanged. Posting, warping and the cursor calls drop
 * their work once the calling process has ended. No state is kept here: the world or desktop is
 * looked up on each call, and without one the calls do nothing or answer an empty value.
 */
#include "platform/events/Event.h"

#include "platform/desktop/InputWorld.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Processes.h"

namespace tovelin::platform::events {

using desktop::InputWorld;

namespace {
// Creation asks the desktop whether it may succeed; without a desktop there is no window server.
bool admits(std::optional<EventType> type) {
    auto world = InputWorld::current();
    return world && world->admitsCreation(type);
}
}  // namespace

std::optional<EventSource> createEventSource(EventSourceState state) {
    // A source has no event type, so admission is asked without one.
    if (!admits(std::nullopt))
        return std::nullopt;
    return EventSource{state};
}

std::optional<Event> createMouseEvent(const std::optional<EventSource>& source, EventType type,
                                      Point location, MouseButton button) {
    Event e;
    e.type = type;
    // The type test comes first: a keyDown passed here yields none without the desktop being
    // asked.
    if (!e.isMouse() || !admits(type))
        return std::nullopt;
    e.location = location;
    e.button = button;
    if (source)
        e.source = source->state;
    e.timestamp = now();
    return e;
}

std::optional<Event> createScrollWheelEvent(const std::optional<EventSource>& source, double deltaY,
                                            double deltaX) {
    if (!admits(EventType::scrollWheel))
        return std::nullopt;
    Event e;
    e.type = EventType::scrollWheel;
    e.scrollDeltaY = deltaY;
    e.scrollDeltaX = deltaX;
    // The caller gives no position, so the event keeps the pointer's place at creation, even if
    // the pointer moves before the post.
    e.location = pointerLocation();
    if (source)
        e.source = source->state;
    e.timestamp = now();
    return e;
}

std::optional<Event> createKeyboardEvent(const std::optional<EventSource>& source, int keyCode,
                                         bool keyDown) {
    EventType type = keyDown ? EventType::keyDown : EventType::keyUp;
    if (!admits(type))
        return std::nullopt;
    Event e;
    e.type = type;
    e.keyCode = keyCode;
    e.location = pointerLocation();
    if (source)
        e.source = source->state;
    e.timestamp = now();
    return e;
}

// What a thread of an ended process would still do reaches no one: its threads ended with it.
void post(EventTapLocation tap, const Event& event) {
    if (callingProcessEnded())
        return;
    if (auto world = InputWorld::current())
        world->post(tap, event);
}

Point pointerLocation() {
    auto d = desktop::Desktop::current();
    if (!d)
        return {};
    // The desktop holds the pointer in AppKit coordinates; callers here work in event coordinates,
    // so reads and warps convert in opposite directions.
    return d->toEventPoint(d->pointerLocation());
}

int warpMouseCursorPosition(Point eventPoint) {
    if (callingProcessEnded())
        return 0;
    if (auto d = desktop::Desktop::current())
        d->setPointerLocation(d->toAppKitPoint(eventPoint));
    return 0;
}

int hideCursor(std::uint32_t) {
    if (callingProcessEnded())
        return 0;
    if (auto world = InputWorld::current())
        world->hideCursor();
    return 0;
}

int showCursor(std::uint32_t) {
    if (callingProcessEnded())
        return 0;
    if (auto world = InputWorld::current())
        world->showCursor();
    return 0;
}

std::uint32_t mainDisplayID() {
    auto d = desktop::Desktop::current();
    if (!d)
        return 0;
    auto screens = d->screens();
    // The first screen in the list is taken as the primary one.
    return screens.empty() ? 0 : screens.front().spec.displayID;
}

}  // namespace tovelin::platform::events
