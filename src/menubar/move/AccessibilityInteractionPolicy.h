#pragma once
// The pure geometry rules every synthesized drag of another application's icon rests on: mapping
// a point onto the screens, turning a point into event coordinates, choosing a drag start clear
// of the camera housing, deciding whether an icon's frame lies in a target lane, and the x at
// which a dragged icon must be released to land in a lane.
//
// Conventions: screen frames are AppKit frames (origin bottom-left of the primary screen, y up);
// icon frames read through Accessibility and event points use the other global convention (origin
// top-left of the primary screen, y down). The rules that compare the two convert screen frames
// with the platform's one conversion pair, so they hold on every screen, not only on the primary.
//
// No state. The forms without a `ScreenSnapshot` read the current screens at each call; the
// others take the screens explicitly (tests, callers that already hold them). Any thread.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/geometry/Geometry.h"

namespace tovelin {

/// What these rules need of one screen.
struct ScreenGeometry {
    platform::Rect frame;  // AppKit
    double safeAreaTop = 0;
    /// The part of the menu-bar band right of the camera housing (AppKit), when there is one.
    std::optional<platform::Rect> auxiliaryTopRightArea;
    /// The part left of it; the housing lies between the two.
    std::optional<platform::Rect> auxiliaryTopLeftArea = std::nullopt;
};

/// The screens in system order (the first is the primary) and the main screen's frame.
struct ScreenSnapshot {
    std::vector<ScreenGeometry> screens;
    std::optional<platform::Rect> mainScreenFrame;

    /// The current screens of the platform.
    static ScreenSnapshot current();
    std::vector<platform::Rect> frames() const;
    /// The primary screen's top edge, the reference of the coordinate conversion; without
    /// screens the main screen's top, else 0.
    double primaryMaxY() const;
};

class AccessibilityInteractionPolicy {
  public:
    AccessibilityInteractionPolicy() = delete;

    enum class MoveTargetLane {
        hidden,
        hiddenFromAlwaysHidden,
        alwaysHidden,
        visible,
        visibleFromAlwaysHidden
    };

    /// Maps a point onto the frames: a screen-local reading of the reference first, then the
    /// point itself, then the nearest screen-local reading. Frames and point share one
    /// convention; y is never changed.
    static platform::Point resolveScreenPoint(const std::vector<platform::Rect>& frames,
                                              const std::optional<platform::Rect>& reference,
                                              platform::Point point, double tolerance);

    /// Whether a point in the Accessibility convention lies on a screen (grown by 2 points).
    static bool isPointOnScreen(platform::Point point,
                                const std::optional<platform::Rect>& reference = std::nullopt);
    static bool isPointOnScreen(platform::Point point, const ScreenSnapshot& screens,
                                const std::optional<platform::Rect>& reference = std::nullopt);

    /// A point given in either vertical convention, as an event point on the screens.
    static platform::Point eventPoint(const std::optional<platform::Rect>& reference,
                                      platform::Point point);
    static platform::Point eventPoint(const std::optional<platform::Rect>& reference,
                                      platform::Point point, const ScreenSnapshot& screens);

    /// Where a drag into a visible lane starts: the icon's centre, or a point right of the camera
    /// housing; none when no such point lies on the icon. Only an icon in the top band of its
    /// screen is moved clear of the housing; the band is judged with the frame read in both
    /// vertical conventions, the AppKit reading only where it puts the icon on that screen.
    static std::optional<platform::Point> notchSafeDragSource(
        const std::optional<platform::Rect>& reference, const std::vector<ScreenGeometry>& screens,
        const platform::Rect& iconFrame);

    /// Whether an x (either convention: they share x) lies under the camera housing of the
    /// screen `reference` names (else the screen whose band holds it): between the band's parts
    /// left and right of the housing. The menu bar places nothing there, so a drop there does
    /// not land where it was aimed.
    static bool isUnderCameraHousing(double x, const std::optional<platform::Rect>& reference,
                                     const std::vector<ScreenGeometry>& screens);

    /// Where an icon stands against the camera housing of its screen, as a drag into a visible
    /// lane sees it: `clear` when the drag may start on it (a notch-safe point exists), `under`
    /// when its frame reaches under the housing (the menu bar lets nothing pick it up there), and
    /// `leftOf` when it lies wholly left of the housing, where such a drag may not start.
    enum class HousingStand { clear, leftOf, under };
    static HousingStand housingStand(const std::optional<platform::Rect>& reference,
                                     const std::vector<ScreenGeometry>& screens,
                                     const platform::Rect& iconFrame);

    /// The camera housing's left and right ends (either convention's x) on the screen
    /// `reference` names (else the screen under `x`); none on a screen without one.
    static std::optional<std::pair<double, double>> cameraHousingSpan(
        double x, const std::optional<platform::Rect>& reference,
        const std::vector<ScreenGeometry>& screens);

    /// Whether an icon spanning `width` points from `minX` is (in part) under the camera housing
    /// of the screen `reference` names (else the screen whose band holds its centre): the bar
    /// shows nothing of it, and no click reaches it.
    static bool overlapsCameraHousing(double minX, double width,
                                      const std::optional<platform::Rect>& reference,
                                      const std::vector<ScreenGeometry>& screens);

    static bool isFrameInLane(MoveTargetLane lane, std::optional<double> boundaryX,
                              const platform::Rect& frame, double separatorX, double marginCap);

    static double dropTargetX(MoveTargetLane lane, std::optional<double> boundaryX,
                              double iconWidth, double separatorX);

    /// A drop under the camera housing does not rest there: the bar puts the icon right of the
    /// housing. For a lane left of the separators (Hidden, Always Hidden) whose drop point `x`
    /// lies under the housing of the reference screen (else of the screen under `x`), the drop
    /// moves just left of the housing when that is still inside the lane; none when the lane has
    /// no room there. Any other drop point is returned unchanged.
    static std::optional<double> housingClearDropX(MoveTargetLane lane,
                                                   std::optional<double> boundaryX,
                                                   double iconWidth, double separatorX, double x,
                                                   const std::optional<platform::Rect>& reference,
                                                   const std::vector<ScreenGeometry>& screens);
};

/// The lane's case name, as logs print it.
std::string_view moveTargetLaneName(AccessibilityInteractionPolicy::MoveTargetLane lane);

}  // namespace tovelin
