// Our own status items through the appkit facade, on the simulated menu bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "TwoAppsLaptop.h"
#include "platform/appkit/StatusBar.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/Threads.h"
#include "support/TestDesktop.h"

namespace tovelin::platform {
namespace {

using appkit::StatusBar;
using appkit::StatusItem;
using desktop::ItemId;
using test::ScenarioBuilder;
using test::TestDesktop;

constexpr const char* kMainName = "Tovelin_Main_v7";

std::string positionKey(const std::string& name) {
    return std::string("NSStatusItem Preferred Position ") + name;
}

std::optional<PropertyList> hostValue(const std::string& key) {
    return Preferences::current()->copyValue(key, Preferences::kAnyApplication,
                                             Preferences::Host::current);
}

Image symbol(double width) {
    Image image(Bitmap::filled(2, 2, {0, 0, 0, 255}), ImageSize{width, width});
    image.setAccessibilityDescription("Tovelin");
    return image;
}

// The laptop with Control Center's two fixed items (clock 118 and control 30 wide, gap 8): the
// first free slot's right edge is at 1348.
constexpr double kFirstFreeRightEdge = 1348;

struct OwnItems {
    std::shared_ptr<StatusItem> main;
    std::shared_ptr<StatusItem> separator;
};

// As the system makes them: positions seeded 0 and 1, then the items named; returns once the
// frames have settled.
OwnItems makeOwnItems(TestDesktop& d) {
    UserDefaults defaults = UserDefaults::standard();
    if (!defaults.object(positionKey(kMainName)))
        (void)defaults.set(positionKey(kMainName), 0.0);
    if (!defaults.object(positionKey(kSeparatorName)))
        (void)defaults.set(positionKey(kSeparatorName), 1.0);
    OwnItems items;
    items.main = StatusBar::system().statusItem(StatusItem::variableLength);
    items.main->button()->setImage(symbol(16));
    items.main->setAutosaveName(kMainName);
    items.separator = StatusBar::system().statusItem(20);
    items.separator->setAutosaveName(kSeparatorName);
    d.runFor(d.desktop().settleTime().count());
    return items;
}

TEST(StatusItems, PackNextToTheSystemItemsWithTheGap) {
    TestDesktop d(laptopWithTwoApps());
    OwnItems own = makeOwnItems(d);
    Rect main = own.main->button()->window()->frame();
    Rect separator = own.separator->button()->window()->frame();
    // Variable length: the image (16) plus the selection padding (8).
    EXPECT_EQ(main, (Rect{kFirstFreeRightEdge - 24, 982 - 37, 24, 37}));
    EXPECT_EQ(separator.maxX(), main.minX() - 8);
    EXPECT_EQ(separator.width(), 20);
    // The other applications' icons follow, in their order, each one gap further left.
    Rect sync = d.info(d.item("sync.status")).frame;
    Rect note = d.info(d.item("note.menu")).frame;
    EXPECT_EQ(sync.maxX(), separator.minX() - 8);
    EXPECT_EQ(note.maxX(), sync.minX() - 8);
    // A title widens a variable-length item, over the settle time as every layout change.
    own.main->button()->setTitle("ab");
    d.runFor(0.04);
    EXPECT_EQ(own.main->button()->window()->frame().width(), 16 + 4 + 2 * 13 * 0.6 + 8);
    EXPECT_EQ(own.main->button()->window()->screen()->displayID(), 1u);
}

TEST(StatusItems, LongSeparatorPushesItemsOffScreenAndBackInOrder) {
    TestDesktop d(laptopWithTwoApps());
    OwnItems own = makeOwnItems(d);
    ItemId sync = d.item("sync.status"), note = d.item("note.menu");
    Rect syncBefore = d.info(sync).frame, noteBefore = d.info(note).frame;

    own.separator->setLength(10000);
    d.runFor(0.04);
    Rect separator = own.separator->button()->window()->frame();
    EXPECT_EQ(separator.width(), 10000);
    EXPECT_LT(separator.minX(), 0);
    for (ItemId id : {sync, note}) {
        SCOPED_TRACE(id);
        auto info = d.info(id);
        EXPECT_LT(info.frame.maxX(), 0);  // past the screen's left edge
        // The window list and Accessibility (event coordinates) agree.
        bool listed = false;
        for (const auto& w : d.desktop().windowList(false, true))
            if (w.statusItem == id) {
                listed = true;
                EXPECT_EQ(w.bounds, d.desktop().toEventRect(info.frame));
                EXPECT_LT(w.bounds.minX(), 0);
            }
        EXPECT_TRUE(listed);
    }
    EXPECT_EQ(own.main->button()->window()->frame().maxX(), kFirstFreeRightEdge);

    own.separator->setLength(20);
    d.runFor(0.04);
    EXPECT_EQ(d.info(sync).frame, syncBefore);
    EXPECT_EQ(d.info(note).frame, noteBefore);
}

TEST(StatusItems, TheStoredPositionIsReadAsAppKitReadsIt) {
    // Two icons of another application at 300 and 800: where ours lands between them says which
    // stored value was taken. The bar packs without holes; a position orders.
    enum class Lands { rightOfNear, between, leftOfFar };
    struct Row {
        const char* name;
        std::optional<PropertyList> application;
        std::optional<PropertyList> host;
        Lands lands;
    } rows[] = {
        {"application value", PropertyList(600.0), std::nullopt, Lands::between},
        {"host value when the application has none", std::nullopt, PropertyList(900.0),
         Lands::leftOfFar},
        {"the application value wins", PropertyList(600.0), PropertyList(900.0), Lands::between},
        {"a number stored as text", PropertyList(" 612.5\n"), std::nullopt, Lands::between},
        {"an integer", PropertyList(std::int64_t{500}), std::nullopt, Lands::between},
        {"unreadable text counts as none", PropertyList("612px"), std::nullopt, Lands::rightOfNear},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestDesktop d(ScenarioBuilder()
                          .laptop()
                          .app("com.example.ref")
                          .item("near", 24)
                          .position(300)
                          .item("far", 24)
                          .position(800));
        if (row.application)
            (void)UserDefaults::standard().set(positionKey(kMainName), *row.application);
        if (row.host)
            (void)Preferences::current()->setValue(positionKey("Tovelin_main_v7_v6"), *row.host,
                                                   Preferences::kAnyApplication,
                                                   Preferences::Host::current);
        auto item = StatusBar::system().statusItem(24);
        item->setAutosaveName(kMainName);
        d.runFor(0.04);
        double x = item->button()->window()->frame().midX();
        double near = d.info(d.item("near")).frame.midX(), far = d.info(d.item("far")).frame.midX();
        Lands lands = x > near ? Lands::rightOfNear : x > far ? Lands::between : Lands::leftOfFar;
        EXPECT_EQ(lands, row.lands);
    }
}

TEST(StatusItems, DropMovesTheItemWritesBothDomainsAndSettles) {
    TestDesktop d(laptopWithTwoApps());
    OwnItems own = makeOwnItems(d);
    ItemId mainId = own.main->desktopItem();
    Rect mainBefore = own.main->button()->window()->frame();
    Rect syncSlot = d.info(d.item("sync.status")).frame;

    // Dropped on the sync icon's slot: the main icon takes it, the separator and the sync icon
    // move right by one slot.
    auto outcome = d.desktop().dropStatusItem(mainId, d.desktop().toEventPoint(syncSlot.center()));
    ASSERT_TRUE(outcome.moved);
    EXPECT_EQ(outcome.fromSlot, 0u);
    EXPECT_EQ(outcome.toSlot, 2u);

    auto main = d.info(mainId);
    // Packed again from the first free slot: separator (20), sync (26), then the main icon.
    EXPECT_EQ(main.targetFrame.maxX(), mainBefore.maxX() - (20 + 8) - (26 + 8));
    EXPECT_EQ(d.info(own.separator->desktopItem()).targetFrame.maxX(), mainBefore.maxX());

    // Positions as AppKit writes them: P = screen.maxX - window.maxX, for the moved item and our
    // other item whose slot changed, in our domain and the per-host domain.
    double mainP = 1512 - main.targetFrame.maxX();
    double separatorP = 1512 - mainBefore.maxX();
    UserDefaults defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.doubleValue(positionKey(kMainName)), mainP);
    EXPECT_EQ(defaults.doubleValue(positionKey(kSeparatorName)), separatorP);
    EXPECT_EQ(hostValue(positionKey("Tovelin_main_v7_v6"))->numberValue(), mainP);
    EXPECT_EQ(hostValue(positionKey("Tovelin_separator_v7_v6"))->numberValue(), separatorP);
    EXPECT_EQ(outcome.writtenPositions.size(), 2u);
    // Another application's icon is not ours to write.
    EXPECT_TRUE(defaults.keys().size() == 2u);

    // The frame slides linearly over the settle time (40 ms).
    EXPECT_EQ(main.frame, mainBefore);
    EXPECT_TRUE(main.isSettling);
    d.runFor(0.02);
    Rect halfway = own.main->button()->window()->frame();
    EXPECT_DOUBLE_EQ(halfway.minX(), (mainBefore.minX() + main.targetFrame.minX()) / 2);
    d.runFor(0.02);
    EXPECT_EQ(own.main->button()->window()->frame(), main.targetFrame);
    EXPECT_FALSE(d.info(mainId).isSettling);
}

// Another application's icon dropped right of our main icon carries both our items one slot
// left: their new places are stored in our domain and the per-host one at the drop, before the
// frames have even moved, as every application's items the drop re-keyed are.
TEST(StatusItems, AnotherApplicationsDropStoresOurItemsItCarriedAtOnce) {
    TestDesktop d(laptopWithTwoApps());
    OwnItems own = makeOwnItems(d);
    const Rect mainSlot = own.main->button()->window()->frame();
    ASSERT_TRUE(
        d.desktop()
            .dropStatusItem(d.item("note.menu"),
                            d.desktop().toEventPoint({mainSlot.maxX() - 2, mainSlot.midY()}))
            .moved);
    const double note = d.info(d.item("note.menu")).targetFrame.width() + 8;
    for (const auto& [item, name, host] :
         {std::tuple{own.main, kMainName, "Tovelin_main_v7_v6"},
          std::tuple{own.separator, kSeparatorName, "Tovelin_separator_v7_v6"}}) {
        SCOPED_TRACE(name);
        auto info = d.info(item->desktopItem());
        EXPECT_TRUE(info.isSettling);
        EXPECT_EQ(info.targetFrame.maxX(), info.frame.maxX() - note);
        const double position = 1512 - info.targetFrame.maxX();
        EXPECT_EQ(UserDefaults::standard().doubleValue(positionKey(name)), position);
        auto stored = hostValue(positionKey(host));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->numberValue(), position);
    }
}

TEST(StatusItems, DroppedPositionSurvivesRecreation) {
    TestDesktop d(laptopWithTwoApps());
    OwnItems own = makeOwnItems(d);
    Rect noteSlot = d.info(d.item("note.menu")).frame;
    ASSERT_TRUE(d.desktop()
                    .dropStatusItem(own.separator->desktopItem(),
                                    d.desktop().toEventPoint(noteSlot.center()))
                    .moved);
    d.runFor(0.1);
    double rightEdge = own.separator->button()->window()->frame().maxX();
    double stored = *UserDefaults::standard().doubleValue(positionKey(kSeparatorName));
    EXPECT_EQ(rightEdge, 1512 - stored);

    StatusBar::system().removeStatusItem(own.separator);
    EXPECT_EQ(own.separator->button(), nullptr);
    auto again = StatusBar::system().statusItem(20);
    again->setAutosaveName(kSeparatorName);
    // It appears next to the system items, then slides to where it was.
    EXPECT_TRUE(d.info(again->desktopItem()).isSettling);
    d.runFor(0.04);
    EXPECT_EQ(again->button()->window()->frame().maxX(), rightEdge);
    // Dropping the last reference takes the item out of the menu bar.
    ItemId againId = again->desktopItem();
    again.reset();
    EXPECT_FALSE(d.desktop().statusItem(againId));
}

// Every application stores the positions a drop gave its icons, not only the dragged icon's own
// application, and the dragged icon's owner stores its other icons whose key the drop changed
// even where their slot stayed: after a restart of the whole machine, which puts each icon where
// its owner stored it, the bar stands in the order the drop left it.
TEST(StatusItems, ADropsOrderSurvivesARestartOfTheMachine) {
    struct Row {
        const char* name;
        ScenarioBuilder scenario;
        const char* dragged;
        const char* droppedOn;
        bool onItsRightPart;  // else on its left part
        // Left to right after the drop.
        std::vector<std::string> order;
    };
    const std::vector<Row> rows = {
        {"another application's icon",
         ScenarioBuilder()
             .laptop()
             .app("com.example.a")
             .item("a.icon", 26)
             .app("com.example.b")
             .item("b.icon", 30)
             .app("com.example.c")
             .item("c.icon", 24),
         "c.icon",
         "a.icon",
         true,
         {"b.icon", "a.icon", "c.icon"}},
        // s.two's stored position (200) lies further left than its slot (164, next to the
        // system's items); the drop gives it its slot's distance and b.icon 192, right of 200.
        {"the dragged icon's sibling that kept its slot",
         ScenarioBuilder()
             .laptop()
             .app("com.example.s")
             .item("s.two", 20)
             .position(200)
             .item("s.one", 24)
             .position(300)
             .app("com.example.b")
             .item("b.icon", 30)
             .position(400),
         "s.one",
         "b.icon",
         false,
         {"s.one", "b.icon", "s.two"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestDesktop d(row.scenario);
        auto order = [&] {
            std::vector<std::pair<double, std::string>> icons;
            for (const auto& item : d.desktop().statusItems())
                if (item.inMenuBar && !item.fixed && item.identifier)
                    icons.emplace_back(item.frame.minX(), *item.identifier);
            std::sort(icons.begin(), icons.end());
            std::vector<std::string> out;
            for (const auto& icon : icons)
                out.push_back(icon.second);
            return out;
        };
        const Rect target = d.info(d.item(row.droppedOn)).frame;
        const Point at{row.onItsRightPart ? target.maxX() - 2 : target.minX() + 2, target.midY()};
        ASSERT_TRUE(
            d.desktop().dropStatusItem(d.item(row.dragged), d.desktop().toEventPoint(at)).moved);
        d.runFor(0.1);
        ASSERT_EQ(order(), row.order);

        d.restart();
        EXPECT_EQ(order(), row.order);
    }
}

TEST(StatusItems, DropsThatDoNotMove) {
    TestDesktop d(laptopWithTwoApps());
    OwnItems own = makeOwnItems(d);
    ItemId mainId = own.main->desktopItem();
    Rect before = d.info(mainId).frame;
    // Below the menu bar, and on the bar's bottom edge (outside by the mouse-in-rectangle rule).
    for (Point appKit : {Point{1000, 500}, Point{1000, 945}}) {
        auto outcome = d.desktop().dropStatusItem(mainId, d.desktop().toEventPoint(appKit));
        EXPECT_FALSE(outcome.moved);
        EXPECT_EQ(d.info(mainId).frame, before);
    }
    EXPECT_EQ(UserDefaults::standard().doubleValue(positionKey(kMainName)), 0.0);  // still the seed
    // A fixed system item never moves.
    ItemId clock = d.item("com.apple.menuextra.clock");
    EXPECT_FALSE(d.desktop().dropStatusItem(clock, {900, 10}).moved);
}

TEST(StatusItems, DropUnderTheHousingLandsRightOfIt) {
    // Enough icons to reach past the camera housing (662..850).
    ScenarioBuilder b;
    b.laptop().app("com.example.many");
    for (int k = 0; k < 24; ++k)
        b.item("i" + std::to_string(k), 24);
    TestDesktop d(b);
    auto own = StatusBar::system().statusItem(20);
    d.runFor(0.04);
    auto outcome = d.desktop().dropStatusItem(own->desktopItem(), {700, 10});
    ASSERT_TRUE(outcome.moved);
    d.runFor(0.04);
    // In the left-most place wholly right of the housing: the icon to its left reaches under it.
    Rect dropped = own->button()->window()->frame();
    EXPECT_GE(dropped.minX(), 850);
    std::optional<Rect> leftNeighbour;
    for (const auto& i : d.desktop().statusItems())
        if (i.frame.maxX() < dropped.minX() &&
            (!leftNeighbour || i.frame.maxX() > leftNeighbour->maxX()))
            leftNeighbour = i.frame;
    ASSERT_TRUE(leftNeighbour);
    EXPECT_LT(leftNeighbour->minX() - 8 - dropped.width(), 850);
    EXPECT_EQ(leftNeighbour->maxX(), dropped.minX() - 8);
}

TEST(StatusItems, VisibilityKeyIsHonouredAtCreation) {
    struct Row {
        const char* name;
        PropertyList value;
        bool visible;
    } rows[] = {
        {"false", PropertyList(false), false},
        {"text NO", PropertyList("NO"), false},
        {"true", PropertyList(true), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestDesktop d(ScenarioBuilder().laptop());
        (void)UserDefaults::standard().set(std::string("NSStatusItem Visible ") + kMainName,
                                           row.value);
        auto item = StatusBar::system().statusItem(24);
        std::vector<bool> seen;
        auto observation = item->observeVisible([&](bool v) { seen.push_back(v); });
        item->setAutosaveName(kMainName);
        EXPECT_EQ(item->isVisible(), row.visible);
        EXPECT_EQ(item->button()->window()->isVisible(), row.visible);
        EXPECT_EQ(seen, row.visible ? std::vector<bool>{} : std::vector<bool>{false});
    }
}

// Let back into the bar, a suppressed item is placed as at its creation, by the position its
// owner's domain holds then: a drop meanwhile re-keyed every placed item, and what the owner
// stored since is where it belongs among them, not the key it had when it left.
TEST(StatusItems, AnItemLetBackIntoTheBarStandsWhereItsOwnerStoredIt) {
    TestDesktop d(laptopWithTwoApps());
    OwnItems own = makeOwnItems(d);
    ASSERT_GT(own.main->button()->window()->frame().minX(),
              own.separator->button()->window()->frame().maxX());
    d.desktop().setSuppressed(own.main->desktopItem(), true);
    (void)UserDefaults::standard().set(positionKey(kMainName), 2.0);
    d.desktop().setSuppressed(own.main->desktopItem(), false);
    d.runFor(0.1);
    EXPECT_LT(own.main->button()->window()->frame().maxX(),
              own.separator->button()->window()->frame().minX());
}

TEST(StatusItems, SuppressionParksTheWindowAtTheOrigin) {
    TestDesktop d(laptopWithTwoApps());
    OwnItems own = makeOwnItems(d);
    ItemId sync = d.item("sync.status");
    Rect syncBefore = d.info(sync).frame;

    d.desktop().setSuppressed(own.separator->desktopItem(), true);
    // Parked at once; its neighbours close ranks over the settle time.
    Rect parked = own.separator->button()->window()->frame();
    EXPECT_LE(std::abs(parked.minX()), 1);
    EXPECT_LT(parked.minY(), 0);
    EXPECT_LE(parked.maxY(), 1);
    EXPECT_FALSE(own.separator->button()->window()->screen());
    EXPECT_TRUE(own.separator->isVisible());  // the item still says it is visible
    // It left its slot: the next icon moved right by the separator's width and a gap.
    EXPECT_TRUE(d.info(sync).isSettling);
    d.runFor(0.04);
    EXPECT_EQ(d.info(sync).frame.maxX(), syncBefore.maxX() + 28);
    EXPECT_EQ(
        UserDefaults::standard().boolean(std::string("NSStatusItem Visible ") + kSeparatorName),
        false);
    for (const auto& w : d.desktop().windowList(false, true)) {
        if (w.statusItem == own.separator->desktopItem()) {
            EXPECT_FALSE(w.onScreen);
        }
    }

    d.desktop().setSuppressed(own.separator->desktopItem(), false);
    d.runFor(0.04);
    EXPECT_EQ(d.info(sync).frame, syncBefore);
}

TEST(StatusItems, FlappingAndRemovalAsObserved) {
    TestDesktop d(ScenarioBuilder().laptop());
    auto item = StatusBar::system().statusItem(20);
    std::vector<bool> seen;
    auto observation = item->observeVisible([&](bool v) { seen.push_back(v); });
    d.desktop().flapVisibility(item->desktopItem(), 4, seconds(0.5));
    d.runFor(1.0);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    d.runFor(1.0);
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
    // Our own writes report too; equal writes do not.
    item->setVisible(true);
    item->setVisible(false);
    EXPECT_EQ(seen.size(), 5u);
    // Removal ends the observation without a change.
    StatusBar::system().removeStatusItem(item);
    d.desktop().flapVisibility(item->desktopItem(), 2, seconds(0.1));
    d.runFor(1.0);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_FALSE(item->isVisible());
}

TEST(StatusItems, ObservationRunsInTheChangingThread) {
    TestDesktop d(ScenarioBuilder().laptop());
    auto item = StatusBar::system().statusItem(20);
    std::atomic<bool> done{false};
    std::thread::id observedOn, changedOn;
    auto observation = item->observeVisible([&](bool) { observedOn = std::this_thread::get_id(); });
    globalQueue().async([&] {
        changedOn = std::this_thread::get_id();
        d.desktop().setVisible(item->desktopItem(), false);
        done = true;
    });
    ASSERT_TRUE(d.runUntil([&] { return done.load(); }));
    EXPECT_EQ(observedOn, changedOn);
    EXPECT_NE(observedOn, std::this_thread::get_id());
}

TEST(StatusItems, ClicksAndTrackingAreas) {
    TestDesktop d(ScenarioBuilder().laptop());
    auto item = StatusBar::system().statusItem(24);
    auto button = item->button();
    std::vector<appkit::EventType> actions;
    button->setAction("statusItemClicked:", [&](appkit::StatusBarButton&) {
        actions.push_back(appkit::Event::current()->type);
    });
    ItemId id = item->desktopItem();
    // Left-mouse-up only, until the mask says otherwise.
    EXPECT_TRUE(d.desktop().clickStatusItem(id, {true, true, 0}));
    d.runUntilIdle();
    EXPECT_TRUE(actions.empty());
    button->sendActionOn(appkit::EventType::leftMouseUp | appkit::EventType::rightMouseUp);
    EXPECT_EQ(button->sendActionMask(), 20u);
    d.desktop().clickStatusItem(id, {true, true, 0});
    d.desktop().clickStatusItem(id, {false, true, 0});
    d.runUntilIdle();
    EXPECT_EQ(actions, (std::vector<appkit::EventType>{appkit::EventType::rightMouseUp,
                                                       appkit::EventType::leftMouseUp}));

    int entered = 0, exited = 0;
    auto area = button->addTrackingArea(
        appkit::TrackingAreaOptions::mouseEnteredAndExited |
            appkit::TrackingAreaOptions::activeAlways | appkit::TrackingAreaOptions::inVisibleRect,
        {}, {{"role", "mainStatusItem"}},
        [&](const appkit::TrackingArea& a) {
            EXPECT_EQ(a.userInfo()["role"], "mainStatusItem");
            ++entered;
        },
        [&](const appkit::TrackingArea&) { ++exited; });
    EXPECT_EQ(area->options(), 641u);
    d.desktop().setPointerLocation(button->window()->frame().center());
    d.desktop().setPointerLocation({100, 100});
    d.runUntilIdle();
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);
    button->removeTrackingArea(area);
    d.desktop().setPointerLocation(button->window()->frame().center());
    d.runUntilIdle();
    EXPECT_EQ(entered, 1);
}

}  // namespace
}  // namespace tovelin::platform
