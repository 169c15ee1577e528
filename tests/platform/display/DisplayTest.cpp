// The display on a small desktop: input posted to the page's server reaches the desktop as a
// person's input events, in order, and the state it publishes follows what the input did.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/StatusBar.h"
#include "platform/appkit/Window.h"
#include "platform/desktop/InputWorld.h"
#include "platform/display/Display.h"
#include "platform/ui/HostingView.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::display {
namespace {

using test::ScenarioBuilder;
using test::TestDesktop;

// Drives the display by calling its server's request handler directly: a test posts JSON events,
// lets the desktop's loop apply them, then checks what the desktop recorded or what the published
// state document says. The fixture starts one display over a laptop with two foreign icons. It
// sets the refresh period to zero, so tests that change something and want it in the document call
// refresh before reading. Posting comes in two forms, with and without running the loop, because a
// callback inside a modal run is already being driven by that loop. The shared application is
// reset on both sides of each test.
class DisplayTest : public ::testing::Test {
  protected:
    TestDesktop d{ScenarioBuilder()
                      .laptop()
                      .app("com.example.a", "Alpha")
                      .item("a.icon", 30)
                      .app("com.example.b", "Beta")
                      .item("b.icon", 30)};
    std::shared_ptr<Display> display;

    // A failed start ends setup at the assertion, before the result is dereferenced, and the test
    // body is then skipped. No port is fixed here, so the request helpers ask the running server
    // for its port and token.
    void SetUp() override {
        appkit::Application::resetShared();
        Display::Options o;
        o.refresh = Duration::zero();
        o.server.token = "0123456789abcdef0123456789abcdef";
        auto started = Display::start(d.desktopPointer(), o);
        ASSERT_TRUE(started.has_value()) << started.error().message;
        display = *started;
    }

    // The display goes first, so it never outlives the application state it was started with. The
    // desktop `d` is declared before `display` and is destroyed after both steps.
    void TearDown() override {
        display.reset();
        appkit::Application::resetShared();
    }

    /// Posts input the way the page does and lets the main loop apply it.
    int post(const nlohmann::json& events) {
        // The status is known as soon as the post is accepted or refused; the effects are looked
        // for only after the loop has run. A 202 by itself therefore says nothing about what the
        // events did.
        int status = send(events);
        d.runUntilIdle();
        return status;
    }
    /// Posts input without running the loop (from inside a modal session's run).
    int send(const nlohmann::json& events) {
        // The request carries what the server insists on: the token as the first path segment, a
        // Host naming loopback with the server's own port, and a JSON content type.
        HttpRequest r;
        r.method = "POST";
        r.path = "/" + display->server().token() + "/input";
        r.headers["host"] = "127.0.0.1:" + std::to_string(display->server().port());
        r.headers["content-type"] = "application/json";
        // The inner braces form a pair whose first element is a string, which the JSON library
        // turns into an object. The body becomes {"events": [...]}, with the caller's list as the
        // value.
        r.body = nlohmann::json{{"events", events}}.dump();
        return display->server().handle(r).status;
    }
    // The answer is an envelope holding a version and the document, which is why callers index
    // "state" first. Reading also counts as watching the display, so a call here can itself
    // restart painting.
    nlohmann::json published() {
        HttpRequest r;
        r.method = "GET";
        r.path = "/" + display->server().token() + "/state";
        r.headers["host"] = "127.0.0.1:" + std::to_string(display->server().port());
        return nlohmann::json::parse(display->server().handle(r).body);
    }
    // Item frames are in the desktop's coordinates while posted events use event coordinates, so
    // the frame is converted before its centre is taken.
    Point centre(desktop::ItemId id) { return d.desktop().toEventRect(d.info(id).frame).center(); }
};

TEST_F(DisplayTest, PostedInputReachesTheDesktopAsAPersonsEventsInOrder) {
    Point p = centre(d.item("a.icon"));
    // Five kinds of event share one point and travel in one post, so any reordering shows up in
    // the recorded types. Only the right press carries a modifier.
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
    // This has to be a fatal check: the loop below uses the index of each recorded event to index
    // `types`, which has exactly five entries.
    ASSERT_EQ(events.size(), 5u);
    using T = events::EventType;
    const T types[] = {T::mouseMoved, T::rightMouseDown, T::rightMouseUp, T::scrollWheel,
                       T::keyDown};
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].event.type, types[i]);
        // The desktop marks events made by a program; input from the page must come without that
        // mark to count as a person's.
        EXPECT_FALSE(events[i].synthesized);
    }
    EXPECT_EQ(events[1].event.location, p);
    EXPECT_EQ(events[1].event.button, events::MouseButton::right);
    // The page's "option" arrives as the alternate flag. Plain equality also shows that no other
    // flag was added on the way.
    EXPECT_EQ(events[1].event.flags, events::flag::alternate);
    EXPECT_EQ(events[3].event.scrollDeltaY, 2);
    EXPECT_EQ(events[4].event.keyCode, 0);
    // The desktop's pointer must have followed the input too, not just the event log. Its location
    // is converted back to event coordinates before being compared with the posted point.
    EXPECT_EQ(d.desktop().toEventPoint(d.desktop().pointerLocation()), p);
}

TEST_F(DisplayTest, ACommandDragFromThePageMovesAnIconAndThePageSeesIt) {
    auto a = d.item("a.icon"), b = d.item("b.icon");
    Point from = centre(b), to = centre(a);
    to.x += 12;  // right of a's centre: b lands right of a
    const nlohmann::json command = {"command"};
    // Command is repeated on each event because every posted event states its own modifiers. The
    // pointer first moves 5 to the right and then jumps to the target, so the drag has a start as
    // well as an end.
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
    // Posting runs the loop only until it is idle; this gives the move another second before
    // positions are compared.
    d.runFor(1);
    EXPECT_GT(d.info(b).frame.minX(), d.info(a).frame.minX());

    // The document is whatever was painted last, so it has to be repainted before the new order
    // can be read from it.
    display->refresh();
    const auto state = published();
    double ax = 0, bx = 0;
    for (const auto& item : state["state"]["items"]) {
        // A published frame is an array with its x first, so element 0 is the left edge.
        if (item["id"] == a)
            ax = item["frame"][0];
        if (item["id"] == b)
            bx = item["frame"][0];
    }
    EXPECT_GT(bx, ax);
}

TEST_F(DisplayTest, ClicksOnOurOwnIconReachItsButtonWithTheirButtonAndKeys) {
    auto item = appkit::StatusBar::system().statusItem(appkit::StatusItem::variableLength);
    auto button = item->button();
    button->setTitle("T");
    std::vector<appkit::Event> clicks;
    // The action fires on the release of either button. The three press and release pairs below
    // therefore give three clicks, not six.
    button->sendActionOn(appkit::EventType::leftMouseUp | appkit::EventType::rightMouseUp);
    // The action receives only the button, so the handler takes the type and modifiers from the
    // event being handled. It stores a copy because that event is current only during the call.
    button->setAction("clicked:", [&](appkit::StatusBarButton&) {
        if (auto e = appkit::Event::current())
            clicks.push_back(*e);
    });
    // The new item needs loop time to get its place in the bar before its frame is used to aim the
    // clicks.
    d.runFor(1);
    Point p = centre(item->desktopItem());
    const nlohmann::json option = {"option"};
    ASSERT_EQ(
        post({{{"type", "mouse"}, {"phase", "down"}, {"x", p.x}, {"y", p.y}},
              {{"type", "mouse"}, {"phase", "up"}, {"x", p.x}, {"y", p.y}},
              {{"type", "mouse"}, {"phase", "down"}, {"button", "right"}, {"x", p.x}, {"y", p.y}},
              {{"type", "mouse"}, {"phase", "up"}, {"button", "right"}, {"x", p.x}, {"y", p.y}},
              {{"type", "mouse"}, {"phase", "down"}, {"x", p.x}, {"y", p.y}, {"modifiers", option}},
              {{"type", "mouse"}, {"phase", "up"}, {"x", p.x}, {"y", p.y}, {"modifiers", option}}}),
        202);
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0].type, appkit::EventType::leftMouseUp);
    EXPECT_EQ(clicks[1].type, appkit::EventType::rightMouseUp);
    EXPECT_TRUE(appkit::has(clicks[2].modifierFlags, appkit::ModifierFlags::option));
    // The action holds `clicks` by reference, so the item is removed while that vector still
    // exists.
    appkit::StatusBar::system().removeStatusItem(item);
}

// A program left running with a window open paints nothing while no page reads it; the first
// read after the quiet spell brings the desktop as it is.
TEST_F(DisplayTest, TheRefreshPaintsOnlyWhileAPageWatches) {
    // The fixture's display has no periodic refresh, so it is replaced. It is released and the
    // loop drained before a second display starts on the same desktop.
    display.reset();
    d.runUntilIdle();
    Display::Options o;
    o.refresh = seconds(1.0 / 30);
    o.server.token = "0123456789abcdef0123456789abcdef";
    display = *Display::start(d.desktopPointer(), o);
    const auto version = display->server().version();
    auto b = d.item("b.icon");
    // Each call reads the state through the server, which is what a watching page does. The checks
    // that nobody is watching must therefore come before the first call.
    auto shows = [&](desktop::ItemId id) {
        const auto state = published();
        for (const auto& item : state["state"]["items"])
            if (item["id"] == id)
                return true;
        return false;
    };

    d.desktop().removeStatusItem(b);
    // Two seconds cover about sixty refresh periods of 1/30 second, so an unchanged version means
    // painting was held back and not merely not yet due.
    d.runFor(2);
    EXPECT_FALSE(display->server().watched());
    EXPECT_EQ(display->server().version(), version) << "painted for nobody";

    // This read still lists the removed icon, because the loop has not run since the read began
    // and nothing was repainted. The same read marks the server as watched.
    EXPECT_TRUE(shows(b)) << "the document is the last one painted";
    EXPECT_TRUE(display->server().watched());
    // A tenth of a second spans three refresh periods, enough for the now watched display to paint
    // and publish the removal.
    d.runFor(0.1);
    EXPECT_GT(display->server().version(), version);
    EXPECT_FALSE(shows(b));
}

TEST_F(DisplayTest, ABadPostActsNotAtAll) {
    Point p = centre(d.item("a.icon"));
    // The first event is valid and the second lacks its y. The press must not be delivered on its
    // own, since that would leave the desktop with a button held down and no release to follow.
    EXPECT_EQ(post({{{"type", "mouse"}, {"phase", "down"}, {"x", p.x}, {"y", p.y}},
                    {{"type", "mouse"}, {"phase", "up"}, {"x", p.x}}}),
              400);
    EXPECT_TRUE(desktop::InputWorld::of(d.desktopPointer())->postedEvents().empty());
}

TEST_F(DisplayTest, AnAlertIsShownAndAnsweredFromThePageAndStaleAnswersAreDropped) {
    // An empty value means the alert is still open, which is what the wait at the end tests for.
    std::optional<int> response;
    // runModal returns only once the alert is answered, so it is started from the loop. The timers
    // set below then fire inside the modal run.
    d.loop().post([&] {
        appkit::Alert alert;
        alert.messageText = "Reset layout?";
        alert.informativeText = "Every icon goes back.";
        alert.addButton("Reset");
        alert.addButton("Cancel");
        response = alert.runModal();
    });
    // An assertion that fails in here leaves only this callback. The alert then stays unanswered
    // and the bounded wait at the end fails the test.
    d.loop().postAfter(seconds(1), [&] {
        auto modal = published()["state"]["modal"];
        ASSERT_FALSE(modal.is_null());
        EXPECT_EQ(modal["title"], "Reset layout?");
        EXPECT_EQ(modal["message"], "Every icon goes back.");
        EXPECT_EQ(modal["buttons"], nlohmann::json::array({"Reset", "Cancel"}));
        std::uint64_t session = modal["session"];
        // The post is well formed but names a session one higher than the open one, so it must be
        // dropped without closing the alert. It uses `send` because the loop is already running
        // around this callback.
        send({{{"type", "modal"}, {"session", session + 1}, {"action", "button"}, {"button", 0}}});
        // The session is captured by value: this second callback runs after the first one has
        // returned and its locals are gone.
        d.loop().postAfter(seconds(1), [this, session] {
            EXPECT_FALSE(published()["state"]["modal"].is_null());
            // Buttons are counted from zero in the order they were added, so 1 is "Cancel" and the
            // alert answers with its second-button code.
            send({{{"type", "modal"}, {"session", session}, {"action", "button"}, {"button", 1}}});
        });
    });
    ASSERT_TRUE(d.runUntil([&] { return response.has_value(); }, 30));
    EXPECT_EQ(*response, appkit::ModalResponse::alertSecondButtonReturn);
    display->refresh();
    EXPECT_TRUE(published()["state"]["modal"].is_null());
}

TEST_F(DisplayTest, OurWindowsAreDrawnFromTheirViewTreesAndCloseFromThePage) {
    auto window = appkit::Window::make({300, 300, 240, 120},
                                       appkit::WindowStyle::titled | appkit::WindowStyle::closable);
    window->setTitle("Settings");
    window->setContentViewController(
        std::make_shared<ui::HostingController>(ui::Text("General").testId("general")));
    window->makeKeyAndOrderFront();
    d.runUntilIdle();
    display->refresh();
    nlohmann::json ours;
    // The state is copied into a local before it is iterated. Looping straight over a part of the
    // temporary returned by `published` would leave the loop referring to a destroyed object.
    const nlohmann::json state = published()["state"];
    for (const auto& w : state["windows"])
        if (w["ours"] == true)
            ours = w;
    // `ours` starts as null and is filled only by a window marked as ours, so null here means that
    // the window was not published.
    ASSERT_FALSE(ours.is_null());
    EXPECT_EQ(ours["title"], "Settings");
    EXPECT_TRUE(ours["key"].get<bool>());
    // The window was made 240 by 120 and is drawn 240 by 148. The extra height is the title bar,
    // which is why the close control is found among the same drawing operations as the text.
    EXPECT_EQ(ours["content"]["size"], nlohmann::json::array({240, 148}));
    bool text = false, close = false;
    for (const auto& op : ours["content"]["ops"]) {
        text = text || (op["k"] == "text" && op["t"] == "General");
        // Not every operation needs a tag, so the lookup has a default; indexing a missing key of
        // a constant JSON object is not allowed.
        close = close || op.value("tag", "") == "window.close";
    }
    EXPECT_TRUE(text);
    EXPECT_TRUE(close);

    // The number comes from the published state, as it would for a page, and ties the close
    // request to this window.
    ASSERT_EQ(post({{{"type", "window"}, {"number", ours["number"]}, {"action", "close"}}}), 202);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(DisplayTest, AClickOnOurWindowReachesTheViewUnderThePoint) {
    int presses = 0;
    auto window = appkit::Window::make({300, 300, 240, 120},
                                       appkit::WindowStyle::titled | appkit::WindowStyle::closable);
    window->setContentViewController(std::make_shared<ui::HostingController>(
        ui::Button("Press", [&] { ++presses; }).testId("press")));
    window->makeKeyAndOrderFront();
    d.runUntilIdle();
    auto button = ui::inspect(*window)->find(ui::by::id("press"));
    ASSERT_TRUE(button.exists());
    Rect frame = d.desktop().toEventRect(window->frame());
    // The button's frame is relative to the window's content. The point is therefore the window's
    // corner in event coordinates, plus the title bar's height, plus the button's middle; without
    // the title bar term the click would land too high.
    Point p{frame.minX() + button.frame().midX(),
            frame.minY() + appkit::Window::titleBarHeight + button.frame().midY()};
    ASSERT_EQ(post({{{"type", "mouse"}, {"phase", "down"}, {"x", p.x}, {"y", p.y}},
                    {{"type", "mouse"}, {"phase", "up"}, {"x", p.x}, {"y", p.y}}}),
              202);
    EXPECT_EQ(presses, 1);
    // Beside the button, the click reaches nothing that acts.
    ASSERT_EQ(post({{{"type", "mouse"}, {"phase", "down"}, {"x", frame.minX() + 3}, {"y", p.y}},
                    {{"type", "mouse"}, {"phase", "up"}, {"x", frame.minX() + 3}, {"y", p.y}}}),
              202);
    EXPECT_EQ(presses, 1);
}

TEST_F(DisplayTest, KeysTypedInThePageReachTheFocusedField) {
    // The binding's two functions may be copied along with the view, so they share ownership of
    // one string. The test reads the same string at the end.
    auto text = std::make_shared<std::string>();
    ui::Binding<std::string> binding([text] { return *text; },
                                     [text](std::string v) { *text = std::move(v); });
    auto window = appkit::Window::make({300, 300, 240, 120},
                                       appkit::WindowStyle::titled | appkit::WindowStyle::closable);
    window->setContentViewController(
        std::make_shared<ui::HostingController>(ui::TextField("Name", binding).testId("name")));
    window->makeKeyAndOrderFront();
    // Our own process is made active as well as the window key before any typing is posted.
    d.desktop().activate(d.desktop().selfPid());
    d.runUntilIdle();
    auto field = ui::inspect(*window)->find(ui::by::id("name"));
    Rect frame = d.desktop().toEventRect(window->frame());
    Point p{frame.minX() + field.frame().midX(),
            frame.minY() + appkit::Window::titleBarHeight + field.frame().midY()};
    // The click comes first to give the field the focus. After it, two key presses and one text
    // event add one character each, while the key releases add nothing, giving "H", "Hi" and then
    // "Hi!".
    ASSERT_EQ(post({{{"type", "mouse"}, {"phase", "down"}, {"x", p.x}, {"y", p.y}},
                    {{"type", "mouse"}, {"phase", "up"}, {"x", p.x}, {"y", p.y}},
                    {{"type", "key"},
                     {"phase", "down"},
                     {"key", "H"},
                     {"code", "KeyH"},
                     {"modifiers", {"shift"}}},
                    {{"type", "key"}, {"phase", "up"}, {"key", "H"}, {"code", "KeyH"}},
                    {{"type", "key"}, {"phase", "down"}, {"key", "i"}, {"code", "KeyI"}},
                    {{"type", "key"}, {"phase", "up"}, {"key", "i"}, {"code", "KeyI"}},
                    {{"type", "text"}, {"text", "!"}}}),
              202);
    EXPECT_EQ(*text, "Hi!");
}

}  // namespace
}  // namespace tovelin::platform::display
