/*
 * Turns the JSON text of an input post into a list of typed commands, or into one error that says
 * what was wrong. `decodeInputPost` checks the outer shape and hands each event to `decodeOne`,
 * which reads fields through a `Reader` that checks type and range before a value is stored. Key
 * events also pass through `translateKey`, which works from two fixed tables. A bad field throws a
 * `Fault` that `decodeInputPost` catches, so a post yields either all of its commands or none.
 * Fields that an event's type does not use are ignored.
 */
#include "platform/display/InputDecoder.h"

#include <fmt/core.h>

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/appkit/Event.h"

namespace tovelin::platform::display {

namespace {

using nlohmann::json;

// Applies to both signs and includes the limit itself, as `Reader::number` compares the absolute
// value.
constexpr double kCoordinateLimit = 10'000'000;
constexpr double kScrollLimit = 10'000;
constexpr std::size_t kMaximumNameBytes = 32;
// The error texts in `decodeOne` spell out 8 and 64 as literals, so a change to this limit or the
// next must be made there too.
constexpr std::size_t kMaximumPathDepth = 8;
constexpr std::size_t kMaximumPaths = 64;

// Thrown by `Reader` and `decodeOne` and caught in `decodeInputPost`. Code that calls `decodeOne`
// from elsewhere would have to catch it as well.
struct Fault {
    std::string message;
};

/// The browser's physical key names and the platform's virtual key codes (a US keyboard).
constexpr std::pair<std::string_view, int> kCodes[] = {
    {"KeyA", 0},
    {"KeyS", 1},
    {"KeyD", 2},
    {"KeyF", 3},
    {"KeyH", 4},
    {"KeyG", 5},
    {"KeyZ", 6},
    {"KeyX", 7},
    {"KeyC", 8},
    {"KeyV", 9},
    {"KeyB", 11},
    {"KeyQ", 12},
    {"KeyW", 13},
    {"KeyE", 14},
    {"KeyR", 15},
    {"KeyY", 16},
    {"KeyT", 17},
    {"Digit1", 18},
    {"Digit2", 19},
    {"Digit3", 20},
    {"Digit4", 21},
    {"Digit6", 22},
    {"Digit5", 23},
    {"Equal", 24},
    {"Digit9", 25},
    {"Digit7", 26},
    {"Minus", 27},
    {"Digit8", 28},
    {"Digit0", 29},
    {"BracketRight", 30},
    {"KeyO", 31},
    {"KeyU", 32},
    {"BracketLeft", 33},
    {"KeyI", 34},
    {"KeyP", 35},
    {"Enter", 36},
    {"KeyL", 37},
    {"KeyJ", 38},
    {"Quote", 39},
    {"KeyK", 40},
    {"Semicolon", 41},
    {"Backslash", 42},
    {"Comma", 43},
    {"Slash", 44},
    {"KeyN", 45},
    {"KeyM", 46},
    {"Period", 47},
    {"Tab", 48},
    {"Space", 49},
    {"Backquote", 50},
    {"Backspace", 51},
    {"Escape", 53},
    {"NumpadDecimal", 65},
    {"NumpadMultiply", 67},
    {"NumpadAdd", 69},
    {"NumpadDivide", 75},
    {"NumpadEnter", 76},
    {"NumpadSubtract", 78},
    {"Numpad0", 82},
    {"Numpad1", 83},
    {"Numpad2", 84},
    {"Numpad3", 85},
    {"Numpad4", 86},
    {"Numpad5", 87},
    {"Numpad6", 88},
    {"Numpad7", 89},
    {"Numpad8", 91},
    {"Numpad9", 92},
    {"F5", 96},
    {"F6", 97},
    {"F7", 98},
    {"F3", 99},
    {"F8", 100},
    {"F9", 101},
    {"F11", 103},
    {"F10", 109},
    {"F12", 111},
    {"Home", 115},
    {"PageUp", 116},
    {"Delete", 117},
    {"F4", 118},
    {"End", 119},
    {"F2", 120},
    {"PageDown", 121},
    {"F1", 122},
    {"ArrowLeft", 123},
    {"ArrowRight", 124},
    {"ArrowDown", 125},
    {"ArrowUp", 126},
};

/// The browser's names of keys that type no character, with the platform's key code and the
/// character it reports for them (function keys in the private-use range, as the platform does).
struct NamedKey {
    std::string_view name;
    int keyCode;
    std::string_view characters;
};
// Looked up by the key's name before the physical code is considered, so a name listed here
// decides both the key code and the characters.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", 36, "\r"},
    {"Tab", 48, "\t"},
    {"Backspace", 51, "\x7f"},
    {"Escape", 53, "\x1b"},
    {"Delete", 117, "\xef\x9c\xa8"},  // U+F728
    {"ArrowUp", 126, "\xef\x9c\x80"},
    {"ArrowDown", 125, "\xef\x9c\x81"},
    {"ArrowLeft", 123, "\xef\x9c\x82"},
    {"ArrowRight", 124, "\xef\x9c\x83"},
    {"Home", 115, "\xef\x9c\xa9"},
    {"End", 119, "\xef\x9c\xab"},
    {"PageUp", 116, "\xef\x9c\xac"},
    {"PageDown", 121, "\xef\x9c\xad"},
    {"F1", 122, "\xef\x9c\x84"},
    {"F2", 120, "\xef\x9c\x85"},
    {"F3", 99, "\xef\x9c\x86"},
    {"F4", 118, "\xef\x9c\x87"},
    {"F5", 96, "\xef\x9c\x88"},
    {"F6", 97, "\xef\x9c\x89"},
    {"F7", 98, "\xef\x9c\x8a"},
    {"F8", 100, "\xef\x9c\x8b"},
    {"F9", 101, "\xef\x9c\x8c"},
    {"F10", 109, "\xef\x9c\x8d"},
    {"F11", 103, "\xef\x9c\x8e"},
    {"F12", 111, "\xef\x9c\x8f"},
};

// The number of entries also limits how long an event's modifier list may be, so adding a name
// here raises that limit.
constexpr std::pair<std::string_view, std::uint64_t> kModifiers[] = {
    {"command", static_cast<std::uint64_t>(appkit::ModifierFlags::command)},
    {"option", static_cast<std::uint64_t>(appkit::ModifierFlags::option)},
    {"control", static_cast<std::uint64_t>(appkit::ModifierFlags::control)},
    {"shift", static_cast<std::uint64_t>(appkit::ModifierFlags::shift)},
    {"capsLock", static_cast<std::uint64_t>(appkit::ModifierFlags::capsLock)},
    {"function", static_cast<std::uint64_t>(appkit::ModifierFlags::function)},
};

/// The number of Unicode scalars in valid UTF-8 (the JSON parser has checked validity).
std::size_t scalarCount(std::string_view s) {
    // Counts the bytes that are not continuation bytes (10xxxxxx). A two-byte letter such as "é"
    // has one lead byte and one continuation byte, and counts as 1.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

/// Reads one event's fields, throwing a Fault that names the first bad one.
class Reader {
  public:
    // Keeps a reference to the object, not a copy, so the parsed post must outlive the reader. The
    // path is used only in messages.
    Reader(const json& object, std::string path) : o_(object), path_(std::move(path)) {}

    // Being noreturn lets the checks below go straight on to use the value. A message reads like
    // "events[2].x: missing".
    [[noreturn]] void fault(std::string_view field, std::string_view what) const {
        throw Fault{fmt::format("{}.{}: {}", path_, field, what)};
    }
    // A null pointer means the field is absent. A field present with a JSON null is found, so it
    // fails the type checks instead of taking a default.
    const json* find(std::string_view field) const {
        auto it = o_.find(field);
        return it == o_.end() ? nullptr : &*it;
    }
    // The limit is in bytes, not characters. `required` asks only that the field is present; an
    // empty text passes.
    std::string text(std::string_view field, std::size_t maxBytes, bool required = true) const {
        const json* v = find(field);
        if (!v) {
            if (required)
                fault(field, "missing");
            return {};
        }
        if (!v->is_string())
            fault(field, "expected a text");
        const auto& s = v->get_ref<const std::string&>();
        if (s.size() > maxBytes)
            fault(field, fmt::format("longer than {} bytes", maxBytes));
        return s;
    }
    // Whole numbers and fractions are both accepted. The fallback stands in for an absent field
    // only, never for a bad one.
    double number(std::string_view field, double limit, std::optional<double> fallback = {}) const {
        const json* v = find(field);
        if (!v) {
            if (fallback)
                return *fallback;
            fault(field, "missing");
        }
        if (!v->is_number())
            fault(field, "expected a number");
        double d = v->get<double>();
        if (!std::isfinite(d) || std::abs(d) > limit)
            fault(field, fmt::format("expected a finite number within ±{}", limit));
        return d;
    }
    std::uint64_t whole(std::string_view field, std::uint64_t max,
                        std::optional<std::uint64_t> fallback = {}) const {
        const json* v = find(field);
        if (!v) {
            if (fallback)
                return *fallback;
            fault(field, "missing");
        }
        // The parser stores a number as unsigned only when it is written without a sign, fraction
        // or exponent and fits 64 bits, so -1 and 1.0 are both refused.
        if (!v->is_number_unsigned())
            fault(field, "expected a whole number");
        auto n = v->get<std::uint64_t>();
        if (n > max)
            fault(field, fmt::format("larger than {}", max));
        return n;
    }
    // An absent flag is false, but 0, 1 or "true" is an error.
    bool flag(std::string_view field) const {
        const json* v = find(field);
        if (!v)
            return false;
        if (!v->is_boolean())
            fault(field, "expected true or false");
        return v->get<bool>();
    }
    // Returns a view of the matching entry in `names`, not of the text that was read: `s` ends
    // with this call, while the tables stay for the life of the program.
    template <std::size_t N>
    std::string_view choice(std::string_view field, const std::string_view (&names)[N],
                            std::optional<std::string_view> fallback = {}) const {
        const json* v = find(field);
        if (!v && fallback)
            return *fallback;
        // Reports an absent field as missing when there is no fallback. It also bounds the value
        // to 32 bytes, and so the part of it quoted in the message below.
        std::string s = text(field, kMaximumNameBytes);
        for (auto name : names)
            if (s == name)
                return name;
        fault(field, fmt::format("unknown value \"{}\"", s));
    }
    std::uint64_t modifiers() const {
        const json* v = find("modifiers");
        if (!v)
            return 0;
        // Counts entries before looking at them. A repeated name sets the same bit again and does
        // no harm, but seven entries are refused even if they repeat.
        if (!v->is_array() || v->size() > std::size(kModifiers))
            fault("modifiers", "expected a list of modifier names");
        std::uint64_t flags = 0;
        for (const auto& m : *v) {
            bool known = false;
            if (m.is_string())
                for (const auto& [name, bit] : kModifiers)
                    if (m.get_ref<const std::string&>() == name) {
                        flags |= bit;
                        known = true;
                    }
            if (!known)
                fault("modifiers", "unknown modifier");
        }
        return flags;
    }
    // Braces evaluate left to right, so when both coordinates are bad the message names x.
    Point point() const { return {number("x", kCoordinateLimit), number("y", kCoordinateLimit)}; }

  private:
    const json& o_;
    std::string path_;
};

constexpr std::string_view kTypes[] = {"mouse", "scroll", "key", "text", "modal", "window", "pane"};
constexpr std::string_view kMousePhases[] = {"down", "up", "move", "drag"};
constexpr std::string_view kKeyPhases[] = {"down", "up"};
constexpr std::string_view kButtons[] = {"left", "right"};
constexpr std::string_view kModalActions[] = {"button", "item", "dismiss", "text", "choose"};
constexpr std::string_view kWindowActions[] = {"close"};
constexpr std::string_view kPaneActions[] = {"toggle", "close"};

// The index goes into every message, so the sender can tell which event of the post was refused.
InputCommand decodeOne(const json& e, std::size_t index) {
    std::string path = fmt::format("events[{}]", index);
    if (!e.is_object())
        throw Fault{path + ": expected an object"};
    Reader r(e, path);
    InputCommand c;
    // Read first, as it decides which other fields are looked at. An unknown type fails here,
    // which is what lets the last branch below assume a window event.
    std::string_view type = r.choice("type", kTypes);
    if (type == "mouse") {
        c.kind = InputCommand::Kind::mouse;
        auto phase = r.choice("phase", kMousePhases);
        // The last case needs no test: `choice` has already limited the phase to the four names,
        // so what remains is "drag".
        c.phase = phase == "down"   ? InputCommand::Phase::down
                  : phase == "up"   ? InputCommand::Phase::up
                  : phase == "move" ? InputCommand::Phase::moved
                                    : InputCommand::Phase::dragged;
        c.rightButton = r.choice("button", kButtons, "left") == "right";
        // Accepts 0 to 3 and takes 1 when absent. The bound is also what makes the cast to int
        // lossless.
        c.clickCount = static_cast<int>(r.whole("clicks", 3, 1));
        c.location = r.point();
        c.flags = r.modifiers();
    } else if (type == "scroll") {
        c.kind = InputCommand::Kind::scroll;
        c.location = r.point();
        c.deltaX = r.number("dx", kScrollLimit, 0.0);
        c.deltaY = r.number("dy", kScrollLimit, 0.0);
        c.flags = r.modifiers();
    } else if (type == "key") {
        c.kind = InputCommand::Kind::key;
        c.phase = r.choice("phase", kKeyPhases) == "down" ? InputCommand::Phase::down
                                                          : InputCommand::Phase::up;
        std::string key = r.text("key", kMaximumNameBytes);
        // Optional: an absent code becomes an empty text, matches no physical key, and leaves
        // `translateKey` to work from `key` alone.
        std::string code = r.text("code", kMaximumNameBytes, false);
        auto translated = translateKey(key, code);
        // Names that are neither in the table nor a single character, such as "Shift", end here
        // and fail the whole post.
        if (!translated)
            r.fault("key", fmt::format("unknown key \"{}\"", key));
        c.keyCode = translated->keyCode;
        c.characters = translated->characters;
        c.isRepeat = r.flag("repeat");
        c.flags = r.modifiers();
    } else if (type == "text") {
        c.kind = InputCommand::Kind::text;
        c.characters = r.text("text", kMaximumTextBytes);
    } else if (type == "modal") {
        c.kind = InputCommand::Kind::modal;
        c.session = r.whole("session", UINT32_MAX);
        auto action = r.choice("action", kModalActions);
        if (action == "button") {
            c.modalAction = InputCommand::ModalAction::button;
            c.button = r.whole("button", 63);
        } else if (action == "item") {
            c.modalAction = InputCommand::ModalAction::item;
            const json* p = r.find("path");
            // The null test has to come first, since the others dereference `p`. An empty path is
            // refused because it would name no item.
            if (!p || !p->is_array() || p->empty() || p->size() > kMaximumPathDepth)
                r.fault("path", "expected a list of 1 to 8 item indexes");
            for (const auto& i : *p) {
                // The type test guards the conversion after it, so a negative number or a text is
                // refused before it is read as an index.
                if (!i.is_number_unsigned() || i.get<std::uint64_t>() > 999)
                    r.fault("path", "expected item indexes below 1000");
                c.itemPath.push_back(i.get<std::size_t>());
            }
        } else if (action == "text") {
            c.modalAction = InputCommand::ModalAction::text;
            c.characters = r.text("text", kMaximumTextBytes);
        } else if (action == "choose") {
            c.modalAction = InputCommand::ModalAction::choose;
            const json* p = r.find("paths");
            // Unlike an item path, this list may be empty; only a missing, wrongly typed or too
            // long one is refused.
            if (!p || !p->is_array() || p->size() > kMaximumPaths)
                r.fault("paths", "expected a list of at most 64 paths");
            for (const auto& s : *p) {
                // Order matters: `get_ref` may be used only once the entry is known to be a text.
                if (!s.is_string() || s.get_ref<const std::string&>().empty() ||
                    s.get_ref<const std::string&>().size() > kMaximumTextBytes)
                    r.fault("paths", "expected paths of 1 to 4096 bytes");
                c.paths.push_back(s.get<std::string>());
            }
        } else {
            c.modalAction = InputCommand::ModalAction::dismiss;
        }
    } else if (type == "pane") {
        c.kind = InputCommand::Kind::pane;
        // True for "toggle", false for "close"; `choice` lets no other action through.
        c.paneSwitch = r.choice("action", kPaneActions) == "toggle";
    } else {
        c.kind = InputCommand::Kind::window;
        // The bound makes the cast lossless. The action is still read although "close" is the only
        // one and its result is dropped, so that a missing or unknown action is an error.
        c.window = static_cast<std::uint32_t>(r.whole("number", UINT32_MAX));
        (void)r.choice("action", kWindowActions);
    }
    return c;
}

}  // namespace

// Tries the named keys first, then a single character. "a" with code "KeyA" gives key code 0 and
// "a". The characters come from `key` and, for ordinary characters, the key code from `code`, so
// on a layout where the key "KeyQ" types "a" the result is 12 with "a".
std::optional<KeyTranslation> translateKey(std::string_view key, std::string_view code) {
    int fromCode = -1;
    for (const auto& [name, value] : kCodes)
        if (name == code)
            fromCode = value;
    for (const auto& named : kNamedKeys)
        if (named.name == key)
            return KeyTranslation{named.keyCode, std::string(named.characters)};
    // Refuses an empty key and any unnamed key of more than one scalar. A letter followed by a
    // separate combining accent is two scalars and is refused too.
    if (key.empty() || scalarCount(key) != 1)
        return std::nullopt;
    // Comes before the physical code is used, so a space has the same key code whatever `code`
    // says.
    if (key == " ")
        return KeyTranslation{appkit::keycode::space, " "};
    int keyCode = fromCode;
    // Without a known physical code, a one-byte character is looked up by its lower-case form, so
    // "A" and "a" give the same key code. A longer character such as "é" keeps -1.
    if (keyCode < 0 && key.size() == 1) {
        auto c = static_cast<unsigned char>(key[0]);
        keyCode = appkit::keycode::forCharacter(static_cast<char32_t>(std::tolower(c)));
    }
    return KeyTranslation{keyCode, std::string(key)};
}

// Checks go from the outside in: JSON, object, list, count, then the events in order. The first
// failure ends the decoding and is the only one reported.
Result<std::vector<InputCommand>> decodeInputPost(std::string_view body) {
    auto error = [](std::string message) {
        return fail(makeError("Display", 400, std::move(message)));
    };
    // The false turns parse exceptions off; bad input comes back as a discarded value, tested
    // next.
    json post = json::parse(body, nullptr, false);
    if (post.is_discarded())
        return error("the post is not JSON");
    if (!post.is_object())
        return error("the post must be an object");
    auto events = post.find("events");
    if (events == post.end() || !events->is_array())
        return error("events: expected a list");
    // Checked before the reserve and the loop, so the size of a post's list cannot drive the
    // allocation or the work.
    if (events->empty() || events->size() > kMaximumEventsPerPost)
        return error(fmt::format("events: expected 1 to {} events", kMaximumEventsPerPost));
    std::vector<InputCommand> out;
    out.reserve(events->size());
    // Commands decoded before a failing event are dropped with `out`. The second handler turns an
    // exception from the JSON library into an error result too, instead of letting it reach the
    // caller.
    try {
        for (std::size_t i = 0; i < events->size(); ++i)
            out.push_back(decodeOne((*events)[i], i));
    } catch (const Fault& f) {
        return error(f.message);
    } catch (const json::exception& e) {
        return error(std::string("unreadable event: ") + e.what());
    }
    return out;
}

}  // namespace tovelin::platform::display
