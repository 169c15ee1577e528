#include "menubar/move/MenuBarHousingRoad.h"

#include <cmath>

#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/RunningApp.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarHousingRoad"};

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

MenuBarHousingRoad::Road closed(const MenuBarHousingRoad::IconMove& hop, bool underHousing,
                                std::optional<platform::Rect> startFrame) {
    const std::string reason = MenuBarHousingRoad::closedReason(
        menuBarItemIdentity(hop.bundleID, hop.menuExtraId, hop.statusItemIndex), underHousing);
    kLog.error("%{public}s", reason);
    AccessibilityMenuBarMoveFailureStore::shared()->record(reason);
    return {Outcome::closed, startFrame, std::nullopt};
}

}  // namespace

std::string MenuBarHousingRoad::closedReason(const std::string& icon, bool underHousing) {
    if (underHousing)
        return icon + " stands under the camera housing, where no drag can pick it up";
    return icon +
           " stands left of the camera housing, and no drag could bring it to the Hidden "
           "section's place right of the housing, where a move to Visible must start";
}

platform::Async<MenuBarHousingRoad::Road> MenuBarHousingRoad::clear(IconMove hop, bool toVisible) {
    std::optional<platform::Rect> frame = frameOf(hop);
    // Without a frame the drag's own lookup fails and says why.
    if (!frame)
        co_return Road{};
    switch (standOf(hop, *frame)) {
        case Policy::HousingStand::clear:
            co_return Road{};
        case Policy::HousingStand::under:
            co_return closed(hop, true, frame);
        case Policy::HousingStand::leftOf:
            if (!toVisible)
                co_return Road{};
            break;
    }
    // Where the icon would stand at the Hidden lane's right end, next to the separator: the road
    // is open only where a drag to Visible may start from there.
    const platform::Rect landing{hop.separatorX - kItemGap - frame->width(), frame->minY(),
                                 frame->width(), frame->height()};
    if (standOf(hop, landing) != Policy::HousingStand::clear)
        co_return closed(hop, false, frame);
    kLog.info(
        "Icon at x=%{public}f stands left of the camera housing; taking it through the Hidden "
        "lane first",
        frame->minX());
    hop.toHidden = true;
    // Let go in the gap by the separator: right of the centre of the icon beside it, whatever its
    // width, so that the icon lands next to the separator and nowhere further left.
    hop.dropX = hop.separatorX - kItemGap / 2;
    bool dragged = co_await drag(hop);
    // A drag that never took the icon along (ignored at its tap, or let go by the watchdog)
    // gets one retry at the session tap, as every drag of a move does.
    if (!dragged && !platform::isCancelled() && standsAt(hop, *frame)) {
        kLog.info(
            "The drag past the camera housing left the icon where it stood; retrying at the "
            "session tap");
        hop.tap = AccessibilityMenuBarDragService::Tap::session;
        bool retried = co_await drag(hop);
        (void)retried;  // where it stands now decides
    }
    hop.preferredCenterX.reset();
    std::optional<platform::Rect> now = frameOf(hop);
    if (!now || standOf(hop, *now) != Policy::HousingStand::clear) {
        Road road = closed(hop, false, frame);
        // A drag that moved it on its side of the housing still changed its place.
        if (now && std::abs(now->minX() - frame->minX()) > 1)
            road.crossedCenterX = now->midX();
        co_return road;
    }
    co_return Road{Outcome::crossed, frame, now->midX()};
}

platform::Async<void> MenuBarHousingRoad::goBack(IconMove hop, const Road& road, Lane lane,
                                                 double separatorX) {
    if (!road.startFrame || !road.crossedCenterX)
        co_return;
    hop.preferredCenterX = road.crossedCenterX;
    hop.toHidden = true;
    hop.targetLane = lane;
    hop.separatorX = separatorX;
    hop.dropX = road.startFrame->midX();
    bool back = co_await drag(hop);
    kLog.info("Taking the icon back to x=%{public}f returned: %{bool,public}d",
              road.startFrame->minX(), back);
}

}  // namespace tovelin
