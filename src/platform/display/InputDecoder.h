#pragma once
// What the display page posts back: a person's input, decoded and checked before any of it acts.
//
// A post is one JSON object {"events": [...]}, 1 to 256 events in the order they happened (the
// page sends one post at a time, so order holds across posts too). Each event names its type:
//   {"type": "mouse", "phase": "down"|"up"|"move"|"drag", "button": "left"|"right",
//    "x": …, "y": …, "clicks": 1, "modifiers": ["command", "option", "control", "shift"]}
//   {"type": "scroll", "x": …, "y": …, "dx": …, "dy": …, "modifiers": [...]}   (lines; +dy is up)
//   {"type": "key", "phase": "down"|"up", "key": "a", "code": "KeyA", "repeat": false,
//    "modifiers": [...]}                       (the browser's key and code names)
//   {"type": "text", "text": "…"}             (pasted text for the focused field)
//   {"type": "modal", "session": 3, "action": "button", "button": 0}
//        action "item" with "path": [2, 0]; "dismiss"; "text" with "text"; "choose" with "paths"
//   {"type": "window", "number": 12, "action": "close"}
// Points are global event coordinates (origin top-left of the primary screen, y down). Anything
// else — another shape, an unknown name, a number that is not finite or lies beyond ±10 000 000, a
// text over 4096 bytes — rejects the whole post with an error naming the first fault, and nothing
// of it acts. Pure functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/geometry/Geometry.h"

namespace tovelin::platform::display {

inline constexpr std::size_t kMaximumEventsPerPost = 256;
inline constexpr std::size_t kMaximumTextBytes = 4096;

struct InputCommand {
    enum class Kind { mouse, scroll, key, text, modal, window, pane };
    enum class Phase { down, up, moved, dragged };
    enum class ModalAction { button, item, dismiss, text, choose };

    Kind kind = Kind::mouse;
    Phase phase = Phase::down;  // mouse, key (down or up)
    bool rightButton = false;
    int clickCount = 1;
    Point location;           // event coordinates
    std::uint64_t flags = 0;  // modifier flags, the platform's bits (Command 1 << 20, …)
    double deltaX = 0, deltaY = 0;
    int keyCode = -1;        // the platform's virtual key code, -1 when the key has none
    std::string characters;  // key: what it types; text: the text
    bool isRepeat = false;
    std::uint64_t session = 0;  // modal: the session the answer is for
    ModalAction modalAction = ModalAction::dismiss;
    std::size_t button = 0;
    std::vector<std::size_t> itemPath;
    std::vector<std::string> paths;
    std::uint32_t window = 0;  // window: its number
    bool paneSwitch = false;   // pane: true to flip Tovelin's switch, false to close the pane

    bool operator==(const InputCommand&) const = default;
};

/// The commands of one post, or the first fault ("events[2].x: expected a finite number").
Result<std::vector<InputCommand>> decodeInputPost(std::string_view body);

/// The platform's key code and characters for a browser key ("Enter" → 36 and "\r", "a" → 0 and
/// "a"); none for a name it does not know.
struct KeyTranslation {
    int keyCode = -1;
    std::string characters;
};
std::optional<KeyTranslation> translateKey(std::string_view key, std::string_view code);

}  // namespace tovelin::platform::display
