// The window-frame fallback: an icon whose owner runs but whose item the Accessibility scan does
// not report is moved by the frame the window server gives its status-item window.
#include <memory>
#include <optional>
#include <string>

#include "app/MenuBarManager.h"
#include "import/BartenderImportService.h"
#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/appkit/StatusItem.h"
#include "platform/ax/Accessibility.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Threads.h"
#include "platform/system/WindowList.h"

namespace tovelin {

namespace {

using platform::PropertyList;
using platform::Rect;
using Lane = AccessibilityInteractionPolicy::MoveTargetLane;

// The category carries the drag service's name, so a log filter on that category also shows what
// this fallback reports.
const platform::Logger kDragLog{"com.tovelin.app", "AccessibilityMenuBarDragService"};

// A missing key and a value that is not a number both come back as none, so the caller needs one
// test per side of the rectangle.
std::optional<double> boundsNumber(const PropertyList::Dictionary& bounds, const char* key) {
    auto it = bounds.find(key);
    return it == bounds.end() ? std::nullopt : it->second.asDouble();
}

/// The entry's frame when it is a status-item window of `pid` with an area; else none.
std::optional<Rect> statusItemWindowFrame(const PropertyList& entry, int pid) {
    namespace Key = platform::system::WindowKey;
    const PropertyList* owner = entry.find(Key::ownerPID);
    std::optional<std::int64_t> ownerPID = owner ? owner->asInt() : std::nullopt;
    // A missing or non-integer owner ends here too. The id is matched in its 64-bit form and is
    // not narrowed first, so a large value cannot wrap round to `pid`.
    if (!ownerPID || *ownerPID < INT32_MIN || *ownerPID > INT32_MAX || *ownerPID != pid)
        return std::nullopt;
    const PropertyList* layerValue = entry.find(Key::layer);
    std::optional<std::int64_t> layer = layerValue ? layerValue->asInt() : std::nullopt;
    // The process may own other windows on screen. An ordinary one sits on another layer and is
    // dropped here, before its bounds are read.
    if (!layer || (*layer != 24 && *layer != 25))
        return std::nullopt;
    const PropertyList* boundsValue = entry.find(Key::bounds);
    const PropertyList::Dictionary* bounds = boundsValue ? boundsValue->ifDictionary() : nullptr;
    if (!bounds)
        return std::nullopt;
    auto x = boundsNumber(*bounds, "X");
    auto y = boundsNumber(*bounds, "Y");
    auto width = boundsNumber(*bounds, "Width");
    auto height = boundsNumber(*bounds, "Height");
    // The sizes are tested as "not greater than zero", which turns away zero, negative and NaN
    // alike. An origin of any value is accepted, since a screen left of the primary one has
    // negative x.
    if (!x || !y || !width || !height || !(*width > 0) || !(*height > 0))
        return std::nullopt;
    return Rect{*x, *y, *width, *height};
}

/// The right edge of the always-hidden separator's window, when it is a plausible item (not
/// stretched across the bar, not collapsed).
std::optional<double> alwaysHiddenBoundaryX(const MenuBarManager& manager) {
    std::shared_ptr<platform::appkit::StatusItem> item = manager.alwaysHiddenSeparatorItem();
    auto button = item ? item->button() : nullptr;
    auto window = button ? button->window() : nullptr;
    if (!window)
        return std::nullopt;
    const Rect frame = window->frame();
    // Both limits are exclusive: widths 0 and 1000 are refused, 999 passes. A frame at x 800 with
    // width 20 gives the boundary 820.
    if (!(frame.width() > 0 && frame.width() < 1000))
        return std::nullopt;
    return frame.maxX();
}

// How an attempt ended, carried back from the background thread so that `runAttempt` does the
// logging and the bookkeeping after it resumes.
enum class AttemptOutcome { moved, refusedByGate, notTrusted, dragFailed };

// All that an attempt needs, gathered beforehand and copied by value, so the background thread
// never reads the manager or its geometry. Both attempts of one move use the same values.
struct Drag {
    bool toHidden = false;
    MenuBarPhysicalMoveOrigin origin = MenuBarPhysicalMoveOrigin::explicitUserAction;
    Rect frame;
    double separatorX = 0;
    // The far limit of the lane dropped into: the always-hidden separator's right edge when
    // hiding, the main item's left edge when showing. None when it could not be determined; the
    // move goes ahead without it.
    std::optional<double> boundaryX;
    std::optional<Rect> screenFrame;
    platform::Point pointer;
};

/// One attempt, on a background thread that the drag blocks for at most its watchdog.
AttemptOutcome attempt(const Drag& d, const std::shared_ptr<AccessibilityService>& service) {
    // What an earlier move recorded is cleared before anything else, so it is gone even when the
    // gate or the permission check then ends this attempt.
    AccessibilityMenuBarMoveFailureStore::shared()->clear();
    // Asked with the current time on every attempt, so a retry needs the gate's consent again.
    // Only a successful move is recorded, so a failed first drag is not counted against the
    // second.
    if (!service->automaticMoveGate.allowsAutomaticMove(d.origin, platform::wallNow()))
        return AttemptOutcome::refusedByGate;
    if (!platform::ax::isProcessTrusted())
        return AttemptOutcome::notTrusted;
    const double targetX = AccessibilityInteractionPolicy::dropTargetX(
        d.toHidden ? Lane::hidden : Lane::visible, d.boundaryX, d.frame.width(), d.separatorX);
    const platform::Point from =
        AccessibilityInteractionPolicy::eventPoint(d.screenFrame, d.frame.center());
    // The drop keeps the icon's own vertical centre, so the drag runs level along the bar. A frame
    // at (100, 0) sized 30 by 24 starts at (115, 12) and ends at (targetX, 12), before both are
    // converted to event points.
    const platform::Point to =
        AccessibilityInteractionPolicy::eventPoint(d.screenFrame, {targetX, d.frame.midY()});
    AccessibilityMenuBarDragService dragService(*service);
    if (!dragService.performCmdDrag(AccessibilityMenuBarDragService::Tap::hid, from, to, d.pointer))
        return AttemptOutcome::dragFailed;
    return AttemptOutcome::moved;
}

// `drag` is taken by value because the coroutine reads it again after the suspension, when a
// caller's object behind a reference might be gone.
platform::Async<bool> runAttempt(Drag drag) {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    platform::Task<AttemptOutcome> task =
        platform::background([drag, service] { return attempt(drag, service); });
    AttemptOutcome outcome = co_await task;
    switch (outcome) {
        case AttemptOutcome::refusedByGate:
            kDragLog.error("🔧 Automatic move blocked by consent gate (origin=systemWakeRecovery)");
            co_return false;
        case AttemptOutcome::notTrusted:
            kDragLog.error("🔧 Accessibility permission not granted");
            co_return false;
        case AttemptOutcome::dragFailed:
            co_return false;
        case AttemptOutcome::moved:
            break;
    }
    // Reached only after a completed drag. The caches are dropped before the notification is
    // posted, so an observer that scans in response does not get the positions from before the
    // move.
    service->automaticMoveGate.recordAutomaticMove(drag.origin, platform::wallNow());
    service->invalidateMenuBarItemCaches(std::nullopt);
    platform::NotificationCenter::defaultCenter().post(
        AccessibilityService::menuBarIconsDidChangeNotification);
    co_return true;
}

}  // namespace

std::optional<Rect> BartenderImportService::windowFrame(const std::string& bundleID) {
    std::vector<platform::appkit::RunningApplication> instances =
        platform::appkit::RunningApplication::runningApplications(bundleID);
    if (instances.empty())
        return std::nullopt;
    // With several running instances, only the first one's windows are considered.
    const int pid = instances.front().processIdentifier();
    std::optional<PropertyList> list = platform::system::copyWindowInfo(
        platform::system::WindowListOption::onScreenOnly |
            platform::system::WindowListOption::excludeDesktopElements,
        platform::system::kNullWindowID);
    const PropertyList::Array* windows = list ? list->ifArray() : nullptr;
    if (!windows)
        return std::nullopt;
    // One entry that is not a dictionary discards the whole list. An entry that merely lacks a
    // key, or belongs to another process, is just passed over in the next loop.
    for (const PropertyList& entry : *windows)
        if (!entry.ifDictionary())
            return std::nullopt;
    std::optional<Rect> rightmost;
    for (const PropertyList& entry : *windows) {
        std::optional<Rect> frame = statusItemWindowFrame(entry, pid);
        // An owner with several status items is represented by the one furthest right: centres at
        // 900 and 1040 give the frame at 1040. On a tie the earlier entry stays.
        if (frame && (!rightmost || frame->midX() > rightmost->midX()))
            rightmost = frame;
    }
    return rightmost;
}

// Collects the geometry first, then drags at most twice. `manager` is not used after the first
// suspension, so keep further reads of it above that point.
platform::Async<bool> BartenderImportService::moveByWindowFrame(MenuBarManager& manager,
                                                                bool toHidden,
                                                                MenuBarPhysicalMoveOrigin origin,
                                                                Rect frame) {
    // Checked before any geometry is read. `attempt` checks again, since the permission can be
    // withdrawn in between or during the pause.
    if (!platform::ax::isProcessTrusted())
        co_return false;
    Drag drag;
    drag.toHidden = toHidden;
    drag.origin = origin;
    drag.frame = frame;
    // The pointer goes back to where it is now, read in event coordinates against the primary
    // screen's top, the reference every event point is measured from.
    drag.pointer = AccessibilityMenuBarDragService::currentPointerEventLocation();
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    std::optional<double> separatorX;
    // The side decides which edge of the separator the drop is measured from: its origin when
    // hiding, its right edge when showing.
    if (toHidden) {
        separatorX = geometry.getSeparatorOriginX(true);
        drag.boundaryX = alwaysHiddenBoundaryX(manager);
    } else {
        separatorX = geometry.getSeparatorRightEdgeX(true);
        drag.boundaryX = geometry.getMainStatusItemLeftEdgeX();
    }
    // Without the separator there is no reference for the drop, so nothing is dragged. A missing
    // boundary or screen does not stop the move.
    if (!separatorX)
        co_return false;
    drag.separatorX = *separatorX;
    if (auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                       manager.separatorItem()))
        drag.screenFrame = screen->frame();

    bool moved = co_await runAttempt(drag);
    if (moved)
        co_return true;
    bool slept = co_await platform::sleep(platform::seconds(0.2));
    (void)slept;  // an interrupted pause only brings the second attempt sooner
    // Every kind of failure leads here, a refusal by the gate included. The second result is
    // final.
    bool retried = co_await runAttempt(drag);
    co_return retried;
}

}  // namespace tovelin
