#pragma once
// The central manager: the one main-thread object that owns every service, the program's three
// status items and the workflow objects, and through which the subsystems reach one another.
// Reached as `MenuBarManager::shared()`; every member runs on the main thread.
//
// This header holds the numeric rules about the geometry of the own status items and the icons
// next to them. They are pure, need no instance, and may be called from anywhere on the main
// thread. Coordinates are AppKit screen points (x to the right, y up; a screen's menu bar lies at
// its maximum y). The manager's state and operations join them as the application shell grows.
#include <optional>
#include <vector>

#include "menubar/move/MenuBarOperationCoordinator.h"
#include "platform/geometry/Geometry.h"

namespace tovelin {

class MenuBarManager {
  public:
    /// How long a status-item position validation waits before it looks, in seconds.
    static double positionValidationTiming(
        MenuBarOperationCoordinator::PositionValidationContext context, bool retry);

    /// Could this window frame be a status item in that screen's menu bar.
    static bool isPlausibleStatusItemFrame(const platform::Rect& frame,
                                           const std::optional<platform::Rect>& screenFrame);

    /// The screen frame to judge a status-item window against: the preferred one when given,
    /// else the first candidate the frame is plausible on.
    static std::optional<platform::Rect> screenFrameContaining(
        const std::optional<platform::Rect>& preferred,
        const std::vector<platform::Rect>& candidates, const platform::Rect& windowFrame);

    /// The separator's right edge to use as the boundary of the Visible lane.
    static std::optional<double> separatorRightEdge(std::optional<double> candidate,
                                                    std::optional<double> separatorX);

    /// Whether a wide icon must not be moved into a Hidden lane too narrow to take it.
    static bool shouldBlockHiddenMoveForWideIcon(double iconWidth, double hiddenLaneWidth);
};

}  // namespace tovelin
