// Input at points as the desktop and the display send it: clicks, drags, right clicks, the wheel
// and hover reach the view under the point; drags go through the local monitors; popovers close
// at a click outside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewTestSupport.h"
#include "platform/ui/Layout.h"

namespace tovelin::platform::ui::test {
namespace {

using Log = std::vector<std::string>;
using appkit::Event;
using appkit::EventType;

class PointerTest : public ViewTest {
  protected:
    /// Records every event the application's local monitors see, by type.
    void watchMonitors() {
        token = Event::addLocalMonitorForEvents(appkit::anyEventMask,
                                                [this](const Event& e) -> std::optional<Event> {
                                                    seen.push_back(static_cast<int>(e.type));
                                                    return e;
                                                });
    }
    void TearDown() override {
        if (token)
            Event::removeMonitor(*token);
        ViewTest::TearDown();
    }
    bool send(EventType type, Point p, double dy = 0) {
        Event e = type == EventType::scrollWheel ? Event::scroll(0, dy, p) : Event::mouse(type, p);
        bool taken = host->handleEvent(e);
        ui().flush();
        return taken;
    }
    Point centre(const Query& q) { return ui().find(q).frame().center(); }

    std::optional<Event::MonitorToken> token;
    std::vector<int> seen;
};

/// A row of the browse grid in small: tiles with taps, hover and a context menu inside a short
/// scroll view, a disabled and a hidden button, a slider.
struct Grid {
    Log* log;
    double* level;
    Node body(Scope&) const {
        Log* out = log;
        std::vector<Node> tiles;
        for (int i = 0; i < 6; ++i) {
            std::string name = "tile " + std::to_string(i);
            tiles.push_back(
                Text(name)
                    .frame(80, 40)
                    .onTap([out, name] {
                        auto e = Event::current();
                        out->push_back("tap " + name +
                                       (e && e->type == EventType::leftMouseUp ? " (up)" : ""));
                    })
                    .onHover([out, name](bool in) { out->push_back(name + (in ? " in" : " out")); })
                    .contextMenu({Button("Copy " + name, [] {})}));
        }
        return VStack(Button("Off", [out] { out->push_back("off"); }).disabled(),
                      Button("Gone", [out] { out->push_back("gone"); }).hidden(),
                      Slider(Binding<double>::to(level), 0, 10, 1).frame(100, 20),
                      ScrollView(VStack(std::move(tiles)).spacing(0)).frame(100, 100));
    }
};

TEST_F(PointerTest, EventsAtPointsReachTheViewUnderThem) {
    Log log;
    double level = 0;
    show(view(Grid{&log, &level}), Size{300, 300});
    watchMonitors();
    Point tile0 = centre(by::text("tile 0"));
    Point tile4 = centre(by::text("tile 4"));  // laid out below the scroll view's visible area
    Point off = centre(by::text("Off"));
    Point gone = centre(by::text("Gone"));
    Point slider = ui().find(by::kind(NodeKind::slider)).frame().origin;

    struct Row {
        const char* name;
        std::vector<std::pair<EventType, Point>> events;
        Log log;
    };
    const std::vector<Row> rows = {
        {"a click taps the tile, its action seeing the mouse-up",
         {{EventType::leftMouseDown, tile0}, {EventType::leftMouseUp, tile0}},
         {"tap tile 0 (up)"}},
        {"a release elsewhere does not click",
         {{EventType::leftMouseDown, tile0}, {EventType::leftMouseUp, off}},
         {}},
        {"what is scrolled out of view cannot be hit",
         {{EventType::leftMouseDown, tile4}, {EventType::leftMouseUp, tile4}},
         {}},
        {"a disabled control takes the click and does nothing",
         {{EventType::leftMouseDown, off}, {EventType::leftMouseUp, off}},
         {}},
        {"a hidden control is not there to be clicked",
         {{EventType::leftMouseDown, gone}, {EventType::leftMouseUp, gone}},
         {}},
        {"hover enters and leaves with the pointer",
         {{EventType::mouseMoved, tile0}, {EventType::mouseMoved, off}},
         {"tile 0 in", "tile 0 out"}},
        {"the pointer leaving the window ends hover",
         {{EventType::mouseMoved, tile0}, {EventType::mouseExited, tile0}},
         {"tile 0 in", "tile 0 out"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        seen.clear();
        for (auto& [type, p] : row.events)
            send(type, p);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(seen.size(), row.events.size());  // the monitors saw every one
    }

    // The right button opens the context menu; a click outside it closes it and does no more.
    EXPECT_TRUE(send(EventType::rightMouseDown, tile0));
    EXPECT_TRUE(ui().host().isContextMenuOpen());
    EXPECT_TRUE(ui().find("Copy tile 0"));
    log.clear();
    Rect tile1 = ui().find(by::text("tile 1")).frame();
    Point belowTheMenu{tile1.midX(), tile1.maxY() - 2};
    EXPECT_TRUE(send(EventType::leftMouseDown, belowTheMenu));
    send(EventType::leftMouseUp, belowTheMenu);
    EXPECT_FALSE(ui().host().isContextMenuOpen());
    EXPECT_TRUE(log.empty());

    // The wheel scrolls the scroll view under the pointer; then tile 4 is in view and takes taps.
    EXPECT_TRUE(send(EventType::scrollWheel, tile0, -120));
    tile4 = centre(by::text("tile 4"));
    send(EventType::leftMouseDown, tile4);
    send(EventType::leftMouseUp, tile4);
    EXPECT_EQ(log, (Log{"tap tile 4 (up)"}));

    // A slider follows the pointer from the press on.
    send(EventType::leftMouseDown, {slider.x + 50, slider.y + 10});
    EXPECT_EQ(level, 5);
    send(EventType::leftMouseDragged, {slider.x + 80, slider.y + 10});
    send(EventType::leftMouseUp, {slider.x + 80, slider.y + 10});
    EXPECT_EQ(level, 8);
}

TEST_F(PointerTest, AClickOnAStepperArrowStepsItWithinItsBounds) {
    double delay = 1;
    show(Stepper("Delay: 1 s", Binding<double>::to(&delay), 0, 2, 0.5), Size{200, 60});
    watchMonitors();
    auto stepper = ui().find(by::kind(NodeKind::stepper));
    const Rect arrows = stepperArrows(stepper.node());
    const Point up{arrows.midX(), arrows.minY() + 4}, down{arrows.midX(), arrows.maxY() - 4};
    const Point label = ui().find(by::text("Delay: 1 s")).frame().center();
    struct Row {
        const char* name;
        Point at;
        double expected;
    };
    const std::vector<Row> rows = {
        {"the upper arrow steps up", up, 1.5},    {"again, to its upper bound", up, 2},
        {"at the bound it stays", up, 2},         {"the lower arrow steps down", down, 1.5},
        {"its label takes no click", label, 1.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seen.clear();
        send(EventType::leftMouseDown, row.at);
        send(EventType::leftMouseUp, row.at);
        EXPECT_EQ(delay, row.expected);
        EXPECT_EQ(seen.size(), 2u);
    }
}

TEST_F(PointerTest, AContextMenuOpensAtThePointerWithinTheWindowThatDrawsIt) {
    auto menuItems = [] {
        return std::vector<Node>{Button("A longer first entry", [] {}), Button("Second", [] {}),
                                 Button("Third", [] {})};
    };
    // A wide owner at the top: the menu opens where the right click was, not at the owner's edge.
    show(VStack(Text("wide").frame(180, 30).contextMenu(menuItems()), Spacer()), Size{600, 300});
    const Rect wide = ui().find(by::text("wide")).frame();
    const Point at{wide.minX() + 120, wide.minY() + 10};
    ASSERT_TRUE(send(EventType::rightMouseDown, at));
    EXPECT_EQ(ui().find(by::kind(NodeKind::contextMenu)).frame().origin, at);
    host->closeMenus();

    // Its owner sits in the bottom-right corner: the menu cannot open under it to the right.
    show(ZStack(Text("corner").frame(60, 30).contextMenu(menuItems()))
             .alignment(Alignment::bottomTrailing())
             .frame(mod::Frame{
                 .maxWidth = 1e9, .maxHeight = 1e9, .alignment = Alignment::bottomTrailing()}),
         Size{200, 150});
    const Rect owner = ui().find(by::text("corner")).frame();
    ASSERT_TRUE(send(EventType::rightMouseDown, owner.center()));
    const Rect menu = ui().find(by::kind(NodeKind::contextMenu)).frame();
    EXPECT_GE(menu.minX(), 0);
    EXPECT_LE(menu.maxX(), 200);
    EXPECT_LE(menu.maxY(), owner.center().y);  // above the point
    EXPECT_GE(menu.minY(), 0);
    // Drawn where it is, it takes its clicks.
    EXPECT_TRUE(ui().find("Second"));
    const Rect second = ui().find("Second").frame();
    EXPECT_TRUE(menu.contains(second.center()));
}

/// Tiles that drag between rows, as the second menu bar does.
struct Rows {
    Log* log;
    Node body(Scope& s) const {
        auto targeted = s.state<std::string>("targeted", "");
        auto locked = s.state("locked", false);
        Log* out = log;
        auto row = [&](std::string zone) {
            return Text(zone + (*targeted == zone ? " lit" : ""))
                .frame(200, 40)
                .dropDestination(
                    [out, zone](const std::vector<std::string>& items, Point at) {
                        out->push_back("drop " + items.at(0) + " on " + zone + " at " +
                                       std::to_string(static_cast<int>(at.x)));
                        return true;
                    },
                    [targeted, zone](bool on) {
                        if (on) {
                            targeted.set(zone);
                        } else if (*targeted == zone) {
                            targeted.set("");
                        }
                    })
                .disabled(zone == "Hidden" && *locked)
                .testId(zone);
        };
        return VStack(Text("tile").frame(40, 40).draggable("com.example.sync"), row("Visible"),
                      row("Hidden"), Button("Lock", [locked] { locked.set(true); }));
    }
};

TEST_F(PointerTest, DragsGoThroughTheMonitorsAndDropsCheckTheirTargetAgain) {
    Log log;
    show(view(Rows{&log}), Size{300, 300});
    watchMonitors();
    auto tile = ui().find("tile");
    Point visible = centre(by::id("Visible"));

    // From the pointer: down on the tile, a drag past the threshold, over a row, up on it.
    const Point grab{tile.frame().minX() + 5, tile.frame().minY() + 8};
    send(EventType::leftMouseDown, grab);
    send(EventType::leftMouseDragged, {visible.x - 60, visible.y});
    EXPECT_EQ(ui().host().dragSourceIdentity(), tile.identity());
    EXPECT_TRUE(ui().find("Visible lit"));
    // The tile goes with the pointer, held where the pointer took it.
    auto image = ui().host().dragImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->source->identity, tile.identity());
    EXPECT_EQ(image->offset, (Point{visible.x - 60 - grab.x, visible.y - grab.y}));
    send(EventType::leftMouseUp, {visible.x - 60, visible.y});
    EXPECT_FALSE(ui().host().dragImage());
    EXPECT_EQ(log, (Log{"drop com.example.sync on Visible at 40"}));
    EXPECT_TRUE(ui().find("Visible"));             // no longer lit
    EXPECT_EQ(seen, (std::vector<int>{1, 6, 2}));  // down, dragged, up

    // Through the inspector's doors the monitors see the same: down, dragged, dragged, up.
    seen.clear();
    log.clear();
    auto accepted = tile.dragOnto(ui().find(by::id("Hidden")));
    ASSERT_OK(accepted);
    EXPECT_TRUE(*accepted);
    EXPECT_EQ(seen, (std::vector<int>{1, 6, 6, 2}));

    // A target disabled after the pointer came over it refuses the drop.
    log.clear();
    ASSERT_OK(host->beginDrag(tile.identity()));
    ASSERT_OK(host->dragOver(ui().find(by::id("Hidden")).identity()));
    ui().flush();
    EXPECT_TRUE(ui().find("Hidden lit"));
    ASSERT_OK(ui().find("Lock").press());
    ui().flush();
    EXPECT_FALSE(ui().find(by::id("Hidden")).isEnabled());
    auto refused = host->drop();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("disabled"), std::string::npos);
    EXPECT_TRUE(log.empty());
    ui().flush();
    EXPECT_TRUE(ui().find(by::id("Hidden")).node().text == "Hidden");  // no longer lit
}

TEST_F(PointerTest, APopoverClosesAtAClickOutsideItAndTheClickGoesOn) {
    Log log;
    struct Help {
        Log* log;
        Node body(Scope& s) const {
            auto shown = s.state("shown", false);
            Log* out = log;
            return VStack(
                Button("?", [shown] { shown.set(!*shown); })
                    .popover(shown, Edge::top, [] { return Text("How Browse Icons works"); }),
                Spacer(80), Button("Other", [out] { out->push_back("other"); }));
        }
    };
    show(view(Help{&log}), Size{300, 300});
    for (bool fromThePointer : {true, false}) {
        SCOPED_TRACE(fromThePointer ? "pointer" : "inspector");
        log.clear();
        ASSERT_OK(ui().find("?").press());
        ui().flush();
        ASSERT_TRUE(ui().find("How Browse Icons works"));
        // A click inside the popover leaves it open.
        Point inside = centre(by::text("How Browse Icons works"));
        host->mouseDown(inside);
        host->mouseUp(inside);
        ui().flush();
        EXPECT_TRUE(ui().find("How Browse Icons works"));
        if (fromThePointer) {
            Point other = centre(by::text("Other"));
            host->mouseDown(other);
            host->mouseUp(other);
        } else {
            EXPECT_OK(ui().find("Other").press());
        }
        ui().flush();
        EXPECT_FALSE(ui().find("How Browse Icons works"));
        EXPECT_EQ(log, (Log{"other"}));
    }
    // The button it hangs on decides for itself: it closes it.
    ASSERT_OK(ui().find("?").press());
    ui().flush();
    ASSERT_OK(ui().find("?").press());
    ui().flush();
    EXPECT_FALSE(ui().find("How Browse Icons works"));
}

TEST_F(PointerTest, AFrameDrawnOverContentLetsTheContentBeClickedButAFillDoesNot) {
    // A card with a stroked outline over it (as the toasts and glowing tabs draw theirs), and one
    // covered by a translucent fill.
    Log log;
    struct Card {
        Log* log;
        Node body(Scope&) const {
            Log* out = log;
            return VStack(
                VStack(Button("Framed", [out] { out->push_back("framed"); }))
                    .frame(120, 60)
                    .overlay(RoundedRectangle(8, true).stroke(Color::white(), 2)),
                VStack(Button("Covered", [out] { out->push_back("covered"); }))
                    .frame(120, 60)
                    .overlay(RoundedRectangle(8, true).fill(Color::black().opacity(0.2))));
        }
    };
    show(view(Card{&log}), Size{200, 200});
    struct Row {
        const char* name;
        Point at;
        Log expected;
    };
    const std::vector<Row> rows = {
        {"inside the outline", centre(by::text("Framed")), {"framed"}},
        {"under a fill", centre(by::text("Covered")), {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        log.clear();
        send(EventType::leftMouseDown, r.at);
        send(EventType::leftMouseUp, r.at);
        EXPECT_EQ(log, r.expected);
    }
}

}  // namespace
}  // namespace tovelin::platform::ui::test
