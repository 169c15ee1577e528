// The forms of the drag geometry that read the platform's current screens.
#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "platform/appkit/Screen.h"

namespace tovelin {

// Reads the screens afresh on each call and keeps nothing, so decisions that must agree on one
// layout should share a single snapshot.
ScreenSnapshot ScreenSnapshot::current() {
    ScreenSnapshot snapshot;
    for (const auto& screen : platform::appkit::Screen::screens()) {
        // Filled by position: the right auxiliary area goes before the left.
        snapshot.screens.push_back({screen.frame(), screen.safeAreaInsets().top,
                                    screen.auxiliaryTopRightArea(), screen.auxiliaryTopLeftArea()});
    }
    // With no main screen the frame stays unset; currentPointerEventLocation tests for that,
    // together with an empty screen list, before using primaryMaxY().
    if (auto main = platform::appkit::Screen::main())
        snapshot.mainScreenFrame = main->frame();
    return snapshot;
}

bool AccessibilityInteractionPolicy::isPointOnScreen(
    platform::Point point, const std::optional<platform::Rect>& reference) {
    return isPointOnScreen(point, ScreenSnapshot::current(), reference);
}

// Takes the reference first and the point second, the reverse of isPointOnScreen.
platform::Point AccessibilityInteractionPolicy::eventPoint(
    const std::optional<platform::Rect>& reference, platform::Point point) {
    return eventPoint(reference, point, ScreenSnapshot::current());
}

}  // namespace tovelin
