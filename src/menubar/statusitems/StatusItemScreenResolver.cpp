/*
 * Finds the screen a status item stands on by trying ever weaker evidence, and remembers the
 * display number of the answer. Screens are fetched afresh on each question and matched by that
 * number. `resolveScreen` both writes the remembered number and falls back on it when neither item
 * yields a screen, while `isLastKnownDisplayAvailable` only reads it.
 */
#include "menubar/statusitems/StatusItemScreenResolver.h"

#include <limits>

#include "platform/appkit/Event.h"
#include "platform/system/DisplayServices.h"

namespace tovelin {

using platform::appkit::Screen;
using platform::appkit::StatusItem;

std::optional<Screen> StatusItemScreenResolver::itemScreen(
    const std::shared_ptr<StatusItem>& item) {
    auto button = item ? item->button() : nullptr;
    auto window = button ? button->window() : nullptr;
    if (!window)
        return std::nullopt;
    const platform::Rect frame = window->frame();
    // Half a point inside the right edge, so the point does not fall on the border shared with the
    // next screen: a window ending at 1440 is tested at 1439.5.
    const platform::Point end{frame.maxX() - 0.5, frame.midY()};
    for (const Screen& screen : Screen::screens())
        if (screen.frame().contains(end))
            return screen;
    return window->screen();
}

std::optional<Screen> StatusItemScreenResolver::resolveScreen(
    const std::shared_ptr<StatusItem>& mainItem, const std::shared_ptr<StatusItem>& separatorItem) {
    // The main item goes first; the separator is asked only when the main item yields no screen.
    for (const auto* item : {&mainItem, &separatorItem}) {
        if (auto screen = itemScreen(*item)) {
            lastKnownStatusItemDisplayID = displayID(screen);
            return screen;
        }
    }
    const std::vector<Screen> screens = Screen::screens();
    // A remembered display that is no longer connected matches nothing here, and the steps below
    // then replace it.
    if (lastKnownStatusItemDisplayID) {
        for (const Screen& screen : screens) {
            if (displayID(screen) == lastKnownStatusItemDisplayID)
                return screen;
        }
    }
    const platform::Point pointer = platform::appkit::Event::mouseLocation();
    for (const Screen& screen : screens) {
        if (platform::mouseInRect(pointer, screen.frame())) {
            lastKnownStatusItemDisplayID = displayID(screen);
            return screen;
        }
    }
    auto main = Screen::main();
    // Without a main screen this stores none, which clears the memory, and
    // `isLastKnownDisplayAvailable` then answers true.
    lastKnownStatusItemDisplayID = displayID(main);
    return main;
}

bool StatusItemScreenResolver::isLastKnownDisplayAvailable() const {
    if (!lastKnownStatusItemDisplayID)
        return true;
    for (const Screen& screen : Screen::screens()) {
        if (displayID(screen) == lastKnownStatusItemDisplayID)
            return true;
    }
    return false;
}

bool StatusItemScreenResolver::isExternalDisplay(const std::optional<Screen>& screen) {
    auto display = displayID(screen);
    if (!display)
        return true;
    return !platform::system::isBuiltinDisplay(*display);
}

std::optional<std::uint32_t> StatusItemScreenResolver::displayID(
    const std::optional<Screen>& screen) {
    if (!screen)
        return std::nullopt;
    auto description = screen->deviceDescription();
    auto entry = description.find(Screen::screenNumberKey);
    if (entry == description.end())
        return std::nullopt;
    std::optional<std::uint64_t> number = entry->second.asUInt64();
    if (!number) {
        if (auto signedNumber = entry->second.asInt(); signedNumber && *signedNumber >= 0)
            number = static_cast<std::uint64_t>(*signedNumber);
    }
    // A number too large for 32 bits is refused, since the cast would cut it down to another
    // display's number: 4294967297 would become 1.
    if (!number || *number > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(*number);
}

}  // namespace tovelin
