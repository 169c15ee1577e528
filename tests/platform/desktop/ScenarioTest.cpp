// Scenario files and the built-in desktops.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/desktop/InputWorld.h"
#include "platform/events/GlobalMonitor.h"
#include "platform/foundation/FileSystem.h"
#include "platform/start/DesktopStart.h"
#include "platform/system/Keychain.h"
#include "platform/system/LoginItem.h"
#include "support/TestData.h"
#include "support/TestDesktop.h"

namespace tovelin::platform::desktop {
namespace {

using start::startDesktop;
using start::stopDesktop;
using test::TestDesktop;

// Scenario files are read from the test data tree; other tests here write their JSON inline or to
// a temporary root.
const std::string kScenarios = test::testDataPath("platform/desktop/scenarios");

// One pass over the default desktop's items tallies the special cases while it checks the packing.
// The totals are compared after the loop, so a wrong count does not hide an overlap further along
// the bar.
TEST(Scenario, DefaultDesktopMenuBar) {
    TestDesktop d(Scenario::defaultDesktop());
    auto screen = d.desktop().statusItemScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->frame, (Rect{0, 0, 1512, 982}));
    EXPECT_EQ(screen->spec.backingScale, 2);
    ASSERT_TRUE(screen->housing);

    int thirdParty = 0, withoutIdentifier = 0, windowOnly = 0, topBar = 0, underHousing = 0;
    std::map<std::string, int> statMon;
    // Despite its name this holds the left edge of the item visited before, which the next item's
    // right edge may not pass. It starts at 1e9, beyond the 1512-point screen, so the first item
    // passes.
    double lastRight = 1e9;
    for (const auto& item : d.desktop().statusItems()) {
        auto owner = d.desktop().process(item.owner);
        ASSERT_TRUE(owner);
        std::string bundle = owner->bundleIdentifier.value_or("");
        // Host items are drawn over the bar and are not packed into it, so they are counted and
        // skipped before lastRight is compared or moved.
        if (item.inTopBar) {
            ++topBar;
            continue;
        }
        // Packed right to left without overlaps.
        EXPECT_LE(item.frame.maxX(), lastRight);
        lastRight = item.frame.minX();
        // With a start position of 0, rfind can match only at the front, so this is a "starts
        // with" test.
        if (bundle.rfind("com.example.", 0) == 0) {
            ++thirdParty;
            if (!item.identifier)
                ++withoutIdentifier;
            if (!item.accessible)
                ++windowOnly;
            // Two items of this owner share one title, so the map reaches 2 under a single key.
            // Code that looks items up by title has to cope with such twins.
            if (bundle == "com.example.statmon")
                ++statMon[item.title];
        }
        // An item may also be occluded by the front application's menus, so the flag alone is not
        // enough: the frame must meet the housing too. The dereference relies on the housing
        // assertion above.
        if (item.occluded && item.frame.intersects(*screen->housing))
            ++underHousing;
    }
    // This is a lower bound, so the default desktop may gain third-party items freely. The next
    // counts are exact: a new item without an identifier, or one that is not accessible, changes
    // them.
    EXPECT_GE(thirdParty, 14);
    EXPECT_EQ(withoutIdentifier, 2);  // ClipKeep, and the window-only LegacyTray
    EXPECT_EQ(windowOnly, 1);
    EXPECT_EQ(statMon["StatMon"], 2);
    EXPECT_EQ(topBar, 2);
    EXPECT_GT(underHousing, 0);  // a crowded notched bar hides some icons under the housing

    // The fixed system items stand right-most, the clock first.
    auto items = d.desktop().statusItems();
    EXPECT_EQ(items[0].identifier, "com.apple.menuextra.clock");
    EXPECT_EQ(items[0].frame.maxX(), 1512);
    EXPECT_EQ(items[1].identifier, "com.apple.menuextra.controlcenter");

    auto lines = d.desktop().describeMenuBar();
    // The description has one line for the screen and then one for each item, host items included,
    // so lines[1] belongs to items[0], the clock. The assertion is fatal because the next checks
    // index into lines.
    ASSERT_EQ(lines.size(), items.size() + 1);
    EXPECT_NE(lines[0].find("Built-in Retina Display"), std::string::npos);
    EXPECT_NE(lines[1].find("Control Center [com.apple.menuextra.clock]"), std::string::npos);
    bool sawHidden = false;
    for (const auto& line : lines)
        sawHidden |= line.find("out of sight") != std::string::npos;
    EXPECT_TRUE(sawHidden);
}

/// What a top-bar host's items cover on the bar: every other item whose frame (or, while things
/// settle, whose slot) meets one of them, and host items off the status screen's top.
std::vector<std::string> whatTheTopBarHostCovers(const Desktop& desktop) {
    // An empty list means nothing is covered. Each problem becomes a sentence with names and
    // positions, so comparing with an empty list prints what went wrong and where.
    std::vector<std::string> out;
    const auto screen = desktop.statusItemScreen();
    const auto items = desktop.statusItems();
    // Each host item is compared with the whole list, including the other host items. Two host
    // items whose frames overlap are therefore reported twice, once from each side.
    for (const auto& host : items) {
        if (!host.inTopBar)
            continue;
        // In these frames y grows upward, so the top of the screen is maxY. Matching tops are not
        // enough, since another screen can have its top at the same height; the centre must also
        // lie on the status screen.
        if (!screen || host.frame.maxY() != screen->frame.maxY() ||
            !screen->frame.contains(host.frame.center()))
            out.push_back(host.title + " is not at the top of the status screen");
        for (const auto& other : items) {
            if (other.id == host.id || !(other.inMenuBar || other.inTopBar))
                continue;
            // The target frame is where an item will settle. Testing it as well catches an item
            // that is clear of the host now but is still moving to a slot beneath it.
            if (host.frame.intersects(other.frame) || host.frame.intersects(other.targetFrame))
                out.push_back(fmt::format("{} at x={} w={} covers {} at x={} w={}", host.title,
                                          host.frame.minX(), host.frame.width(),
                                          other.title.empty() ? other.description : other.title,
                                          other.frame.minX(), other.frame.width()));
        }
    }
    return out;
}

/// Whether the host's own bar passes the window server's test for a top-bar host: at the top
/// (Y ≤ 1), 20 to 40 high, at least 0.7 of the widest screen wide.
bool barPassesTheTopBarHostTest(const Desktop& desktop, Pid host) {
    // The width limit comes from the widest of the connected screens, not from the one the bar
    // stands on. With 1512 alone a bar needs 1058.4 points; once a 2560-point screen is added it
    // needs 1792, which a bar as wide as the laptop screen would miss.
    double widest = 0;
    for (const auto& s : desktop.screens())
        widest = std::max(widest, s.frame.width());
    // Window bounds count y downward, unlike the status item frames, so the top edge is minY here.
    // The limit has no lower end: a negative minY passes too.
    for (const auto& w : desktop.windowList(false, true))
        if (w.ownerPid == host && w.bounds.minY() <= 1 && w.bounds.height() >= 20 &&
            w.bounds.height() <= 40 && w.bounds.width() >= 0.7 * widest)
            return true;
    return false;
}

// A top-bar host draws its items over the menu bar: they stand in room the status items leave
// them beside the fixed system items, never on the clock or an icon, on any screen, after a drop
// right beside them too, and its bar stays recognisable as a top-bar host's.
TEST(Scenario, TopBarHostItemsCoverNoMenuBarItem) {
    // Changes only the first screen of the default desktop. The applications and their items stay
    // the same, so the 1024-point row has to fit the same crowd into less room.
    auto flat = [](Rect frame) {
        Scenario s = Scenario::defaultDesktop();
        s.screens.front().frame = frame;
        s.screens.front().cameraHousing.reset();
        s.screens.front().builtIn = false;
        return s;
    };
    // Stands directly right of the laptop screen, from x = 1512 to 4072. Both bottoms are at 0,
    // but the tops differ (1440 against 982), so an item left at the laptop's height fails the
    // check for the screen's top.
    ScreenSpec second;
    second.displayID = 2;
    second.frame = {1512, 0, 2560, 1440};
    second.backingScale = 1;
    struct Row {
        const char* name;
        Scenario scenario;
        std::optional<ScreenSpec> added;
    };
    const Row rows[] = {
        {"the notched laptop", Scenario::defaultDesktop(), std::nullopt},
        {"a flat screen", flat({0, 0, 1920, 1080}), std::nullopt},
        {"a narrow flat screen, crowded past its left edge", flat({0, 0, 1024, 768}), std::nullopt},
        {"two displays, the items on the wider second one", Scenario::defaultDesktop(), second},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestDesktop d(row.scenario);
        Desktop& desktop = d.desktop();
        if (row.added) {
            // The display is connected after the desktop has started. It must exist before the
            // items can be sent to it by its ID, and the run afterwards lets them settle on the
            // new bar.
            ASSERT_TRUE(desktop.addScreen(*row.added));
            ASSERT_TRUE(desktop.setStatusItemScreen(row.added->displayID));
            d.runFor(1);
        }
        // These are copies taken before the drop. The last check of the row compares against this
        // old position of the host's clock.
        std::optional<StatusItemInfo> hostClock;
        std::optional<StatusItemInfo> leftMost;
        for (const auto& item : desktop.statusItems()) {
            if (item.title == "TopBar Clock")
                hostClock = item;
            // Items are listed from right to left, so each match replaces the one before and the
            // left-most visible, movable icon remains.
            if (item.inMenuBar && !item.fixed && !item.occluded && item.onScreen)
                leftMost = item;
        }
        // Both optionals are dereferenced below. A failure here leaves the whole test, so later
        // rows do not run.
        ASSERT_TRUE(hostClock && leftMost);
        EXPECT_EQ(whatTheTopBarHostCovers(desktop), std::vector<std::string>{});
        EXPECT_TRUE(barPassesTheTopBarHostTest(desktop, hostClock->owner));

        // The left-most icon in sight, dropped on the host's items, lands beside them.
        auto outcome =
            desktop.dropStatusItem(leftMost->id, desktop.toEventPoint(hostClock->frame.center()));
        EXPECT_TRUE(outcome.moved);
        // Checked at once and again after a second: first while icons may still be travelling,
        // when their target slots matter, then with the bar at rest.
        EXPECT_EQ(whatTheTopBarHostCovers(desktop), std::vector<std::string>{});
        d.runFor(1);
        EXPECT_EQ(whatTheTopBarHostCovers(desktop), std::vector<std::string>{});
        // The icon's frame is read afresh. Its right edge must be strictly left of the clock's
        // left edge, so it stands wholly beside the clock even though it was dropped on the
        // clock's centre.
        EXPECT_LT(d.info(leftMost->id).frame.maxX(), hostClock->frame.minX());
    }
}

// A top-bar host that quits and is launched again draws its bar and its items again, as at the
// desktop's start.
TEST(Scenario, ATopBarHostLaunchedLaterDrawsItsBarAgain) {
    const Scenario scenario = Scenario::defaultDesktop();
    TestDesktop d(scenario);
    Desktop& desktop = d.desktop();
    // The iterator points into scenario.applications and is used until the end of the test, so the
    // scenario must stay alive and unchanged. It is const for that reason too.
    const auto host = std::find_if(scenario.applications.begin(), scenario.applications.end(),
                                   [](const ApplicationSpec& app) { return app.topBarHost; });
    ASSERT_NE(host, scenario.applications.end());
    ASSERT_TRUE(desktop.quit(d.pid(*host->bundleIdentifier)));
    d.runFor(1);
    // Reads the item list anew on each call, so the same count serves both after the quit and
    // after the relaunch.
    const auto hostItems = [&] {
        const auto items = desktop.statusItems();
        return std::count_if(items.begin(), items.end(),
                             [](const StatusItemInfo& item) { return item.inTopBar; });
    };
    EXPECT_EQ(hostItems(), 0);
    // The relaunched host is a new process. Its bar must be looked up by the returned pid, not by
    // the one that quit.
    const Pid again = desktop.launch(*host, {});
    d.runFor(1);
    // count_if returns a signed number and size() an unsigned one; the cast keeps the comparison
    // between like types.
    EXPECT_EQ(hostItems(), static_cast<long>(host->barItems.size()));
    EXPECT_TRUE(barPassesTheTopBarHostTest(desktop, again));
    EXPECT_EQ(whatTheTopBarHostCovers(desktop), std::vector<std::string>{});
}

TEST(Scenario, LoadsAFileWithItsSlotsForLaterState) {
    auto scenario = Scenario::load(kScenarios + "/two-screens.json");
    ASSERT_TRUE(scenario) << scenario.error().message;
    EXPECT_EQ(scenario->screens.size(), 2u);
    EXPECT_EQ(scenario->system["hardwareModel"], "Mac15,6");
    // Preferences are kept in memory here, and the stored position is still read back through the
    // owner's domain below.
    TestDesktop d(*scenario, {.inMemoryPreferences = true});
    // The items stand on the external screen's bar, with its metrics.
    auto sync = d.info(d.item("sync.icon"));
    EXPECT_EQ(sync.frame.maxY(), 982);  // that screen's top (-98 + 1080)
    // Its stored position orders it; the bar packs it next to the clock (100 wide, gap 6).
    EXPECT_EQ(sync.sortKey, 400);
    // The external screen ends at 1512 + 1920 = 3432. Taking off the clock's 100 and the gap of 6
    // gives 3326; the stored 400 plays no part in this sum.
    EXPECT_EQ(sync.frame.maxX(), 1512 + 1920 - 100 - 6);
    EXPECT_EQ(d.desktop().statusItemSpacing(), 6);
    // The stored position sits in the owner's domain, where the desktop read it back from.
    EXPECT_EQ(d.desktop()
                  .preferences()
                  ->applicationValue("com.example.sync", "NSStatusItem Preferred Position SyncItem")
                  ->numberValue(),
              400);
    EXPECT_EQ(d.desktop().systemState()["wifi"]["ssid"], "Home");
}

// The two JSON forms are compared, so what is proved is that reading back what toJson writes loses
// and changes nothing in it.
TEST(Scenario, RoundTripsThroughJson) {
    Scenario original = Scenario::defaultDesktop();
    auto again = Scenario::fromJson(original.toJson());
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->toJson(), original.toJson());
}

// The faults a scenario can start with: one item's Command-drags ignored at the taps named, and
// drops landing slots off. They come back out of the JSON form as they went in.
TEST(Scenario, FaultsOfTheMenuBarStartWithTheDesktop) {
    // The JSON has "faults" at two levels: inside a menu bar item they concern that item's drags,
    // at the top they concern drops on the whole desktop.
    auto scenario = Scenario::parse(R"({
        "screens": [{"frame": [0, 0, 1512, 982]}],
        "applications": [{"id": "sync", "bundleIdentifier": "com.example.sync"}],
        "menuBar": [{"owner": "sync", "identifier": "sync.a"},
                    {"owner": "sync", "identifier": "sync.b",
                     "faults": {"ignoreCommandDragsAt": ["hid", "session"]}}],
        "faults": {"dropSlotOffset": -1}
    })");
    ASSERT_TRUE(scenario) << scenario.error().message;
    EXPECT_EQ(Scenario::fromJson(scenario->toJson())->toJson(), scenario->toJson());
    TestDesktop d(*scenario);
    auto input = InputWorld::of(d.desktopPointer());
    // An item without faults gets an empty set, so the neighbour's faults have not spread to it
    // although both share an owner.
    EXPECT_TRUE(input->ignoredCommandDragTaps(d.item("sync.a")).empty());
    EXPECT_EQ(input->ignoredCommandDragTaps(d.item("sync.b")),
              (std::set<events::EventTapLocation>{events::EventTapLocation::hid,
                                                  events::EventTapLocation::session}));
    EXPECT_EQ(scenario->dropSlotOffset, -1);
}

// Besides broken syntax and wrong types, parse also refuses files whose parts disagree, such as an
// unknown owner, a repeated id or a screen that is not there.
TEST(Scenario, MalformedFilesSayWhatIsWrong) {
    struct Row {
        const char* name;
        const char* json;
        // A fragment to be found within the message, not the full text. Where it begins with
        // "scenario." it pins the path to the faulty value, array index included.
        const char* message;
    } rows[] = {
        {"not JSON", "{", "not valid JSON"},
        {"not an object", "[1, 2]", "expected an object"},
        {"frame of three numbers", R"({"screens": [{"frame": [0, 0, 10]}]})",
         "scenario.screens[0].frame: expected [x, y, width, height]"},
        {"zero-sized screen", R"({"screens": [{"frame": [0, 0, 0, 10]}]})", "width and a height"},
        {"same display twice", R"({"screens": [{"displayID": 2}, {"displayID": 2}]})",
         "display 2 twice"},
        {"unknown owner", R"({"menuBar": [{"owner": "nobody"}]})", "no application \"nobody\""},
        {"wrong type", R"({"applications": [{"id": "a", "pid": "12"}]})",
         "scenario.applications[0].pid: expected an integer"},
        {"same id twice", R"({"applications": [{"id": "a"}, {"id": "a"}]})", "id \"a\" twice"},
        {"negative width",
         R"({"applications": [{"id": "a"}], "menuBar": [{"owner": "a", "width": -3}]})",
         "width: must be 0 to 20000"},
        {"menu-bar screen that is not there", R"({"menuBarScreen": 9})", "no screen has display 9"},
        {"bad policy", R"({"applications": [{"id": "a", "activationPolicy": "sometimes"}]})",
         "expected regular, accessory or prohibited"},
        {"negative spacing", R"({"menuBarMetrics": {"spacing": -1}})", "must not be negative"},
        {"unknown tap",
         R"({"applications": [{"id": "a"}],
             "menuBar": [{"owner": "a", "faults": {"ignoreCommandDragsAt": ["usb"]}}]})",
         "scenario.menuBar[0].faults.ignoreCommandDragsAt: expected \"hid\" or \"session\""},
        {"a slot offset that is no integer", R"({"faults": {"dropSlotOffset": 0.5}})",
         "scenario.faults.dropSlotOffset: expected an integer"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = Scenario::parse(row.json);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().message.find(row.message), std::string::npos)
            << result.error().message;
    }
}

// A start that fails must leave no current desktop behind, and one without a path takes the
// built-in default.
TEST(Scenario, StartingTheDesktopForTheApplication) {
    platform::TemporaryProcessContext context;
    auto missing = startDesktop(context.root() + "/nowhere.json");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("nowhere.json"), std::string::npos);
    EXPECT_FALSE(Desktop::current());

    auto started = startDesktop(std::nullopt);
    ASSERT_TRUE(started);
    EXPECT_EQ(Desktop::current(), *started);
    EXPECT_EQ((*started)->scenarioName(), "default");
    // startDesktop installs a desktop that outlives the local pointer's use, so the test has to
    // stop it by hand before it ends.
    stopDesktop();
    EXPECT_FALSE(Desktop::current());
}

TEST(Scenario, OurBundleAndTheSystemVersionReachTheProcessContext) {
    platform::TemporaryProcessContext context;
    const std::string path = context.root() + "/newer.json";
    ASSERT_TRUE(FileSystem::current()->writeFile(
        path, R"({"self": {"bundlePath": "/Users/me/Downloads/Tovelin.app",
                           "infoDictionary": {"CFBundleVersion": "7"}},
                  "operatingSystemVersion": "27.1"})"));
    ASSERT_TRUE(startDesktop(path));
    auto now = ProcessContext::current();
    EXPECT_EQ(now->mainBundle.bundlePath, "/Users/me/Downloads/Tovelin.app");
    EXPECT_EQ(now->mainBundle.infoString("CFBundleVersion"), "7");
    // A version with two parts gets a zero for the third: "27.1" reads back as "27.1.0".
    EXPECT_EQ(now->operatingSystemVersion.text(), "27.1.0");
    stopDesktop();

    // A part that is no number, an empty text, a fourth part and a lone 99999 are each refused,
    // with an error that names the key. The earlier desktop was stopped first, so these starts
    // begin without one.
    for (const char* version : {"27.x", "", "1.2.3.4", "99999"}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(FileSystem::current()->writeFile(
            path, std::string(R"({"operatingSystemVersion": ")") + version + "\"}"));
        auto started = startDesktop(path);
        ASSERT_FALSE(started);
        EXPECT_NE(started.error().message.find("operatingSystemVersion"), std::string::npos);
    }
    auto scenario = Scenario::parse(R"({"self": {"infoDictionary": {"CFBundleVersion": "2"}},
                                       "operatingSystemVersion": "26.1"})");
    ASSERT_TRUE(scenario);
    // The scenario keeps the version as it was written, "26.1", and does not fill it up to three
    // parts as the process context does.
    EXPECT_EQ(Scenario::fromJson(scenario->toJson())->operatingSystemVersion, "26.1");
}

TEST(Scenario, SystemStateFillsFreshKeychainAndLoginItem) {
    using system::Keychain;
    using system::LoginItem;
    // Put in before the desktop exists. If starting a desktop added to the keychain instead of
    // replacing it, the count below would be 2.
    Keychain::current()->preload({"left", "over", {1}});
    {
        // The inner scope ends this desktop before the second half of the test starts another from
        // a file.
        auto d = TestDesktop::fromJson(R"({"system": {
            "keychain": {"items": [{"service": "com.tovelin.app", "account": "a", "string": "1"}]},
            "loginItem": {"status": "enabled"}}})");
        EXPECT_EQ(Keychain::current()->items().size(), 1u);  // nothing from before this desktop
        auto read = Keychain::current()->copyMatching({"com.tovelin.app", "a"});
        // The "string" form stores the text's bytes, so the data is the character '1', not the
        // byte 1 used in the preload above.
        EXPECT_EQ(read.data, (system::KeychainData{'1'}));
        EXPECT_EQ(LoginItem::current()->status(), system::LoginItemStatus::enabled);
    }
    platform::TemporaryProcessContext context;
    const std::string path = context.root() + "/bad-keychain.json";
    ASSERT_TRUE(FileSystem::current()->writeFile(
        path, R"({"system": {"keychain": {"items": [{"service": 3}]}}})"));
    // The faulty keychain entry makes the whole start fail, instead of starting a desktop that
    // lacks the entry.
    auto started = startDesktop(path);
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().message.find("system.keychain"), std::string::npos);
    EXPECT_FALSE(Desktop::current());
}

TEST(Scenario, EventMonitorInstallsCanFail) {
    auto d = TestDesktop::fromJson(R"({"system": {"eventMonitors": {"failInstalls": 1}}})");
    auto handler = [](const appkit::Event&) {};
    // The one failure asked for is used up by this call, so the same call succeeds the second
    // time.
    EXPECT_FALSE(events::addGlobalMonitorForEvents(appkit::anyEventMask, handler));
    auto second = events::addGlobalMonitorForEvents(appkit::anyEventMask, handler);
    EXPECT_TRUE(second);
    // A failed expectation does not stop the test, so the result is tested again before it is
    // dereferenced. The monitor is removed while its desktop still runs.
    if (second)
        events::removeGlobalMonitor(*second);
}

TEST(Scenario, MalformedMachineStateIsAnErrorNamingItsKey) {
    platform::TemporaryProcessContext context;
    // Each pair holds a file's content and the fragment its error must contain. Some fragments go
    // below the section to the faulty field or list entry, as in "taken[0]".
    const std::pair<const char*, const char*> cases[] = {
        {R"({"system": {"powerSources": {"Current Capacity": 5}}})", "system.powerSources"},
        {R"({"system": {"wifi": {"ssid": 5}}})", "system.wifi: ssid"},
        {R"({"system": {"focus": {"active": true}}})", "system.focus: active"},
        {R"({"system": {"eventMonitors": {"failInstalls": -1}}})", "system.eventMonitors"},
        {R"({"system": {"hotKeys": {"taken": [{"keyCode": 1}]}}})", "system.hotKeys: taken[0]"},
    };
    for (const auto& [json, named] : cases) {
        SCOPED_TRACE(json);
        // The cases share one path: each overwrites the file before its own start, so a start that
        // reused earlier content would report the wrong key.
        const std::string path = context.root() + "/bad-machine.json";
        ASSERT_TRUE(FileSystem::current()->writeFile(path, json));
        auto started = startDesktop(path);
        ASSERT_FALSE(started);
        EXPECT_NE(started.error().message.find(named), std::string::npos)
            << started.error().message;
        // Checked within the loop, so a desktop left behind is blamed on the case that left it.
        EXPECT_FALSE(Desktop::current());
    }
}

}  // namespace
}  // namespace tovelin::platform::desktop
