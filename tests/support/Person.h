#pragma once
// A person at the simulated desktop: the pointer moved, clicks and Command-drags, given to the
// window server as a person's own input (the devices', not a post of this program's; points in
// AppKit coordinates). Main thread; the desktop applies each event at once.
#include <functional>

#include "platform/events/EventTypes.h"
#include "platform/geometry/Geometry.h"

namespace tovelin::test::person {

void moveTo(platform::Point appKit);
/// A down and an up at the point, with the flags on both.
void click(platform::Point appKit, platform::events::EventFlags flags = 0, bool right = false);
/// Command-down at `from`, ten Command-dragged steps, Command-up at `to`: an icon under `from`
/// is picked up and dropped where the up lands. A hand that takes `pause` seconds from each event
/// to the next lets the main loop run meanwhile (its monitors see the drag while it goes on).
void commandDrag(platform::Point from, platform::Point to, double pause = 0);
/// The same, with `between` run from each event to the next (it lets time pass its own way).
void commandDrag(platform::Point from, platform::Point to, const std::function<void()>& between);

}  // namespace tovelin::test::person
