#pragma once
// The road to Visible past the camera housing. A drag into a Visible lane may only start right of
// the housing (AccessibilityInteractionPolicy::notchSafeDragSource), so an icon that stands wholly
// left of it — in Hidden, or in Always Hidden while every section is shown — cannot reach Visible
// in one drag. Its road runs through the Hidden lane: a first drag, which may start wherever the
// icon is in sight, lets go at the lane's right end next to the separator, clear of the housing;
// the drag to Visible then starts from there. The menu bar lets no drag pick up an icon the
// housing covers, whichever section it is asked to go to: one that stands left of our separator
// (in Hidden, or in Always Hidden while every section is shown) is first slid out from under it
// by lengthening the separator, which moves every icon left of it by the same distance and
// changes no icon's order or section; the road's drag then takes it to the Hidden lane's right
// end, and the separator gets its length back before the move's own drag. Our own items' stored
// positions are followed once it has (a distance measured meanwhile is no slot of theirs). An
// icon under the housing right of the separator stays stuck for the road (the way back of a failed
// move slides it out with our main icon: MenuBarFailedMoveRestore::putBack). Where the road is
// closed the move fails, with a reason that names the icon and the housing (kept in the failure
// store for the script commands that explain a failed move); a move that crossed and then failed
// takes the icon back into the section it stood in.
//
// Used by the standard move and the Always Hidden moves, inside the one move task with every
// section shown (no hide runs meanwhile: it waits for the move). Main thread; the drags run in
// the drag service, which the task awaits.
#include <optional>
#include <string>

#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

class MenuBarHousingRoad {
  public:
    using IconMove = AccessibilityMenuBarDragService::IconMove;
    using Lane = AccessibilityMenuBarDragService::Lane;

    enum class Outcome {
        /// A drag to Visible may start where the icon stands.
        clear,
        /// The icon stood left of the housing and now stands in the Hidden lane right of it.
        crossed,
        /// No drag to Visible can start from the icon; the reason is recorded.
        closed,
    };

    struct Road {
        Outcome outcome = Outcome::clear;
        /// Where the icon stood before the road's drag (for the way back).
        std::optional<platform::Rect> startFrame;
        /// The icon's centre once it crossed: the drag to Visible picks it by it.
        std::optional<double> crossedCenterX;
        /// How far the separator was lengthened to slide the icon out from under the housing:
        /// the way back slides it out again, so that it can let go where the icon stood.
        std::optional<double> slide;
    };

    /// Clears the housing for a drag of the icon `hop` names: to Visible (`toVisible`), or to
    /// any other section, where only an icon under the housing needs the road. `hop` is the drag
    /// the road takes when it must: its lane (hidden, or hiddenFromAlwaysHidden for an icon in
    /// Always Hidden), the separator's left edge as `separatorX`, the lane's left edge (the
    /// always-hidden boundary) as `visibleBoundaryX`, and the icon, pointer, screen and origin of
    /// the move. An icon slid out from under the housing may end `underBy` points under it still
    /// (the way back of a failed move slides it the rest of the way with our main icon). A move
    /// whose record the disk refused (`unrecorded`) takes no road through the Hidden lane: a stop
    /// between its two drags would leave the icon in Hidden for good.
    static platform::Async<Road> clear(MenuBarManager& manager, IconMove hop, bool toVisible,
                                       double underBy = 0, bool unrecorded = false);
    /// Why a move of `icon` (its identity) took no road because its record could not be kept.
    static std::string unrecordedReason(const std::string& icon);

    /// After a move that crossed and then failed: one drag takes the icon back to where it stood
    /// (`lane` and `separatorX` name the section it stood in: hidden with the separator's left
    /// edge, or alwaysHidden with the always-hidden boundary), between the icons it stood
    /// between; one that stood under the housing with the separator lengthened again for the
    /// drag, as on its way out.
    static platform::Async<void> goBack(MenuBarManager& manager, IconMove hop, Road road, Lane lane,
                                        double separatorX);

    /// Why the icon cannot reach Visible, naming it and the housing.
    static std::string closedReason(const std::string& icon, bool underHousing);
};

}  // namespace tovelin
