#pragma once
// What was read back of the own status items' positions when their health was measured: the
// hiding state, whether the main icon sits on a menu bar and the separator is visible, and the
// positions (AppKit points) that were known. A plain value; the order test of the position store
// judges it.
#include <optional>

#include "menubar/statusitems/HidingState.h"

namespace tovelin {

struct StatusItemPositionReadback {
    HidingState hidingState = HidingState::expanded;
    bool mainOnMenuBar = false;
    bool separatorVisible = false;
    std::optional<double> separatorOriginX;
    std::optional<double> mainLeftEdgeX;
    /// From the main icon's left edge to the right edge of its screen.
    std::optional<double> mainRightGap;
    std::optional<double> screenWidth;
    /// The right edge of the camera housing, on screens that have one.
    std::optional<double> notchRightEdgeX;
    /// The main icon's stored pixel position, when it has one.
    std::optional<double> persistedMainPosition;
};

}  // namespace tovelin
