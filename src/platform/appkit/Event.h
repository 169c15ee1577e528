#pragma once
// Input events as the application sees them: mouse, key and scroll events with AppKit's type
// numbers and modifier bits; the application's *current event* (what `NSApp.currentEvent` reads
// while an action runs); the in-application event monitors that see key and mouse events before
// the window they go to; and the pointer position in global AppKit coordinates.
//
// Everything here is main-thread state: actions, monitors and the current event belong to the
// main loop. The current event is a stack, so an action that runs a modal session (which handles
// events of its own) finds its own event again when the session ends.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/events/EventTypeTable.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Time.h"

namespace tovelin::platform::appkit {

/// AppKit's event type numbers: Quartz's, and AppKit's own kinds.
enum class EventType : int {
#define TOVELIN_EVENT_TYPE_ENUMERATOR(name, number, button) name = number,
    TOVELIN_SHARED_EVENT_TYPES(TOVELIN_EVENT_TYPE_ENUMERATOR)
        TOVELIN_APPKIT_EVENT_TYPES(TOVELIN_EVENT_TYPE_ENUMERATOR)
#undef TOVELIN_EVENT_TYPE_ENUMERATOR
};

/// Modifier flags with AppKit's bit values.
enum class ModifierFlags : std::uint32_t {
    none = 0,
    capsLock = 1u << 16,
    shift = 1u << 17,
    control = 1u << 18,
    option = 1u << 19,
    command = 1u << 20,
    numericPad = 1u << 21,
    help = 1u << 22,
    function = 1u << 23,
};
constexpr ModifierFlags operator|(ModifierFlags a, ModifierFlags b) {
    return static_cast<ModifierFlags>(static_cast<std::uint32_t>(a) |
                                      static_cast<std::uint32_t>(b));
}
constexpr ModifierFlags operator&(ModifierFlags a, ModifierFlags b) {
    return static_cast<ModifierFlags>(static_cast<std::uint32_t>(a) &
                                      static_cast<std::uint32_t>(b));
}
constexpr bool has(ModifierFlags set, ModifierFlags m) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(m)) != 0;
}
/// The flags a key equivalent compares: Command, Shift, Option and Control.
constexpr ModifierFlags deviceIndependent(ModifierFlags m) {
    return m & (ModifierFlags::command | ModifierFlags::shift | ModifierFlags::option |
                ModifierFlags::control);
}
/// "⌘⇧" style text of the flags, in the platform's order (⌃⌥⇧⌘).
std::string describeModifierFlags(ModifierFlags m);

/// Virtual key codes the system names.
namespace keycode {
inline constexpr int returnKey = 36;
inline constexpr int tab = 48;
inline constexpr int space = 49;
inline constexpr int deleteKey = 51;
inline constexpr int escape = 53;
inline constexpr int leftArrow = 123;
inline constexpr int rightArrow = 124;
inline constexpr int downArrow = 125;
inline constexpr int upArrow = 126;
inline constexpr int v = 9;
inline constexpr int q = 12;
inline constexpr int comma = 43;
inline constexpr int period = 47;
/// The key code of a character on a US keyboard ("a" → 0, "1" → 18), or -1.
int forCharacter(char32_t c);
}  // namespace keycode

/// A mask of event types for monitors: bit (1 << type).
using EventMask = std::uint64_t;
constexpr EventMask maskOf(EventType t) {
    return EventMask{1} << static_cast<int>(t);
}
constexpr EventMask operator|(EventType a, EventType b) {
    return maskOf(a) | maskOf(b);
}
inline constexpr EventMask anyEventMask = ~EventMask{0};

struct Event {
    EventType type = EventType::applicationDefined;
    ModifierFlags modifierFlags = ModifierFlags::none;
    /// 0 left, 1 right, 2 and up other buttons.
    int buttonNumber = 0;
    int clickCount = 0;
    /// In the window's content (top-left origin, y down: the view layer's coordinates).
    Point locationInWindow;
    int windowNumber = 0;
    int keyCode = -1;
    std::string characters;
    std::string charactersIgnoringModifiers;
    bool isARepeat = false;
    double scrollingDeltaX = 0, scrollingDeltaY = 0;
    Instant timestamp;
    /// The Quartz event's source process: who posted a synthesized event; 0 for a person's input.
    int sourcePid = 0;

    static Event mouse(EventType type, Point location = {},
                       ModifierFlags flags = ModifierFlags::none, int clickCount = 1);
    /// A key event; `characters` defaults to the characters ignoring modifiers.
    static Event key(EventType type, int keyCode, std::string charactersIgnoringModifiers,
                     ModifierFlags flags = ModifierFlags::none, bool isARepeat = false);
    static Event scroll(double deltaX, double deltaY, Point location = {});

    bool isMouse() const { return events::isMouseEventType(static_cast<int>(type)); }
    bool isKey() const { return type == EventType::keyDown || type == EventType::keyUp; }

    /// The pointer position in global AppKit coordinates (bottom-left origin, y up).
    static Point mouseLocation();
    /// The event being handled on the main thread, if any.
    static std::optional<Event> current();

    /// Token of an in-application monitor.
    struct MonitorToken {
        std::uint64_t value = 0;
        bool operator==(const MonitorToken&) const = default;
    };
    /// A monitor sees every event of the mask that goes to one of the application's windows,
    /// before the window; it returns the event (possibly changed) to pass it on, or nullopt to
    /// consume it. Monitors run in the order they were added.
    using LocalMonitor = std::function<std::optional<Event>(const Event&)>;
    static std::optional<MonitorToken> addLocalMonitorForEvents(EventMask mask,
                                                                LocalMonitor handler);
    static void removeMonitor(MonitorToken token);
    /// Runs the local monitors over an event headed for one of our windows; nullopt when one
    /// consumed it. Windows call this before handling input.
    static std::optional<Event> runLocalMonitors(const Event& event);
    static std::size_t localMonitorCount();
};

/// Sets the current event for its lifetime (actions, key handling); nests.
class CurrentEventScope {
  public:
    explicit CurrentEventScope(Event event);
    ~CurrentEventScope();
    CurrentEventScope(const CurrentEventScope&) = delete;
    CurrentEventScope& operator=(const CurrentEventScope&) = delete;
};

/// Where the pointer is: the platform's answer for `Event::mouseLocation()`. Unless a source is
/// set, it is the current desktop's pointer (the origin without a desktop).
void setMouseLocationSource(std::function<Point()> source);

namespace detail {
/// Drops the monitors, the current events and the pointer source (with the application object).
void resetEventState();
}  // namespace detail

}  // namespace tovelin::platform::appkit
