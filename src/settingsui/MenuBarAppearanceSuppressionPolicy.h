#pragma once
// When the appearance overlay must step aside: something else occupies the menu bar of the
// overlay's screen — the frontmost application shows a full-screen content window, the system
// shows its Space control (a Dock window across the top of the screen), or the frontmost
// application has laid its own thin window where the menu bar is. The appearance service asks at
// every visibility check and orders the overlay out whenever an answer comes back.
//
// The decision is a pure function of its inputs. Window descriptions are the window server's
// dictionaries, read leniently: a value of the wrong type counts as absent, and a window whose
// owner or bounds cannot be read matches no test. Window bounds and the screen frame are compared
// as the two sources report them, without converting between coordinate spaces. The only system
// query here is the Accessibility full-screen probe that fills one input; it runs on the main
// thread.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/geometry/Geometry.h"
#include "settings/EnumTexts.h"

namespace tovelin {

enum class OverlaySuppressionReason { fullscreenContentWindow, systemSpaceControl, thinTopHost };

template <>
struct EnumTexts<OverlaySuppressionReason> {
    static constexpr std::string_view typeName = "OverlaySuppressionReason";
    static constexpr std::array<std::pair<OverlaySuppressionReason, std::string_view>, 3> cases{{
        {OverlaySuppressionReason::fullscreenContentWindow, "fullscreenContentWindow"},
        {OverlaySuppressionReason::systemSpaceControl, "systemSpaceControl"},
        {OverlaySuppressionReason::thinTopHost, "thinTopHost"},
    }};
};

struct MenuBarAppearanceSuppressionPolicy {
    struct Inputs {
        std::optional<int> frontProcess;
        std::optional<std::string> frontBundle;
        /// Accessory or prohibited (also when nothing is in front).
        bool frontNotRegular = true;
        /// One of the front application's Accessibility windows reports full screen.
        bool frontFullScreen = false;
        /// The frame of the screen that shows the menu bar.
        std::optional<platform::Rect> screen;
        /// The on-screen window list, desktop elements excluded, front to back.
        std::vector<platform::PropertyList> windows;
        int ownProcess = 0;
    };

    static std::optional<OverlaySuppressionReason> suppressionReason(const Inputs& inputs);

    /// Whether one of the application's Accessibility windows reports "AXFullScreen" true; any
    /// failed copy or unexpected value counts as no.
    static bool frontmostApplicationHasFullScreenWindow(int pid);
};

}  // namespace tovelin
