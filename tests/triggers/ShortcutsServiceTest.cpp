// The named global shortcuts and the per-icon hotkeys, pressed on the desktop's keyboard while
// another application is in front: what each name does, the once-only defaults, one handler per
// name however often it is registered, and a per-icon hotkey that activates its application only
// when its reveal really revealed the icons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TriggerTestSupport.h"
#include "browse/SearchWindowController.h"
#include "platform/desktop/InputWorld.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runtime/Registry.h"
#include "platform/system/ShortcutRegistry.h"
#include "triggers/IconHotkeysService.h"
#include "triggers/KeyboardShortcutsService.h"

namespace tovelin::test {
namespace {

using platform::system::KeyCombination;
using platform::system::ShortcutRegistry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each modifier is one bit of its own, so a combination joins them with `|`: kCommand | kShift is
// 0x120000. The same value goes into the event's flags when a test presses the keys.
constexpr std::uint32_t kCommand = 0x100000, kOption = 0x80000, kShift = 0x20000;

// Editor starts in front and Player behind it, so an activation of Player shows as a change of the
// frontmost pid. The constructor links no shortcut service to the manager; a test that needs the
// link sets `menuBarManager` itself, which is what lets one of them press a key before the link
// exists.
class ShortcutsServiceTest : public TriggerTest {
  protected:
    ShortcutsServiceTest()
        : TriggerTest(ScenarioBuilder()
                          .laptop()
                          .app("com.example.editor", "Editor")
                          .front()
                          .app("com.example.player", "Player")
                          .build()) {
        makeTriggerManager();
    }
    // Only hands the event to the desktop and does not run the loop. The caller has to run it
    // before checking an effect, or an "is empty" check would pass merely because nothing was
    // processed yet.
    void key(platform::events::EventType type, const KeyCombination& combination,
             bool repeat = false) {
        platform::events::Event e;
        e.type = type;
        e.keyCode = static_cast<int>(combination.keyCode);
        e.flags = combination.modifiers;
        e.autorepeat = repeat;
        platform::desktop::InputWorld::current()->userInput(e);
    }
    // The key-up is needed as well as the key-down, because the shortcuts act on release. The loop
    // is drained afterwards, so the effects can be checked as soon as this returns.
    void press(const KeyCombination& combination) {
        key(platform::events::EventType::keyDown, combination);
        key(platform::events::EventType::keyUp, combination);
        desktop.runUntilIdle();
    }
    /// The launch's steps: link, handlers, defaults.
    std::shared_ptr<KeyboardShortcutsService> launchShortcuts() {
        auto service = KeyboardShortcutsService::shared();
        service->menuBarManager = manager;
        service->registerHandlers();
        service->installDefaultShortcuts();
        return service;
    }
    std::shared_ptr<ShortcutRegistry> registry() { return ShortcutRegistry::current(); }
    // The trace keeps what earlier presses recorded until `take()` empties it. A test that expects
    // an exact list after several presses has to take first.
    std::vector<std::string> visibility() { return fakes.trace->starting("visibility."); }
};

TEST_F(ShortcutsServiceTest, EachNamedShortcutDoesItsWorkOnRelease) {
    launchShortcuts();
    EXPECT_EQ(platform::UserDefaults::standard().boolean(
                  KeyboardShortcutsService::defaultsInitializedKey),
              true);
    struct Row {
        const char* name;
        KeyCombination combination;
        std::vector<std::string> visibility;
        int browseToggles;
    };
    // `visibility` is the exact list one press must leave in the trace. The search shortcut asks
    // for no visibility change, so its list is empty and its work shows only in the search
    // window's toggle count.
    const Row rows[] = {
        {"toggleHiddenItems", {42, kCommand}, {"visibility.toggleHiddenItems(automation)"}, 0},
        {"showHiddenItems", {42, kCommand | kShift}, {"visibility.showHiddenItems"}, 0},
        {"hideItems", {42, kCommand | kOption}, {"visibility.hideHiddenItems"}, 0},
        {"searchMenuBar", {49, kCommand | kShift}, {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(registry()->shortcut(row.name), row.combination);
        EXPECT_EQ(registry()->handlerCount(row.name), 1u);
        // Both measures start afresh for each row: the trace is emptied, while the toggle count
        // keeps growing and is therefore compared as a difference.
        fakes.trace->take();
        int toggles = fakes.searchWindow->toggleCount;
        // Held down, nothing happens until the release; one release, one action.
        key(platform::events::EventType::keyDown, row.combination);
        // An autorepeated key-down is what a held key sends. An action tied to key-down would show
        // up in the empty check below, and one that ran per repeat would break the exact list
        // after the release.
        key(platform::events::EventType::keyDown, row.combination, true);
        desktop.runUntilIdle();
        EXPECT_THAT(visibility(), IsEmpty());
        key(platform::events::EventType::keyUp, row.combination);
        desktop.runUntilIdle();
        EXPECT_EQ(visibility(), row.visibility);
        EXPECT_EQ(fakes.searchWindow->toggleCount - toggles, row.browseToggles);
        EXPECT_TRUE(logged("KeyboardShortcutsService", std::string("Hotkey: ") + row.name));
    }
    // This name has no default combination, so installing the defaults must leave it unset.
    EXPECT_FALSE(registry()->shortcut("openSettings"));
}

TEST_F(ShortcutsServiceTest, TheDefaultsComeOnceAndNeverOverAStoredCombination) {
    // Stored before the launch, so the install finds one name taken and the others free: hideItems
    // keeps key code 4, while toggleHiddenItems still gets its default 42.
    registry()->setShortcut(KeyCombination{4, kCommand | kOption}, "hideItems");  // from before
    auto service = launchShortcuts();
    EXPECT_EQ(registry()->shortcut("hideItems"), (KeyCombination{4, kCommand | kOption}));
    EXPECT_EQ(registry()->shortcut("toggleHiddenItems"), (KeyCombination{42, kCommand}));

    // Cleared by the user, it stays cleared at the next launch.
    registry()->setShortcut(std::nullopt, "searchMenuBar");
    service->installDefaultShortcuts();
    EXPECT_FALSE(registry()->shortcut("searchMenuBar"));
}

// The handlers and defaults are set up by hand, without `launchShortcuts()`, since that would set
// the link first. The handler must run and log its name, yet cope with having no manager to ask.
TEST_F(ShortcutsServiceTest, APressBeforeTheManagerLinkOnlyLogs) {
    auto service = KeyboardShortcutsService::shared();
    service->registerHandlers();
    service->installDefaultShortcuts();
    press({42, kCommand});
    EXPECT_TRUE(logged("KeyboardShortcutsService", "Hotkey: toggleHiddenItems"));
    EXPECT_THAT(visibility(), IsEmpty());
}

TEST_F(ShortcutsServiceTest, APerIconHotkeyRevealsThenActivatesOnlyWhenItRevealed) {
    auto hotkeys = IconHotkeysService::shared();
    hotkeys->menuBarManager = manager;
    changeSettings([](TovelinSettings& s) {
        s.iconHotkeys["com.example.player"] = KeyboardShortcutData{35, kCommand | kOption};
        s.iconHotkeys["com.example.gone"] = KeyboardShortcutData{31, kCommand | kOption};
    });
    // Registering the same settings again must not add handlers. With one more per save, a single
    // press would reveal and log five times; the handler count and the count of log lines below
    // both guard this.
    for (int save = 0; save < 5; ++save)
        hotkeys->registerHotkeys(manager->settings.peek());
    EXPECT_EQ(registry()->handlerCount("iconHotkey-com.example.player"), 1u);
    EXPECT_EQ(hotkeys->registeredShortcuts.size(), 2u);

    press({35, kCommand | kOption});
    auto lines = logLines("IconHotkeysService");
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "Per-icon hotkey triggered for com.example.player"),
        1);
    EXPECT_THAT(visibility(), ElementsAre("visibility.showHiddenItemsNow(hotkey)"));
    EXPECT_EQ(desktop.desktop().frontmostPid(), desktop.pid("com.example.player"));
    EXPECT_TRUE(logged("IconHotkeysService", "Activated app: com.example.player"));

    // A reveal that revealed nothing (the icons were shown, or authentication said no).
    platform::appkit::RunningApplication::runningApplications("com.example.editor")
        .front()
        .activate(0);
    // The queued answer makes the next reveal report that it showed nothing. Editor was put in
    // front just before, since Player was still there from the first press and a wrong activation
    // could not be told from none.
    fakes.visibility->showNowAnswers.push_back(false);
    press({35, kCommand | kOption});
    EXPECT_EQ(desktop.desktop().frontmostPid(), desktop.pid("com.example.editor"));

    press({31, kCommand | kOption});  // its application is not running: revealed all the same
    EXPECT_TRUE(logged("IconHotkeysService", "App not running: com.example.gone"));

    // Removed from the settings: the next save takes its combination and handler away.
    changeSettings([](TovelinSettings& s) { s.iconHotkeys.erase("com.example.gone"); });
    // The whole settings are passed in, so a removed entry is known only by its absence from the
    // map.
    hotkeys->registerHotkeys(manager->settings.peek());
    EXPECT_FALSE(registry()->shortcut("iconHotkey-com.example.gone"));
    EXPECT_EQ(registry()->handlerCount("iconHotkey-com.example.gone"), 0u);
    fakes.trace->take();
    press({31, kCommand | kOption});
    EXPECT_THAT(visibility(), IsEmpty());
    // Removing one entry must leave the other working. The trace was taken before the press of the
    // removed combination, so exactly one reveal is expected here.
    press({35, kCommand | kOption});
    EXPECT_THAT(visibility(), ElementsAre("visibility.showHiddenItemsNow(hotkey)"));
}

TEST_F(ShortcutsServiceTest, ASaveLeavesEachHotkeyAsItsEntrySaysAndRewritesOnlyWhatChanged) {
    using Hotkeys = std::map<std::string, KeyboardShortcutData>;
    // The four key codes must stay distinct, because the owner lookup further down compares key
    // codes alone.
    const KeyboardShortcutData one{18, kCommand | kOption}, two{19, kCommand | kOption},
        three{20, kCommand | kOption}, four{21, kCommand | kOption};
    struct Row {
        const char* name;
        Hotkeys before, after;
        bool writes;  // the preferences are written at the second save
    };
    // The rows share one service and registry, so each first save also has to clear what the row
    // before left. The second row ends with com.example.d on `three`; the third does not list it,
    // and pressing `three` there must trigger nothing.
    const Row rows[] = {
        {"unchanged",
         {{"com.example.a", one}, {"com.example.b", two}},
         {{"com.example.a", one}, {"com.example.b", two}},
         false},
        {"changed, removed and added beside an unchanged one",
         {{"com.example.a", one}, {"com.example.b", two}, {"com.example.c", three}},
         {{"com.example.a", one}, {"com.example.b", four}, {"com.example.d", three}},
         true},
        {"two combinations swapped",
         {{"com.example.a", one}, {"com.example.b", two}},
         {{"com.example.a", two}, {"com.example.b", one}},
         true},
    };
    auto hotkeys = IconHotkeysService::shared();
    auto files = platform::FileSystem::current();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        changeSettings([&](TovelinSettings& s) { s.iconHotkeys = row.before; });
        hotkeys->registerHotkeys(manager->settings.peek());
        changeSettings([&](TovelinSettings& s) { s.iconHotkeys = row.after; });
        // Cleared after the settings change and just before the second save, so that only writes
        // made by `registerHotkeys` count. Otherwise writes from the setup could make the
        // unchanged row look as if it had written.
        files->clearCallLog();
        hotkeys->registerHotkeys(manager->settings.peek());
        const auto calls = files->callLog();
        EXPECT_EQ(std::any_of(calls.begin(), calls.end(),
                              [](const platform::FileCall& call) {
                                  return call.operation == platform::FileOperation::write;
                              }),
                  row.writes);

        std::set<std::string> bundles;
        // The union of both maps is checked, so removed entries are covered too: the second row
        // gives a, b, c and d, where c must be gone and d present.
        for (const Hotkeys* map : {&row.before, &row.after})
            for (const auto& [bundle, shortcut] : *map)
                bundles.insert(bundle);
        for (const std::string& bundle : bundles) {
            SCOPED_TRACE(bundle);
            const std::string name = IconHotkeysService::shortcutName(bundle);
            const auto entry = row.after.find(bundle);
            const bool listed = entry != row.after.end();
            // Stays empty for a bundle that is no longer listed, which then compares equal to the
            // registry's answer for a name without a combination.
            std::optional<KeyCombination> wanted;
            if (listed)
                wanted = KeyCombination{entry->second.keyCode,
                                        static_cast<std::uint32_t>(entry->second.modifiers)};
            // The registry and the service's own record must agree. The swap is the delicate case:
            // each entry takes a combination the other held, so releasing an old one must not take
            // it from its new owner.
            EXPECT_EQ(registry()->shortcut(name), wanted);
            EXPECT_EQ(registry()->handlerCount(name), listed ? 1u : 0u);
            EXPECT_EQ(registry()->isRegistered(name), listed);
            EXPECT_EQ(hotkeys->registeredShortcuts.contains(bundle), listed);
        }
        // On the keyboard: each combination of the settings triggers its own entry, once.
        for (const KeyboardShortcutData& combination : {one, two, three, four}) {
            // The expected owner comes from the settings after the second save. In the second row
            // `one` belongs to a, `three` to d and `four` to b, while `two` has no owner, as b
            // moved away from it.
            const auto owner = std::find_if(
                row.after.begin(), row.after.end(),
                [&](const auto& entry) { return entry.second.keyCode == combination.keyCode; });
            // The log grows across presses and rows, so its length is kept and only the lines
            // added by this press are judged.
            const auto seen = static_cast<std::ptrdiff_t>(logLines("IconHotkeysService").size());
            press({combination.keyCode, static_cast<std::uint32_t>(combination.modifiers)});
            const auto lines = logLines("IconHotkeysService");
            std::vector<std::string> triggered;
            // A press may log other lines as well, such as that the application is not running;
            // only the trigger lines are compared.
            std::copy_if(lines.begin() + seen, lines.end(), std::back_inserter(triggered),
                         [](const std::string& line) { return line.starts_with("Per-icon"); });
            if (owner == row.after.end())
                EXPECT_THAT(triggered, IsEmpty());
            else
                EXPECT_THAT(triggered,
                            ElementsAre("Per-icon hotkey triggered for " + owner->first));
        }
    }
}

}  // namespace
}  // namespace tovelin::test
