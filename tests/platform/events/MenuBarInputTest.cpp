// Input on the menu bar as a Mac handles it: the pointer never leaves the screens and nothing off
// them answers; a Command-drag lifts an item only once the pointer moves, the item follows it, and
// the drop lands between the neighbours around the drop point (or, for a removable item dragged
// off every bar, takes it out); a click makes its screen's menu bar the active one.
#include <gtest/gtest.h>

#include "EventsTestSupport.h"
#include "platform/ax/Accessibility.h"
#include "platform/desktop/InputWorld.h"
#include "platform/foundation/Preferences.h"
#include "platform/system/WindowList.h"
#include "support/TestDesktop.h"

namespace tovelin::test {
namespace {

using namespace platform;
using namespace platform::desktop;
using events::EventTapLocation;
using events::EventType;
namespace flag = events::flag;

constexpr double kBarY = 18;  // the middle of the laptop's 37-point menu bar, event coordinates

Rect eventFrame(TestDesktop& t, const std::string& identifier) {
    return t.desktop().toEventRect(t.info(t.item(identifier)).frame);
}

/// One application's icons right to left, as the settled bar shows them.
std::vector<std::string> orderOf(TestDesktop& t, const std::string& bundle) {
    auto items = t.desktop().statusItems(t.pid(bundle));
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.targetFrame.minX() > b.targetFrame.minX();
    });
    std::vector<std::string> ids;
    for (const auto& i : items)
        ids.push_back(*i.identifier);
    return ids;
}

// ---- off every screen ------------------------------------------------------------------------

TEST(OffScreen, ThePointerStaysWithinTheScreens) {
    // The laptop and an external screen to its right whose top is 98 points higher (event
    // coordinates: the laptop [0, 1512) × [0, 982), the external [1512, 3432) × [-98, 982)).
    ScreenSpec external;
    external.displayID = 2;
    external.frame = Rect{1512, 0, 1920, 1080};
    TestDesktop d(ScenarioBuilder().laptop());
    d.desktop().addScreen(external);
    struct Row {
        const char* name;
        Point at;
        Point pointer;
    } rows[] = {
        {"inside", {100, 100}, {100, 100}},
        {"a fraction inside the right edge", {1511.5, 10}, {1511.5, 10}},
        {"left of every screen", {-8736, 12}, {0, 12}},
        {"below the laptop", {100, 2000}, {100, 981}},
        {"above the laptop, beside the taller screen", {1000, -50}, {1000, 0}},
        {"above the external screen", {2000, -500}, {2000, -98}},
        {"right of everything", {5000, 50}, {3431, 50}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        events::warpMouseCursorPosition(row.at);
        EXPECT_EQ(events::pointerLocation(), row.pointer);
        events::warpMouseCursorPosition({700, 500});
        postMouse(EventTapLocation::session, EventType::mouseMoved, row.at);
        EXPECT_EQ(events::pointerLocation(), row.pointer);
        // The event itself carries the kept location, for the monitors too.
        EXPECT_EQ(InputWorld::of(d.desktopPointer())->postedEvents().back().event.location,
                  row.pointer);
    }
}

TEST(OffScreen, NothingOffEveryScreenResponds) {
    TestDesktop d(ScenarioBuilder().laptop().app("com.example.far", "Far").item("far.icon", 24),
                  {.inMemoryPreferences = true});
    // A 10000-point item of our own right of the icon pushes it past the screen's left edge.
    ItemId separator = d.desktop().createStatusItem(d.desktop().selfPid(), 10000);
    d.runFor(0.04);
    ItemId far = d.item("far.icon");
    Rect frame = eventFrame(d, "far.icon");
    ASSERT_LT(frame.maxX(), -8000);
    const Point centre = frame.center();
    auto info = d.info(far);
    EXPECT_FALSE(info.onScreen);

    // Hit tests find nothing there, by the desktop or through Accessibility.
    EXPECT_FALSE(d.desktop().statusItemAt(centre));
    EXPECT_EQ(ax::Element::systemWide()
                  .elementAtPosition(static_cast<float>(centre.x), static_cast<float>(centre.y))
                  .error(),
              ax::AXError::noValue);
    // Off-screen in the window list, where it keeps its bounds.
    bool listedOnScreen = false;
    for (const auto& w : d.desktop().windowList(true, true))
        listedOnScreen |= w.statusItem == far;
    EXPECT_FALSE(listedOnScreen);
    // No click reaches it: not the desktop's, not a synthesized one, whose pointer stays on the
    // screen.
    EXPECT_FALSE(d.desktop().clickStatusItem(far, {}));
    click(centre);
    EXPECT_EQ(events::pointerLocation(), (Point{0, centre.y}));
    EXPECT_FALSE(d.info(far).menuOpen);
    // The owner takes a press and says so, but its menu cannot show.
    ax::Element element(ax::Element::Kind::statusItem, info.owner, far);
    EXPECT_EQ(element.performAction(ax::action::press), ax::AXError::success);
    EXPECT_FALSE(d.info(far).menuOpen);
    EXPECT_EQ(*element.copyAttributeValue(ax::attribute::expanded), ax::Value(false));
    // A Command-drag cannot pick it up.
    drag(centre, {1000, kBarY});
    d.runFor(0.1);
    EXPECT_TRUE(InputWorld::of(d.desktopPointer())->drops().empty());
    EXPECT_EQ(d.info(far).targetFrame, info.targetFrame);

    // Brought back, it answers again.
    d.desktop().setLength(separator, 20);
    d.runFor(0.04);
    Point back = eventFrame(d, "far.icon").center();
    EXPECT_EQ(d.desktop().statusItemAt(back), far);
    click(back);
    EXPECT_TRUE(d.info(far).menuOpen);
}

// ---- the Command-drag ------------------------------------------------------------------------

// Icons of one application in lanes between three dividers, right to left:
//   a0 a1 | D1 | b0 | D2 | (empty) | D3 | c0 c1
Scenario lanes() {
    ScenarioBuilder b;
    b.laptop().app("com.example.lanes");
    for (const auto& [id, width] : std::vector<std::pair<std::string, double>>{{"a0", 24},
                                                                               {"a1", 24},
                                                                               {"D1", 14},
                                                                               {"b0", 24},
                                                                               {"D2", 14},
                                                                               {"D3", 14},
                                                                               {"c0", 24},
                                                                               {"c1", 24}})
        b.item(id, width);
    return b.build();
}

TEST(CommandDrag, ADropLandsBetweenTheNeighboursAroundItWhicheverWayItTravelled) {
    const std::vector<std::string> start{"a0", "a1", "D1", "b0", "D2", "D3", "c0", "c1"};
    struct Row {
        const char* name;
        const char* dragged;
        const char* rightNeighbour;  // null: the system items
        const char* leftNeighbour;   // null: nothing
    } rows[] = {
        {"into the empty lane from the right", "a0", "D2", "D3"},
        {"into the empty lane from the left", "c1", "D2", "D3"},
        {"into a lane from the right, before its icon", "a1", "D1", "b0"},
        {"into a lane from the right, after its icon", "a1", "b0", "D2"},
        {"into a lane from the left, before its icon", "c0", "D1", "b0"},
        {"into a lane from the left, after its icon", "c0", "b0", "D2"},
        {"to the right end, from the left", "c1", nullptr, "a0"},
        {"into the first lane from the left, between its icons", "b0", "a0", "a1"},
        {"into the last lane from the right, between its icons", "a0", "c0", "c1"},
        {"to the left end, from the right", "a0", "c1", nullptr},
        {"one place left", "a0", "a1", "D1"},
        {"one place right", "c1", "D3", "c0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestDesktop t(lanes(), {.inMemoryPreferences = true});
        double right =
            row.rightNeighbour
                ? eventFrame(t, row.rightNeighbour).minX()
                : t.desktop()
                      .toEventRect(t.info(t.item("com.apple.menuextra.controlcenter")).frame)
                      .minX();
        double left = row.leftNeighbour ? eventFrame(t, row.leftNeighbour).maxX() : right - 40;
        drag(eventFrame(t, row.dragged).center(), {(right + left) / 2, kBarY});
        t.runFor(0.1);
        std::vector<std::string> expected = start;
        expected.erase(std::find(expected.begin(), expected.end(), row.dragged));
        auto at = row.rightNeighbour
                      ? std::find(expected.begin(), expected.end(), row.rightNeighbour) + 1
                      : expected.begin();
        expected.insert(at, row.dragged);
        EXPECT_EQ(orderOf(t, "com.example.lanes"), expected);
    }
}

TEST(CommandDrag, PickupNeedsMovementAndTheItemFollowsThePointer) {
    TestDesktop d(lanes(), {.inMemoryPreferences = true});
    auto input = InputWorld::of(d.desktopPointer());
    const auto start = orderOf(d, "com.example.lanes");
    const Rect a0 = eventFrame(d, "a0");
    const Point grab = a0.center();

    // Drags that never move the pointer pick nothing up: the up elsewhere drops nothing.
    postMouse(EventTapLocation::hid, EventType::leftMouseDown, grab, flag::command);
    for (int k = 0; k < 3; ++k)
        postMouse(EventTapLocation::hid, EventType::leftMouseDragged, grab, flag::command);
    EXPECT_FALSE(d.desktop().draggedStatusItem());
    postMouse(EventTapLocation::hid, EventType::leftMouseUp, eventFrame(d, "c1").center(),
              flag::command);
    d.runFor(0.1);
    EXPECT_EQ(orderOf(d, "com.example.lanes"), start);
    EXPECT_TRUE(input->drops().empty());

    // Once it moves, the icon comes up and follows the pointer: its window and its Accessibility
    // frame, down into the screen too.
    ItemId id = d.item("a0");
    auto info = d.info(id);
    ax::Element element(ax::Element::Kind::statusItem, info.owner, id);
    postMouse(EventTapLocation::hid, EventType::mouseMoved, grab);
    postMouse(EventTapLocation::hid, EventType::leftMouseDown, grab, flag::command);
    for (Point at : {Point{grab.x - 100, grab.y}, Point{grab.x - 150, grab.y + 30}}) {
        postMouse(EventTapLocation::hid, EventType::leftMouseDragged, at, flag::command);
        Rect expected = a0.offsetBy(at.x - grab.x, at.y - grab.y);
        EXPECT_EQ(d.desktop().draggedStatusItem(), id);
        EXPECT_TRUE(d.info(id).isDragged);
        EXPECT_EQ(*element.copyAttributeValue(ax::attribute::position)->asPoint(), expected.origin);
        for (const auto& w : d.desktop().windowList(false, true)) {
            if (w.statusItem == id) {
                EXPECT_EQ(w.bounds, expected);
            }
        }
    }
    // Let go on the bar, it lands there and slides into its slot.
    Point letGo = eventFrame(d, "c1").center();
    postMouse(EventTapLocation::hid, EventType::leftMouseUp, {letGo.x - 3, letGo.y + 6},
              flag::command);
    EXPECT_FALSE(d.desktop().draggedStatusItem());
    EXPECT_TRUE(d.info(id).isSettling);
    d.runFor(0.04);
    EXPECT_EQ(orderOf(d, "com.example.lanes").back(), "a0");
}

TEST(CommandDrag, DraggedOffEveryBarARemovableItemLeavesIt) {
    Scenario s = lanes();
    for (auto& item : s.menuBar)
        if (item.identifier == "a0")
            item.removable = true;
    TestDesktop d(s, {.inMemoryPreferences = true});
    auto input = InputWorld::of(d.desktopPointer());
    ItemId removable = d.item("a0"), fixedInPlace = d.item("a1");
    std::vector<bool> seen;
    auto observation = d.desktop().observeVisibility(removable, [&](bool v) { seen.push_back(v); });
    Rect before = d.info(fixedInPlace).targetFrame;

    // An item that may not be removed goes back to its slot.
    drag(eventFrame(d, "a1").center(), {700, 400});
    d.runFor(0.1);
    ASSERT_EQ(input->drops().size(), 1u);
    EXPECT_FALSE(input->drops()[0].outcome.removed);
    EXPECT_TRUE(d.info(fixedInPlace).visible);
    EXPECT_EQ(d.info(fixedInPlace).frame, before);

    // One that may be is taken out: hidden, its visibility written under its autosave name, and
    // its neighbours close ranks.
    drag(eventFrame(d, "a0").center(), {700, 400});
    d.runFor(0.1);
    ASSERT_EQ(input->drops().size(), 2u);
    EXPECT_TRUE(input->drops()[1].outcome.removed);
    EXPECT_FALSE(d.info(removable).visible);
    EXPECT_FALSE(d.info(removable).inMenuBar);
    EXPECT_EQ(seen, std::vector<bool>{false});
    auto prefs = d.desktop().preferences();
    for (const char* key : {"NSStatusItem Visible Item-0", "NSStatusItem VisibleCC Item-0"}) {
        SCOPED_TRACE(key);
        auto value = prefs->applicationValue("com.example.lanes", key);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->asBoolAllowingText(), false);
    }
    EXPECT_EQ(d.info(fixedInPlace).frame.maxX(), 1348);
}

// ---- Spaces ----------------------------------------------------------------------------------

TEST(Spaces, AClickMakesItsScreenTheActiveOneUnlessTheDisplaysShareASpace) {
    struct Row {
        const char* name;
        std::optional<bool> spansDisplays;
        bool followsTheClick;
    } rows[] = {
        {"separate Spaces by default", std::nullopt, true},
        {"separate Spaces", false, true},
        {"one Space across the displays", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Scenario s = ScenarioBuilder()
                         .laptop()
                         .screen(Rect{1512, 0, 1920, 1080})
                         .app("com.example.sync")
                         .item("sync.status", 26)
                         .build();
        s.spansDisplays = row.spansDisplays;
        TestDesktop d(s, {.inMemoryPreferences = true});
        EXPECT_EQ(d.desktop().spansDisplays(), row.spansDisplays.value_or(false));
        // Every screen has a menu bar, or only the primary does.
        auto screens = d.desktop().screens();
        ASSERT_EQ(screens.size(), 2u);
        EXPECT_TRUE(screens[0].hasMenuBar);
        EXPECT_EQ(screens[1].hasMenuBar, row.followsTheClick);
        EXPECT_EQ(screens[1].visibleFrame.height(), row.followsTheClick ? 1080 - 24 : 1080);

        click({2500, 500});  // an empty spot of the external screen
        EXPECT_EQ(d.desktop().statusItemScreen()->spec.displayID, row.followsTheClick ? 2u : 1u);
        EXPECT_EQ(d.info(d.item("sync.status")).frame.maxY(), row.followsTheClick ? 1080 : 982);
        EXPECT_EQ(d.desktop().setStatusItemScreen(1), row.followsTheClick);
        click({700, 500});  // back on the laptop
        EXPECT_EQ(d.desktop().statusItemScreen()->spec.displayID, 1u);
        // The setting the system reads is the one the desktop went by.
        if (row.spansDisplays) {
            auto stored = Preferences::current()->copyValue("spans-displays", "com.apple.spaces",
                                                            Preferences::Host::any);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->asBoolAllowingText(), row.spansDisplays);
        }
    }
}

TEST(Spaces, TheStoredSettingCountsWhenTheScenarioSaysNothing) {
    struct Row {
        const char* name;
        PropertyList stored;
        Preferences::Host host;
        bool spans;
    } rows[] = {
        {"the text no", PropertyList("no"), Preferences::Host::any, false},
        {"the integer 1", PropertyList(std::int64_t{1}), Preferences::Host::any, true},
        {"the current host's", PropertyList(true), Preferences::Host::current, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestDesktop d;
        (void)Preferences::current()->setValue("spans-displays", row.stored, "com.apple.spaces",
                                               row.host);
        auto desktop =
            Desktop::make(Scenario::minimal(), {std::make_shared<InMemoryStatusItemPreferences>()});
        EXPECT_EQ(desktop->spansDisplays(), row.spans);
    }
}

}  // namespace
}  // namespace tovelin::test

namespace tovelin::test {
namespace {

// ---- click-through windows -------------------------------------------------------------------

TEST(ClickThrough, AWindowThatIgnoresTheMouseLetsEventsReachWhatLiesBelow) {
    using namespace platform;
    using namespace platform::desktop;
    TestDesktop d(ScenarioBuilder().laptop().app("com.example.sync").item("sync.status", 26));
    auto input = InputWorld::of(d.desktopPointer());
    int global = 0, ours = 0;
    auto monitor = input->addGlobalMonitor(
        EventTypeMask{1} << static_cast<int>(events::EventType::leftMouseDown),
        [&](const DeliveredEvent&) { ++global; });
    ASSERT_TRUE(monitor);
    input->setApplicationEventSink([&](const DeliveredEvent&) { ++ours; });
    // Our window over the whole menu bar (AppKit coordinates: the top 37 points of the laptop).
    WindowSpec bar;
    bar.frame = Rect{0, 982 - 37, 1512, 37};
    bar.layer = 24;
    bar.ignoresMouse = true;
    auto number = d.desktop().addWindow(d.desktop().selfPid(), bar);
    auto item = d.item("sync.status");
    int clicks = 0;
    Point itemCentre = d.desktop().toEventRect(d.info(item).frame).center();

    postMouse(events::EventTapLocation::hid, events::EventType::leftMouseDown, {300, kBarY});
    d.runUntilIdle();
    EXPECT_EQ(global, 1);
    EXPECT_EQ(ours, 0);
    // Another application's icon under it still gets its click (its menu opens).
    click(itemCentre);
    d.runUntilIdle();
    EXPECT_EQ(global, 2);
    EXPECT_EQ(ours, 0);
    EXPECT_TRUE(d.info(item).menuOpen);
    clicks = global;

    // The same window taking the mouse gets the press itself.
    bar.ignoresMouse = false;
    d.desktop().updateWindow(number, bar);
    postMouse(events::EventTapLocation::hid, events::EventType::leftMouseDown, {300, kBarY});
    d.runUntilIdle();
    EXPECT_EQ(global, clicks);
    EXPECT_EQ(ours, 1);
    input->removeGlobalMonitor(*monitor);
}

}  // namespace
}  // namespace tovelin::test
