// The Accessibility facade on the simulated desktop: attributes as the screen shows them, the error
// kinds, ranged children reads, element identity, hit tests, trust, actions and what messages cost.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_set>

#include "platform/ax/Accessibility.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/InputWorld.h"
#include "platform/events/Event.h"
#include "platform/runtime/Runtime.h"
#include "support/TestDesktop.h"

namespace tovelin::test {
namespace {

using namespace platform;
using namespace platform::desktop;
using ax::AXError;
using ax::Element;
using ax::Value;
using Kind = ax::Element::Kind;

// The sliding hit-test check passes over items that lack either flag, since a point on the screen
// is not expected to lead to an element of theirs.
bool hasElementOf(const StatusItemInfo& info) {
    return info.visible && info.accessible;
}

// Seconds on the runtime's clock. That clock is virtual, which is what lets tests compare waits of
// several seconds to within a microsecond.
double elapsedSince(Instant start) {
    return (now() - start).count();
}

// Describes a scripted element that has only the given attributes; the other parts of the spec
// keep their defaults.
AxNodeSpec node(std::map<std::string, AxAnswer> attributes) {
    AxNodeSpec spec;
    spec.attributes = std::move(attributes);
    return spec;
}
// Makes the count read claim n children while the list itself stays as it is, so the two reads can
// disagree.
ChildrenFault announcing(std::size_t n) {
    ChildrenFault f;
    f.announcedCount = n;
    return f;
}
// Only the count read fails; the children can still be read.
ChildrenFault countFails(AXError e) {
    ChildrenFault f;
    f.countError = e;
    return f;
}
// The reverse case: the count is answered and the ranged read fails.
ChildrenFault readFails(AXError e) {
    ChildrenFault f;
    f.readError = e;
    return f;
}

// A notched laptop, the system items, two applications with status items and a front
// application with menus and a window.
ScenarioBuilder laptopWithApps() {
    // Items, menus and windows go to the application named just before them, so the order of the
    // calls matters. The builder is returned unbuilt, so a test can pass it on directly or build
    // it and change the scenario first.
    return ScenarioBuilder()
        .laptop()
        .app("com.example.sync", "Sync")
        .item("com.example.sync.status", 26)
        .app("com.example.stat", "Stat")
        .item("com.example.stat-Item-0", 40)
        .item("com.example.stat-Item-1", 30)
        .app("com.example.editor", "Editor")
        .menus({"Editor", "File", "Edit"})
        .window(Rect{200, 200, 600, 400}, 0, "Untitled")
        .front();
}

class AccessibilityTest : public ::testing::Test {
  protected:
    // A test can pass its own scenario, but the default is the laptop with its three applications.
    // The world is looked up from the desktop, so the desktop has to be built first.
    explicit AccessibilityTest(Scenario scenario = laptopWithApps().build())
        : desktop(std::move(scenario), {.inMemoryPreferences = true}),
          world(AccessibilityWorld::of(desktop.desktopPointer())) {}

    // Builds the element straight from the owner and the item's ID, not by walking the
    // Accessibility tree. That makes it an independent expectation for elements that a test finds
    // through the tree or a hit test.
    Element item(const std::string& identifier) {
        auto info = desktop.info(desktop.item(identifier));
        return Element(Kind::statusItem, info.owner, info.id);
    }
    // Desktop frames have y growing upward; hit tests and Accessibility positions use event
    // coordinates, with y growing downward from the primary's top. This converts between the two.
    Rect eventFrame(const std::string& identifier) {
        return desktop.desktop().toEventRect(desktop.info(desktop.item(identifier)).frame);
    }
    // A failed read and an empty list both give an empty vector, so callers that care check the
    // size. Each entry is dereferenced as an element, so it is meant only for lists that hold
    // nothing else.
    std::vector<Element> children(const Element& parent) {
        std::vector<Element> out;
        auto v = parent.copyAttributeValue(ax::attribute::children);
        if (v && v->asArray())
            for (const auto& c : *v->asArray())
                out.push_back(*c.asElement());
        return out;
    }

    // Must stay declared before the world: members are initialised in the order of declaration,
    // and the world is obtained from the desktop.
    TestDesktop desktop;
    std::shared_ptr<AccessibilityWorld> world;
};

TEST_F(AccessibilityTest, StatusItemAttributesShowTheScreen) {
    Element sync = item("com.example.sync.status");
    Rect frame = eventFrame("com.example.sync.status");
    ASSERT_GT(frame.minX(), 850);  // right of the camera housing
    struct Row {
        const char* attribute;
        // Either the value that the read must give or the error it must fail with.
        std::variant<Value, AXError> expected;
    };
    // The rows keep three kinds of nothing apart: an empty description and an empty child list are
    // successful reads, a menu that is not open is noValue, and an unknown name is
    // attributeUnsupported. The width 26 is the length given in the scenario.
    const Row rows[] = {
        {"AXRole", Value("AXMenuBarItem")},
        {"AXSubrole", Value("AXMenuExtra")},
        {"AXIdentifier", Value("com.example.sync.status")},
        {"AXTitle", Value("com.example.sync.status")},
        {"AXDescription", Value("")},
        {"AXPosition", Value(frame.origin)},
        {"AXSize", Value(Size{26, 37})},
        {"AXEnabled", Value(true)},
        {"AXExpanded", Value(false)},
        {"AXSelected", Value(false)},
        {"AXShownMenuUIElement", AXError::noValue},
        {"AXChildren", Value(Value::Array{})},
        {"AXParent", Value(Element(Kind::extrasMenuBar, sync.ownerPid()))},
        {"AXNoSuchAttribute", AXError::attributeUnsupported},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attribute);
        auto v = sync.copyAttributeValue(row.attribute);
        // A row that expects an error must not read a value at all; the other rows must succeed
        // before the values are compared.
        if (const auto* e = std::get_if<AXError>(&row.expected)) {
            ASSERT_FALSE(v.has_value());
            EXPECT_EQ(v.error(), *e);
        } else {
            ASSERT_TRUE(v.has_value()) << ax::name(v.error());
            EXPECT_EQ(*v, std::get<Value>(row.expected));
        }
    }
    EXPECT_EQ(frame.minY(), 0);  // the band's top edge in event coordinates
    auto actions = sync.copyActionNames();
    ASSERT_TRUE(actions);
    EXPECT_EQ(*actions, (std::vector<std::string>{"AXPress", "AXShowMenu"}));
}

TEST_F(AccessibilityTest, ApplicationTreesFollowTheirOwners) {
    Pid stat = desktop.pid("com.example.stat");
    Element app = Element::application(stat);
    auto bar = app.copyAttributeValue("AXExtrasMenuBar");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(bar->asElement());
    auto kids = children(*bar->asElement());
    ASSERT_EQ(kids.size(), 2u);  // creation order
    EXPECT_EQ(kids[0], item("com.example.stat-Item-0"));
    EXPECT_EQ(kids[1], item("com.example.stat-Item-1"));
    // The process ID comes from the element itself, so children found through the bar still lead
    // back to their owner.
    EXPECT_EQ(*kids[0].pid(), stat);

    // The front application: no status items, its menus where they stand, its window.
    Element editor = Element::application(desktop.pid("com.example.editor"));
    // An application without status items has no extras bar at all, as opposed to an empty one.
    EXPECT_EQ(editor.copyAttributeValue("AXExtrasMenuBar").error(), AXError::noValue);
    auto menuBar = editor.copyAttributeValue("AXMenuBar");
    ASSERT_TRUE(menuBar && menuBar->asElement());
    auto menus = children(*menuBar->asElement());
    ASSERT_EQ(menus.size(), 4u);  // the Apple menu, then its three menus
    // Starts below zero so that a first menu standing at x = 0 would pass too. From then on each
    // menu has to stand further right than the one before it.
    double x = -1;
    for (std::size_t k = 0; k < menus.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(*menus[k].copyAttributeValue("AXRole"), Value("AXMenuBarItem"));
        EXPECT_EQ(*menus[k].copyAttributeValue("AXEnabled"), Value(true));
        auto p = menus[k].copyAttributeValue("AXPosition")->asPoint();
        ASSERT_TRUE(p);
        EXPECT_GT(p->x, x);
        x = p->x;
    }
    EXPECT_EQ(*menus[1].copyAttributeValue("AXTitle"), Value("Editor"));
    auto windows = editor.copyAttributeValue("AXWindows");
    ASSERT_TRUE(windows && windows->asArray());
    ASSERT_EQ(windows->asArray()->size(), 1u);
    Element window = *(*windows->asArray())[0].asElement();
    EXPECT_EQ(*window.copyAttributeValue("AXTitle"), Value("Untitled"));
    EXPECT_EQ(*window.copyAttributeValue("AXFullScreen"), Value(false));
    // A window element's ID is its window number, so the number can be taken from the element to
    // change the window behind it.
    world->setWindowFullScreen(static_cast<WindowNumber>(window.id()), true);
    EXPECT_EQ(*window.copyAttributeValue("AXFullScreen"), Value(true));
    // The front application's window is its focused one; an accessory owner has none.
    EXPECT_EQ(*editor.copyAttributeValue("AXFocusedWindow"), Value(window));
    EXPECT_EQ(app.copyAttributeValue("AXFocusedWindow").error(), AXError::noValue);
    // Without windows the list is still answered, as an empty array, while the focused window just
    // above is an error.
    EXPECT_EQ(app.copyAttributeValue("AXWindows")->asArray()->size(), 0u);
}

TEST(AccessibilityHosts, TopBarAndSystemHostsListTheirItemsInTheMenuBar) {
    Scenario s = Scenario::defaultDesktop();
    TestDesktop desktop(s, {.inMemoryPreferences = true});
    struct Row {
        const char* bundle;
        bool extras;               // answers "AXExtrasMenuBar"
        // Counts only what stands in the ordinary menu bar. Items that live in the extras bar are
        // not included, so the hosts with an extras bar expect 0 here.
        std::size_t menuBarItems;  // items of subrole "AXMenuExtra" in "AXMenuBar"
    };
    const Row rows[] = {
        {"com.example.topbar", false, 2},
        {"com.example.legacytray", false, 0},  // its icon is a window only
        {"com.apple.controlcenter", true, 0},
        {"com.example.dropsync", true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bundle);
        Element app = Element::application(desktop.pid(row.bundle));
        EXPECT_EQ(app.copyAttributeValue("AXExtrasMenuBar").has_value(), row.extras);
        auto bar = app.copyAttributeValue("AXMenuBar")->asElement();
        ASSERT_TRUE(bar);
        // The bar also holds ordinary menus, so only children that report the status-item subrole
        // are counted. A child whose subrole cannot be read is passed over.
        std::size_t extras = 0;
        auto kids = bar->copyAttributeValue("AXChildren");
        ASSERT_TRUE(kids && kids->asArray());
        for (const auto& c : *kids->asArray()) {
            auto subrole = c.asElement()->copyAttributeValue("AXSubrole");
            if (subrole && *subrole == Value("AXMenuExtra"))
                ++extras;
        }
        EXPECT_EQ(extras, row.menuBarItems);
    }
}

TEST(AccessibilityErrors, EveryErrorKindIsAnsweredOnDemand) {
    // Each row prepares a fresh desktop and names the element it reads "AXShownMenuUIElement" of.
    using SetUp = std::function<Element(TestDesktop&, AccessibilityWorld&, const Element& item)>;
    // The set-up receives the Sync item and returns the element to read, which may be a changed
    // copy or a different element altogether.
    struct Row {
        const char* name;
        SetUp setUp;
        AXError expected;
        double cost;  // virtual seconds the read takes
    };
    // Errors known at once cost no time. Silence costs the whole time-out, 6 seconds by default,
    // and a reply that would take 10 seconds is likewise abandoned after 6.
    const Row rows[] = {
        {"no value", [](auto&, auto&, const Element& e) { return e; }, AXError::noValue, 0},
        {"unsupported",
         [](auto&, AccessibilityWorld& w, const Element& e) {
             w.setAttribute(e, "AXShownMenuUIElement", AXError::attributeUnsupported);
             return e;
         },
         AXError::attributeUnsupported, 0},
        {"failure",
         [](auto&, AccessibilityWorld& w, const Element& e) {
             w.setAttribute(e, "AXShownMenuUIElement", AXError::failure);
             return e;
         },
         AXError::failure, 0},
        {"hung owner",
         [](auto&, AccessibilityWorld& w, const Element& e) {
             w.setResponding(e.ownerPid(), false);
             return e;
         },
         AXError::cannotComplete, 6},
        {"hung owner, short time-out",
         [](auto&, AccessibilityWorld& w, const Element& e) {
             w.setResponding(e.ownerPid(), false);
             // The element arrives as a const reference, so the shorter time-out is set on a copy.
             // It applies to reads through that copy, which is why the copy has to be returned.
             Element quick = e;
             quick.setMessagingTimeout(0.18f);
             return quick;
         },
         AXError::cannotComplete, 0.18},
        {"latency beyond the time-out",
         [](auto&, AccessibilityWorld& w, const Element& e) {
             w.setLatency(e.ownerPid(), seconds(10));
             return e;
         },
         AXError::cannotComplete, 6},
        {"owner quit",
         [](TestDesktop& d, auto&, const Element& e) {
             // The element was made while its owner was running and now refers to a process that
             // is gone.
             d.desktop().quit(e.ownerPid());
             return e;
         },
         AXError::invalidUIElement, 0},
        {"not trusted",
         [](auto&, AccessibilityWorld& w, const Element& e) {
             w.setTrusted(false);
             return e;
         },
         AXError::apiDisabled, 0},
        {"null element", [](auto&, auto&, const Element&) { return Element(); },
         AXError::illegalArgument, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh desktop for each row, because the set-ups leave lasting changes such as a hung
        // owner or withdrawn trust.
        TestDesktop d(laptopWithApps(), {.inMemoryPreferences = true});
        auto info = d.info(d.item("com.example.sync.status"));
        Element element = row.setUp(d, *AccessibilityWorld::of(d.desktopPointer()),
                                    Element(Kind::statusItem, info.owner, info.id));
        Instant start = now();
        auto v = element.copyAttributeValue("AXShownMenuUIElement");
        ASSERT_FALSE(v.has_value());
        EXPECT_EQ(v.error(), row.expected) << ax::name(v.error());
        // The tolerance also absorbs the time-out being a float: 0.18f differs from 0.18 by less
        // than a hundred-millionth.
        EXPECT_NEAR(elapsedSince(start), row.cost, 1e-6);
    }
}

TEST_F(AccessibilityTest, WronglyTypedAndAttributedValuesReadAsTheyAre) {
    Element sync = item("com.example.sync.status");
    // Replaces the real answer with text. The read itself still succeeds; it is only the typed
    // accessor that comes back empty, so a caller has to check both.
    world->setAttribute(sync, "AXPosition", Value("12,3"));
    // A point and a size both hold two numbers, yet one is not accepted as the other.
    world->setAttribute(sync, "AXSize", Value(Point{1, 2}));
    world->setAttribute(sync, "AXDescription", Value(ax::AttributedString{"Sync idle"}));
    world->setAttribute(sync, "AXIdentifier", Value(std::int64_t{7}));
    // A number is not taken for a boolean, even when it is 1. It can still be read as a number, as
    // checked below.
    world->setAttribute(sync, "AXExpanded", Value(1));
    EXPECT_FALSE(sync.copyAttributeValue("AXPosition")->asPoint());
    EXPECT_FALSE(sync.copyAttributeValue("AXSize")->asSize());
    EXPECT_EQ(sync.copyAttributeValue("AXDescription")->asString(), "Sync idle");
    // Attributed text can be read as a plain string, but the value keeps its own type.
    EXPECT_EQ(sync.copyAttributeValue("AXDescription")->type(), Value::Type::attributedString);
    EXPECT_FALSE(sync.copyAttributeValue("AXIdentifier")->asString());
    EXPECT_FALSE(sync.copyAttributeValue("AXExpanded")->asBool());
    EXPECT_EQ(sync.copyAttributeValue("AXExpanded")->asNumber(), 1.0);
    // Removes only the scripted answer, after which the item reports its real position again.
    world->clearAttribute(sync, "AXPosition");
    EXPECT_TRUE(sync.copyAttributeValue("AXPosition")->asPoint());
}

TEST_F(AccessibilityTest, RangedChildrenReadsHonourCountsAndFaults) {
    Pid sync = desktop.pid("com.example.sync");
    Element bar = *Element::application(sync).copyAttributeValue("AXExtrasMenuBar")->asElement();
    // Adds n new nodes titled by their index and makes them the bar's whole child list, replacing
    // those of the row before. The returned vector is the order that the reads are checked
    // against.
    auto makeChildren = [&](std::size_t n) {
        std::vector<Element> kids;
        for (std::size_t k = 0; k < n; ++k)
            kids.push_back(world->addNode(sync, node({{"AXRole", Value("AXMenuBarItem")},
                                                      {"AXTitle", Value(std::to_string(k))}})));
        world->setChildren(bar, kids);
        return kids;
    };
    struct Row {
        const char* name;
        std::size_t children;
        ChildrenFault fault;
        // The first child wanted and the largest number to hand back.
        std::size_t index, max;
        std::optional<std::size_t> count;  // none: the count read fails
        std::optional<std::size_t> read;   // none: the ranged read fails
    };
    // A range is cut at the end of the list: from index 3 of 5, asking for 16 gives the 2 that
    // remain. Starting at 9, past the end, is a success with nothing in it, not an error.
    const Row rows[] = {
        {"oversized, first 128", 200, {}, 0, 128, 200, 128},
        {"fewer than asked", 3, {}, 0, 16, 3, 3},
        {"from an index", 5, {}, 3, 16, 5, 2},
        {"past the end", 5, {}, 9, 4, 5, 0},
        {"fewer handed back than announced", 4, announcing(5), 0, 5, 5, 4},
        {"unreadable count", 3, countFails(AXError::cannotComplete), 0, 16, std::nullopt, 3},
        {"unreadable list", 3, readFails(AXError::failure), 0, 16, 3, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto kids = makeChildren(row.children);
        world->setChildrenFault(bar, row.fault);
        // Done after the children and the fault are in place, so that only the two reads below are
        // counted.
        world->resetMessageCounts();
        auto count = bar.attributeValueCount("AXChildren");
        // Compares first whether the read succeeded at all, so that a row expecting a failure does
        // not pass on an unexpected value.
        EXPECT_EQ(count.has_value(), row.count.has_value());
        if (count && row.count) {
            EXPECT_EQ(*count, *row.count);
        }
        auto read = bar.copyAttributeValues("AXChildren", row.index, row.max);
        EXPECT_EQ(read.has_value(), row.read.has_value());
        // Every returned element must be the one at its own place in the full list, offset by the
        // starting index; a right count with the wrong elements would fail.
        if (read && row.read) {
            ASSERT_EQ(read->size(), *row.read);
            for (std::size_t k = 0; k < read->size(); ++k)
                EXPECT_EQ(*(*read)[k].asElement(), kids[row.index + k]);
        }
        // One message each, whatever they carry.
        EXPECT_EQ(world->messageCount(sync, AxMessage::valueCount), 1u);
        EXPECT_EQ(world->messageCount(sync, AxMessage::attributeValues), 1u);
        // Takes the fault away again so that it does not outlast its row.
        world->setChildrenFault(bar, {});
    }
    // Counting applies to attributes that hold a list. A title does not, so the request is refused
    // as a bad argument.
    EXPECT_EQ(item("com.example.sync.status").attributeValueCount("AXTitle").error(),
              AXError::illegalArgument);
}

TEST_F(AccessibilityTest, OneElementReachedTwoWaysIsOneElement) {
    Element sync = item("com.example.sync.status");
    Pid pid = sync.ownerPid();
    Element viaBar =
        children(*Element::application(pid).copyAttributeValue("AXExtrasMenuBar")->asElement())[0];
    Rect frame = eventFrame("com.example.sync.status");
    // The same item for a third time, now found by asking what stands at its centre.
    auto viaHit = Element::systemWide().elementAtPosition(static_cast<float>(frame.midX()),
                                                          static_cast<float>(frame.midY()));
    ASSERT_TRUE(viaHit);
    // The time-out is a setting of this copy and must not affect equality or the hash.
    Element withTimeout = viaBar;
    withTimeout.setMessagingTimeout(0.18f);
    // A node shared by two parents, as a cyclic or diamond-shaped tree has.
    Element shared = world->addNode(pid, node({{"AXRole", Value("AXMenuBarItem")}}));
    Element left = world->addNode(pid, node({{"AXRole", Value("AXGroup")}}));
    Element right = world->addNode(pid, node({{"AXRole", Value("AXGroup")}}));
    // The two groups contain each other, so a walk that does not remember where it has been would
    // go round for ever.
    world->setChildren(left, {shared, right});
    world->setChildren(right, {shared, left});
    // The first four entries all name the Sync item and the last two the shared node, so six
    // insertions leave two elements. A set like this is what a tree walk can use to stop at nodes
    // it has met.
    std::unordered_set<Element> seen{
        sync, viaBar, *viaHit, withTimeout, children(left)[0], children(right)[0]};
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(viaHit->hash(), sync.hash());
    EXPECT_EQ(children(left)[1], right);
    EXPECT_EQ(children(right)[1], left);
    // Two application elements differ as soon as their processes do; no process with the second ID
    // has to exist for that.
    EXPECT_NE(Element::application(pid), Element::application(pid + 1));
}

// A laptop and an external screen to its left, higher than the laptop: its band has negative
// event coordinates.
Scenario twoScreens() {
    // The second screen lies at x from -1920 to 0 and has ID 7. The laptop is 982 high and this
    // one 1080, so its top edge is at event y = 982 - 1080 = -98.
    Scenario s = ScenarioBuilder()
                     .laptop()
                     .screen(Rect{-1920, 0, 1920, 1080}, 7)
                     .app("com.example.sync", "Sync")
                     .item("com.example.sync.status", 26)
                     .app("com.example.editor", "Editor")
                     .menus({"Editor", "File"})
                     .window(Rect{-1500, 300, 600, 400}, 0, "Far")
                     .window(Rect{100, 100, 500, 300}, 0, "Near")
                     .front()
                     .build();
    return s;
}

TEST(AccessibilityHitTest, EveryScreenAnswersWhatIsUnderThePoint) {
    TestDesktop d(twoScreens(), {.inMemoryPreferences = true});
    Desktop& desk = d.desktop();
    Pid sync = d.pid("com.example.sync"), editor = d.pid("com.example.editor");
    Rect item = desk.toEventRect(d.info(d.item("com.example.sync.status")).frame);
    auto hit = [](double x, double y) {
        return Element::systemWide().elementAtPosition(static_cast<float>(x),
                                                       static_cast<float>(y));
    };
    // Turns a failed hit test into Kind::none, for checks where the particular error does not
    // matter.
    auto kindAt = [&](double x, double y) {
        auto e = hit(x, y);
        return e ? e->kind() : Kind::none;
    };
    struct Row {
        const char* name;
        Point point;
        Kind kind;
        Pid pid;
    };
    // The points are in event coordinates, so screen heights are subtracted from 982. Screen y =
    // 300 becomes 682, inside the "Near" window that spans 100 to 400, and -88 is 10 points below
    // the external screen's top edge.
    const Row rows[] = {
        {"a status item", item.center(), Kind::statusItem, sync},
        {"the camera housing", {756, 15}, Kind::menuBar, editor},
        {"the front application's menu", {60, 15}, Kind::menuBarMenu, editor},
        {"a window on the laptop", {300, 982 - 300}, Kind::window, editor},
        {"the external screen's menu bar", {-1000, 982 - 1080 + 10}, Kind::menuBar, editor},
        {"a window on the external screen", {-1300, 982 - 600}, Kind::window, editor},
        {"empty desktop", {1300, 600}, Kind::none, 0},
        {"beyond every screen", {5000, 5000}, Kind::none, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto e = hit(row.point.x, row.point.y);
        EXPECT_EQ(e ? e->kind() : Kind::none, row.kind);
        if (e) {
            EXPECT_EQ(e->ownerPid(), row.pid);
        } else {
            // Nothing under the point is reported as noValue, whether the point is on the empty
            // desktop or off every screen.
            EXPECT_EQ(e.error(), AXError::noValue);
        }
    }
    // A coordinate that is not a number is refused as an argument, not treated as a point where
    // nothing was found.
    EXPECT_EQ(hit(NAN, 3).error(), AXError::illegalArgument);
    // Limited to one application's element, other owners' elements are not found.
    EXPECT_EQ(
        Element::application(editor).elementAtPosition(static_cast<float>(item.midX()), 10).error(),
        AXError::noValue);

    // The status items move to the external screen: a sweep of its menu-bar line finds them.
    ASSERT_TRUE(desk.setStatusItemScreen(7));
    auto world = AccessibilityWorld::of(d.desktopPointer());
    world->resetMessageCounts();
    std::unordered_set<Element> found;
    // Event y = -83, which is 15 points below the external screen's top edge and so within its
    // menu bar.
    const double lineY = 982 - 1080 + 15;
    // With steps of 6 points, an icon 26 wide is met at least four times; the set folds those hits
    // into one. The width of 1920 takes 1920 / 6 = 320 hit tests, as counted below.
    for (double x = -1920; x < 0; x += 6)
        if (auto e = hit(x, lineY); e && e->kind() == Kind::statusItem)
            found.insert(*e);
    EXPECT_EQ(found.size(), 3u);  // the clock, Control Center and Sync
    EXPECT_TRUE(found.count(Element(Kind::statusItem, sync, d.item("com.example.sync.status"))));
    EXPECT_EQ(world->messageCount(AxMessage::hitTest), 320u);
    // The rectangle was taken before the move, so this asks about the place that the icon has
    // left.
    EXPECT_EQ(kindAt(item.midX(), item.midY()), Kind::menuBar);  // the laptop's band is empty now
}

// A hit test answers what the screen shows at that instant: while frames slide to new slots after
// a change, at the point each item is seen, and once they have arrived, at their slots.
TEST_F(AccessibilityTest, HitTestsFindEveryItemWhereItIsShownWhileItSlides) {
    Desktop& desk = desktop.desktop();
    const ItemId grown = desktop.item("com.example.stat-Item-1");
    // Hit-tests the centre of each item that can be seen at this moment. The second argument says
    // whether the bar is expected to be in motion.
    auto checkEveryItemInSight = [&](const char* moment, bool settling) {
        SCOPED_TRACE(moment);
        bool anySettling = false;
        std::size_t inSight = 0;
        for (const StatusItemInfo& info : desk.statusItems()) {
            anySettling = anySettling || info.isSettling;
            // Items outside the bar, off screen or covered by the housing cannot be found at their
            // centre, and items without an element have nothing to answer.
            if (!info.inMenuBar || !info.onScreen || info.occluded || !hasElementOf(info))
                continue;
            ++inSight;
            // The frame is the one shown right now, part of the way through a slide, not the slot
            // that the item is heading for.
            const Rect f = desk.toEventRect(info.frame);
            auto hit = Element::systemWide().elementAtPosition(static_cast<float>(f.midX()),
                                                               static_cast<float>(f.midY()));
            ASSERT_TRUE(hit) << info.id;
            EXPECT_EQ(*hit, Element(Kind::statusItem, info.owner, info.id));
        }
        // Confirms the state being tested: without this, the mid-slide checks would also pass on a
        // bar that had already come to rest.
        EXPECT_EQ(anySettling, settling);
        // Guards against the loop skipping nearly everything and passing without having tested
        // much.
        EXPECT_GE(inSight, 4u);
    };
    checkEveryItemInSight("settled", false);
    // Stat's second icon grows: it and every icon to its left slide left over the settle time.
    const Rect before = desk.toEventRect(desktop.info(grown).frame);
    // The icon grows from 30 to 90, so its left edge and the icons beyond it have 60 points to
    // travel.
    desk.setLength(grown, 90);
    // The moments fit a settle time of 0.04 seconds: 0.01 is a quarter, 0.03 in all is three
    // quarters, and 0.05 is past the end.
    desktop.runFor(0.01);
    checkEveryItemInSight("a quarter of the way", true);
    desktop.runFor(0.02);
    checkEveryItemInSight("three quarters of the way", true);
    // The space the grown icon's left edge is still sliding over belongs to nobody yet.
    const Rect sliding = desk.toEventRect(desktop.info(grown).frame);
    ASSERT_LT(sliding.minX(), before.minX());
    desktop.runFor(0.02);
    checkEveryItemInSight("arrived", false);
    const Rect arrived = desk.toEventRect(desktop.info(grown).frame);
    EXPECT_LT(arrived.minX(), sliding.minX());
    // The point lies halfway between the left edge seen during the slide and the final one. Only
    // the frame at rest covers it, so this fails if hit tests still used the sliding frame.
    auto hit = Element::systemWide().elementAtPosition(
        static_cast<float>((arrived.minX() + sliding.minX()) / 2),
        static_cast<float>(arrived.midY()));
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, Element(Kind::statusItem, desktop.info(grown).owner, grown));
}

TEST_F(AccessibilityTest, TrustChangesArePostedAndGateEveryMessage) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    // Drops whatever was posted earlier, so that the count at the end covers only the changes made
    // here.
    center.clearPosted();
    int delivered = 0;
    auto token = center.addObserver(ax::kAccessibilityAPINotification, "",
                                    [&](const Notification&) { ++delivered; });
    EXPECT_TRUE(ax::isProcessTrusted());
    EXPECT_TRUE(ax::isProcessTrustedWithOptions(true));
    // Asking with the prompt option while already trusted must not raise a prompt.
    EXPECT_EQ(world->promptCount(), 0u);

    world->setTrusted(false);
    world->setTrusted(false);  // no change, no post
    EXPECT_FALSE(ax::isProcessTrusted());
    EXPECT_FALSE(ax::isProcessTrustedWithOptions(false));
    // Of the three questions asked while untrusted, only this one allows a prompt, so the count
    // becomes exactly 1.
    EXPECT_FALSE(ax::isProcessTrustedWithOptions(true));
    EXPECT_EQ(world->promptCount(), 1u);
    EXPECT_EQ(item("com.example.sync.status").copyAttributeValue("AXRole").error(),
              AXError::apiDisabled);
    // Trust is checked before the point is looked up, so the answer is apiDisabled whatever lies
    // there.
    EXPECT_EQ(Element::systemWide().elementAtPosition(1300, 10).error(), AXError::apiDisabled);
    EXPECT_EQ(delivered, 0);  // delivered on a later loop turn, never inside the change
    desktop.runUntilIdle();
    EXPECT_EQ(delivered, 1);

    world->setTrusted(true);
    desktop.runUntilIdle();
    EXPECT_EQ(delivered, 2);
    // Trust was set three times, but one call repeated the current state, which leaves two posts.
    EXPECT_EQ(center.posted().size(), 2u);
    EXPECT_TRUE(item("com.example.sync.status").copyAttributeValue("AXRole"));

    // Trust can also be missing from the start. The fixture's own world is trusted at this point,
    // so the check also shows that the process-wide question is answered by the newest desktop.
    Scenario untrusted = laptopWithApps().build();
    untrusted.system["accessibility"] = {{"trusted", false}};
    TestDesktop fresh(untrusted, {.inMemoryPreferences = true});
    EXPECT_FALSE(ax::isProcessTrusted());
}

// Reaction profiles: what a press does, and what the owner's attributes say afterwards.
TEST(AccessibilityActions, PressesReactAsTheirItemsDo) {
    struct Row {
        const char* name;
        // The profile put in place of the Sync item's own, before the desktop is built from the
        // scenario.
        nlohmann::json accessibility;
        const char* action;
        // Sends the action to the item's first child and not to the item.
        bool onChild;
        AXError result;
        bool menuOpens;
        std::size_t windowsAfter;
    };
    // Success only means that the owner accepted the action: the last row succeeds and shows
    // nothing. In the child row the item itself has no actions, yet pressing its child opens the
    // item's menu.
    const Row rows[] = {
        {"menu item pressed", nlohmann::json::object(), "AXPress", false, AXError::success, true,
         0},
        {"menu item shown", nlohmann::json::object(), "AXShowMenu", false, AXError::success, true,
         0},
        {"press only",
         {{"actions", {"AXPress"}}},
         "AXShowMenu",
         false,
         AXError::actionUnsupported,
         false,
         0},
        {"actions on a child",
         {{"actions", nlohmann::json::array()}, {"children", {{{"actions", {"AXPress"}}}}}},
         "AXPress",
         true,
         AXError::success,
         true,
         0},
        {"no actions anywhere",
         {{"actions", nlohmann::json::array()}},
         "AXPress",
         false,
         AXError::actionUnsupported,
         false,
         0},
        {"opens a window", {{"reaction", "window"}}, "AXPress", false, AXError::success, false, 1},
        {"does nothing", {{"reaction", "nothing"}}, "AXPress", false, AXError::success, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Scenario s = laptopWithApps().build();
        for (auto& spec : s.menuBar)
            if (spec.identifier == "com.example.sync.status")
                spec.accessibility = row.accessibility;
        TestDesktop d(s, {.inMemoryPreferences = true});
        auto info = d.info(d.item("com.example.sync.status"));
        Element item(Kind::statusItem, info.owner, info.id);
        Element app = Element::application(info.owner);
        // A child is named by its item's ID and its index among the children, here 0.
        Element target =
            row.onChild ? Element(Kind::statusItemChild, info.owner, info.id, 0) : item;
        // Windows already on the desktop are counted first, so that only those added by the press
        // matter afterwards.
        auto windowsBefore = d.desktop().windowList(true, true).size();
        EXPECT_EQ(target.performAction(row.action), row.result);
        // An open menu shows in three places, on the item, on its application and in the expanded
        // flag, and they have to agree with one another.
        auto shown = item.copyAttributeValue("AXShownMenuUIElement");
        EXPECT_EQ(shown.has_value(), row.menuOpens);
        EXPECT_EQ(app.copyAttributeValue("AXShownMenuUIElement").has_value(), row.menuOpens);
        EXPECT_EQ(*item.copyAttributeValue("AXExpanded"), Value(row.menuOpens));
        EXPECT_EQ(app.copyAttributeValue("AXWindows")->asArray()->size(), row.windowsAfter);
        EXPECT_EQ(d.desktop().windowList(true, true).size(), windowsBefore + row.windowsAfter);
        EXPECT_EQ(app.copyAttributeValue("AXFocusedWindow").has_value(), row.windowsAfter > 0);
        // With the menu open, one of its entries is chosen to see the menu close again and the
        // choice recorded.
        if (row.menuOpens) {
            Element menu = *shown->asElement();
            auto entries = *menu.copyAttributeValue("AXChildren")->asArray();
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_EQ(*entries[1].asElement()->copyAttributeValue("AXTitle"), Value("Quit"));
            EXPECT_EQ(entries[1].asElement()->performAction("AXPress"), AXError::success);
            EXPECT_FALSE(d.info(info.id).menuOpen);
            auto choices = AccessibilityWorld::of(d.desktopPointer())->menuChoices();
            ASSERT_EQ(choices.size(), 1u);
            EXPECT_EQ(choices[0].title, "Quit");
            // The menu element stood for the open menu only, so it turns invalid once the menu has
            // closed.
            EXPECT_EQ(menu.copyAttributeValue("AXRole").error(), AXError::invalidUIElement);
        }
    }
}

// An owner answers a person's click as it answers an Accessibility press; a hung one answers
// neither (its messages time out, its item ignores the click).
TEST(AccessibilityActions, AClickShowsWhatAPressShows) {
    // Gives the profile of the item and of its application, then what must show after either kind
    // of activation.
    struct Row {
        const char* name;
        nlohmann::json itemProfile;
        nlohmann::json appProfile;
        bool menuOpens;
        std::size_t windowsAfter;
        bool pressable = true;  // an item without actions takes only clicks
    };
    const Row rows[] = {
        {"menu", nlohmann::json::object(), nlohmann::json::object(), true, 0},
        {"window", {{"reaction", "window"}}, nlohmann::json::object(), false, 1},
        {"nothing", {{"reaction", "nothing"}}, nlohmann::json::object(), false, 0},
        {"no actions",
         {{"actions", nlohmann::json::array()}},
         nlohmann::json::object(),
         true,
         0,
         false},
        {"hung", nlohmann::json::object(), {{"responds", false}}, false, 0},
    };
    for (const auto& row : rows) {
        // Each way gets a desktop of its own, so a menu opened by the click cannot be mistaken for
        // the effect of the press.
        for (bool byClick : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (byClick ? " clicked" : " pressed"));
            Scenario s = laptopWithApps().build();
            for (auto& spec : s.menuBar)
                if (spec.identifier == "com.example.sync.status")
                    spec.accessibility = row.itemProfile;
            for (auto& app : s.applications)
                if (app.id == "com.example.sync")
                    app.accessibility = row.appProfile;
            TestDesktop d(s, {.inMemoryPreferences = true});
            auto info = d.info(d.item("com.example.sync.status"));
            Element item(Kind::statusItem, info.owner, info.id);
            // Keeps the wait for the hung owner to 0.2 seconds in place of the default 6.
            item.setMessagingTimeout(0.2f);
            const auto windowsBefore = d.desktop().applicationWindows(info.owner).size();
            if (byClick) {
                // Clicks the centre of the icon as shown, in the event coordinates that mouse
                // events use.
                const Point at = d.desktop().toEventRect(info.frame).center();
                auto input = InputWorld::of(d.desktopPointer());
                for (auto type : {events::EventType::leftMouseDown, events::EventType::leftMouseUp})
                    input->userInput(*events::createMouseEvent(std::nullopt, type, at,
                                                               events::MouseButton::left));
            } else {
                (void)item.performAction("AXPress");
            }
            // The press's own result is ignored on purpose, since what shows on screen is the
            // thing compared. For the item without actions the click must open the menu and the
            // press must not.
            EXPECT_EQ(d.info(info.id).menuOpen, row.menuOpens && (byClick || row.pressable));
            const auto windows = d.desktop().applicationWindows(info.owner);
            EXPECT_EQ(windows.size(), windowsBefore + row.windowsAfter);
            if (row.windowsAfter > 0) {
                auto focused =
                    Element::application(info.owner).copyAttributeValue("AXFocusedWindow");
                ASSERT_TRUE(focused.has_value());
                // The newest window comes first in the list, and it must be the one that the
                // application reports as focused.
                EXPECT_EQ(focused->asElement()->id(), windows.front().number);
            }
        }
    }
}

// An owner can stop reacting to its icon while it runs (a modal sheet, a stuck menu) and start
// again: clicks and presses then show nothing, while its Accessibility answers go on.
TEST(AccessibilityActions, AnOwnerStopsAndStartsReactingWhileItRuns) {
    TestDesktop d(laptopWithApps().build(), {.inMemoryPreferences = true});
    const auto info = d.info(d.item("com.example.sync.status"));
    Element item(Kind::statusItem, info.owner, info.id);
    // Reads the frame anew for each click, so a change in the icon's place between clicks would
    // not make it miss.
    auto click = [&] {
        const Point at = d.desktop().toEventRect(d.info(info.id).frame).center();
        auto input = InputWorld::of(d.desktopPointer());
        for (auto type : {events::EventType::leftMouseDown, events::EventType::leftMouseUp})
            input->userInput(
                *events::createMouseEvent(std::nullopt, type, at, events::MouseButton::left));
    };
    ASSERT_TRUE(d.desktop().setReaction(info.id, "nothing"));
    click();
    EXPECT_FALSE(d.info(info.id).menuOpen);
    // The owner still accepts the press, so success alone does not tell a caller that anything has
    // opened.
    EXPECT_EQ(item.performAction("AXPress"), AXError::success);
    EXPECT_FALSE(d.info(info.id).menuOpen);
    EXPECT_TRUE(item.copyAttributeValue("AXRole").has_value());
    // Counted just before the reaction changes, so that the one additional window can be put down
    // to the next click.
    const auto windowsBefore = d.desktop().applicationWindows(info.owner).size();
    ASSERT_TRUE(d.desktop().setReaction(info.id, "window"));
    click();
    EXPECT_EQ(d.desktop().applicationWindows(info.owner).size(), windowsBefore + 1);
    ASSERT_TRUE(d.desktop().setReaction(info.id, "menu"));
    click();
    EXPECT_TRUE(d.info(info.id).menuOpen);
    // An unknown reaction and an unknown item are both refused with false.
    EXPECT_FALSE(d.desktop().setReaction(info.id, "beep"));
    EXPECT_FALSE(d.desktop().setReaction(999999, "menu"));
}

TEST_F(AccessibilityTest, ScriptedActionResultsAndMissingSignals) {
    Element sync = item("com.example.sync.status");
    // The scripted error takes the place of the press altogether: it is returned and the menu
    // stays closed.
    world->setActionResult(sync, "AXPress", AXError::cannotComplete);
    EXPECT_EQ(sync.performAction("AXPress"), AXError::cannotComplete);
    EXPECT_FALSE(desktop.info(desktop.item("com.example.sync.status")).menuOpen);

    Scenario s = laptopWithApps().build();
    // The open menu is reported by both the item and its application, so both have to be silenced
    // for neither to give it away.
    for (auto& spec : s.menuBar)
        if (spec.identifier == "com.example.sync.status")
            spec.accessibility = {{"signals", false}};
    for (auto& app : s.applications)
        if (app.id == "com.example.sync")
            app.accessibility = {{"signals", false}};
    TestDesktop opaque(s, {.inMemoryPreferences = true});
    auto i = opaque.info(opaque.item("com.example.sync.status"));
    Element el(Kind::statusItem, i.owner, i.id);
    // The answer is failure and not noValue. The second would mean that nothing is open, while the
    // first leaves the caller unable to tell.
    for (const char* a : {"AXShownMenuUIElement", "AXExpanded", "AXSelected"})
        EXPECT_EQ(el.copyAttributeValue(a).error(), AXError::failure) << a;
    // The application's window signals are withheld in the same way, so opening a window could not
    // be seen there either.
    for (const char* a : {"AXShownMenuUIElement", "AXFocusedWindow", "AXWindows"})
        EXPECT_EQ(Element::application(i.owner).copyAttributeValue(a).error(), AXError::failure)
            << a;
}

TEST(AccessibilityActions, AnItemUnderTheHousingTakesNoPress) {
    // Enough icons that the left-most ones stand under the camera housing.
    ScenarioBuilder b;
    b.laptop().app("com.example.many", "Many");
    // The icons alone take 22 x 24 = 528 points of the bar.
    for (int k = 0; k < 22; ++k)
        b.item("com.example.many.icon" + std::to_string(k), 24);
    TestDesktop d(b, {.inMemoryPreferences = true});
    std::optional<StatusItemInfo> hidden;
    // Keeps the last covered item found; any of them would serve.
    for (const auto& i : d.desktop().statusItems())
        if (i.occluded)
            hidden = i;
    ASSERT_TRUE(hidden);
    Element el(Kind::statusItem, hidden->owner, hidden->id);
    // The owner takes the press and says so, but nothing it opens can show.
    EXPECT_EQ(el.performAction("AXPress"), AXError::success);
    // Although the press reported success, no menu opened. A caller has to look at the signals
    // that follow and not rely on the result alone.
    EXPECT_FALSE(d.info(hidden->id).menuOpen);
    EXPECT_EQ(*el.copyAttributeValue("AXExpanded"), Value(false));
    EXPECT_EQ(el.copyAttributeValue("AXShownMenuUIElement").error(), AXError::noValue);
    EXPECT_TRUE(el.copyAttributeValue("AXPosition"));  // it keeps its frame
}

// A read costs what it asks for: the menu bar is laid out once per change, not once per message,
// however many applications and items there are.
TEST(AccessibilityCost, ReadsLayTheMenuBarOutOncePerChange) {
    ScenarioBuilder b;
    b.laptop();
    // Sixty items of 20 points each, 1200 points in all, so not every one of them can be expected
    // to be in clear view.
    for (int k = 0; k < 30; ++k) {
        std::string app = "com.example.app" + std::to_string(k);
        b.app(app).item(app + ".a", 20).item(app + ".b", 20);
    }
    TestDesktop d(b, {.inMemoryPreferences = true});
    (void)d.desktop().statusItems();
    // Taken after one full read, so that the first layout is already included and only additional
    // ones would show.
    const auto passes = d.desktop().layoutPasses();
    std::size_t read = 0;
    for (int k = 0; k < 30; ++k) {
        Element app = Element::application(d.pid("com.example.app" + std::to_string(k)));
        auto extras = app.copyAttributeValue("AXExtrasMenuBar")->asElement();
        ASSERT_TRUE(extras);
        auto children = extras->copyAttributeValue("AXChildren");
        ASSERT_TRUE(children && children->asArray());
        for (const Value& child : *children->asArray()) {
            Element item = *child.asElement();
            auto position = item.copyAttributeValue("AXPosition")->asPoint();
            auto size = item.copyAttributeValue("AXSize")->asSize();
            ASSERT_TRUE(position && size);
            auto hit = Element::systemWide().elementAtPosition(
                static_cast<float>(position->x + size->width / 2),
                static_cast<float>(position->y + size->height / 2));
            // An item under the housing has a position but is not found there, so it is not
            // counted and does not fail the test.
            if (hit && *hit == item)
                ++read;
        }
    }
    EXPECT_GT(read, 20u);  // those clear of the housing answer their own hit test
    // Thirty applications and their sixty items were read and hit-tested without a single new
    // layout.
    EXPECT_EQ(d.desktop().layoutPasses(), passes);
    d.desktop().setLength(d.item("com.example.app0.a"), 40);
    (void)Element::application(d.pid("com.example.app0")).copyAttributeValue("AXExtrasMenuBar");
    (void)d.desktop().statusItems();
    // One change followed by two reads costs one layout: the first read brings it up to date and
    // the second uses the result.
    EXPECT_EQ(d.desktop().layoutPasses(), passes + 1);
}

// Ten applications scanned in parallel, one of them hung: the scan costs one time-out.
TEST(AccessibilityCost, OneHungApplicationCostsAScanOneTimeOut) {
    ScenarioBuilder b;
    b.laptop();
    for (int k = 0; k < 10; ++k)
        b.app("com.example.app" + std::to_string(k))
            .item("com.example.app" + std::to_string(k) + ".icon", 24);
    TestDesktop d(b, {.inMemoryPreferences = true});
    auto world = AccessibilityWorld::of(d.desktopPointer());
    std::vector<Pid> pids;
    for (int k = 0; k < 10; ++k)
        pids.push_back(d.pid("com.example.app" + std::to_string(k)));
    // This application does not answer, so the first message to it waits out the whole time-out.
    world->setResponding(pids[3], false);
    for (Pid p : pids)
        world->setLatency(p, seconds(0.002));
    // Takes the latency off the hung application again, leaving the time-out as its only cost.
    world->setLatency(pids[3], seconds(0));

    std::mutex m;
    std::map<Pid, std::size_t> found;
    // Shared with the queued blocks, so that it lives until the last of them has finished
    // signalling.
    auto done = std::make_shared<Semaphore>(0);
    Instant start = now();
    for (Pid p : pids) {
        globalQueue().async([p, &m, &found, done] {
            // Stays 0 when the bar cannot be read, so the hung application still gets an entry in
            // the map.
            std::size_t n = 0;
            auto bar = Element::application(p).copyAttributeValue("AXExtrasMenuBar");
            if (bar && bar->asElement()) {
                auto count = bar->asElement()->attributeValueCount("AXChildren");
                auto kids =
                    bar->asElement()->copyAttributeValues("AXChildren", 0, count.value_or(0));
                for (const auto& k : kids.value_or(std::vector<Value>{}))
                    if (k.asElement()->copyAttributeValue("AXPosition"))
                        ++n;
            }
            {
                // The blocks run at the same time and write to one map, so each write takes the
                // lock.
                std::lock_guard lock(m);
                found[p] = n;
            }
            // Comes after the result is stored, so ten signals mean that ten results are in place.
            done->signal();
        });
    }
    // Waits for each of the blocks, which also use local variables of this test by reference. The
    // limit of 30 seconds leaves ample room for the 6 that are expected.
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(done->wait(seconds(30)));
    // The healthy applications need four messages of 0.002 seconds each, 0.008 in all, which
    // disappears behind the hung one's 6. Scanned one after another they would add to it.
    EXPECT_NEAR(elapsedSince(start), 6.0, 1e-6);
    for (Pid p : pids)
        EXPECT_EQ(found[p], p == pids[3] ? 0u : 1u) << p;
    // The hung one was asked once; each other answered four messages.
    EXPECT_EQ(world->messageCount(pids[3]), 1u);
    // The bar and the one icon's position.
    EXPECT_EQ(world->messageCount(pids[0], AxMessage::attributeValue), 2u);
    EXPECT_EQ(world->messageCount(pids[0], AxMessage::valueCount), 1u);
    EXPECT_EQ(world->messageCount(pids[0], AxMessage::attributeValues), 1u);
    // Nine applications with two reads each, and the hung one with its single read: 9 x 2 + 1 =
    // 19.
    EXPECT_EQ(world->messageCount(AxMessage::attributeValue), 19u);
}

TEST_F(AccessibilityTest, LatencyIsWaitedOutPerMessageOnTheCallingThread) {
    Pid sync = desktop.pid("com.example.sync");
    world->setLatency(sync, seconds(0.05));
    Element el = item("com.example.sync.status");
    Instant start = now();
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(el.copyAttributeValue("AXPosition"));
    // Each message waits on its own, so four of them at 0.05 seconds add up to 0.2.
    EXPECT_NEAR(elapsedSince(start), 0.2, 1e-6);
    // The system default time-out set on the system-wide element bounds a slow owner.
    Element::systemWide().setMessagingTimeout(0.01f);
    EXPECT_EQ(el.copyAttributeValue("AXPosition").error(), AXError::cannotComplete);
    // Zero does not mean no waiting; it restores the system's default of 6 seconds.
    Element::systemWide().setMessagingTimeout(0);
    EXPECT_EQ(world->defaultMessagingTimeout().count(), 6.0);
    EXPECT_EQ(el.setMessagingTimeout(-1), AXError::illegalArgument);
}

TEST_F(AccessibilityTest, AnApplicationThatQuitsMidReadAnswersInvalidElement) {
    Pid stat = desktop.pid("com.example.stat");
    // The application answers two messages, the bar and the count, and is gone at the third. The
    // count of 2 is therefore correct when given, yet the children can no longer be read.
    world->quitDuringRead(stat, 2);
    Element app = Element::application(stat);
    auto bar = app.copyAttributeValue("AXExtrasMenuBar");
    ASSERT_TRUE(bar);
    auto count = bar->asElement()->attributeValueCount("AXChildren");
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 2u);
    auto kids = bar->asElement()->copyAttributeValues("AXChildren", 0, *count);
    EXPECT_EQ(kids.error(), AXError::invalidUIElement);
    EXPECT_FALSE(desktop.desktop().process(stat));
    // The application element was made before the quit and becomes invalid together with the
    // elements below it.
    EXPECT_EQ(app.copyAttributeValue("AXRole").error(), AXError::invalidUIElement);

    // Quitting while a slow message is on its way.
    Pid sync = desktop.pid("com.example.sync");
    world->setLatency(sync, seconds(0.5));
    // Falls within the half second that the message takes, so the read starts with a living owner
    // and ends without one.
    globalQueue().after(seconds(0.2), [&] { desktop.desktop().quit(sync); });
    EXPECT_EQ(item("com.example.sync.status").copyAttributeValue("AXTitle").error(),
              AXError::invalidUIElement);
}

TEST_F(AccessibilityTest, MessagesAreCountedByKindAndProcess) {
    Element sync = item("com.example.sync.status");
    Pid pid = sync.ownerPid();
    // From here on, each call below has to account for its own message and nothing else may add to
    // the counts.
    world->resetMessageCounts();
    (void)sync.copyAttributeValue("AXRole");
    (void)sync.copyAttributeValue("AXTitle");
    (void)sync.attributeValueCount("AXChildren");
    (void)sync.copyAttributeValues("AXChildren", 0, 4);
    (void)sync.copyAttributeNames();
    (void)sync.copyActionNames();
    (void)sync.performAction("AXPress");
    (void)sync.pid();                              // local: no message
    (void)Element().copyAttributeValue("AXRole");  // refused before sending
    // Finding the frame asks the desktop directly, so it adds no message before the hit test.
    Rect f = eventFrame("com.example.sync.status");
    (void)Element::systemWide().elementAtPosition(static_cast<float>(f.midX()),
                                                  static_cast<float>(f.midY()));
    struct Row {
        AxMessage kind;
        std::uint64_t count;
    };
    const Row rows[] = {{AxMessage::attributeValue, 2},  {AxMessage::valueCount, 1},
                        {AxMessage::attributeValues, 1}, {AxMessage::attributeNames, 1},
                        {AxMessage::actionNames, 1},     {AxMessage::action, 1},
                        {AxMessage::hitTest, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(name(row.kind)));
        EXPECT_EQ(world->messageCount(pid, row.kind), row.count);
        // The total for all processes must equal the one for Sync, which shows that the hit test
        // was charged to the owner of the item it found.
        EXPECT_EQ(world->messageCount(row.kind), row.count);
    }
    // Two attribute reads and one of each of the six other kinds. The local call and the refused
    // one add nothing.
    EXPECT_EQ(world->totalMessageCount(), 8u);
    auto performed = world->performedActions();
    ASSERT_EQ(performed.size(), 1u);
    EXPECT_EQ(performed[0].element, sync);
}

// Readers on threads of their own (not under the runtime's baton) while the world changes: the
// locks, not the scheduler, keep this sound (the thread-sanitizer run checks it).
TEST_F(AccessibilityTest, ReadsFromOtherThreadsWhileTheWorldChanges) {
    Pid stat = desktop.pid("com.example.stat");
    // Shared between the threads without a lock, so both this and the counter have to be atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        // The lambda refers to the test's local variables, so the threads have to be joined before
        // the test returns.
        readers.emplace_back([&, stat] {
            while (!stop) {
                Element app = Element::application(stat);
                // Trust is switched on and off meanwhile, so a failed read is normal here and the
                // round simply goes on.
                if (auto bar = app.copyAttributeValue("AXExtrasMenuBar"); bar && bar->asElement()) {
                    auto kids = bar->asElement()->copyAttributeValues("AXChildren", 0, 8);
                    for (const auto& k : kids.value_or(std::vector<Value>{}))
                        (void)k.asElement()->copyAttributeValue("AXPosition");
                }
                (void)Element::systemWide().elementAtPosition(1300, 12);
                // Counts finished rounds, whether or not their reads succeeded.
                ++reads;
            }
        });
    }
    // Changes trust, latency, layout and a scripted attribute in turn, so the readers meet each
    // kind of change.
    for (int k = 0; k < 50; ++k) {
        world->setTrusted(k % 2 == 0);
        world->setLatency(stat, seconds(0));
        desktop.desktop().setLength(desktop.item("com.example.stat-Item-1"), 20.0 + k);
        world->setAttribute(item("com.example.stat-Item-0"), "AXTitle", Value(std::to_string(k)));
    }
    // The loop ends on an odd number and so leaves trust withdrawn; this gives it back for the
    // remaining rounds.
    world->setTrusted(true);
    // The changes may be over before the readers have done much, so the test waits for 30 rounds
    // before stopping them.
    while (reads < 30)
        std::this_thread::yield();
    stop = true;
    for (auto& r : readers)
        r.join();
    // Only a lower bound can be given, because the number of rounds depends on how the threads are
    // scheduled.
    EXPECT_GE(world->totalMessageCount(), 30u);
}

}  // namespace
}  // namespace tovelin::test
