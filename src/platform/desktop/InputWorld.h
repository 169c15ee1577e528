#pragma once
// The input side of the simulated desktop: what the window server does with mouse, scroll and key
// events, synthesized (posted at a tap through platform/events) or a person's own (the display,
// tests). The events facade goes through here; tests reach it as `InputWorld::of(desktop)`.
//
// An event takes effect at once, in the thread that posts it:
// - its location is kept within the union of the screens (as the pointer is), and mouse events
//   move the pointer there (the desktop's, so tracking areas see it);
// - a mouse-down makes its screen the active one (with separate Spaces its menu bar then carries
//   the status items);
// - the Command-drag recogniser: a left mouse-down with Command inside a movable status item's
//   current frame (an item in sight), then Command-dragged events, picks the item up once the
//   pointer has moved; from then on its frame follows the pointer (window list and Accessibility
//   alike). The left mouse-up with Command drops it (Desktop::dropStatusItem: between the
//   neighbours around the up point on the status-item bar, right of the camera housing under it,
//   off the bar back to its slot — or out of the bar, for an item that may be removed — frames
//   settling over the settle time); an up without Command puts it back. A Command-click, or
//   drags that never move the pointer, do nothing. Fixed items are never picked up;
// - clicks: a down and an up on the same status item reach its owner (our own items' buttons get
//   both, another application's item gets the click, which opens or closes its menu); a down
//   elsewhere closes the open menus;
// - hot keys: a key press of a combination a hot key holds goes to its holder alone, before
//   anything here sees it (HotKeyWorld.h);
// - monitors: events that go to this application (over its status items or windows — not the
//   click-through ones, whose events go to what lies below — key events
//   while it is in front) go to the application's event sink; all others to the global monitors
//   (key events only while trusted); both on the main loop, in arrival order. The world hands on
//   the Quartz event with its AppKit location; the facades make AppKit events of it (the global
//   monitors through platform/events, the application's sink, its local monitors, through
//   platform/start).
// Faults: event creation failing (per type, a number of times), the Nth post stalling for a time
// before it takes effect, synthesized drags ignored at one tap (of every item, or of one item at
// the HID tap, the session tap or both), monitor installs failing. The latest posts and drops are
// kept for tests to read, in a bounded journal: an hour of pointer motion takes no more memory than
// a minute of it. One mutex guards this state; it is never held while waiting, nor while the
// desktop is called. Events posted from two threads at once take effect interleaved, as two
// posters' streams would. Any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/events/EventTypes.h"

namespace tovelin::platform::desktop {

/// One event as it reached the desktop.
struct PostedEvent {
    events::Event event;
    events::EventTapLocation tap = events::EventTapLocation::hid;
    bool synthesized = true;  // false: a person's own input
    std::size_t index = 0;    // 1 for the first post since the journal was last cleared
    Instant at;               // when it took effect
};

/// An event as the window server hands it on to a monitor or to the application it goes to: the
/// event itself (event coordinates) and its location in AppKit coordinates.
struct DeliveredEvent {
    events::Event event;
    Point appKitLocation;
};

/// The event types a monitor sees: bit (1 << type number). Quartz and AppKit number the mouse,
/// key and scroll types alike, so an AppKit event mask reads the same.
using EventTypeMask = std::uint64_t;

/// One drop of the Command-drag recogniser.
struct DragDrop {
    ItemId item = 0;
    Point eventPoint;
    bool withCommand = true;  // false: released without Command, the item went back
    DropOutcome outcome;
};

class InputWorld {
  public:
    /// The input state of a desktop, made on first use; null for a null desktop.
    static std::shared_ptr<InputWorld> of(const std::shared_ptr<Desktop>& desktop);
    static std::shared_ptr<InputWorld> current();

    explicit InputWorld(const std::shared_ptr<Desktop>& desktop);
    InputWorld(const InputWorld&) = delete;
    InputWorld& operator=(const InputWorld&) = delete;

    // ---- Input ---------------------------------------------------------------------------
    /// A synthesized event posted at a tap (what events::post does).
    void post(events::EventTapLocation tap, const events::Event& event);
    /// A person's own input (the display, tests acting as the user): never stalled or ignored.
    void userInput(const events::Event& event);

    // ---- Creation ------------------------------------------------------------------------
    /// Whether an event of this type can be made now; consumes one planned failure.
    bool admitsCreation(std::optional<events::EventType> type);
    /// The next `times` creations of this type fail.
    void failEventCreation(events::EventType type, std::size_t times = SIZE_MAX);
    /// Every creation (event sources included) fails while set.
    void failAllEventCreation(bool fail);
    void clearCreationFaults();

    // ---- Post faults ---------------------------------------------------------------------
    /// Post number `nth` from now (1: the next one) blocks its thread for `duration` before it
    /// takes effect.
    void stallPost(std::size_t nth, Duration duration);
    /// Lifts the stalls not reached yet.
    void clearPostStalls();
    /// Synthesized drags at this tap reach the pointer and the monitors but not the recogniser.
    void ignoreDragsAt(events::EventTapLocation tap, bool ignore = true);
    /// Synthesized Command-drags of this one item at these taps reach the pointer and the
    /// monitors but never pick it up (an empty set lifts the fault). A person's own drags and
    /// drags of other items are not concerned.
    void ignoreCommandDragsOf(ItemId item, std::set<events::EventTapLocation> taps);
    std::set<events::EventTapLocation> ignoredCommandDragTaps(ItemId item) const;

    // ---- What happened -------------------------------------------------------------------
    /// How many of the latest events and drops the journal keeps.
    static constexpr std::size_t kPostedEventLimit = 4096;
    static constexpr std::size_t kDropLimit = 1024;
    /// The latest events that took effect (at most kPostedEventLimit), oldest first; a gap in
    /// their indices is what the journal let go of.
    std::vector<PostedEvent> postedEvents() const;
    void clearPostedEvents();
    std::size_t postCount() const;
    /// The latest drops (at most kDropLimit), oldest first.
    std::vector<DragDrop> drops() const;
    /// Every drop so far, those the journal let go of included.
    std::size_t dropCount() const;

    // ---- Cursor --------------------------------------------------------------------------
    /// Each hide belongs to the calling process; when a process ends, the window server lets go
    /// of the hides it left (as a show of each).
    void hideCursor();
    void showCursor();
    int cursorHideCount() const;
    std::size_t cursorHideCalls() const;
    std::size_t cursorShowCalls() const;
    /// Hides minus shows over every call so far, less the hides let go with an ended process: 0
    /// when the cursor was shown again exactly as often as it was hidden (a show without a hide
    /// counts too, unlike the counter).
    long long cursorHideBalance() const;

    // ---- Monitors ------------------------------------------------------------------------
    std::optional<std::uint64_t> addGlobalMonitor(EventTypeMask mask,
                                                  std::function<void(const DeliveredEvent&)> fn);
    void removeGlobalMonitor(std::uint64_t id);
    /// The next `count` installs fail.
    void failMonitorInstalls(std::size_t count);
    std::size_t monitorInstallCount() const;
    std::size_t monitorRemovalCount() const;
    std::size_t activeMonitorCount() const;
    /// Where the events that go to this application are delivered (on the loop): its event
    /// queue. Unset, they are dropped.
    void setApplicationEventSink(std::function<void(const DeliveredEvent&)> sink);

  private:
    struct Monitor {
        EventTypeMask mask = 0;
        std::function<void(const DeliveredEvent&)> fn;
        std::shared_ptr<std::atomic<bool>> active;
    };
    struct Drag {
        ItemId item = 0;
        Point downAt;  // event coordinates
        bool pickedUp = false;
    };
    struct Click {
        ItemId item = 0;
        bool right = false;
    };

    void apply(events::EventTapLocation tap, const events::Event& event, bool synthesized);
    /// `ignoresItem` tells whether a synthesized Command-drag of an item at this event's tap is
    /// ignored.
    void recognise(Desktop& d, const events::Event& event, bool dragsIgnored,
                   const std::function<bool(ItemId)>& ignoresItem);
    void press(Desktop& d, const events::Event& event, bool dragsIgnored,
               const std::function<bool(ItemId)>& ignoresItem);
    void dragMove(Desktop& d, const events::Event& event, bool dragsIgnored,
                  const std::function<bool(ItemId)>& ignoresItem);
    void release(Desktop& d, const events::Event& event, bool dragsIgnored);
    void activateWindowOwnerAt(Desktop& d, Point eventPoint);
    void dispatch(Desktop& d, const events::Event& event);

    std::weak_ptr<Desktop> desktop_;
    mutable std::mutex mutex_;
    std::map<events::EventType, std::size_t> creationFaults_;
    bool failAllCreation_ = false;
    std::size_t posts_ = 0;
    std::map<std::size_t, Duration> stalls_;
    std::set<events::EventTapLocation> ignoredTaps_;
    std::map<ItemId, std::set<events::EventTapLocation>> ignoredItemTaps_;
    std::deque<PostedEvent> log_;
    std::size_t logged_ = 0;  // events journalled since the last clearing
    std::deque<DragDrop> drops_;
    std::size_t dropCount_ = 0;
    std::optional<Drag> drag_;
    std::optional<Click> click_;
    /// Lets go of the hides of processes that ended. Under mutex_.
    void releaseEndedHidesLocked() const;
    mutable int hideCount_ = 0;
    std::size_t hideCalls_ = 0;
    std::size_t showCalls_ = 0;
    // Hides not shown again, by the hosted process that made them (0: the loop's own, never let
    // go), and how many the window server let go of with their process.
    mutable std::map<std::uint64_t, int> hidesByProcess_;
    mutable std::size_t hidesLetGo_ = 0;
    std::map<std::uint64_t, Monitor> monitors_;
    std::uint64_t nextMonitor_ = 1;
    std::size_t failInstalls_ = 0;
    std::size_t installs_ = 0;
    std::size_t removals_ = 0;
    std::function<void(const DeliveredEvent&)> sink_;
};

}  // namespace tovelin::platform::desktop
