// The own status items on a whole desktop: they stand where their stored positions put them, a
// long separator really pushes the icons left of it off the screen and a short one brings them
// back in order, a relaunch restores the layout, and a person's Command-drag of the separator is
// what the next start reads.
#include "StatusItemsTestSupport.h"

#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/events/Event.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Registry.h"

namespace tovelin {
namespace {

using namespace platform;
using Controller = StatusBarController;

/// The notched laptop with four icons of two applications at fixed distances from the right end:
/// "a" (250) and "b" (300) right of the separator's 340, "c" (400) and "d" (560) left of it.
platform::desktop::Scenario laptopWithIcons() {
    return test::ScenarioBuilder()
        .laptop()
        .app("com.example.sync", "Sync")
        .item("a", 24)
        .position(250)
        .item("c", 24)
        .position(400)
        .app("com.example.notes", "Notes")
        .item("b", 24)
        .position(300)
        .item("d", 24)
        .position(560)
        .build();
}

class StatusItemsScenarioTest : public test::StatusItemsTest {
  protected:
    explicit StatusItemsScenarioTest(platform::desktop::Scenario scenario = laptopWithIcons())
        : StatusItemsTest(std::move(scenario)) {
        Registry::install(std::make_shared<AccessibilityService>());
    }

    Rect frameOf(const std::string& identifier) {
        return desktop.info(desktop.item(identifier)).frame;
    }
    Rect frameOf(const Controller::ItemPointer& item) { return item->button()->window()->frame(); }
    bool onScreen(const std::string& identifier) {
        return desktop.info(desktop.item(identifier)).onScreen;
    }
    /// The icons' frames, so a later layout can be compared with this one.
    std::vector<Rect> iconFrames() {
        return {frameOf("a"), frameOf("b"), frameOf("c"), frameOf("d")};
    }
    void configureHiding(Controller& controller) {
        hiding->configure(controller.separatorItem);
        if (controller.alwaysHiddenSeparatorItem)
            hiding->setAlwaysHiddenDelimiterItem(
                DelimiterItem(controller.alwaysHiddenSeparatorItem));
        settle();
    }
    template <class Operation>
    void run(Operation operation) {
        auto task = spawn([service = hiding, operation]() -> Async<void> {
            co_await (service.get()->*operation)();
        });
        ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }));
        settle();
    }
    /// Lets every frame slide to its place.
    void settle() { desktop.runFor(desktop.desktop().settleTime().count() + 0.01); }

    /// The movable items of the bar, right to left: our own by role, the others by identifier.
    std::vector<std::string> barOrder(const Controller& controller) {
        std::vector<std::string> order;
        for (const auto& item : desktop.desktop().statusItems()) {
            if (item.fixed || !item.inMenuBar)
                continue;
            if (controller.mainItem && item.id == controller.mainItem->desktopItem())
                order.push_back("main");
            else if (controller.separatorItem && item.id == controller.separatorItem->desktopItem())
                order.push_back("separator");
            else if (controller.alwaysHiddenSeparatorItem &&
                     item.id == controller.alwaysHiddenSeparatorItem->desktopItem())
                order.push_back("always-hidden");
            else
                order.push_back(item.identifier.value_or("?"));
        }
        return order;
    }

    std::shared_ptr<HidingService> hiding = std::make_shared<HidingService>();
};

TEST_F(StatusItemsScenarioTest, TheItemsStandWhereTheirStoredPositionsPutThem) {
    storeApplicationPair(180, 340);
    {
        Controller controller;
        settle();
        EXPECT_EQ(barOrder(controller),
                  (std::vector<std::string>{"main", "a", "b", "separator", "c", "d"}));
        EXPECT_TRUE(Controller::isItemOnMenuBar(controller.mainItem));
        EXPECT_TRUE(Controller::isItemOnMenuBar(controller.separatorItem));
        // Packed from Control Center leftwards, without holes.
        const double gap = desktop.desktop().statusItemSpacing();
        EXPECT_DOUBLE_EQ(frameOf(controller.mainItem).minX() - gap, frameOf("a").maxX());
        EXPECT_DOUBLE_EQ(frameOf("b").minX() - gap, frameOf(controller.separatorItem).maxX());
    }

    // A position stored in the per-host domain alone is read too: a main icon at 270 stands
    // between "a" and "b" on the next start.
    ASSERT_TRUE(UserDefaults::standard().removeObject(positionKey(Controller::mainAutosaveName())));
    setHost(positionKey(Controller::hostPreferenceName(Controller::mainAutosaveName())),
            PropertyList(270.0));
    Controller relaunched;
    settle();
    EXPECT_EQ(barOrder(relaunched),
              (std::vector<std::string>{"a", "main", "b", "separator", "c", "d"}));
}

TEST_F(StatusItemsScenarioTest, HidingPushesExactlyTheIconsLeftOfTheSeparatorOffTheScreen) {
    storeApplicationPair(180, 340);
    Controller controller;
    settle();
    configureHiding(controller);
    const std::vector<Rect> shown = iconFrames();

    run(&HidingService::hide);
    EXPECT_TRUE(onScreen("a"));
    EXPECT_TRUE(onScreen("b"));
    EXPECT_FALSE(onScreen("c"));
    EXPECT_FALSE(onScreen("d"));
    EXPECT_LT(frameOf("c").maxX(), screen()->frame().minX());
    EXPECT_LT(frameOf("d").maxX(), frameOf("c").minX());  // in their order, off the left edge
    EXPECT_EQ(frameOf("a"), shown[0]);
    EXPECT_TRUE(Controller::isItemOnMenuBar(controller.mainItem));

    run(&HidingService::show);
    EXPECT_EQ(iconFrames(), shown);
}

TEST_F(StatusItemsScenarioTest, ShowAllBringsTheAlwaysHiddenZoneAndRestoreTakesItAway) {
    storeApplicationPair(180, 340);
    Controller controller;
    settle();
    // The always-hidden separator where an earlier arrangement left it: between "c" and "d".
    Controller::setPreferredPosition(480, Controller::alwaysHiddenSeparatorAutosaveName());
    controller.ensureAlwaysHiddenSeparator(true);
    settle();
    configureHiding(controller);
    EXPECT_TRUE(onScreen("c"));
    EXPECT_FALSE(onScreen("d"));  // the always-hidden separator is 10000 long while expanded

    run(&HidingService::hide);
    EXPECT_FALSE(onScreen("c"));
    run(&HidingService::showAll);
    for (const char* icon : {"a", "b", "c", "d"})
        EXPECT_TRUE(onScreen(icon)) << icon;
    run(&HidingService::restoreFromShowAll);
    EXPECT_TRUE(onScreen("c"));
    EXPECT_FALSE(onScreen("d"));
}

TEST_F(StatusItemsScenarioTest, ARelaunchRestoresTheLayout) {
    storeApplicationPair(180, 340);
    std::vector<Rect> before;
    Rect main, separator;
    {
        Controller controller;
        settle();
        before = iconFrames();
        main = frameOf(controller.mainItem);
        separator = frameOf(controller.separatorItem);
    }
    // Our process is gone: its items left the bar.
    EXPECT_TRUE(desktop.desktop().statusItems(desktop.desktop().selfPid()).empty());
    Controller relaunched;
    settle();
    EXPECT_EQ(frameOf(relaunched.mainItem), main);
    EXPECT_EQ(frameOf(relaunched.separatorItem), separator);
    EXPECT_EQ(iconFrames(), before);
}

TEST_F(StatusItemsScenarioTest, APersonsCommandDragOfTheSeparatorIsWhatTheNextStartReads) {
    storeApplicationPair(180, 340);
    double draggedTo = 0;
    {
        Controller controller;
        settle();
        const Rect separator = desktop.desktop().toEventRect(frameOf(controller.separatorItem));
        const Rect d = desktop.desktop().toEventRect(frameOf("d"));
        // Command-drag the separator left of "d".
        const auto post = [](events::EventType type, Point p, events::EventFlags flags) {
            auto e = events::createMouseEvent(std::nullopt, type, p, events::MouseButton::left);
            ASSERT_TRUE(e);
            e->flags = flags;
            events::post(events::EventTapLocation::hid, *e);
        };
        const Point from = separator.center();
        const Point to{d.minX() - 10, d.midY()};
        post(events::EventType::mouseMoved, from, 0);
        post(events::EventType::leftMouseDown, from, events::flag::command);
        for (int k = 1; k <= 10; ++k)
            post(events::EventType::leftMouseDragged, {from.x + (to.x - from.x) * k / 10, from.y},
                 events::flag::command);
        post(events::EventType::leftMouseUp, to, events::flag::command);
        desktop.runFor(1);
        EXPECT_LT(frameOf(controller.separatorItem).maxX(), frameOf("d").minX());
        draggedTo = screen()->frame().maxX() - frameOf(controller.separatorItem).maxX();
    }
    // What the status bar wrote is in both domains, and the next start puts the separator there.
    EXPECT_DOUBLE_EQ(applicationPosition(Controller::separatorAutosaveName()).value_or(0),
                     draggedTo);
    EXPECT_DOUBLE_EQ(hostPosition(Controller::separatorAutosaveName()).value_or(0), draggedTo);
    Controller relaunched;
    settle();
    EXPECT_DOUBLE_EQ(screen()->frame().maxX() - frameOf(relaunched.separatorItem).maxX(),
                     draggedTo);
    EXPECT_LT(frameOf(relaunched.separatorItem).maxX(), frameOf("d").minX());
}

TEST_F(StatusItemsScenarioTest, TheRehideGuardHoldsTheIconsUntilItAllows) {
    storeApplicationPair(180, 340);
    Controller controller;
    settle();
    configureHiding(controller);
    bool allow = false;
    hiding->shouldRehide = [&] { return allow; };
    hiding->scheduleRehide(5);
    desktop.runFor(4);
    hiding->scheduleRehide(5);  // a newer request: the first one stands down
    desktop.runFor(8);
    EXPECT_TRUE(onScreen("c"));  // held by the guard since 9 s
    allow = true;
    desktop.runFor(0.25);
    EXPECT_FALSE(onScreen("c"));
    EXPECT_TRUE(onScreen("a"));
}

TEST_F(StatusItemsScenarioTest, OverridesTheSystemWroteAreClearedByTheNextStart) {
    {
        Controller controller;
        settle();
        // The system keeps the main icon off the bar and remembers that under its name.
        desktop.desktop().setSuppressed(controller.mainItem->desktopItem(), true);
        EXPECT_FALSE(Controller::isItemOnMenuBar(controller.mainItem));
    }
    ASSERT_FALSE(Controller::visibilityOverrideSnapshots().empty());
    Controller relaunched;
    settle();
    EXPECT_TRUE(Controller::visibilityOverrideSnapshots().empty());
    EXPECT_TRUE(relaunched.mainItem->isVisible());
    EXPECT_TRUE(Controller::isItemOnMenuBar(relaunched.mainItem));
    EXPECT_TRUE(
        logged("StatusBarPositionStore", "Cleared persisted NSStatusItem visibility overrides"));
}

class DefaultDesktopScenarioTest : public StatusItemsScenarioTest {
  protected:
    DefaultDesktopScenarioTest()
        : StatusItemsScenarioTest(platform::desktop::Scenario::defaultDesktop()) {}

    /// The other applications' icons in the bar (not the fixed ones, not a top-bar host's).
    std::vector<desktop::StatusItemInfo> otherIcons() {
        std::vector<desktop::StatusItemInfo> icons;
        for (const auto& item : desktop.desktop().statusItems())
            if (item.inMenuBar && !item.fixed && !item.inTopBar &&
                item.owner != desktop.desktop().selfPid())
                icons.push_back(item);
        return icons;
    }
};

TEST_F(DefaultDesktopScenarioTest, AFreshStartAnchorsNextToControlCenterAndHidesTheRest) {
    Controller controller;
    settle();
    configureHiding(controller);
    // Ordinal seeds: the main icon right-most, the separator next to it, every icon left of it.
    std::vector<std::string> order = barOrder(controller);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "main");
    EXPECT_EQ(order[1], "separator");
    const auto icons = otherIcons();
    ASSERT_FALSE(icons.empty());

    run(&HidingService::hide);
    for (const auto& icon : otherIcons()) {
        EXPECT_FALSE(icon.onScreen) << icon.title;
        EXPECT_LT(icon.frame.maxX(), 0) << icon.title;
    }
    EXPECT_TRUE(Controller::isItemOnMenuBar(controller.mainItem));

    run(&HidingService::show);
    const auto back = otherIcons();
    ASSERT_EQ(back.size(), icons.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        EXPECT_EQ(back[i].id, icons[i].id);
        EXPECT_EQ(back[i].frame, icons[i].frame) << icons[i].title;
    }
}

TEST_F(DefaultDesktopScenarioTest, StoredPositionsOrderTheItemsAmongTheIcons) {
    storeApplicationPair(180, 340);
    Controller controller;
    settle();
    const double main = frameOf(controller.mainItem).minX();
    const double separator = frameOf(controller.separatorItem).minX();
    int right = 0, between = 0, left = 0;
    for (const auto& icon : otherIcons()) {
        ASSERT_TRUE(icon.sortKey) << icon.title;
        SCOPED_TRACE(icon.title);
        if (*icon.sortKey < 180) {
            EXPECT_GT(icon.frame.minX(), main);
            ++right;
        } else if (*icon.sortKey < 340) {
            EXPECT_LT(icon.frame.minX(), main);
            EXPECT_GT(icon.frame.minX(), separator);
            ++between;
        } else {
            EXPECT_LT(icon.frame.minX(), separator);
            ++left;
        }
    }
    // Every region has icons: the test judges each rule.
    EXPECT_GT(right, 0);
    EXPECT_GT(between, 0);
    EXPECT_GT(left, 0);
}

class TwoScreensScenarioTest : public StatusItemsScenarioTest {
  protected:
    TwoScreensScenarioTest()
        : StatusItemsScenarioTest([] {
              auto s = laptopWithIcons();
              desktop::ScreenSpec external;
              external.displayID = 2;
              external.frame = Rect{1512, 0, 1920, 1080};
              external.name = "Display 2";
              s.screens.push_back(external);
              return s;
          }()) {}
};

TEST_F(TwoScreensScenarioTest, TheItemsStandOnTheScreenThatShowsThem) {
    ASSERT_TRUE(desktop.desktop().setStatusItemScreen(2));
    desktop.desktop().setPointerLocation({2400, 500});
    storeApplicationPair(144, 364);
    Controller controller;
    settle();
    EXPECT_EQ(barOrder(controller),
              (std::vector<std::string>{"main", "a", "b", "separator", "c", "d"}));
    const Rect external = screen(1)->frame();
    for (const auto& item : {controller.mainItem, controller.separatorItem}) {
        EXPECT_TRUE(external.contains(frameOf(item).center()));
        EXPECT_EQ(item->button()->window()->screen(), screen(1));
        EXPECT_TRUE(Controller::isItemOnMenuBar(item));
    }
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1920);
}

TEST_F(TwoScreensScenarioTest, TheAlwaysHiddenSeedFollowsTheItemsScreen) {
    ASSERT_TRUE(desktop.desktop().setStatusItemScreen(2));
    Controller controller;
    settle();
    // On the items' screen, as on the laptop's: the far-left seed, left of every icon.
    controller.ensureAlwaysHiddenSeparator(true);
    EXPECT_EQ(Controller::storedPosition(Controller::alwaysHiddenSeparatorAutosaveName()),
              Controller::kFarLeftSeed);
}

}  // namespace
}  // namespace tovelin
