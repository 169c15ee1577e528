#include "menubar/move/MenuBarFailedMoveRestore.h"

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/move/MenuBarMoveTargetResolver.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "MenuBarFailedMoveRestore"};

using Zone = MenuBarFailedMoveRestore::Zone;
using Lane = AccessibilityMenuBarDragService::Lane;

const char* zoneText(Zone zone) {
    switch (zone) {
        case Zone::visible:
            return "visible";
        case Zone::hidden:
            return "hidden";
        case Zone::alwaysHidden:
            return "alwaysHidden";
    }
    return "visible";
}

}  // namespace

std::optional<Zone> MenuBarFailedMoveRestore::zoneNow(MenuBarManager& manager, const Icon& icon) {
    std::optional<platform::Rect> frame = AccessibilityService::shared()->getMenuBarIconFrame(
        icon.bundleID, icon.menuExtraId, icon.statusItemIndex, std::nullopt);
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    std::optional<platform::Rect> separator = geometry.liveSeparatorFrame();
    if (!frame || !separator)
        return std::nullopt;
    if (frame->midX() > separator->midX())
        return Zone::visible;
    if (manager.alwaysHiddenSeparatorItem()) {
        std::optional<double> boundary = geometry.liveAlwaysHiddenSeparatorBoundaryX(false);
        if (!boundary)
            return std::nullopt;
        if (frame->midX() < *boundary)
            return Zone::alwaysHidden;
    }
    return Zone::hidden;
}

platform::Async<bool> MenuBarFailedMoveRestore::putBack(MenuBarManager& manager, Icon icon,
                                                        Zone from, bool exactIdentity) {
    std::optional<Zone> now = zoneNow(manager, icon);
    if (!now || *now == from)
        co_return true;
    if (!exactIdentity) {
        kLog.error(
            "Failed move left %{private}s in %{public}s, not %{public}s; its identity is not "
            "exact, so it is not dragged again",
            icon.bundleID, zoneText(*now), zoneText(from));
        co_return false;
    }
    kLog.error("Failed move left %{private}s in %{public}s; putting it back in %{public}s",
               icon.bundleID, zoneText(*now), zoneText(from));

    AccessibilityMenuBarDragService::IconMove move;
    move.bundleID = icon.bundleID;
    move.menuExtraId = icon.menuExtraId;
    move.statusItemIndex = icon.statusItemIndex;
    move.pointerPosition = icon.pointerPosition;
    move.physicalMoveOrigin = icon.physicalMoveOrigin;
    move.screenFrame = icon.referenceScreenFrame;
    move.tap = AccessibilityMenuBarDragService::Tap::hid;
    if (from == Zone::alwaysHidden) {
        // Left of the always-hidden separator as it stands now.
        std::optional<double> boundary =
            manager.geometryResolver().liveAlwaysHiddenSeparatorBoundaryX(false);
        if (!boundary) {
            kLog.error("Could not put %{private}s back: no live always-hidden boundary",
                       icon.bundleID);
            co_return false;
        }
        move.separatorX = *boundary;
        move.toHidden = true;
        move.targetLane = Lane::alwaysHidden;
    } else {
        const bool toHidden = from == Zone::hidden;
        MenuBarMoveTargetResolver::SourceIdentity source{icon.bundleID, icon.menuExtraId,
                                                         icon.statusItemIndex, std::nullopt};
        MenuBarMoveTargetResolver::StandardMoveTargets targets =
            co_await manager.moveTargetResolver().resolveStandardMoveTargets(toHidden, source,
                                                                             std::nullopt, 10);
        if (!targets.separatorX) {
            kLog.error("Could not put %{private}s back: no separator position", icon.bundleID);
            co_return false;
        }
        move.separatorX = *targets.separatorX;
        move.visibleBoundaryX = targets.boundaryX;
        move.toHidden = toHidden;
        move.targetLane = toHidden ? Lane::hidden : Lane::visible;
    }
    platform::Task<bool> dragging = AccessibilityMenuBarDragService::moveInBackground(move);
    bool back = co_await dragging;
    kLog.info("Putting %{private}s back in %{public}s returned: %{bool,public}d", icon.bundleID,
              zoneText(from), back);
    co_return back;
}

}  // namespace tovelin
