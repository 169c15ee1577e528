/*
 * Runs a live MenuBarManager on a simulated desktop, asks it for icon moves and reads back where
 * the icons ended up. The constructor saves the settings and installs a log store, then start()
 * fetches the manager; the helpers that use the manager need that call first. Asynchronous work is
 * spawned as a task and the simulated desktop is run until the task ends or a time limit passes.
 * Results are read from the desktop's own item list, from a scan by the Accessibility service, or
 * from recorded drops, log lines and notifications. The destructor releases the manager and puts
 * the earlier log store back.
 */
#include "menubar/move/MoveScenarioSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "browse/SearchService.h"
#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/StatusItemHealth.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/desktop/StatusItemPreferences.h"
#include "platform/runtime/Registry.h"
#include "settings/PersistenceService.h"
#include "support/TestData.h"

namespace tovelin::test {

using platform::desktop::DragDrop;
using platform::desktop::InputWorld;
using platform::desktop::ItemId;
using platform::desktop::StatusItemInfo;

std::string zoneName(std::optional<Zone> zone) {
    return zone ? MenuBarFailedMoveRestore::zoneText(*zone) : "none";
}

// Only the name, the screens and the pointer come from the file; applications and menu bar icons
// stay those of the default desktop. A file that fails to load is recorded as a test failure and
// the plain default desktop is returned.
platform::desktop::Scenario arrangedDefaultDesktop(const std::string& file) {
    using platform::desktop::Scenario;
    auto arrangement = Scenario::load(test::testDataPath("menubar/move/scenarios/" + file));
    EXPECT_TRUE(arrangement.has_value()) << (arrangement ? "" : arrangement.error().message);
    Scenario scenario = Scenario::defaultDesktop();
    // EXPECT_TRUE above does not leave the function, so this check keeps an empty result from
    // being dereferenced below.
    if (!arrangement)
        return scenario;
    scenario.name = arrangement->name;
    scenario.screens = arrangement->screens;
    scenario.menuBarScreen = arrangement->menuBarScreen;
    scenario.mainScreen = arrangement->mainScreen;
    scenario.pointer = arrangement->pointer;
    return scenario;
}

MoveScenarioTest::MoveScenarioTest(platform::desktop::Scenario scenario, TovelinSettings stored)
    : desktop(std::move(scenario)), logs(std::make_shared<platform::LogStore>(200000)) {
    logs->setEchoesToStandardError(std::getenv("ECHO_LOGS") != nullptr);
    previousLogs = platform::LogStore::install(logs);
    input = InputWorld::of(desktop.desktopPointer());
    // A test host is headless; the user-interface testing switch keeps the interface up.
    desktop.context().environment.emplace("TOVELIN_UI_TESTING", "1");
    // Saved before start() first asks for the manager, so the stored settings are in place when
    // the launch runs.
    EXPECT_TRUE(PersistenceService::shared()->saveSettings(stored));
    for (const char* name : {MenuBarMoveTaskCoordinator::kIconsDidChangeNotification,
                             MenuBarMoveTaskCoordinator::kIconMoveDidFinishNotification,
                             MenuBarStandardIconMoveWorkflow::kVisibleLaneCrowdingNotification,
                             HidingService::hiddenSectionShowAllNotification}) {
        // The callbacks write to notifications_ through `this`. observers_ is declared after that
        // map in the class, so the tokens are destroyed before the map is.
        observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, platform::NotificationQueue::posting,
            [this, name](const platform::Notification& n) {
                // One entry is appended for each post, in order of arrival, so the length of a
                // list is the number of posts.
                notifications_[name].push_back(n.userInfo);
            }));
    }
}

// The log dump runs before the manager is released, so lines logged during teardown are not
// printed.
MoveScenarioTest::~MoveScenarioTest() {
    // TOVELIN_TEST_LOGS=1 prints every line of the move engine's categories, debug included;
    // TOVELIN_TEST_LOGS=all every line of every category.
    if (const char* which = std::getenv("TOVELIN_TEST_LOGS")) {
        const bool all = std::string_view(which) == "all";
        for (const auto& entry : logs->allEntries()) {
            // Categories are matched by case-sensitive substring, so
            // MenuBarStandardIconMoveWorkflow passes through "Move". The printed time is the
            // remainder after division by 1000 seconds: 12345.678 appears as 345.678, and stamps
            // start again from zero every 1000 seconds.
            if (all || entry.category.find("Move") != std::string::npos ||
                entry.category.find("Drag") != std::string::npos ||
                entry.category.find("Pin") != std::string::npos ||
                entry.category.find("HideAllOther") != std::string::npos ||
                entry.category == "HidingService")
                fprintf(stderr, "%.3f %s %s: %s\n",
                        std::fmod(entry.date.sinceReferenceDate, 1000.0), entry.category.c_str(),
                        platform::logLevelName(entry.level), entry.composedMessage.c_str());
        }
    }
    // The fixture's reference and the registry's entry are both dropped while this test's log
    // store is still installed; the previous store returns last.
    manager.reset();
    platform::Registry::install<MenuBarManager>(nullptr);
    platform::LogStore::install(previousLogs);
}

TovelinSettings MoveScenarioTest::storedSettings() {
    TovelinSettings stored;
    stored.hasCompletedOnboarding = true;
    stored.hasCompletedHealthWizard = true;
    return stored;
}

TovelinSettings MoveScenarioTest::storedSettingsWithAlwaysHidden() {
    TovelinSettings stored = storedSettings();
    stored.alwaysHiddenSectionEnabled = true;
    return stored;
}

void MoveScenarioTest::start(double seconds) {
    manager = MenuBarManager::shared();
    desktop.runFor(seconds);
    // A failed ASSERT returns from start() only, and the test body goes on. Other helpers, such as
    // desktopZone(), dereference the separator without checking it, so it has to exist from here
    // on.
    ASSERT_NE(manager->separatorItem(), nullptr);
}

// ---- Moves --------------------------------------------------------------------------------------

RunningApp MoveScenarioTest::app(const std::string& identifier) {
    auto service = AccessibilityService::shared();
    // Cached positions are dropped first, so the scan reports where the icon is now and not where
    // it was before an earlier move.
    service->invalidateMenuBarItemCaches(std::nullopt);
    auto scan = platform::spawn(
        [](std::shared_ptr<AccessibilityService> s) { return s->listMenuBarItemsWithPositions(); },
        service);
    EXPECT_TRUE(desktop.runUntil([&] { return scan.isDone(); }, 30));
    // A scan without a result is treated as an empty list and ends in the failure below. The first
    // position with the identifier wins.
    for (const auto& position : scan.result().value_or(std::vector<MenuBarItemPosition>{})) {
        if (position.app.menuExtraIdentifier == identifier)
            return position.app;
    }
    // The failure is not fatal: the caller receives a default RunningApp and continues.
    ADD_FAILURE() << "no scanned icon " << identifier;
    return {};
}

MenuBarStandardIconMoveWorkflow::Request MoveScenarioTest::standardRequest(
    const std::string& identifier, bool toHidden) {
    // Each call makes a new scan, which runs the desktop, so simulated time passes while a request
    // is being built.
    return MenuBarMoveQueueWorkflow::standardRequest(app(identifier), toHidden,
                                                     MenuBarPhysicalMoveOrigin::explicitUserAction);
}

std::optional<bool> MoveScenarioTest::moveStandard(const std::string& identifier, bool toHidden) {
    return runMove(
        manager->standardIconMoveWorkflow().moveIcon(standardRequest(identifier, toHidden)));
}

// `started` is what the call that began the move returned. An empty result means there was no move
// to wait for; otherwise the task's own result is handed back.
std::optional<bool> MoveScenarioTest::runMove(bool started, double timeout) {
    if (!started)
        return std::nullopt;
    // A separate handle is kept, so the wait below does not depend on what activeMoveTask holds
    // later.
    platform::Task<bool> task = manager->activeMoveTask;
    EXPECT_TRUE(task.valid());
    if (!task.valid())
        return std::nullopt;
    // A move that exceeds the limit is recorded as a failure, but the settling time still runs and
    // the task's result is still read.
    EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, timeout)) << "the move never ended";
    // What the move left behind settles (the icons slide to their slots).
    desktop.runFor(0.5);
    return task.result();
}

// ---- Truth --------------------------------------------------------------------------------------

ItemId MoveScenarioTest::item(const std::string& identifier) {
    return desktop.item(identifier);
}

StatusItemInfo MoveScenarioTest::info(const std::string& identifier) {
    return desktop.info(item(identifier));
}

// Walks the status items from the right end of the bar to the left and notes which separators have
// been passed. For the order A, separator, B, always-hidden separator, C, the answers are A
// visible, B hidden and C alwaysHidden. Without an always-hidden separator, C would be hidden. An
// icon that is not in the bar gives none.
std::optional<Zone> MoveScenarioTest::desktopZone(const std::string& identifier) {
    const ItemId id = item(identifier);
    const ItemId separator = manager->separatorItem()->desktopItem();
    std::optional<ItemId> alwaysHidden;
    if (auto ah = manager->alwaysHiddenSeparatorItem())
        alwaysHidden = ah->desktopItem();
    bool pastSeparator = false;
    bool pastAlwaysHidden = false;
    for (const StatusItemInfo& each : desktop.desktopPointer()->statusItems()) {
        if (!each.inMenuBar)
            continue;
        // pastAlwaysHidden is tested first because beyond that separator both flags are set.
        if (each.id == id)
            return pastAlwaysHidden ? Zone::alwaysHidden
                   : pastSeparator  ? Zone::hidden
                                    : Zone::visible;
        if (each.id == separator)
            pastSeparator = true;
        if (alwaysHidden && each.id == *alwaysHidden)
            pastAlwaysHidden = true;
    }
    return std::nullopt;
}

void MoveScenarioTest::show(double settle) {
    auto shown = platform::spawn([](std::shared_ptr<HidingService> h) { return h->show(); },
                                 manager->hidingService);
    EXPECT_TRUE(desktop.runUntil([&] { return shown.isDone(); }, 10));
    // A rehide left pending could hide the section again while the desktop settles or the test is
    // still working with it.
    manager->hidingService->cancelRehide();
    desktop.runFor(settle);
}

std::vector<MenuBarItemPosition> MoveScenarioTest::refreshedItems() {
    auto scanned = platform::spawn(
        [](std::shared_ptr<AccessibilityService> service) {
            // Unlike app() and scannedZone(), nothing invalidates the caches beforehand, so the
            // answer may come from them.
            return service->refreshMenuBarItems();
        },
        AccessibilityService::shared());
    EXPECT_TRUE(desktop.runUntil([&] { return scanned.isDone(); }, 10));
    return scanned.result().value_or(std::vector<MenuBarItemPosition>{});
}

std::optional<Zone> MoveScenarioTest::scannedZone(const std::string& identifier) {
    auto service = AccessibilityService::shared();
    service->invalidateMenuBarItemCaches(std::nullopt);
    auto scan = platform::spawn(
        [](std::shared_ptr<AccessibilityService> s) { return s->listMenuBarItemsWithPositions(); },
        service);
    EXPECT_TRUE(desktop.runUntil([&] { return scan.isDone(); }, 30));
    auto positions = scan.result().value_or(std::vector<MenuBarItemPosition>{});
    SearchClassifiedApps apps = SearchService::shared()->classifyApps(positions, false, false);
    MenuBarMoveVerifier::Identity identity;
    // The identity combines bundle, identifier and status item index as the scan reported them. If
    // several positions share the identifier, the last one is used, whereas app() takes the first.
    for (const auto& position : positions) {
        if (position.app.menuExtraIdentifier == identifier)
            identity = {position.app.bundleId, identifier, position.app.statusItemIndex};
    }
    for (Zone zone : {Zone::visible, Zone::hidden, Zone::alwaysHidden}) {
        // bundleID stays empty when the scan did not find the icon. The result is then none, with
        // no test failure recorded, unlike in app().
        if (!identity.bundleID.empty() && MenuBarMoveVerifier::isInZoneList(apps, identity, zone))
            return zone;
    }
    return std::nullopt;
}

// Both references to the old manager go before start() asks for one again. The desktop, the logs
// and the recorded notifications are kept, so counts from before the relaunch still include
// earlier posts.
void MoveScenarioTest::relaunch() {
    manager.reset();
    platform::Registry::install<MenuBarManager>(nullptr);
    desktop.runFor(1);
    start();
}

void MoveScenarioTest::relaunchOwnerOf(const std::string& identifier) {
    const platform::desktop::Scenario scenario = platform::desktop::Scenario::defaultDesktop();
    // The icon and its owner are looked up in the default desktop, so an icon added by
    // launchWithIcon() fails the assertion below.
    auto spec = std::find_if(scenario.menuBar.begin(), scenario.menuBar.end(),
                             [&](const auto& s) { return s.identifier == identifier; });
    ASSERT_NE(spec, scenario.menuBar.end());
    platform::desktop::StatusItemSpec icon = *spec;
    icon.position.reset();  // the owner's domain keeps where the icon was left
    auto owner = std::find_if(scenario.applications.begin(), scenario.applications.end(),
                              [&](const auto& a) { return a.id == icon.owner; });
    ASSERT_NE(owner, scenario.applications.end());
    // The process id has to be read while the owner still runs; it is needed both to quit it and
    // to check that the new launch got a different one.
    const platform::desktop::Pid before = info(identifier).owner;
    ASSERT_TRUE(desktop.desktop().quit(before));
    desktop.runFor(2);
    // Only this one icon is passed to the launch, so other icons of the same owner would not come
    // back with it.
    EXPECT_NE(desktop.desktop().launch(*owner, {icon}), before);
    desktop.runFor(3);
}

void MoveScenarioTest::launchWithIcon(const std::string& bundle, const std::string& identifier,
                                      double width) {
    // Takes the text after the last dot: "com.example.foo" gives "foo". Without a dot, rfind
    // returns npos, adding 1 wraps to 0, and the whole string becomes the name.
    const std::string name = bundle.substr(bundle.rfind('.') + 1);
    platform::desktop::ApplicationSpec application;
    application.id = bundle;
    application.bundleIdentifier = bundle;
    application.name = name;
    platform::desktop::StatusItemSpec icon;
    icon.owner = bundle;
    icon.identifier = identifier;
    icon.title = name;
    icon.width = width;
    // No time is run here after the launch, so the caller has to run the desktop for the icon to
    // settle.
    desktop.desktop().launch(application, {icon});
}

std::optional<Zone> MoveScenarioTest::scannedZoneShowingAll(const std::string& identifier) {
    // Read before showAll() runs, because it decides below how the sections are put back.
    const bool wasHidden = manager->hidingService->state.get() == HidingState::hidden;
    auto show = platform::spawn([](std::shared_ptr<HidingService> h) { return h->showAll(); },
                                manager->hidingService);
    EXPECT_TRUE(desktop.runUntil([&] { return show.isDone(); }, 10));
    desktop.runFor(0.5);
    std::optional<Zone> zone = scannedZone(identifier);
    // If the sections were hidden at the start they are hidden again; otherwise
    // restoreFromShowAll() undoes the showing. The zone has already been taken, so this cannot
    // change the answer.
    auto restore =
        platform::spawn([](std::shared_ptr<HidingService> h,
                           bool hide) { return hide ? h->hide() : h->restoreFromShowAll(); },
                        manager->hidingService, wasHidden);
    EXPECT_TRUE(desktop.runUntil([&] { return restore.isDone(); }, 10));
    desktop.runFor(0.5);
    return zone;
}

// Looks in the preferences of the owner's bundle under the position prefix plus the icon's
// autosave name. The result is none if the owner, its bundle identifier, the autosave name or a
// numeric value is absent.
std::optional<double> MoveScenarioTest::storedPosition(const std::string& identifier) {
    StatusItemInfo icon = info(identifier);
    auto owner = desktop.desktopPointer()->processRecord(icon.owner);
    if (!owner || !owner->bundleIdentifier || !icon.autosaveName)
        return std::nullopt;
    auto value = desktop.desktopPointer()->preferences()->applicationValue(
        *owner->bundleIdentifier, platform::desktop::kPreferredPositionPrefix + *icon.autosaveName);
    return value ? value->numberValue() : std::nullopt;
}

std::optional<double> MoveScenarioTest::positionWrittenAtLastDrop(const std::string& identifier) {
    StatusItemInfo icon = info(identifier);
    if (!icon.autosaveName)
        return std::nullopt;
    const std::string key = platform::desktop::kPreferredPositionPrefix + *icon.autosaveName;
    std::vector<DragDrop> all = drops();
    // Searches from the newest drop backwards and skips drops of other icons.
    for (auto drop = all.rbegin(); drop != all.rend(); ++drop) {
        if (drop->item != icon.id)
            continue;
        for (const auto& [written, value] : drop->outcome.writtenPositions) {
            if (written == key)
                return value;
        }
        // The icon's latest drop decides alone. If it did not write this key, the result is none
        // and not a value from an older drop.
        return std::nullopt;
    }
    return std::nullopt;
}

double MoveScenarioTest::appKitPosition(const std::string& identifier) {
    StatusItemInfo icon = info(identifier);
    auto screen = desktop.desktopPointer()->statusItemScreen();
    // The distance from the screen's right edge to the icon's right edge: with edges at 1440 and
    // 1200 the result is 240, and it grows as the icon moves left. Without a status item screen it
    // is 0.
    return screen ? screen->frame.maxX() - icon.frame.maxX() : 0;
}

std::vector<DragDrop> MoveScenarioTest::drops() {
    return input->drops();
}

bool MoveScenarioTest::runWithFirstDropOff(const platform::Task<bool>& task, int slots,
                                           double seconds) {
    // drops() covers the whole test, so the first drop of this move is recognised by the count
    // rising above this number.
    const std::size_t dropsBefore = drops().size();
    desktop.desktop().setDropSlotOffset(slots);
    const bool ended = desktop.runUntil(
        [&] {
            // The offset is cleared at the first check after the drop, before the task is tested
            // for completion. This relies on a check running before the next drop.
            if (drops().size() > dropsBefore)
                desktop.desktop().setDropSlotOffset(0);
            return task.isDone();
        },
        seconds);
    // Also covers a move that ended or timed out without a drop, so the offset does not carry over
    // into later moves.
    desktop.desktop().setDropSlotOffset(0);
    return ended;
}

void MoveScenarioTest::expectHiddenZoneOffScreen(const char* when) {
    SCOPED_TRACE(when);
    const ItemId separator = manager->separatorItem()->desktopItem();
    bool past = false;
    for (const StatusItemInfo& each : desktop.desktopPointer()->statusItems()) {
        if (!each.inMenuBar)
            continue;
        // Our own items are left out by process id. The separator sets `past` only after this
        // test, so checking begins with the item to its left.
        if (past && each.owner != desktop.desktopPointer()->selfPid()) {
            EXPECT_FALSE(each.onScreen) << each.identifier.value_or(each.title);
        }
        if (each.id == separator)
            past = true;
    }
}

void MoveScenarioTest::expectOwnItemsHealthy(const char* when) {
    SCOPED_TRACE(when);
    StatusItemHealthSnapshot snapshot =
        manager->statusItemRecoveryWorkflow().statusItemHealthSnapshot();
    EXPECT_EQ(snapshot.structure, StatusItemStructure::ready);
    // Either condition is enough: the geometry falls into no problem class, or the snapshot counts
    // as healthy from cached positions while hidden.
    const bool healthy = classifyStatusItemGeometry(snapshot) == StatusItemGeometryClass::none ||
                         isHiddenCachedHealthy(snapshot);
    EXPECT_TRUE(healthy) << "geometry=" << rawValue(classifyStatusItemGeometry(snapshot))
                         << " confidence=" << rawValue(snapshot.geometryConfidence);
}

std::vector<std::string> MoveScenarioTest::commandPressLog() {
    std::vector<std::string> out;
    for (const auto& posted : input->postedEvents()) {
        using platform::events::EventType;
        if (posted.event.type == EventType::leftMouseDown &&
            (posted.event.flags & platform::events::flag::command))
            out.push_back("down");
        if (posted.event.type == EventType::leftMouseUp)
            out.push_back("up");
    }
    return out;
}

std::vector<std::string> MoveScenarioTest::steps() {
    std::vector<std::string> out;
    const std::string prefix = "Standard move step: ";
    // The prefix is cut off, so "Standard move step: x" becomes "x" and tests can compare the bare
    // step names.
    for (const auto& line : loggedStarting("MenuBarStandardIconMoveWorkflow", prefix))
        out.push_back(line.substr(prefix.size()));
    return out;
}

// Returns a copy. The list is empty both for a name that was not posted and for one the
// constructor does not observe.
std::vector<platform::UserInfo> MoveScenarioTest::posted(const std::string& name) const {
    auto it = notifications_.find(name);
    return it == notifications_.end() ? std::vector<platform::UserInfo>{} : it->second;
}

bool MoveScenarioTest::logged(const std::string& category, const std::string& line) {
    // The whole line must be equal; loggedStarting() is the one that matches by prefix.
    auto lines = logs->messages(category);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> MoveScenarioTest::loggedStarting(const std::string& category,
                                                          const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : logs->messages(category)) {
        if (line.starts_with(prefix))
            out.push_back(line);
    }
    return out;
}

platform::Async<std::optional<bool>> enqueued(std::shared_ptr<MenuBarManager> manager,
                                              RunningApp app, MenuBarZoneMoveRequest request,
                                              MenuBarPhysicalMoveOrigin origin) {
    // There are two waits: this one ends when the queue has answered the request, the second when
    // the move itself is finished. The parameters are taken by value so that the coroutine holds
    // its own copies while suspended.
    auto task = co_await manager->moveQueueWorkflow().enqueueZoneMove(app, request, origin);
    if (!task)
        co_return std::nullopt;
    bool moved = co_await *task;
    co_return moved;
}

}  // namespace tovelin::test
