#pragma once
// Synthesized input events, as Quartz event services make them: mouse, scroll and key events with
// flags, a location in event coordinates (origin at the top-left corner of the primary screen, y
// down) and a button number, created (creation may fail, as the platform's can) and posted at the
// HID or the session event tap. A posted event reaches the simulated desktop as a person's input
// would, at once and in the posting thread: mouse events move the pointer, a Command-drag of a
// status item moves it in the menu bar, a click on a status item reaches its owner, and global
// event monitors see it (platform/events/GlobalMonitor.h). Also the pointer position and the
// cursor's hide counter. Any thread; nothing here throws.
#include <cstdint>
#include <optional>

#include "platform/events/EventTypes.h"

namespace tovelin::platform::events {

/// Whether this process can make events at all (always, unless a test made creation fail).
std::optional<EventSource> createEventSource(EventSourceState state);
/// A mouse event of a mouse type; none when creation fails (a fault) or the type is no mouse type.
std::optional<Event> createMouseEvent(const std::optional<EventSource>& source, EventType type,
                                      Point location, MouseButton button);
std::optional<Event> createScrollWheelEvent(const std::optional<EventSource>& source, double deltaY,
                                            double deltaX = 0);
std::optional<Event> createKeyboardEvent(const std::optional<EventSource>& source, int keyCode,
                                         bool keyDown);
/// Posts the event at a tap. It takes effect before this returns (a stalled post, a fault,
/// blocks the calling thread first, on the runtime clock).
void post(EventTapLocation tap, const Event& event);

/// The pointer position in event coordinates.
Point pointerLocation();
/// Moves the pointer without an event. Returns 0 (the platform's success).
int warpMouseCursorPosition(Point eventPoint);
/// The cursor's hide counter: each hide adds one, each show takes one away down to 0; the cursor
/// shows at 0. Return 0 (success).
int hideCursor(std::uint32_t display);
int showCursor(std::uint32_t display);
/// The main display's number (the primary screen's), 0 without screens.
std::uint32_t mainDisplayID();

}  // namespace tovelin::platform::events
