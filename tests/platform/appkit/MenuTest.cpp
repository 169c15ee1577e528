// Menus: items and lookups, key equivalents, and pop-ups as modal sessions answered while the loop
// goes on, with the delegate told of opening and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/appkit/Application.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/StatusBar.h"
#include "platform/appkit/StatusBarButton.h"
#include "platform/runtime/MainLoop.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::appkit {
namespace {

using tovelin::test::TestDesktop;

// Builds menus, runs their items by key or through pop-ups, and compares a shared log with the
// expected order of events. Items write to the log when they run, and the delegate here writes to
// the same log when a menu opens or closes, so the order between the two shows. It holds only a
// pointer, so the log must outlive it. popUp() does not return until its modal session ends, so a
// handler, a pushed answer or a cancelling timer has to be in place before the call.
struct Tracker : MenuDelegate {
    std::vector<std::string>* log;
    explicit Tracker(std::vector<std::string>* l) : log(l) {}
    void menuWillOpen(Menu& m) override { log->push_back("open " + m.title()); }
    void menuDidClose(Menu& m) override { log->push_back("close " + m.title()); }
};

class MenuTest : public ::testing::Test {
  protected:
    // The reporter is set after the reset so that it lands on the application object the test will
    // use. It captures the fixture, and the reset in TearDown() comes before the fixture goes
    // away.
    void SetUp() override {
        Application::resetShared();
        Application::shared()->modals().setFailureReporter(
            [this](const std::string& m) { failures.push_back(m); });
    }
    void TearDown() override { Application::resetShared(); }

    /// The application menu of the settings window: About, separator, Settings… (⌘,), Quit (⌘Q).
    std::shared_ptr<Menu> appMenu() {
        auto m = Menu::make("Tovelin");
        m->addItem("About Tovelin", [this](MenuItem&) { log.push_back("about"); });
        m->addItem(MenuItem::separator());
        m->addItem(
            "Settings…", [this](MenuItem&) { log.push_back("settings"); }, ",");
        auto quit = m->addItem(
            "Quit Tovelin",
            [this](MenuItem&) {
                // Logs whether an event was current while the item ran, which is how the key test
                // knows that the event was passed along.
                log.push_back(std::string("quit with ") +
                              (Event::current() ? "an event" : "no event"));
            },
            "q");
        // setAction() takes the action and its name together, so the item's own action is handed
        // back to it to add the name and keep what it does.
        quit->setAction(quit->action(), "terminate:");
        return m;
    }

    TestDesktop d;
    std::vector<std::string> log;
    std::vector<std::string> failures;
};

TEST_F(MenuTest, ItemsAreFoundInsertedAndDescribed) {
    auto m = appMenu();
    auto item = MenuItem::make("Check for Updates…");
    item->setRepresentedObject(std::string("updates"));
    item->setToolTip("Look for a newer version");
    item->setState(StateValue::on);
    // Index 1 lies between About and the separator, so the separator moves to 2 and the four items
    // become five.
    m->insertItem(item, 1);
    EXPECT_EQ(m->numberOfItems(), 5u);
    EXPECT_EQ(m->indexOfItemWithTitle("Check for Updates…"), 1u);
    EXPECT_EQ(m->indexOfItemWithRepresentedText("updates"), 1u);
    EXPECT_EQ(m->itemWithTitle("Quit Tovelin")->actionName(), "terminate:");
    // The item was given only a comma: command is the modifier it gets by default.
    EXPECT_EQ(m->itemWithTitle("Settings…")->keyEquivalentDescription(), "⌘,");
    EXPECT_TRUE(m->item(2)->isSeparatorItem());
    EXPECT_EQ(item->menu(), m);

    auto other = Menu::make("Other");
    other->addItem(item);  // an item moves to the menu it is added to
    EXPECT_EQ(m->numberOfItems(), 4u);
    EXPECT_EQ(item->menu(), other);
    // With the updates item gone, About is still at index 0. A lookup for a removed title finds
    // nothing.
    m->removeItem(0);
    EXPECT_FALSE(m->itemWithTitle("About Tovelin"));
}

TEST_F(MenuTest, KeyEquivalentsRunTheirItemWithTheEvent) {
    Application::shared()->setMainMenu(appMenu());
    auto q = Event::key(EventType::keyDown, keycode::q, "q", ModifierFlags::command);
    EXPECT_TRUE(Application::shared()->performKeyEquivalent(q));
    // The same key without command is refused, since the modifiers have to match as well as the
    // character.
    EXPECT_FALSE(Application::shared()->performKeyEquivalent(
        Event::key(EventType::keyDown, keycode::q, "q")));
    // A disabled item does not take its key, so the call reports it as unhandled and "settings"
    // stays out of the log.
    Application::shared()->mainMenu()->itemWithTitle("Settings…")->setEnabled(false);
    EXPECT_FALSE(Application::shared()->performKeyEquivalent(
        Event::key(EventType::keyDown, keycode::comma, ",", ModifierFlags::command)));
    EXPECT_EQ(log, (std::vector<std::string>{"quit with an event"}));
}

TEST_F(MenuTest, PopUpIsAModalSessionAnsweredWhileATimerFires) {
    auto m = appMenu();
    auto tracker = std::make_shared<Tracker>(&log);
    m->setDelegate(tracker);
    auto sub = Menu::make("Profiles");
    sub->addItem("Work", [this](MenuItem& i) { log.push_back("profile " + i.title()); });
    // This item has an empty action and serves only to carry the submenu. Added last, it is at
    // index 4.
    auto profiles = m->addItem("Profiles", {});
    profiles->setSubmenu(sub);
    m->itemWithTitle("About Tovelin")->setEnabled(false);

    int ticks = 0;
    // Fires at 0.5, 1, 1.5 and 2 s, so the two seconds run inside the handler give the 4 ticks
    // expected below.
    Timer timer = d.loop().scheduleRepeating(seconds(0.5), [&ticks] { ++ticks; });
    Application::shared()->modals().setHandler([&](ModalSession& s) {
        ASSERT_EQ(s.kind(), ModalKind::menu);
        EXPECT_EQ(s.title(), "Tovelin");
        const auto& items = s.menu()->items;
        ASSERT_EQ(items.size(), 5u);
        EXPECT_FALSE(items[0].enabled);
        EXPECT_TRUE(items[1].separator);
        EXPECT_EQ(items[2].keyEquivalent, "⌘,");
        EXPECT_EQ(items[4].submenu.size(), 1u);
        mainLoop().runFor(seconds(2));
        // A refused choice leaves the session open, so the next line can still answer it.
        EXPECT_FALSE(s.chooseItem("About Tovelin"));  // disabled
        // An item in a submenu is named by its path, with " > " between the titles.
        EXPECT_TRUE(s.chooseItem("Profiles > Work").has_value());
    });
    EXPECT_TRUE(m->popUp(nullptr, {300, 500}));
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(m->lastPopUpLocation(), (Point{300, 500}));
    // The menu is reported closed before the chosen item's action runs.
    EXPECT_EQ(log, (std::vector<std::string>{"open Tovelin", "close Tovelin", "profile Work"}));

    // Cancelled from a timer while open: nothing chosen.
    log.clear();
    // With no handler and no pushed answer the session stays open until the timer cancels it after
    // 3 s, and popUp() returns false.
    Application::shared()->modals().setHandler({});
    Timer cancel = d.loop().postAfter(seconds(3), [m] { m->cancelTracking(); });
    EXPECT_FALSE(m->popUp(nullptr, {0, 0}));
    EXPECT_EQ(log, (std::vector<std::string>{"open Tovelin", "close Tovelin"}));
    EXPECT_FALSE(m->isTracking());
    timer.cancel();
    EXPECT_TRUE(failures.empty());
}

TEST_F(MenuTest, StatusItemMenuOpensAsASession) {
    auto item = StatusBar::system().statusItem(StatusItem::variableLength);
    auto m = appMenu();
    item->setMenu(m);
    // Pushed before the click, because the session that the click opens looks for its answer here.
    Application::shared()->modals().push(ModalAnswer::item("Settings…"));
    ASSERT_TRUE(d.desktop().clickStatusItem(item->desktopItem(), {false, false, 0}));
    d.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"settings"}));
    EXPECT_EQ(Application::shared()->modals().history().back().title, "Tovelin");
}

TEST_F(MenuTest, PopUpsAnchoredInAStatusItemsButton) {
    auto item = StatusBar::system().statusItem(30);
    // The desktop runs first, since the button's frame is read next and the expected positions are
    // worked out from it.
    d.runFor(1);
    auto button = item->button();
    const Rect frame = button->window()->frame();
    const Rect bounds = button->bounds();
    auto m = appMenu();

    // At the middle of the button's top edge, in the button's own coordinates.
    Application::shared()->modals().push(ModalAnswer::item("Settings…"));
    // The height as y means the top edge, so y runs upwards in the button. On screen the point is
    // the middle of the frame at maxY.
    EXPECT_TRUE(m->popUp(nullptr, {bounds.width() / 2, bounds.height()}, *button));
    EXPECT_EQ(m->lastPopUpLocation(), (Point{frame.midX(), frame.maxY()}));

    // For the event of a click on it: the click's location in the button's window.
    Application::shared()->modals().push(ModalAnswer::dismiss());
    // The y of the event counts down from the window's top, unlike the button's own coordinates
    // above, so 4 becomes maxY - 4.
    Event click = Event::mouse(EventType::rightMouseUp, {5, 4});
    Menu::popUpContextMenu(m, click, *button);
    EXPECT_EQ(m->lastPopUpLocation(), (Point{frame.minX() + 5, frame.maxY() - 4}));
    // Only the first pop-up ran an item: the dismissed one adds nothing to the log.
    EXPECT_EQ(log, (std::vector<std::string>{"settings"}));
    EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace tovelin::platform::appkit
