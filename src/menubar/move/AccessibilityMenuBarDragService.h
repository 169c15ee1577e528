#pragma once
// Moves another application's status item the way a person's hand would: a synthesized
// Command-drag, checked afterwards by reading the item's frame again through Accessibility.
//
// `performCmdDrag` posts one Command-drag between two points (event coordinates): the events are
// posted on the global queue while the caller waits on a semaphore for at most 2 s. The time-out
// flag and the result box are shared by the waiting caller and the event body, so the body may
// finish after the caller gave up; it checks the flag before each step and, once the watchdog
// fired, releases the button where it is (the watchdog itself posts a plain mouse-up at the drop
// point and puts the pointer back). A body that hid the cursor always shows it again. A new drag
// first waits (at most 2 s more) for a body that is still posting after its caller gave up, so two
// Command-drags never interleave; when it does not end, the new drag is not made.
//
// `moveMenuBarIcon` is the whole move of one icon into a lane: the automatic-move budget, the
// poll until the icon is on screen, a drag start clear of the camera housing, the drop point of
// the lane (AccessibilityInteractionPolicy), the drag, the wait until the frame settles, and the
// verification of direction and lane. It blocks its calling thread for the whole sequence (up to
// about 6 s); the move workflows call it from a background function they await, so the main loop
// goes on meanwhile. It reads Accessibility frames and the screens only through the facades.
//
// A service is made per move over the shared Accessibility service, whose automatic-move gate it
// feeds; it keeps no state. Any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/move/MenuBarPhysicalMoveOrigin.h"
#include "platform/events/EventTypes.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class AccessibilityService;

class AccessibilityMenuBarDragService {
  public:
    using Lane = AccessibilityInteractionPolicy::MoveTargetLane;
    using Tap = platform::events::EventTapLocation;

    /// How long the caller of a drag waits before the watchdog forces the release.
    static constexpr double kWatchdogSeconds = 2.0;
    /// The margin cap of every lane test of a move.
    static constexpr double kLaneMarginCap = 6;

    /// One move of one icon into a lane.
    struct IconMove {
        std::string bundleID;
        std::optional<std::string> menuExtraId;
        std::optional<std::int64_t> statusItemIndex;
        /// Where the caller last saw the icon; picks one of several items of its owner.
        std::optional<double> preferredCenterX;
        double separatorX = 0;
        /// Where the pointer goes back after the drag (event coordinates).
        platform::Point pointerPosition;
        bool toHidden = false;
        /// None: the hidden lane when `toHidden`, else the visible one.
        std::optional<Lane> targetLane;
        /// The lane's other edge.
        std::optional<double> visibleBoundaryX;
        /// Where to let go, in place of the lane's own drop point (a place the caller needs the
        /// icon at within the lane).
        std::optional<double> dropX;
        Tap tap = Tap::hid;
        MenuBarPhysicalMoveOrigin physicalMoveOrigin =
            MenuBarPhysicalMoveOrigin::explicitUserAction;
        /// The screen that shows our own status items (AppKit frame), when known.
        std::optional<platform::Rect> screenFrame;
        /// A drag of a failed move's way back: it takes back what the move's own drags did and
        /// asks for no arrangement of its own, so the budget of automatic moves neither refuses
        /// nor counts it (a budget spent between two drags of one move would otherwise leave the
        /// icon where the first let go).
        bool takesBack = false;
    };

    /// What the verification compares (Accessibility frames; x is global).
    struct Verification {
        Lane lane = Lane::hidden;
        bool toHidden = false;
        double separatorX = 0;
        std::optional<double> boundaryX;
        double targetX = 0;
        platform::Rect before;
        platform::Rect after;
        std::optional<double> preferredCenterX;
        std::optional<std::int64_t> statusItemIndex;
    };

    explicit AccessibilityMenuBarDragService(AccessibilityService& accessibilityService)
        : accessibilityService(accessibilityService) {}

    /// True when the icon was dragged and found in its lane afterwards. Blocks the calling thread.
    bool moveMenuBarIcon(const IconMove& move);
    /// The same move on a background thread (which it blocks), over the shared Accessibility
    /// service: a move task awaits it, and the main loop goes on meanwhile.
    static platform::Task<bool> moveInBackground(IconMove move);
    /// True when the drag ran to its end (mouse-down and Command mouse-up posted) before the
    /// watchdog fired. Blocks the calling thread for at most the watchdog's 2 s.
    /// `standsAt`, when given, answers whether the item meant stands `dx` points right of where
    /// its frame was read. It is asked on the drag queue right before the mouse-down with 0: false
    /// (what stands at `from` is no longer the item meant) ends the drag with nothing pressed; and
    /// once the pointer has gone 8 points with the press, with how far it went: false (the press
    /// lifted another item) lets go where the drag began, and the drag reports failure.
    bool performCmdDrag(Tap tap, platform::Point from, platform::Point to,
                        platform::Point pointerPosition, std::function<bool(double)> standsAt = {});

    /// The direction and lane check of a drag's result; logs why it fails.
    static bool verify(const Verification& v);
    /// 10 to 14 dragged steps, one per 22 points of the way.
    static int dragStepCount(platform::Point from, platform::Point to);
    /// "session" for the session tap, "hid" for any other.
    static std::string_view tapName(Tap tap);
    /// How many Command presses this process's drags have posted so far: what a watcher of the
    /// menu bar saw beyond them came from someone else (the person).
    static std::uint64_t pressesPosted();
    /// At the program's end: lets go of a press a drag of this process still holds, where the
    /// drag began (a drag's thread ends with the process, its mouse-up unposted).
    static void letGoOfHeldPress();
    /// At the program's start: lets go of a press an earlier run still held when it was killed
    /// (the press is written down while it is held), where that drag began.
    static void letGoOfPressLeftByAnEarlierRun();
    /// The pointer's AppKit location in event coordinates, flipped against the primary screen's
    /// top (the main screen's without screens, 1080 with neither).
    static platform::Point currentPointerEventLocation();

    AccessibilityService& accessibilityService;
};

}  // namespace tovelin
