#pragma once
// The pointer-gesture monitor of the menu-bar zone: hovering over the menu bar (after a dwell of
// `hoverDelay`), scrolling on it, clicking it, a Command-drag in it, and the pointer leaving it
// again. It reports each gesture through its callbacks and decides nothing itself; the manager's
// lifecycle workflow turns the reports into reveal and hide requests.
//
// The monitor runs while any of its five switches is on (hover, scroll, click, user drag, leave
// tracking): each switch's setter starts it when one is on and stops it when all are off. The
// manager creates the one instance (hover delay 2.0 s, detection zone 24 pt, leave threshold
// 200 pt, not monitoring) and owns it. The operations the manager calls are virtual so that tests
// can stand in for the service; this holds the switches, the monitor's state and the dwell timer,
// and the event monitor itself joins it with the reveal triggers. Main thread.
#include <functional>
#include <string>
#include <vector>

#include "platform/geometry/Geometry.h"

#include "platform/runtime/MainLoop.h"

namespace tovelin {

class HoverService {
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
        bool operator==(const TriggerReason&) const = default;
    };

    HoverService() = default;
    virtual ~HoverService();
    HoverService(const HoverService&) = delete;
    HoverService& operator=(const HoverService&) = delete;

    bool isEnabled() const { return hoverEnabled_; }
    bool scrollEnabled() const { return scrollEnabled_; }
    bool clickEnabled() const { return clickEnabled_; }
    bool userDragEnabled() const { return userDragEnabled_; }
    bool trackMouseLeave() const { return trackMouseLeave_; }
    virtual void setIsEnabled(bool on);
    virtual void setScrollEnabled(bool on);
    virtual void setClickEnabled(bool on);
    virtual void setUserDragEnabled(bool on);
    virtual void setTrackMouseLeave(bool on);
    virtual void setHoverDelay(double seconds) { hoverDelay = seconds; }

    /// A one-shot timer of `hoverDelay` that reports `reason` through `onTrigger`; replaces a
    /// pending one.
    virtual void startHoverTimer(TriggerReason reason);
    /// Invalidates and forgets the pending dwell timer.
    virtual void cancelHoverTimer();
    bool hasPendingHoverTimer() const { return hoverTimer_.isValid(); }

    /// Installs the monitor unless it is installed.
    virtual void startMonitoring();
    /// Removes it, invalidates the dwell timer and clears the in-menu-bar flag.
    virtual void stopMonitoring();
    bool isMonitoring() const { return monitoring_; }

    bool isSuspended = false;
    /// Suspends or resumes hover reveals (the browse window does while it is shown): becoming
    /// suspended drops the pending dwell timer, resuming re-reads where the pointer is.
    void setSuspended(bool suspended);
    /// A click on the main icon tells the monitor the pointer is in the menu bar.
    void markMouseInMenuBar() { isInMenuBar = true; }
    /// Whether the pointer counts as in the menu-bar zone: within 24 points of the top of the
    /// screen that contains it, or up to 200 points below it (and above its bottom).
    void refreshMouseInMenuBarState();
    /// Whether `point` (AppKit) lies in the top `height` points of the first screen of `screens`
    /// that contains it, both edges included; false when none contains it.
    static bool isPointInMenuBarStrip(platform::Point point,
                                      const std::vector<platform::Rect>& screens, double height);
    double hoverDelay = 2.0;
    double detectionZone = 24;
    double leaveThreshold = 200;
    bool isInMenuBar = false;

    std::function<void(TriggerReason)> onTrigger;
    std::function<void()> onUserDragEnd;
    std::function<void()> onLeaveMenuBar;

  private:
    /// Starts the monitor when any switch is on, stops it when all are off.
    void updateMonitoring();

    bool hoverEnabled_ = false;
    bool scrollEnabled_ = false;
    bool clickEnabled_ = false;
    bool userDragEnabled_ = false;
    bool trackMouseLeave_ = false;
    bool monitoring_ = false;
    platform::Timer hoverTimer_;
};

}  // namespace tovelin
