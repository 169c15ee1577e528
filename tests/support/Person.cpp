/*
 * Turns a person's gestures into mouse events and feeds them to the current desktop as user input.
 * Clicks and drags all go through one helper, which converts the AppKit point and sets the flags.
 * A desktop must be current before any call, or the test fails.
 */
#include "support/Person.h"

#include <gtest/gtest.h>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/InputWorld.h"
#include "platform/events/Event.h"
#include "platform/runtime/MainLoop.h"

namespace tovelin::test::person {

namespace events = platform::events;

namespace {

void post(events::EventType type, platform::Point appKit, events::EventFlags flags,
          events::MouseButton button = events::MouseButton::left) {
    // A failed assertion returns from this helper alone; the click or drag that called it goes on
    // to its next event.
    auto desktop = platform::desktop::Desktop::current();
    ASSERT_TRUE(desktop);
    auto event =
        events::createMouseEvent(std::nullopt, type, desktop->toEventPoint(appKit), button);
    ASSERT_TRUE(event);
    event->flags = flags;
    // A person's hand, not a post of this program's: the gesture monitor sees it as a gesture.
    auto input = platform::desktop::InputWorld::of(desktop);
    ASSERT_TRUE(input);
    input->userInput(*event);
}

}  // namespace

void moveTo(platform::Point appKit) {
    post(events::EventType::mouseMoved, appKit, 0);
}

void click(platform::Point appKit, events::EventFlags flags, bool right) {
    moveTo(appKit);
    if (right) {
        post(events::EventType::rightMouseDown, appKit, flags, events::MouseButton::right);
        post(events::EventType::rightMouseUp, appKit, flags, events::MouseButton::right);
    } else {
        post(events::EventType::leftMouseDown, appKit, flags);
        post(events::EventType::leftMouseUp, appKit, flags);
    }
}

void commandDrag(platform::Point from, platform::Point to, double pause) {
    // There are eleven waits in a drag, so a pause of 0.1 takes about 1.1 seconds of loop time.
    commandDrag(from, to, [pause] {
        if (pause > 0)
            platform::mainLoop().runFor(platform::seconds(pause));
    });
}

void commandDrag(platform::Point from, platform::Point to, const std::function<void()>& wait) {
    moveTo(from);
    post(events::EventType::leftMouseDown, from, events::flag::command);
    // Starting at 1 skips a drag at the origin: from x 100 to 200 the steps are 110, 120 up to
    // 200, so the last lands on `to` before the button is released.
    for (int k = 1; k <= 10; ++k) {
        wait();
        post(events::EventType::leftMouseDragged,
             {from.x + (to.x - from.x) * k / 10, from.y + (to.y - from.y) * k / 10},
             events::flag::command);
    }
    wait();
    post(events::EventType::leftMouseUp, to, events::flag::command);
}

}  // namespace tovelin::test::person
