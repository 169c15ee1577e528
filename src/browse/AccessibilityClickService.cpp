/*
 * Clicks another application's menu-bar icon and reports whether it reacted. A request passes the
 * permission and running checks, then the wanted status item is looked up among the children of
 * the owner's extras menu bar. Once it is found, `clickTarget` records the signals before the
 * click, chooses between accessibility actions and posted mouse events, and compares later signals
 * with the first. Where no item can be resolved, a click may still go to a screen position, but
 * its effect is not checked. The work blocks its thread with short sleeps.
 */
#include "browse/AccessibilityClickService.h"

#include <algorithm>
#include <memory>

#include "browse/BoundedChildren.h"
#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/ax/Accessibility.h"
#include "platform/ax/Attributes.h"
#include "platform/events/Event.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Threads.h"

namespace tovelin {

namespace {

namespace ax = platform::ax;
namespace events = platform::events;
using platform::Point;

const platform::Logger kAccessibilityClickServiceLog{"com.tovelin.app",
                                                     "AccessibilityClickService"};

constexpr const char* kDispatchFailed = "failed (dispatch failed)";

std::string optionalText(const std::optional<std::string>& text) {
    return text.value_or("nil");
}

std::string indexText(std::optional<std::int64_t> index) {
    return index ? std::to_string(*index) : "nil";
}

// With position 0, `rfind` can match at the very start and nowhere else, so the rest of the text
// is not searched.
bool beginsWith(const std::string& text, std::string_view prefix) {
    return text.rfind(prefix, 0) == 0;
}

// An element whose action names cannot be read counts as not having the action.
bool hasAction(const ax::Element& element, std::string_view action) {
    auto names = element.copyActionNames();
    return names && std::find(names->begin(), names->end(), action) != names->end();
}

}  // namespace

// The leading word matters beyond the log: `clickTarget` tests whether the text begins with
// "verified" to decide how to report a right click. Changing that word here means changing the
// test there as well.
std::string AccessibilityClickService::formatVerification(const Verification& verification) {
    switch (verification.kind) {
        case VerificationKind::verified:
            return "verified (" + verification.label + ")";
        case VerificationKind::unavailable:
            return "unavailable (" + verification.label + ")";
        case VerificationKind::failed:
            return "failed (" + verification.label + ")";
    }
    return "failed (" + verification.label + ")";
}

// A signal can be compared when the same one is set on both sides. A baseline with just a window
// count and a sample with just an expanded state have nothing in common, so the answer is false.
// The window-server count is not considered here.
bool AccessibilityClickService::hasComparableSignal(const MenuExtraReactionSignals& baseline,
                                                    const MenuExtraReactionSignals& sample) {
    return (baseline.shownMenu && sample.shownMenu) ||
           (baseline.focusedWindow && sample.focusedWindow) ||
           (baseline.windowCount && sample.windowCount) || (baseline.expanded && sample.expanded) ||
           (baseline.selected && sample.selected);
}

Point AccessibilityClickService::currentCursorEventLocation() {
    // AppKit measures y upwards from the bottom of the primary screen, events downwards from its
    // top. With a primary top of 900, a pointer at y 100 becomes y 800.
    const Point appKit = platform::appkit::Event::mouseLocation();
    // Against the primary screen's top, as every other event point: flipping against the highest
    // top of all screens put the pointer back in the wrong place under a display stacked above.
    return platform::toEventPoint(appKit, ScreenSnapshot::current().primaryMaxY());
}

// The result pairs a success flag with a text. A text starting with "not-run" means that nothing
// was clicked; one starting with "unavailable" means that the reaction could not be judged, and
// the flag then tells whether a click went out.
AccessibilityClickService::ClickResult AccessibilityClickService::clickMenuBarItem(
    const std::string& bundleID, const std::optional<std::string>& menuExtraId,
    std::optional<std::int64_t> statusItemIndex, std::optional<Point> fallbackCenter,
    bool isRightClick, bool preferHardwareFirst, bool allowImmediateFallbackCenter) {
    kAccessibilityClickServiceLog.info(
        "Attempting to click menu bar item for: %s (menuExtraId: %s, statusItemIndex: %s, "
        "rightClick: %{bool}d)",
        bundleID, optionalText(menuExtraId), indexText(statusItemIndex), isRightClick);
    // Asked of the system now: the published permission state may lag behind a revocation.
    if (!ax::isProcessTrusted()) {
        kAccessibilityClickServiceLog.error("Accessibility permission not granted");
        return {false, "not-run (accessibility permission missing)"};
    }
    const Request request{bundleID,
                          menuExtraId,
                          statusItemIndex,
                          fallbackCenter,
                          isRightClick,
                          preferHardwareFirst,
                          allowImmediateFallbackCenter};
    auto running = platform::appkit::RunningApplication::runningApplications(bundleID);
    // When several processes share the bundle ID, the first one listed is used and the others are
    // not tried.
    if (!running.empty())
        return clickViaAccessibility(running.front().processIdentifier(), request);

    // Whatever stands where an owner's icon stood is someone else's: a press there clicks the
    // neighbour that moved into its place, never the icon of an application that has quit.
    kAccessibilityClickServiceLog.error("App not running: %s", bundleID);
    return {false, "not-run (app not running)"};
}

AccessibilityClickService::ClickResult AccessibilityClickService::clickViaAccessibility(
    int pid, const Request& request) {
    ax::Element application = ax::Element::application(pid);
    // Accessibility calls wait for the other process to reply, so an application that hangs would
    // hold up this thread. The limit is set again on the extras menu bar and on the target, as
    // each is an element of its own.
    application.setMessagingTimeout(kMessagingTimeout);
    auto extras = application.copyAttributeValue(ax::attribute::extrasMenuBar);
    std::optional<ax::Element> extrasElement;
    if (extras)
        extrasElement = extras->asElement();
    // A failed read and an empty array both count as having no extras menu bar. Another value that
    // is not an element gets past this test and is turned down below as invalid.
    bool empty = extras && extras->asArray() && extras->asArray()->empty();
    if (!extras || empty) {
        kAccessibilityClickServiceLog.debug("App %d has no AXExtrasMenuBar (error %d)", pid,
                                            extras ? 0 : static_cast<int>(extras.error()));
        noteExtrasMenuBar(request.bundleID, false);
        // Unlike `performHardwareClickFallback`, this polls for no icon frame: the caller's centre
        // is the one position considered, and without a usable one nothing is clicked.
        auto point = rawSpatialFallbackPoint(request.bundleID, request.fallbackCenter,
                                             request.allowImmediateFallbackCenter,
                                             "AXExtrasMenuBar unavailable");
        if (!point)
            return {false, "not-run (AXExtrasMenuBar unavailable)"};
        return {clickAt(*point, request.isRightClick),
                "unavailable (AXExtrasMenuBar unavailable; spatial fallback)"};
    }
    // Noted before the element is checked, so an owner that answers with a value of the wrong kind
    // is still recorded as having the attribute.
    noteExtrasMenuBar(request.bundleID, true);
    if (!extrasElement)
        return {false, "not-run (invalid AXExtrasMenuBar element)"};

    extrasElement->setMessagingTimeout(kMessagingTimeout);
    // The target may be among the children that a cut-off list leaves out, and choosing from the
    // rest could press a different icon, so a truncated list is not searched at all.
    auto children = boundedChildren(*extrasElement, kExtrasChildrenLimit);
    if (children.truncated) {
        kAccessibilityClickServiceLog.error(
            "Refusing partial AXExtrasMenuBar child list for click; using spatial fallback when "
            "available");
        return {performHardwareClickFallback(request),
                "unavailable (AXExtrasMenuBar children truncated; spatial fallback)"};
    }
    if (children.children.empty()) {
        kAccessibilityClickServiceLog.debug("No items in app's Extras Menu Bar");
        return {performHardwareClickFallback(request), "unavailable (no AXExtrasMenuBar children)"};
    }
    kAccessibilityClickServiceLog.info("Found %ld status item(s) for PID %d",
                                       static_cast<long>(children.children.size()), pid);
    // Only the horizontal position is passed on as a hint for telling the owner's items apart.
    std::optional<double> preferredCenterX;
    if (request.fallbackCenter)
        preferredCenterX = request.fallbackCenter->x;
    auto target = AccessibilityMenuExtraService::findStatusItemElement(
        children.children, request.bundleID, request.menuExtraId, request.statusItemIndex,
        preferredCenterX);
    if (!target) {
        kAccessibilityClickServiceLog.error("Could not find target status item for click");
        return {performHardwareClickFallback(request),
                "unavailable (target status item unresolved)"};
    }
    target->setMessagingTimeout(kMessagingTimeout);
    return clickTarget(*target, application, request);
}

AccessibilityClickService::ClickResult AccessibilityClickService::clickTarget(
    const ax::Element& target, const ax::Element& application, const Request& request) {
    // Must be taken before anything is pressed. Taken later, it could already contain the opened
    // menu or window, and the comparison would find no change.
    const MenuExtraReactionSignals baseline =
        AccessibilityMenuExtraService::captureReactionSignals(target, application, true);
    const bool onScreen = isElementOnScreen(target);
    auto verify = [&] {
        return verifyReaction(target, application, baseline, kReactionSamples, kReactionInterval);
    };
    // A verification that is `unavailable` still counts as success: the click went out, but no
    // signal could confirm or deny its effect. Only `failed` gives false.
    auto settle = [&](const Verification& v) -> ClickResult {
        return {v.kind != VerificationKind::failed, formatVerification(v)};
    };
    auto hardware = [&]() -> ClickResult {
        if (!performHardwareClickFallback(request))
            return {false, kDispatchFailed};
        return settle(verify());
    };
    // Mouse events are the fallback for a target that accepts no action. Once an action was
    // accepted, its verification is final, even a failed one, and no second click follows.
    auto actions = [&]() -> ClickResult {
        if (performAccessibilityAction(target, request.isRightClick))
            return settle(verify());
        return hardware();
    };

    if (request.preferHardwareFirst) {
        kAccessibilityClickServiceLog.info("Using hardware-first click path for %s",
                                           request.bundleID);
        // For an on-screen target, a posted right click ends here with success, while a posted
        // left click ends here only when verified; a failed or unavailable left click goes on to
        // the actions. If nothing was posted, an on-screen target still gets the actions.
        const bool posted = performHardwareClickFallback(request);
        std::string soFar;
        if (posted && onScreen && request.isRightClick) {
            std::string text = formatVerification(verify());
            // The menu of a right click may open in a way no signal shows; the click went out.
            if (!beginsWith(text, "verified"))
                text = "verified (rightClickDispatch; " + text + ")";
            return {true, text};
        }
        if (posted && onScreen) {
            Verification v = verify();
            if (v.kind == VerificationKind::verified)
                return {true, formatVerification(v)};
            soFar = formatVerification(v);
        } else if (posted) {
            // Off screen there are no actions to fall back on, so whatever the verification says
            // is the answer.
            return settle(verify());
        } else if (!onScreen) {
            return {false, kDispatchFailed};
        } else {
            soFar = kDispatchFailed;
        }
        kAccessibilityClickServiceLog.info(
            "Hardware-first click path verification=%{public}s; falling back to AX actions", soFar);
        kAccessibilityClickServiceLog.info(
            "Hardware-first click did not resolve target; falling back to AX actions");
        // These actions can themselves end in `hardware`, so a target that accepts no action may
        // be sent mouse events once more.
        return actions();
    }
    // Decided before any action is tried, so an off-screen target never gets AXPress on this path.
    if (!onScreen) {
        kAccessibilityClickServiceLog.info(
            "Target item off-screen; skipping AXPress, using hardware click");
        return hardware();
    }
    return actions();
}

// Finds a position to click. The caller's centre is used at once when the caller allows it and it
// lies on a screen; otherwise the icon's current frame is polled for and its centre clicked. True
// means that the events were posted, not that the icon reacted.
bool AccessibilityClickService::performHardwareClickFallback(const Request& request) {
    kAccessibilityClickServiceLog.info("Performing hardware click fallback for %s",
                                       request.bundleID);
    if (request.fallbackCenter && request.allowImmediateFallbackCenter &&
        AccessibilityInteractionPolicy::isPointOnScreen(*request.fallbackCenter)) {
        kAccessibilityClickServiceLog.info(
            "Hardware click fallback: using immediate spatial center for %s", request.bundleID);
        return clickAt(*request.fallbackCenter, request.isRightClick);
    }
    std::optional<double> preferredCenterX;
    if (request.fallbackCenter)
        preferredCenterX = request.fallbackCenter->x;
    if (auto frame = accessibilityService.getMenuBarIconFrameOnScreen(
            request.bundleID, request.menuExtraId, request.statusItemIndex, preferredCenterX, 0.03,
            10))
        return clickAt(frame->center(), request.isRightClick);
    auto point =
        rawSpatialFallbackPoint(request.bundleID, request.fallbackCenter,
                                request.allowImmediateFallbackCenter, "frame polling failed");
    if (!point) {
        kAccessibilityClickServiceLog.error("Hardware click failed: could not find icon frame");
        return false;
    }
    kAccessibilityClickServiceLog.info(
        "Hardware click fallback: using spatial center fallback for %s", request.bundleID);
    return clickAt(*point, request.isRightClick);
}

// Gives the caller's centre back only when it is on a screen and its immediate use is allowed.
// During a reveal the icons shift, so an on-screen centre measured earlier may belong to another
// icon by now and is refused; an off-screen one is refused whatever the flag says.
std::optional<Point> AccessibilityClickService::rawSpatialFallbackPoint(
    const std::string& bundleID, const std::optional<Point>& fallbackCenter,
    bool allowImmediateFallbackCenter, const std::string& reason) {
    if (!fallbackCenter)
        return std::nullopt;
    const bool onScreen = AccessibilityInteractionPolicy::isPointOnScreen(*fallbackCenter);
    if (!allowImmediateFallbackCenter && onScreen) {
        kAccessibilityClickServiceLog.info(
            "Skipping stale raw spatial fallback for %s during reveal/browse flow (%s)", bundleID,
            reason);
        return std::nullopt;
    }
    if (onScreen)
        return fallbackCenter;
    kAccessibilityClickServiceLog.error(
        "Skipping raw spatial fallback for %s: point is off-screen (%s)", bundleID, reason);
    return std::nullopt;
}

bool AccessibilityClickService::clickAt(Point point, bool isRightClick) {
    return postHardwareClick(isRightClick,
                             AccessibilityInteractionPolicy::eventPoint(std::nullopt, point));
}

bool AccessibilityClickService::postHardwareClick(bool isRightClick, Point eventPoint) {
    auto source = events::createEventSource(events::EventSourceState::combinedSessionState);
    std::optional<Point> restore;
    // Read before the click is posted, since the click takes the pointer to the icon. A right
    // click saves no position, so the pointer is not moved back after it.
    if (!isRightClick)
        restore = currentCursorEventLocation();
    const auto button = isRightClick ? events::MouseButton::right : events::MouseButton::left;
    auto down = events::createMouseEvent(
        source, isRightClick ? events::EventType::rightMouseDown : events::EventType::leftMouseDown,
        eventPoint, button);
    auto up = events::createMouseEvent(
        source, isRightClick ? events::EventType::rightMouseUp : events::EventType::leftMouseUp,
        eventPoint, button);
    // Both events exist before either is posted. Otherwise a failure to make the second would
    // leave the button pressed with no release to follow.
    if (!down || !up)
        return false;
    events::post(events::EventTapLocation::session, *down);
    // Holds the button down for 10 ms, so press and release do not arrive in the same instant.
    platform::blockingSleep(platform::seconds(0.01));
    events::post(events::EventTapLocation::session, *up);
    // Comes after the release: a move posted while the button is down would fall within the press.
    // If the event cannot be made, the click still counts as posted.
    if (restore) {
        if (auto moved = events::createMouseEvent(source, events::EventType::mouseMoved, *restore,
                                                  events::MouseButton::left))
            events::post(events::EventTapLocation::session, *moved);
    }
    kAccessibilityClickServiceLog.debug("Simulated hardware click at %f, %f", eventPoint.x,
                                        eventPoint.y);
    return true;
}

// Waits for a change from the baseline and returns at the first one seen. With 3 samples, an
// interval of 0.1 s and a window-server count in the baseline, it sleeps at most 0.1 + 3 × 0.1 =
// 0.4 s before it concludes, not counting the time the captures take.
AccessibilityClickService::Verification AccessibilityClickService::verifyReaction(
    const ax::Element& target, const ax::Element& application,
    const MenuExtraReactionSignals& baseline, int samples, double interval) {
    const auto pause = platform::seconds(interval);
    if (baseline.windowServerWindowCount) {
        platform::blockingSleep(pause);
        // Just the window-server count is filled in, so this first look can report no other kind
        // of change.
        MenuExtraReactionSignals windows;
        windows.windowServerWindowCount =
            AccessibilityMenuExtraService::windowServerWindowCount(application);
        if (auto label = AccessibilityMenuExtraService::observedReaction(baseline, windows))
            return {*label, VerificationKind::verified};
    }
    MenuExtraReactionSignals last;
    for (int i = 0; i < samples; ++i) {
        // The pause precedes each capture, which gives the application time to react before the
        // first one.
        platform::blockingSleep(pause);
        last = AccessibilityMenuExtraService::captureReactionSignals(target, application, false);
        if (auto label = AccessibilityMenuExtraService::observedReaction(baseline, last))
            return {*label, VerificationKind::verified};
    }
    // The full capture is handed over as a closure, so it costs nothing unless the conclusion
    // needs it.
    return concludeWithoutReaction(baseline, last, [&] {
        return AccessibilityMenuExtraService::captureReactionSignals(target, application, true);
    });
}

// The action is looked up in the element's list before it is performed, so an element that does
// not offer it is simply a no.
bool AccessibilityClickService::performShowMenu(const ax::Element& element) {
    if (hasAction(element, ax::action::showMenu) &&
        element.performAction(ax::action::showMenu) == ax::AXError::success) {
        kAccessibilityClickServiceLog.info("AXShowMenu successful");
        return true;
    }
    return false;
}

// AXPress is tried without asking whether the element lists it; when it fails, AXShowMenu is the
// second chance. A left click can therefore succeed by showing the item's menu.
bool AccessibilityClickService::performPress(const ax::Element& element) {
    if (element.performAction(ax::action::press) == ax::AXError::success) {
        kAccessibilityClickServiceLog.info("AXPress successful");
        return true;
    }
    return performShowMenu(element);
}

// Tries the element itself before its children and stops at the first action accepted, so no more
// than one takes effect. A right click prefers AXShowMenu and settles for AXPress; a left click
// starts with AXPress.
bool AccessibilityClickService::performAccessibilityAction(const ax::Element& element,
                                                           bool isRightClick) {
    if (isRightClick) {
        if (performShowMenu(element))
            return true;
        if (performPress(element)) {
            kAccessibilityClickServiceLog.info(
                "AXShowMenu unavailable; falling back to AXPress for right-click");
            return true;
        }
        // Some items carry their action on a child. The list is bounded, and here a cut-off one is
        // still used, as any child that accepts the action will do.
        for (const ax::Element& child : boundedChildren(element, kTargetChildrenLimit).children) {
            if (performShowMenu(child))
                return true;
            if (performPress(child)) {
                kAccessibilityClickServiceLog.info(
                    "AXShowMenu unavailable on child; falling back to AXPress for right-click");
                return true;
            }
        }
        return false;
    }
    if (performPress(element))
        return true;
    for (const ax::Element& child : boundedChildren(element, kTargetChildrenLimit).children) {
        if (performPress(child))
            return true;
    }
    return false;
}

// An element that gives no position counts as off screen, which sends `clickTarget` to mouse
// events instead of actions.
bool AccessibilityClickService::isElementOnScreen(const ax::Element& element) {
    auto position = element.copyAttributeValue(ax::attribute::position);
    std::optional<Point> origin;
    if (position)
        origin = position->asPoint();
    if (!origin)
        return false;
    // Half of a 22-point square, used when the size cannot be read. An item at (100, 0) sized 30
    // by 22 has its centre at (115, 11); a size of zero is raised to 1, which gives a half of 0.5.
    double halfWidth = 11, halfHeight = 11;
    if (auto size = element.copyAttributeValue(ax::attribute::size)) {
        if (auto s = size->asSize()) {
            halfWidth = std::max(s->width, 1.0) / 2;
            halfHeight = std::max(s->height, 1.0) / 2;
        }
    }
    const ScreenSnapshot screens = ScreenSnapshot::current();
    std::vector<platform::Rect> frames;
    // Accessibility positions count from the top of the primary screen, so the frames are
    // converted to the same space before they are compared.
    for (const platform::Rect& frame : screens.frames())
        frames.push_back(platform::toEventRect(frame, screens.primaryMaxY()));
    Point centre = AccessibilityInteractionPolicy::resolveScreenPoint(
        frames, std::nullopt, {origin->x + halfWidth, origin->y + halfHeight}, 2);
    // The negative inset widens each frame by 2 points on every side: a centre at x 1441 still
    // counts as on a screen that ends at 1440.
    return std::any_of(frames.begin(), frames.end(), [&](const platform::Rect& frame) {
        return frame.insetBy(-2, -2).contains(centre);
    });
}

void AccessibilityClickService::noteExtrasMenuBar(const std::string& bundleID, bool available) {
    // Held weakly, so a closure still waiting in the main loop does not keep the service alive; if
    // the service has gone by then, the note is dropped. The set is changed in that closure and
    // not on the clicking thread.
    std::weak_ptr<AccessibilityService> weak = accessibilityService.weak_from_this();
    platform::mainLoop().post([weak, bundleID, available] {
        auto service = weak.lock();
        if (!service)
            return;
        if (available)
            service->bundlesWithoutExtrasMenuBar.erase(bundleID);
        else
            service->bundlesWithoutExtrasMenuBar.insert(bundleID);
    });
}

}  // namespace tovelin
