// The display on a small desktop: input posted to the page's server reaches the desktop as a
// person's input events, in order, and the state it publishes follows what the input did.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/desktop/InputWorld.h"
#include "platform/display/Display.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::display {
namespace {

using test::ScenarioBuilder;
using test::TestDesktop;

class DisplayTest : public ::testing::Test {
  protected:
    TestDesktop d{ScenarioBuilder()
                      .laptop()
                      .app("com.example.a", "Alpha")
                      .item("a.icon", 30)
                      .app("com.example.b", "Beta")
                      .item("b.icon", 30)};
    std::shared_ptr<Display> display;

    void SetUp() override {
        Display::Options o;
        o.refresh = Duration::zero();
        o.server.token = "0123456789abcdef0123456789abcdef";
        auto started = Display::start(d.desktopPointer(), o);
        ASSERT_TRUE(started.has_value()) << started.error().message;
        display = *started;
    }

    /// Posts input the way the page does and lets the main loop apply it.
    int post(const nlohmann::json& events) {
        HttpRequest r;
        r.method = "POST";
        r.path = "/" + display->server().token() + "/input";
        r.headers["host"] = "127.0.0.1:" + std::to_string(display->server().port());
        r.headers["content-type"] = "application/json";
        r.body = nlohmann::json{{"events", events}}.dump();
        int status = display->server().handle(r).status;
        d.runUntilIdle();
        return status;
    }
    nlohmann::json published() {
        HttpRequest r;
        r.method = "GET";
        r.path = "/" + display->server().token() + "/state";
        r.headers["host"] = "127.0.0.1:" + std::to_string(display->server().port());
        return nlohmann::json::parse(display->server().handle(r).body);
    }
    Point centre(desktop::ItemId id) { return d.desktop().toEventRect(d.info(id).frame).center(); }
};

TEST_F(DisplayTest, PostedInputReachesTheDesktopAsAPersonsEventsInOrder) {
    Point p = centre(d.item("a.icon"));
    ASSERT_EQ(
        post({{{"type", "mouse"}, {"phase", "move"}, {"x", p.x}, {"y", p.y}},
              {{"type", "mouse"},
               {"phase", "down"},
               {"button", "right"},
               {"x", p.x},
               {"y", p.y},
               {"modifiers", {"option"}}},
              {{"type", "mouse"}, {"phase", "up"}, {"button", "right"}, {"x", p.x}, {"y", p.y}},
              {{"type", "scroll"}, {"x", p.x}, {"y", p.y}, {"dy", 2}},
              {{"type", "key"}, {"phase", "down"}, {"key", "a"}, {"code", "KeyA"}}}),
        202);
    auto events = desktop::InputWorld::of(d.desktopPointer())->postedEvents();
    ASSERT_EQ(events.size(), 5u);
    using T = events::EventType;
    const T types[] = {T::mouseMoved, T::rightMouseDown, T::rightMouseUp, T::scrollWheel,
                       T::keyDown};
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].event.type, types[i]);
        EXPECT_FALSE(events[i].synthesized);
    }
    EXPECT_EQ(events[1].event.location, p);
    EXPECT_EQ(events[1].event.button, events::MouseButton::right);
    EXPECT_EQ(events[1].event.flags, events::flag::alternate);
    EXPECT_EQ(events[3].event.scrollDeltaY, 2);
    EXPECT_EQ(events[4].event.keyCode, 0);
    EXPECT_EQ(d.desktop().toEventPoint(d.desktop().pointerLocation()), p);
}

TEST_F(DisplayTest, ACommandDragFromThePageMovesAnIconAndThePageSeesIt) {
    auto a = d.item("a.icon"), b = d.item("b.icon");
    Point from = centre(b), to = centre(a);
    to.x += 12;  // right of a's centre: b lands right of a
    const nlohmann::json command = {"command"};
    ASSERT_EQ(post({{{"type", "mouse"},
                     {"phase", "down"},
                     {"x", from.x},
                     {"y", from.y},
                     {"modifiers", command}},
                    {{"type", "mouse"},
                     {"phase", "drag"},
                     {"x", from.x + 5},
                     {"y", from.y},
                     {"modifiers", command}},
                    {{"type", "mouse"},
                     {"phase", "drag"},
                     {"x", to.x},
                     {"y", to.y},
                     {"modifiers", command}},
                    {{"type", "mouse"},
                     {"phase", "up"},
                     {"x", to.x},
                     {"y", to.y},
                     {"modifiers", command}}}),
              202);
    d.runFor(1);
    EXPECT_GT(d.info(b).frame.minX(), d.info(a).frame.minX());

    display->refresh();
    auto state = published();
    double ax = 0, bx = 0;
    for (const auto& item : state["state"]["items"]) {
        if (item["id"] == a)
            ax = item["frame"][0];
        if (item["id"] == b)
            bx = item["frame"][0];
    }
    EXPECT_GT(bx, ax);
}

TEST_F(DisplayTest, ABadPostActsNotAtAll) {
    Point p = centre(d.item("a.icon"));
    EXPECT_EQ(post({{{"type", "mouse"}, {"phase", "down"}, {"x", p.x}, {"y", p.y}},
                    {{"type", "mouse"}, {"phase", "up"}, {"x", p.x}}}),
              400);
    EXPECT_TRUE(desktop::InputWorld::of(d.desktopPointer())->postedEvents().empty());
}

}  // namespace
}  // namespace tovelin::platform::display
