#include "menubar/move/MenuBarHousingRoad.h"

#include <cmath>

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/RunningApp.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarHousingRoadLog{"com.tovelin.app", "MenuBarHousingRoad"};

using Policy = AccessibilityInteractionPolicy;
using Outcome = MenuBarHousingRoad::Outcome;

/// The gap the menu bar leaves between two items.
constexpr double kItemGap = 8;

std::optional<platform::Rect> frameOf(const MenuBarHousingRoad::IconMove& icon) {
    return AccessibilityService::shared()->getMenuBarIconFrame(
        icon.bundleID, icon.menuExtraId, icon.statusItemIndex, icon.preferredCenterX);
}

Policy::HousingStand standOf(const MenuBarHousingRoad::IconMove& icon,
                             const platform::Rect& frame) {
    return Policy::housingStand(icon.screenFrame, ScreenSnapshot::current().screens, frame);
}

/// The icon still stands where `frame` shows it.
bool standsAt(const MenuBarHousingRoad::IconMove& icon, const platform::Rect& frame) {
    std::optional<platform::Rect> now = frameOf(icon);
    return now && std::abs(now->minX() - frame.minX()) <= 1;
}

platform::Async<bool> drag(MenuBarHousingRoad::IconMove move) {
    platform::Task<bool> dragging = AccessibilityMenuBarDragService::moveInBackground(move);
    bool moved = co_await dragging;
    co_return moved;
}

std::string identityOf(const MenuBarHousingRoad::IconMove& hop) {
    return menuBarItemIdentity(hop.bundleID, hop.menuExtraId, hop.statusItemIndex);
}

/// The road is not taken, for `reason`, which the move's failure gives.
MenuBarHousingRoad::Road closedFor(const std::string& reason,
                                   std::optional<platform::Rect> startFrame) {
    kMenuBarHousingRoadLog.error("%{public}s", reason);
    AccessibilityMenuBarMoveFailureStore::shared()->record(reason);
    return {Outcome::closed, startFrame, std::nullopt, std::nullopt};
}

MenuBarHousingRoad::Road closed(const MenuBarHousingRoad::IconMove& hop, bool underHousing,
                                std::optional<platform::Rect> startFrame) {
    return closedFor(MenuBarHousingRoad::closedReason(identityOf(hop), underHousing), startFrame);
}

/// Where the road's drag left the icon: across when it stands clear of the housing, else the
/// road is closed (a drag that moved it on its side of the housing still changed its place).
MenuBarHousingRoad::Road crossing(const MenuBarHousingRoad::IconMove& hop,
                                  const platform::Rect& start, std::optional<platform::Rect> now,
                                  bool underHousing) {
    if (!now || standOf(hop, *now) != Policy::HousingStand::clear) {
        MenuBarHousingRoad::Road road = closed(hop, underHousing, start);
        if (now && std::abs(now->minX() - start.minX()) > 1)
            road.crossedCenterX = now->midX();
        return road;
    }
    return {Outcome::crossed, start, now->midX(), std::nullopt};
}

/// Whether the icon at `frame` would stand clear of the housing at the Hidden lane's right end,
/// next to the separator, or `underBy` points right of it: the road is open only where a drag to
/// Visible may start from there.
bool laneEndIsClear(const MenuBarHousingRoad::IconMove& hop, const platform::Rect& frame,
                    double underBy = 0) {
    const platform::Rect landing{hop.separatorX - kItemGap - frame.width() + underBy, frame.minY(),
                                 frame.width(), frame.height()};
    return standOf(hop, landing) == Policy::HousingStand::clear;
}

/// The road's drag, for an icon at `frame` wholly left of the housing: into the Hidden lane, to
/// its right end next to the separator.
platform::Async<void> dragToTheLaneEnd(MenuBarHousingRoad::IconMove hop, platform::Rect frame,
                                       bool slid) {
    kMenuBarHousingRoadLog.info(
        "Icon at x=%{public}f stands left of the camera housing%{public}s; taking it through the "
        "Hidden lane first",
        frame.minX(), slid ? " (slid out from under it)" : "");
    hop.toHidden = true;
    // Let go in the gap by the separator: right of the centre of the icon beside it, whatever its
    // width, so that the icon lands next to the separator and nowhere further left.
    hop.dropX = hop.separatorX - kItemGap / 2;
    bool dragged = co_await drag(hop);
    // A drag that never took the icon along (ignored at its tap, or let go by the watchdog)
    // gets one retry at the session tap, as every drag of a move does.
    if (!dragged && !platform::isCancelled() && standsAt(hop, frame)) {
        kMenuBarHousingRoadLog.info(
            "The drag past the camera housing left the icon where it stood; retrying at the "
            "session tap");
        hop.tap = AccessibilityMenuBarDragService::Tap::session;
        bool retried = co_await drag(hop);
        (void)retried;  // where it stands now decides
    }
}

/// The icon's frame once it stops sliding (at most a second, read every 0.05 s).
platform::Async<std::optional<platform::Rect>> settledFrameOf(MenuBarHousingRoad::IconMove icon) {
    std::optional<platform::Rect> last = frameOf(icon);
    for (int slice = 0; slice < 20; ++slice) {
        bool slept = co_await platform::sleep(platform::seconds(0.05));
        (void)slept;
        std::optional<platform::Rect> now = frameOf(icon);
        if (now == last)
            break;
        last = now;
    }
    co_return last;
}

/// How far every icon left of the separator must slide left for the icon at `frame` to stand
/// wholly left of the housing. The lane's right end slides with it: where it would then stand
/// under the housing, no drop rests there, and the separator slides on until its own left end
/// (and the gap the drop lets go in) stands left of the housing too. The separator's length coming
/// back then brings the icon, next to it, to where the lane's end stands unslid: clear of the
/// housing (or under it by no more than `underBy`), or the road is closed. None also when the icon
/// stands right of the separator, which nothing of ours can shift.
std::optional<double> slideOutDistance(const MenuBarHousingRoad::IconMove& hop,
                                       const platform::Rect& frame, double underBy) {
    if (frame.maxX() > hop.separatorX + 1)
        return std::nullopt;
    const auto span =
        Policy::cameraHousingSpan(frame.midX(), hop.screenFrame, ScreenSnapshot::current().screens);
    if (!span)
        return std::nullopt;
    const double iconOut = std::ceil(frame.maxX() - span->first) + 1;
    const platform::Rect laneEnd{hop.separatorX - iconOut - kItemGap - frame.width(), frame.minY(),
                                 frame.width(), frame.height()};
    if (standOf(hop, laneEnd) == Policy::HousingStand::clear)
        return iconOut;
    if (!laneEndIsClear(hop, frame, underBy))
        return std::nullopt;
    return std::ceil(hop.separatorX - span->first) + 1;
}

/// An icon under the housing, left of our separator: the separator, lengthened for a moment,
/// slides it out to the left of the housing, the road's drag takes it to the Hidden lane's right
/// end, and the separator's length comes back, which brings the icon right of the housing.
platform::Async<MenuBarHousingRoad::Road> slideOutFromUnder(MenuBarManager& manager,
                                                            MenuBarHousingRoad::IconMove hop,
                                                            platform::Rect frame, double underBy) {
    const std::optional<double> slide = slideOutDistance(hop, frame, underBy);
    const DelimiterItem* live = manager.hidingService->delimiterItem();
    if (!slide || !live)
        co_return closed(hop, true, frame);
    MenuBarHousingRoad::IconMove slid = hop;
    slid.preferredCenterX = frame.midX() - *slide;
    slid.separatorX -= *slide;
    if (slid.visibleBoundaryX)
        *slid.visibleBoundaryX -= *slide;
    const DelimiterItem separator = *live;
    const double length = separator.length();
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    kMenuBarHousingRoadLog.info(
        "Icon at x=%{public}f stands under the camera housing; lengthening the separator by "
        "%{public}f to slide it out",
        frame.minX(), *slide);
    separator.setLength(length + *slide);
    std::optional<platform::Rect> out = co_await settledFrameOf(slid);
    if (out && standOf(slid, *out) == Policy::HousingStand::leftOf && !platform::isCancelled())
        co_await dragToTheLaneEnd(slid, *out, true);  // where it stands now decides
    separator.setLength(length);
    hop.preferredCenterX.reset();
    std::optional<platform::Rect> now = co_await settledFrameOf(hop);
    // A drop re-keys our items' slots: the follower measured them while the separator was long.
    if (std::shared_ptr<MenuBarManager> owner = weak.lock();
        owner && now && std::abs(now->minX() - frame.minX()) > 1)
        owner->statusItemSetupWorkflow().positionFollower.followSlotsOnceSettled();
    MenuBarHousingRoad::Road road = crossing(hop, frame, now, true);
    road.slide = slide;
    co_return road;
}

}  // namespace

std::string MenuBarHousingRoad::closedReason(const std::string& icon, bool underHousing) {
    if (underHousing)
        return icon + " stands under the camera housing, where no drag can pick it up";
    return icon +
           " stands left of the camera housing, and no drag could bring it to the Hidden "
           "section's place right of the housing, where a move to Visible must start";
}

std::string MenuBarHousingRoad::unrecordedReason(const std::string& icon) {
    return icon +
           " stands left of the camera housing, and the move could not be recorded (the disk "
           "refused it): the way through the Hidden section was not taken, so that a stop on it "
           "cannot leave the icon there";
}

platform::Async<MenuBarHousingRoad::Road> MenuBarHousingRoad::clear(MenuBarManager& manager,
                                                                    IconMove hop, bool toVisible,
                                                                    double underBy,
                                                                    bool unrecorded) {
    std::optional<platform::Rect> frame = frameOf(hop);
    // Without a frame the drag's own lookup fails and says why.
    if (!frame)
        co_return Road{};
    switch (standOf(hop, *frame)) {
        case Policy::HousingStand::clear:
            co_return Road{};
        case Policy::HousingStand::under: {
            Road road = co_await slideOutFromUnder(manager, std::move(hop), *frame, underBy);
            co_return road;
        }
        case Policy::HousingStand::leftOf:
            if (!toVisible)
                co_return Road{};
            break;
    }
    if (unrecorded)
        co_return closedFor(unrecordedReason(identityOf(hop)), frame);
    if (!laneEndIsClear(hop, *frame))
        co_return closed(hop, false, frame);
    co_await dragToTheLaneEnd(hop, *frame, false);
    hop.preferredCenterX.reset();
    co_return crossing(hop, *frame, frameOf(hop), false);
}

platform::Async<void> MenuBarHousingRoad::goBack(MenuBarManager& manager, IconMove hop, Road road,
                                                 Lane lane, double separatorX) {
    // An icon that stands where it stood (the road cut short while it slid back) stays.
    if (!road.startFrame || !road.crossedCenterX || standsAt(hop, *road.startFrame))
        co_return;
    hop.preferredCenterX = road.crossedCenterX;
    hop.toHidden = true;
    hop.targetLane = lane;
    hop.separatorX = separatorX;
    // The icons the road's drag passed slid over by the icon's width, so that its right-hand
    // neighbour now starts where it started: let go just inside that neighbour's left end, which
    // lands the icon left of it, between the two it stood between, whatever their widths.
    hop.dropX = road.startFrame->minX() + 1;
    hop.takesBack = true;
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    // A place under the housing takes no drop: the separator, lengthened as on the way out,
    // slides that place and the icon (with every icon left of it) out to the left, clear of it.
    const DelimiterItem* live = road.slide ? manager.hidingService->delimiterItem() : nullptr;
    std::optional<DelimiterItem> separator;
    double length = 0;
    if (live) {
        separator = *live;
        length = separator->length();
        separator->setLength(length + *road.slide);
        *hop.preferredCenterX -= *road.slide;
        hop.separatorX -= *road.slide;
        if (hop.visibleBoundaryX)
            *hop.visibleBoundaryX -= *road.slide;
        *hop.dropX -= *road.slide;
        std::optional<platform::Rect> out = co_await settledFrameOf(hop);
        (void)out;  // the drag looks the icon up where it stands now
    }
    bool back = co_await drag(hop);
    kMenuBarHousingRoadLog.info("Taking the icon back to x=%{public}f returned: %{bool,public}d",
                                road.startFrame->minX(), back);
    if (!separator)
        co_return;
    separator->setLength(length);
    hop.preferredCenterX.reset();
    std::optional<platform::Rect> settled = co_await settledFrameOf(hop);
    (void)settled;
    // The drop re-keyed our items' slots while the separator was long: their stored positions
    // follow now that it has its length back, before the move's end hides the icons again.
    if (std::shared_ptr<MenuBarManager> owner = weak.lock())
        (void)owner->statusItemSetupWorkflow().positionFollower.writeCurrentPositions();
}

}  // namespace tovelin
