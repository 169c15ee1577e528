/*
 * Builds input events and holds the main-thread state around them: the stack of current events,
 * the local monitors and the pointer source. An event headed for a window first passes through the
 * monitors, each receiving what the one before returned. While it is handled, a CurrentEventScope
 * keeps it on top of the stack, where Event::current() reads it. The state has no lock, so
 * everything that touches it must stay on the main thread.
 */
#include "platform/appkit/Event.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/runtime/Clock.h"

namespace tovelin::platform::appkit {

namespace {
// Main-thread state of the application's event handling. Reset with the application object
// (Application::resetShared) so each test starts without monitors.
struct MonitorEntry {
    Event::MonitorToken token;
    EventMask mask;
    // Shared so that the copy runLocalMonitors walks keeps a handler alive while it runs, even if
    // it removes its own entry.
    std::shared_ptr<Event::LocalMonitor> handler;
};
struct EventState {
    // The innermost event is last; current() returns a copy of it.
    std::vector<Event> currentStack;
    std::vector<MonitorEntry> monitors;
    std::uint64_t nextToken = 1;
    std::function<Point()> mouseLocation;
};
EventState gEventState;  // main-thread data, reset with the application object
EventState& state() {
    return gEventState;
}
}  // namespace

namespace detail {
// nextToken is left alone: a token kept from before the reset can then never match, and so remove,
// a monitor added later.
void resetEventState() {
    auto& s = state();
    s.currentStack.clear();
    s.monitors.clear();
    s.mouseLocation = nullptr;
}
}  // namespace detail

std::string describeModifierFlags(ModifierFlags m) {
    std::string s;
    // The order of these tests is the order of the signs: shift with command gives "⇧⌘". Flags not
    // tested here, such as capsLock, add nothing.
    if (has(m, ModifierFlags::control))
        s += "⌃";
    if (has(m, ModifierFlags::option))
        s += "⌥";
    if (has(m, ModifierFlags::shift))
        s += "⇧";
    if (has(m, ModifierFlags::command))
        s += "⌘";
    return s;
}

int keycode::forCharacter(char32_t c) {
    // The US layout's virtual key codes.
    static constexpr const char* kLetters = "asdfhgzxcv";  // 0 … 9
    // Capitals share their small letter's key: 'G' becomes 'g', found at index 5 below. Shift is
    // not reported; the caller has to carry it in the flags.
    if (c >= 'A' && c <= 'Z')
        c = c - 'A' + 'a';
    // The position in the string is the key code itself, so its letters must not be reordered.
    for (int i = 0; kLetters[i]; ++i) {
        if (static_cast<char32_t>(kLetters[i]) == c)
            return i;
    }
    switch (c) {
        case 'b':
            return 11;
        case 'q':
            return 12;
        case 'w':
            return 13;
        case 'e':
            return 14;
        case 'r':
            return 15;
        case 'y':
            return 16;
        case 't':
            return 17;
        case '1':
            return 18;
        case '2':
            return 19;
        case '3':
            return 20;
        case '4':
            return 21;
        case '6':
            return 22;
        case '5':
            return 23;
        case '=':
            return 24;
        case '9':
            return 25;
        case '7':
            return 26;
        case '-':
            return 27;
        case '8':
            return 28;
        case '0':
            return 29;
        case ']':
            return 30;
        case 'o':
            return 31;
        case 'u':
            return 32;
        case '[':
            return 33;
        case 'i':
            return 34;
        case 'p':
            return 35;
        case '\r':
            return returnKey;
        case 'l':
            return 37;
        case 'j':
            return 38;
        case '\'':
            return 39;
        case 'k':
            return 40;
        case ';':
            return 41;
        case '\\':
            return 42;
        case ',':
            return comma;
        case '/':
            return 44;
        case 'n':
            return 45;
        case 'm':
            return 46;
        case '.':
            return period;
        case '\t':
            return tab;
        case ' ':
            return space;
        case '`':
            return 50;
        default:
            return -1;
    }
}

Event Event::mouse(EventType type, Point location, ModifierFlags flags, int clickCount) {
    Event e;
    e.type = type;
    e.locationInWindow = location;
    e.modifierFlags = flags;
    e.clickCount = clickCount;
    // A negative button number is raised to 0, the left button's number.
    e.buttonNumber = std::max(events::mouseButtonOfEventType(static_cast<int>(type)), 0);
    e.timestamp = now();
    return e;
}

Event Event::key(EventType type, int keyCode, std::string chars, ModifierFlags flags,
                 bool isARepeat) {
    Event e;
    e.type = type;
    e.keyCode = keyCode;
    // Copied before the move on the next line; the other way round, this text would be taken from
    // a moved-from string.
    e.characters = chars;
    e.charactersIgnoringModifiers = std::move(chars);
    e.modifierFlags = flags;
    e.isARepeat = isARepeat;
    e.timestamp = now();
    return e;
}

Event Event::scroll(double dx, double dy, Point location) {
    Event e;
    e.type = EventType::scrollWheel;
    e.scrollingDeltaX = dx;
    e.scrollingDeltaY = dy;
    e.locationInWindow = location;
    e.timestamp = now();
    return e;
}

Point Event::mouseLocation() {
    auto& s = state();
    // A source that was set wins over the desktop, even when both exist.
    if (s.mouseLocation)
        return s.mouseLocation();
    if (auto desktop = desktop::Desktop::current())
        return desktop->pointerLocation();
    return Point{};
}

void setMouseLocationSource(std::function<Point()> source) {
    state().mouseLocation = std::move(source);
}

std::optional<Event> Event::current() {
    auto& s = state();
    if (s.currentStack.empty())
        return std::nullopt;
    return s.currentStack.back();
}

std::optional<Event::MonitorToken> Event::addLocalMonitorForEvents(EventMask mask,
                                                                   LocalMonitor handler) {
    // A monitor that could never run is refused, and no token number is used up.
    if (!handler || mask == 0)
        return std::nullopt;
    auto& s = state();
    MonitorToken token{s.nextToken++};
    s.monitors.push_back({token, mask, std::make_shared<LocalMonitor>(std::move(handler))});
    return token;
}

void Event::removeMonitor(MonitorToken token) {
    std::erase_if(state().monitors, [&](const MonitorEntry& m) { return m.token == token; });
}

std::size_t Event::localMonitorCount() {
    return state().monitors.size();
}

std::optional<Event> Event::runLocalMonitors(const Event& event) {
    // A copy, so a monitor may remove itself (or others) while running.
    std::vector<MonitorEntry> monitors = state().monitors;
    std::optional<Event> current = event;
    for (auto& m : monitors) {
        // Tests the type as it is now: if an earlier monitor changed the event, later masks are
        // matched against the changed type.
        if ((m.mask & maskOf(current->type)) == 0)
            continue;
        // The copy may hold monitors removed since it was taken. With A, B and C installed, if A
        // removes B, B is skipped and C still runs. One added during the walk is not in the copy
        // and waits for the next event.
        bool stillInstalled = false;
        for (auto& live : state().monitors)
            stillInstalled |= live.token == m.token;
        if (!stillInstalled)
            continue;
        // The first monitor to return nothing ends the walk, so those after it never see the
        // event.
        current = (*m.handler)(*current);
        if (!current)
            return std::nullopt;
    }
    return current;
}

CurrentEventScope::CurrentEventScope(Event event) {
    state().currentStack.push_back(std::move(event));
}
// Pops whatever is on top, so scopes must end in the reverse order of their creation, as local
// variables do. The stack may already be empty if resetEventState ran while this scope was open.
CurrentEventScope::~CurrentEventScope() {
    auto& s = state();
    if (!s.currentStack.empty())
        s.currentStack.pop_back();
}

}  // namespace tovelin::platform::appkit
