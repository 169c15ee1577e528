#pragma once
// Which screen shows the program's own status items, and whether that screen is an external
// display. While the items are being recreated or have no window it keeps answering with the
// display it last saw them on. One instance, owned by the manager, which hands it the current
// main item and separator on every question. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/appkit/Screen.h"
#include "platform/appkit/StatusItem.h"

namespace tovelin {

class StatusItemScreenResolver {
  public:
    /// The screen of the main item's window, else the separator's, else the remembered display,
    /// else the screen under the pointer, else the main screen (which may be none).
    std::optional<platform::appkit::Screen> resolveScreen(
        const std::shared_ptr<platform::appkit::StatusItem>& mainItem,
        const std::shared_ptr<platform::appkit::StatusItem>& separatorItem);

    /// The screen whose menu bar an item's window stands in: the one holding the window's right
    /// end, else the window's own screen. A hiding separator's window reaches far left, into the
    /// screens there, and mostly lies on them while its right end stays where the separator
    /// stands.
    static std::optional<platform::appkit::Screen> itemScreen(
        const std::shared_ptr<platform::appkit::StatusItem>& item);

    /// True when nothing is remembered or a connected screen has the remembered display.
    bool isLastKnownDisplayAvailable() const;

    /// True unless the screen is known to be the built-in display.
    static bool isExternalDisplay(const std::optional<platform::appkit::Screen>& screen);
    /// The screen's "NSScreenNumber" as an unsigned 32-bit number, or none.
    static std::optional<std::uint32_t> displayID(
        const std::optional<platform::appkit::Screen>& screen);

    std::optional<std::uint32_t> lastKnownStatusItemDisplayID;
};

}  // namespace tovelin
