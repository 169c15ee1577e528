// What the page posts back: every event kind decodes to the platform's terms, and anything else
// rejects the whole post with a message naming the fault.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/appkit/Event.h"
#include "platform/display/InputDecoder.h"

namespace tovelin::platform::display {
namespace {

using appkit::ModifierFlags;

// Feeds post bodies to the decoder and checks either the commands that come out or the message
// that comes back. Tests of valid input go through a helper that wraps one event in the post's
// envelope and returns its command, so they can compare fields directly. The rejection test
// supplies entire posts, because there the envelope, the list's length and the position of the bad
// event all matter. Modifier flags are compared as integers, the form in which a command carries
// them.
std::uint64_t bits(ModifierFlags f) {
    return static_cast<std::uint64_t>(f);
}

// A failed decode is recorded as a test failure and a default command is returned, so the caller's
// field checks still run. Fatal assertions cannot be used here because the function returns a
// value.
InputCommand only(const std::string& event) {
    auto decoded = decodeInputPost(R"({"events":[)" + event + "]}");
    // The error may be read only when there is no value, hence the condition inside the message.
    EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : decoded.error().message);
    if (!decoded || decoded->size() != 1)
        return {};
    return decoded->front();
}

TEST(InputDecoder, MouseEventsKeepButtonPhasePointClicksAndModifiers) {
    InputCommand c = only(
        R"({"type":"mouse","phase":"down","button":"right","x":812.5,"y":11,"clicks":2,
            "modifiers":["command","option","control","shift"]})");
    EXPECT_EQ(c.kind, InputCommand::Kind::mouse);
    EXPECT_EQ(c.phase, InputCommand::Phase::down);
    EXPECT_TRUE(c.rightButton);
    EXPECT_EQ(c.clickCount, 2);
    EXPECT_EQ(c.location, (Point{812.5, 11}));
    EXPECT_EQ(c.flags, bits(ModifierFlags::command | ModifierFlags::option |
                            ModifierFlags::control | ModifierFlags::shift));

    // Left out, the button means left, the click count is 1 and there are no modifiers. A negative
    // x is accepted, as on a desktop whose screens extend to the left of the origin.
    InputCommand drag = only(R"({"type":"mouse","phase":"drag","x":-20,"y":3})");
    EXPECT_EQ(drag.phase, InputCommand::Phase::dragged);
    EXPECT_FALSE(drag.rightButton);
    EXPECT_EQ(drag.clickCount, 1);
    EXPECT_EQ(drag.flags, 0u);
    EXPECT_EQ(only(R"({"type":"mouse","phase":"move","x":1,"y":2})").phase,
              InputCommand::Phase::moved);
}

TEST(InputDecoder, KeysBecomeThePlatformsKeyCodesAndCharacters) {
    struct Row {
        const char* event;
        int keyCode;
        std::string characters;
    };
    // The key code follows the physical key in "code" when that is given, while the characters
    // follow "key". So "é" typed on KeyE gives code 14 and the text "é". Named keys turn into a
    // character as well, such as a carriage return for Enter.
    const Row rows[] = {
        {R"({"type":"key","phase":"down","key":"a","code":"KeyA"})", 0, "a"},
        {R"({"type":"key","phase":"down","key":"Q","code":"KeyQ","modifiers":["shift"]})", 12, "Q"},
        {R"({"type":"key","phase":"down","key":"q"})", 12, "q"},  // no code: the US layout's
        {R"({"type":"key","phase":"down","key":"é","code":"KeyE"})", 14, "é"},
        {R"({"type":"key","phase":"down","key":"Enter","code":"Enter"})", 36, "\r"},
        {R"({"type":"key","phase":"down","key":"Escape","code":"Escape"})", 53, "\x1b"},
        {R"({"type":"key","phase":"down","key":" ","code":"Space"})", 49, " "},
        {R"({"type":"key","phase":"down","key":"Backspace"})", 51, "\x7f"},
        {R"({"type":"key","phase":"up","key":"ArrowDown"})", 125, "\xef\x9c\x81"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        InputCommand c = only(row.event);
        EXPECT_EQ(c.kind, InputCommand::Kind::key);
        EXPECT_EQ(c.keyCode, row.keyCode);
        EXPECT_EQ(c.characters, row.characters);
    }
    // A repeat marker does not make the event invalid, and the phase is still read from its own
    // field.
    EXPECT_EQ(only(R"({"type":"key","phase":"up","key":"a","repeat":true})").phase,
              InputCommand::Phase::up);
}

TEST(InputDecoder, ScrollTextModalAndWindowCommands) {
    // Only dy is given, so the horizontal delta must come out as 0 and not as a missing-field
    // error.
    InputCommand scroll = only(R"({"type":"scroll","x":5,"y":6,"dy":-3})");
    EXPECT_EQ(scroll.kind, InputCommand::Kind::scroll);
    EXPECT_EQ(scroll.deltaY, -3);
    EXPECT_EQ(scroll.deltaX, 0);

    EXPECT_EQ(only(R"({"type":"text","text":"héllo"})").characters, "héllo");

    InputCommand button = only(R"({"type":"modal","session":4,"action":"button","button":1})");
    EXPECT_EQ(button.session, 4u);
    EXPECT_EQ(button.modalAction, InputCommand::ModalAction::button);
    EXPECT_EQ(button.button, 1u);
    // The path keeps its order, so [2,0] stays different from [0,2].
    InputCommand item = only(R"({"type":"modal","session":4,"action":"item","path":[2,0]})");
    EXPECT_EQ(item.itemPath, (std::vector<std::size_t>{2, 0}));
    InputCommand choose =
        only(R"({"type":"modal","session":1,"action":"choose","paths":["/Users/a/x.json"]})");
    EXPECT_EQ(choose.paths, std::vector<std::string>{"/Users/a/x.json"});
    EXPECT_EQ(only(R"({"type":"modal","session":1,"action":"dismiss"})").modalAction,
              InputCommand::ModalAction::dismiss);

    InputCommand close = only(R"({"type":"window","number":12,"action":"close"})");
    EXPECT_EQ(close.kind, InputCommand::Kind::window);
    EXPECT_EQ(close.window, 12u);
}

TEST(InputDecoder, RejectsTheWholePostAtItsFirstFault) {
    // Builds 257 events, one more than a post may hold. Each event is valid by itself, so only the
    // count can cause the rejection. The comma goes before every event but the first.
    const std::string many = [] {
        std::string s = R"({"events":[)";
        for (int i = 0; i < 257; ++i)
            s += std::string(i ? "," : "") + R"({"type":"text","text":"a"})";
        return s + "]}";
    }();
    struct Row {
        std::string post;
        const char* message;
    };
    // Each row pins the exact message, with the event's index counted from zero and the field at
    // fault. In the post with a text event followed by a mouse event without y, the first is
    // valid, so the message names events[1].y. Of the numeric rows, 1e308 is finite yet still
    // refused, because it is beyond the range.
    const Row rows[] = {
        {"not json", "the post is not JSON"},
        {"[]", "the post must be an object"},
        {R"({"events":{}})", "events: expected a list"},
        {R"({"events":[]})", "events: expected 1 to 256 events"},
        {many, "events: expected 1 to 256 events"},
        {R"({"events":[1]})", "events[0]: expected an object"},
        {R"({"events":[{"type":"paste"}]})", "events[0].type: unknown value \"paste\""},
        {R"({"events":[{"type":"text","text":"a"},{"type":"mouse","phase":"down","x":1}]})",
         "events[1].y: missing"},
        {R"({"events":[{"type":"mouse","phase":"down","x":1e308,"y":0}]})",
         "events[0].x: expected a finite number within ±10000000"},
        {R"({"events":[{"type":"mouse","phase":"down","x":1,"y":0,"modifiers":["hyper"]}]})",
         "events[0].modifiers: unknown modifier"},
        {R"({"events":[{"type":"mouse","phase":"down","x":1,"y":0,"clicks":9}]})",
         "events[0].clicks: larger than 3"},
        {R"({"events":[{"type":"key","phase":"down","key":"Shift"}]})",
         "events[0].key: unknown key \"Shift\""},
        {R"({"events":[{"type":"text","text":")" + std::string(4097, 'a') + R"("}]})",
         "events[0].text: longer than 4096 bytes"},
        {R"({"events":[{"type":"modal","session":-1,"action":"dismiss"}]})",
         "events[0].session: expected a whole number"},
        {R"({"events":[{"type":"modal","session":1,"action":"item","path":[]}]})",
         "events[0].path: expected a list of 1 to 8 item indexes"},
        {R"({"events":[{"type":"window","number":3,"action":"zoom"}]})",
         "events[0].action: unknown value \"zoom\""},
    };
    for (const auto& row : rows) {
        // The trace is cut to 80 characters because two of the posts run to thousands.
        SCOPED_TRACE(row.post.substr(0, 80));
        auto decoded = decodeInputPost(row.post);
        // This check is fatal since the next line reads the error, which exists only when decoding
        // failed.
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().message, row.message);
    }
}

}  // namespace
}  // namespace tovelin::platform::display
