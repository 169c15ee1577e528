// The registry of named global shortcuts over the desktop's hot keys: stored combinations, hot keys
// held only while a name has a combination and a handler, a release anywhere (another application
// in front) running each handler once, combinations another application holds, menu items that
// follow a name, and the recorder control.
#include "platform/system/ShortcutRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/appkit/Menu.h"
#include "platform/desktop/HotKeyWorld.h"
#include "platform/desktop/InputWorld.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/ShortcutRecorder.h"
#include "platform/ui/Host.h"
#include "platform/ui/Inspector.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::system {
namespace {

using desktop::HotKeyCombination;
using events::EventType;
using test::ScenarioBuilder;
using test::TestDesktop;

// Feeds simulated keystrokes to the desktop's input world and checks which of the registry's
// handlers run. A test gives a name a combination and a handler, in either order, and the hot key
// is registered once both are present. Handlers add to a counter, and the loop is drained between
// a keystroke and a look at that counter. The recorder test reaches the same registry through a
// hosted view, so a change made on either side has to show on the other.
constexpr std::uint32_t kCommand = 0x100000, kShift = 0x20000;
// Key code 42 is the backslash key: with the command flag it is described as "⌘\" in the menu and
// recorder tests.
const KeyCombination kCommandBackslash{42, kCommand};

/// A key of a person's keyboard.
void key(EventType type, int keyCode, events::EventFlags flags, bool repeat = false) {
    events::Event e;
    e.type = type;
    e.keyCode = keyCode;
    e.flags = flags;
    e.autorepeat = repeat;
    // The input world is looked up for each key, so the event goes to whichever desktop is current
    // at that moment.
    desktop::InputWorld::current()->userInput(e);
}

// Gives each test its own laptop desktop with the editor in front, so handlers have to fire while
// the application under test is in the background.
class ShortcutRegistryTest : public ::testing::Test {
  protected:
    // Sends the release with the same modifiers as the press, since handlers run on the release,
    // and drains the loop so that the counter can be read straight after.
    void press(const KeyCombination& combination) {
        key(EventType::keyDown, static_cast<int>(combination.keyCode), combination.modifiers);
        key(EventType::keyUp, static_cast<int>(combination.keyCode), combination.modifiers);
        d.runUntilIdle();
    }

    /// Another application is in front: the keyboard is its.
    TestDesktop d{ScenarioBuilder().laptop().app("com.example.editor", "Editor").front()};
    // Declared after the desktop, so it is fetched once the desktop exists and let go before the
    // desktop is destroyed.
    std::shared_ptr<ShortcutRegistry> registry = ShortcutRegistry::current();
    int fired = 0;
};

TEST_F(ShortcutRegistryTest, AReleaseAnywhereRunsEachHandlerOnce) {
    registry->setShortcut(kCommandBackslash, "toggle");
    EXPECT_FALSE(registry->isRegistered("toggle"));  // no handler yet: no hot key
    registry->onKeyUp("toggle", [this] { ++fired; });
    // The second handler adds 10 so that the sum tells who ran: 11 means each ran once, while 1 or
    // 10 would mean one was missed and 22 that both ran twice.
    registry->onKeyUp("toggle", [this] { fired += 10; });
    EXPECT_TRUE(registry->isRegistered("toggle"));
    EXPECT_EQ(d.desktop().frontmostPid(), d.pid("com.example.editor"));

    // Held down: the press and its repeats do nothing; the release runs both handlers once.
    key(EventType::keyDown, 42, kCommand);
    key(EventType::keyDown, 42, kCommand, true);
    key(EventType::keyDown, 42, kCommand, true);
    d.runUntilIdle();
    EXPECT_EQ(fired, 0);
    key(EventType::keyUp, 42, kCommand);
    d.runUntilIdle();
    EXPECT_EQ(fired, 11);

    // Other modifiers are another combination; the handlers go with removeHandlers.
    press({42, kCommand | kShift});
    EXPECT_EQ(fired, 11);
    registry->removeHandlers("toggle");
    EXPECT_FALSE(registry->isRegistered("toggle"));
    EXPECT_EQ(registry->shortcut("toggle"), kCommandBackslash);
    press(kCommandBackslash);
    EXPECT_EQ(fired, 11);
}

TEST_F(ShortcutRegistryTest, CombinationsAreStoredReplacedAndReset) {
    registry->onKeyUp("search", [this] { ++fired; });
    registry->setShortcut(KeyCombination{49, kCommand | kShift}, "search");
    auto stored = UserDefaults::standard().object("KeyboardShortcuts_search");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("keyCode")->asInt(), 49);
    // The two modifier bits are stored as one number: 0x100000 | 0x20000 = 0x120000.
    EXPECT_EQ(stored->find("modifierFlags")->asInt(), 0x120000);
    EXPECT_EQ(registry->shortcut("search")->description(), "⇧⌘Space");

    // Replacing the combination must give up the old hot key as well as take the new one, so the
    // desktop's list holds a single entry and the old keys no longer count.
    registry->setShortcut(kCommandBackslash, "search");
    EXPECT_EQ(desktop::HotKeyWorld::current()->registered(),
              (std::vector<HotKeyCombination>{{42, kCommand}}));
    press({49, kCommand | kShift});
    EXPECT_EQ(fired, 0);
    press(kCommandBackslash);
    EXPECT_EQ(fired, 1);

    // A reset drops the combination, its stored default and the hot key, but leaves the handler
    // attached, which is why the handler count is still 1 at the end.
    registry->reset({"search"});
    EXPECT_FALSE(registry->shortcut("search"));
    EXPECT_FALSE(UserDefaults::standard().object("KeyboardShortcuts_search"));
    EXPECT_TRUE(desktop::HotKeyWorld::current()->registered().empty());
    press(kCommandBackslash);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(registry->handlerCount("search"), 1u);
}

TEST(ShortcutRegistryTakenTest, ACombinationAnotherApplicationHoldsNeverFires) {
    // The modifiers value 1048576 is 0x100000 in decimal, the same as kCommand, so the other
    // application holds exactly the combination used below.
    auto taken = TestDesktop::fromJson(R"({"system": {"hotKeys": {"taken": [
        {"keyCode": 42, "modifiers": 1048576, "by": "com.other.launcher"}]}}})");
    auto registry = ShortcutRegistry::current();
    int fired = 0;
    // Here the handler comes before the combination, so the attempt to take the hot key happens
    // inside setShortcut and fails there without losing the setting.
    registry->onKeyUp("toggle", [&fired] { ++fired; });
    registry->setShortcut(kCommandBackslash, "toggle");
    EXPECT_FALSE(registry->isRegistered("toggle"));
    EXPECT_EQ(registry->shortcut("toggle"), kCommandBackslash);  // stored all the same
    key(EventType::keyDown, 42, kCommand);
    key(EventType::keyUp, 42, kCommand);
    taken->runUntilIdle();
    EXPECT_EQ(fired, 0);
}

TEST_F(ShortcutRegistryTest, BoundMenuItemsFollowTheirName) {
    auto item = appkit::MenuItem::make("Show / Hide Icons");
    registry->bindMenuItem("toggle", item);
    EXPECT_EQ(item->keyEquivalentDescription(), "");
    registry->setShortcut(kCommandBackslash, "toggle");
    EXPECT_EQ(item->keyEquivalentDescription(), "⌘\\");
    registry->setShortcut(KeyCombination{49, kCommand | kShift}, "toggle");
    // A menu item's key equivalent is the character itself, so the space key ends the text with a
    // blank, where the shortcut's own description spells out "Space".
    EXPECT_EQ(item->keyEquivalentDescription(), "⇧⌘ ");
    registry->setShortcut(std::nullopt, "toggle");
    EXPECT_EQ(item->keyEquivalentDescription(), "");
}

TEST_F(ShortcutRegistryTest, TheRecorderRecordsClearsAndCancels) {
    registry->onKeyUp("toggle", [this] { ++fired; });
    registry->setShortcut(kCommandBackslash, "toggle");
    // What the person did here, as the recorder tells it.
    std::vector<std::optional<KeyCombination>> told;
    auto host = ui::Host::make(ui::view(
        ShortcutRecorder{"toggle", [&](std::optional<KeyCombination> c) { told.push_back(c); }}));
    host->setProposedSize(Size{300, 60});
    ui::Inspector inspector(host);
    // Finds the control anew on each use, so that every check looks at the view as it is after the
    // latest update.
    auto recorder = [&] { return inspector.find(ui::by::id("shortcutRecorder.toggle")); };
    // Runs the loop's pending work first and then updates the view, so that text read afterwards
    // reflects what the last key or press changed.
    auto settle = [&] {
        d.runUntilIdle();
        inspector.flush();
    };
    EXPECT_EQ(recorder().text(), "⌘\\");

    ASSERT_TRUE(recorder().press());
    settle();
    EXPECT_EQ(recorder().text(), "Press shortcut…");
    EXPECT_FALSE(registry->isRegistered("toggle"));    // nothing fires while recording
    inspector.key(ui::KeyEquivalent::character("k"));  // a bare key is no shortcut
    settle();
    EXPECT_EQ(registry->shortcut("toggle"), kCommandBackslash);
    EXPECT_EQ(recorder().text(), "Press shortcut…");
    // Recording ends only with a modified key. The character k is turned into key code 40, the new
    // combination is stored, and the hot key suspended during recording is registered again.
    inspector.key(ui::KeyEquivalent::character("k"), ui::KeyModifiers::command);
    settle();
    EXPECT_EQ(registry->shortcut("toggle"), (KeyCombination{40, kCommand}));
    EXPECT_EQ(recorder().text(), "⌘K");
    EXPECT_TRUE(registry->isRegistered("toggle"));

    ASSERT_TRUE(recorder().press());
    settle();
    // Escape leaves recording and keeps ⌘K, whereas the delete key further down removes the
    // combination altogether.
    inspector.key(ui::KeyEquivalent::escape());
    settle();
    EXPECT_EQ(registry->shortcut("toggle"), (KeyCombination{40, kCommand}));
    ASSERT_TRUE(recorder().press());
    settle();
    inspector.key(ui::KeyEquivalent::deleteKey());
    settle();
    EXPECT_FALSE(registry->shortcut("toggle"));
    EXPECT_EQ(recorder().text(), "Record Shortcut");

    // The callback heard only the two real changes, ⌘K and the removal. The bare k and the
    // cancelled recording add no entry.
    EXPECT_EQ(told, (std::vector<std::optional<KeyCombination>>{KeyCombination{40, kCommand},
                                                                std::nullopt}));

    // Changed elsewhere: the recorder shows it (and tells nobody); its clear button removes it.
    registry->setShortcut(kCommandBackslash, "toggle");
    settle();
    EXPECT_EQ(recorder().text(), "⌘\\");
    EXPECT_EQ(told.size(), 2u);
    // The clear button counts as something the person did, so unlike the setShortcut call before
    // it, it brings the callback to a third entry.
    ASSERT_TRUE(inspector.find(ui::by::tooltip("Clear shortcut")).press());
    settle();
    EXPECT_FALSE(registry->shortcut("toggle"));
    EXPECT_EQ(told.size(), 3u);
    host->teardown();
}

}  // namespace
}  // namespace tovelin::platform::system
