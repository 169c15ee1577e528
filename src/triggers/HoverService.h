#pragma once
// The pointer-gesture monitor of the menu-bar zone. One system-wide monitor of six event types
// (left mouse down, up and dragged, mouse moved, modifier flags, scroll wheel) — which sees only
// what goes to other applications — turns gestures at the top of the screen into reports: the
// pointer dwelling in the zone (hover, after `hoverDelay`), a scroll there followed by the same
// dwell, a left click there, the start and the end of a Command-drag that begins there, and the
// pointer leaving the zone. It decides nothing itself: it reports through `onTrigger`,
// `onUserDragEnd` and `onLeaveMenuBar`, which the manager's lifecycle workflow installs and turns
// into reveal, toggle, hide and auto-rehide requests.
//
// The zone of a screen is the band from its top edge down to 200 points below it (the 24-point
// strip at the top, and 0 < distance ≤ 200); the pointer has left once it is more than 200 points
// below. Mouse-moved events are throttled to one per 0.05 s before anything else; scrolls count
// when |dy| > 5 and more than 0.3 s after the last accepted one; hover and scroll share the one
// dwell timer, so the last one armed wins. The pointer position always comes from the platform's
// current pointer location, never from the event.
//
// The monitor runs while any of the five switches (hover, scroll, click, user drag, leave
// tracking) is on: a setter that changes a switch starts or stops it. While suspended (the browse
// window is up) moves, scrolls, clicks and drag starts are ignored; a reported drag still ends.
// The manager creates the one instance and owns it; everything it schedules holds it weakly. The
// operations the manager calls are virtual so that tests can stand in for it. Main thread.
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/appkit/Event.h"
#include "platform/appkit/Screen.h"
#include "platform/events/GlobalMonitor.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Time.h"

namespace tovelin {

class HoverService : public std::enable_shared_from_this<HoverService> {
  public:
    enum class ScrollDirection { up, down };

    /// The gesture a report is about.
    struct TriggerReason {
        enum class Kind { scroll, hover, click, userDrag };
        Kind kind = Kind::hover;
        ScrollDirection direction = ScrollDirection::up;  // scroll only

        static TriggerReason scroll(ScrollDirection direction) { return {Kind::scroll, direction}; }
        static TriggerReason hover() { return {Kind::hover}; }
        static TriggerReason click() { return {Kind::click}; }
        static TriggerReason userDrag() { return {Kind::userDrag}; }
        /// "hover", "click", "userDrag", "scroll(up)", "scroll(down)".
        std::string description() const;
        bool operator==(const TriggerReason& other) const {
            return kind == other.kind && (kind != Kind::scroll || direction == other.direction);
        }
    };

    /// The six event types of the monitor: bits 1, 2, 5, 6, 12 and 22.
    static constexpr platform::appkit::EventMask kEventMask = 0x401066;
    static constexpr double detectionZoneHeight = 24;
    static constexpr double leaveThreshold = 200;
    static constexpr double mouseMovedThrottleInterval = 0.05;
    static constexpr double scrollThreshold = 5.0;
    static constexpr double scrollSpacing = 0.3;

    HoverService() = default;
    virtual ~HoverService();
    HoverService(const HoverService&) = delete;
    HoverService& operator=(const HoverService&) = delete;

    // ---- The switches -----------------------------------------------------------------------
    bool isEnabled() const { return hoverEnabled_; }
    bool scrollEnabled() const { return scrollEnabled_; }
    bool clickEnabled() const { return clickEnabled_; }
    bool userDragEnabled() const { return userDragEnabled_; }
    bool trackMouseLeave() const { return trackMouseLeave_; }
    /// Each does nothing for the value it has; a change starts the monitor when a switch is on
    /// and stops it when all five are off.
    virtual void setIsEnabled(bool on);
    virtual void setScrollEnabled(bool on);
    virtual void setClickEnabled(bool on);
    virtual void setUserDragEnabled(bool on);
    virtual void setTrackMouseLeave(bool on);
    virtual void setHoverDelay(double seconds) { hoverDelay = seconds; }
    /// Suspending cancels the dwell; resuming takes the pointer's place afresh (without a dwell).
    /// `isSuspended` below is what it set.
    void setSuspended(bool suspended);

    // ---- The monitor and the dwell ----------------------------------------------------------
    /// Installs the monitor unless it is installed.
    virtual void startMonitoring();
    /// Removes it, cancels the dwell and clears the in-menu-bar flag.
    virtual void stopMonitoring();
    bool isMonitoring() const { return globalMonitor.has_value(); }
    /// (Re)arms the one-shot dwell timer of `hoverDelay` that reports `reason`.
    virtual void startHoverTimer(TriggerReason reason);
    /// Cancels and forgets the pending dwell timer.
    virtual void cancelHoverTimer();
    bool hasPendingHoverTimer() const { return hoverTimer.isValid(); }
    /// The main icon was clicked: the pointer is in the menu bar (and no dwell is pending).
    void markMouseInMenuBar();
    /// `isMouseInMenuBar` from the current pointer position.
    void refreshMouseInMenuBarState();

    /// What the monitor hands on: the throttle, then the event's handler as a main-loop task.
    void handleEvent(const platform::appkit::Event& event);

    // ---- Zone geometry (AppKit coordinates) -------------------------------------------------
    static bool isInMenuBarZone(platform::Point point);
    /// How far below its screen's top edge the point is; the greatest finite double off every
    /// screen.
    static double distanceFromMenuBarTop(platform::Point point);
    /// The point lies in the strip of that height at the top of the first listed screen that
    /// contains it.
    static bool isPointInMenuBarStrip(platform::Point point,
                                      const std::vector<platform::Rect>& screens, double height);

    double hoverDelay = 2.0;
    /// Gestures are ignored while set (the browse window is up); change it with setSuspended.
    bool isSuspended = false;
    bool isMouseInMenuBar = false;
    bool isUserDragging = false;
    std::function<void(TriggerReason)> onTrigger;
    std::function<void()> onUserDragEnd;
    std::function<void()> onLeaveMenuBar;

  private:
    /// Starts the monitor when any switch is on, stops it when all are off.
    void updateMonitoring();
    void setSwitch(bool& which, bool on);
    void dispatch(const platform::appkit::Event& event);
    void handleMouseMoved();
    void handleScroll(const platform::appkit::Event& event);
    void handleClick();
    void handleDrag(const platform::appkit::Event& event);
    void handleFlagsChanged(const platform::appkit::Event& event);
    void handleMouseUp();

    bool hoverEnabled_ = false;
    bool scrollEnabled_ = false;
    bool clickEnabled_ = false;
    bool userDragEnabled_ = false;
    bool trackMouseLeave_ = false;
    std::optional<platform::events::GlobalMonitorToken> globalMonitor;
    platform::Timer hoverTimer;
    std::optional<platform::Instant> lastScrollTime;
    /// When the last mouse-moved event was let through (none: never, as the distant past).
    std::optional<double> lastMouseMovedTime;
};

}  // namespace tovelin
