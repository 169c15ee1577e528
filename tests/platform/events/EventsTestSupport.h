#pragma once
// Synthesized input for the events tests: single posts, clicks and Command-drags, as the system's
// drag and click services post them.
#include <gtest/gtest.h>

#include "platform/events/Event.h"
#include "platform/runtime/Clock.h"

namespace tovelin::test {

inline double elapsedSince(platform::Instant start) {
    return (platform::now() - start).count();
}

inline void postMouse(platform::events::EventTapLocation tap, platform::events::EventType type,
                      platform::Point p, platform::events::EventFlags flags = 0) {
    auto e = platform::events::createMouseEvent(std::nullopt, type, p,
                                                platform::events::MouseButton::left);
    ASSERT_TRUE(e);
    e->flags = flags;
    platform::events::post(tap, *e);
}

inline void click(platform::Point p, bool right = false) {
    using platform::events::EventType;
    using platform::events::MouseButton;
    auto button = right ? MouseButton::right : MouseButton::left;
    auto down = platform::events::createMouseEvent(
        std::nullopt, right ? EventType::rightMouseDown : EventType::leftMouseDown, p, button);
    auto up = platform::events::createMouseEvent(
        std::nullopt, right ? EventType::rightMouseUp : EventType::leftMouseUp, p, button);
    ASSERT_TRUE(down && up);
    platform::events::post(platform::events::EventTapLocation::session, *down);
    platform::events::post(platform::events::EventTapLocation::session, *up);
}

struct DragStyle {
    platform::events::EventTapLocation tap = platform::events::EventTapLocation::hid;
    bool command = true;      // Command on the down and the drags
    bool commandAtUp = true;  // Command on the up
    int steps = 10;           // 0: a Command-click
};

/// A mouse-moved to `from`, the down there, `steps` drags along the way and the up at `to`.
inline void drag(platform::Point from, platform::Point to, DragStyle style = {}) {
    using platform::events::EventType;
    platform::events::EventFlags f = style.command ? platform::events::flag::command : 0;
    postMouse(style.tap, EventType::mouseMoved, from);
    postMouse(style.tap, EventType::leftMouseDown, from, f);
    for (int k = 1; k <= style.steps; ++k) {
        double t = static_cast<double>(k) / style.steps;
        postMouse(style.tap, EventType::leftMouseDragged,
                  {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, f);
    }
    postMouse(style.tap, EventType::leftMouseUp, to,
              style.command && style.commandAtUp ? platform::events::flag::command : 0);
}

}  // namespace tovelin::test
