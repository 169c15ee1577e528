// The Bartender import run on the desktop: the profile's icons end in the zones it names (judged
// by where the desktop packs them), one Command-drag at a time, the section hidden again when it
// was hidden; its errors come before any icon moved; an icon the scan does not report is dragged
// by its status-item window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "app/MenuBarManager.h"
#include "import/BartenderImportService.h"
#include "import/ImportTestSupport.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/foundation/FileSystem.h"
#include "platform/system/LocalAuthentication.h"
#include "settings/PersistenceService.h"

namespace tovelin::test {
namespace {

using platform::events::EventType;
using Failure = BartenderImportService::Failure;
using Outcome = platform::Result<BartenderImportService::ImportSummary, Failure>;

constexpr const char* kDropSync = "com.example.dropsync.status";
constexpr const char* kQuickNote = "com.example.quicknote.menu";
constexpr const char* kWeatherly = "com.example.weatherly.temp";
constexpr const char* kSafeTunnel = "com.example.safetunnel.vpn";
constexpr const char* kNewcomer = "com.example.newcomer.icon";

platform::Async<Outcome> importRun(std::shared_ptr<MenuBarManager> manager, std::string path) {
    Outcome outcome = co_await BartenderImportService::importSettings(std::move(path), *manager);
    co_return outcome;
}

/// The default desktop without its top-bar host (its icons stand in its own bar, where no
/// Command-drag reaches them), with a few more facts a test may set.
platform::desktop::Scenario importDesktop() {
    platform::desktop::Scenario s = platform::desktop::Scenario::defaultDesktop();
    std::erase_if(s.applications, [](const auto& a) { return a.topBarHost; });
    return s;
}

/// The always-hidden section on, as a user with an always-hidden layout has it.
TovelinSettings importSettings() {
    TovelinSettings s = MoveScenarioTest::storedSettings();
    s.alwaysHiddenSectionEnabled = true;
    return s;
}

/// The summary with these moves, nothing failed or skipped, and the hover delay imported.
std::string summaryText(int hidden, int alwaysHidden, int visible) {
    BartenderImportService::ImportSummary s;
    s.movedHidden = hidden;
    s.movedAlwaysHidden = alwaysHidden;
    s.movedVisible = visible;
    s.behavioralSettings = {"Hover delay: 0.5s"};
    return s.summaryText();
}

class BartenderImportRunTest : public MoveScenarioTest {
  protected:
    explicit BartenderImportRunTest(platform::desktop::Scenario s = importDesktop(),
                                    TovelinSettings stored = importSettings())
        : MoveScenarioTest(std::move(s), stored) {}

    std::string writeProfile(PList::Dictionary active, PList::Dictionary extras = {}) {
        const std::string path = desktop.context().path("~/Downloads/com.surteesstudios.plist");
        auto files = platform::FileSystem::current();
        (void)files->createDirectory(desktop.context().path("~/Downloads"));
        EXPECT_TRUE(files->writeFile(
            path, plistBytes(PList(profileFile(std::move(active), std::move(extras))))));
        return path;
    }

    Outcome run(const std::string& path, double timeout = 240) {
        auto task = platform::spawn(importRun, manager, path);
        EXPECT_TRUE(desktop.runUntil([&] { return task.isDone(); }, timeout)) << "never ended";
        desktop.runFor(1);
        return task.result().value_or(Outcome(platform::fail(Failure(platform::Error{}))));
    }

    std::string zone(const std::string& identifier) { return zoneName(desktopZone(identifier)); }

    /// No Command press before the previous drag was released.
    void expectDragsOneAtATime() {
        int open = 0;
        for (const auto& p : input->postedEvents()) {
            if (p.event.type == EventType::leftMouseDown &&
                (p.event.flags & platform::events::flag::command)) {
                EXPECT_EQ(open, 0) << "two drags at once";
                ++open;
            }
            if (p.event.type == EventType::leftMouseUp)
                open = 0;
        }
    }
};

// The default layout holds every third-party icon left of our separator: two go to Visible, one
// into Always Hidden, and one already Hidden stays there.
TEST_F(BartenderImportRunTest, EachIconEndsInItsZoneAndTheSectionIsHiddenAgain) {
    start();
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    for (const char* id : {kDropSync, kQuickNote, kWeatherly, kSafeTunnel})
        ASSERT_EQ(zone(id), "hidden") << id;
    Outcome outcome = run(
        writeProfile({{"Show", PList(strings({"com.example.dropsync", "com.example.quicknote"}))},
                      {"Hide", PList(strings({"com.example.safetunnel"}))},
                      {"AlwaysHide", PList(strings({"com.example.weatherly"}))}},
                     {{"MouseExitDelay", 0.5}}));
    ASSERT_TRUE(outcome.has_value()) << BartenderImportService::description(outcome.error());
    EXPECT_EQ(zone(kDropSync), "visible");
    EXPECT_EQ(zone(kQuickNote), "visible");
    EXPECT_EQ(zone(kSafeTunnel), "hidden");
    EXPECT_EQ(zone(kWeatherly), "alwaysHidden");
    EXPECT_EQ(outcome->summaryText(), summaryText(1, 1, 2));
    EXPECT_EQ(manager->settings.peek().hoverDelay, 0.5);
    EXPECT_FALSE(manager->settings.peek().hideAllOtherMenuBarItems);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectHiddenZoneOffScreen("after the import");
    expectDragsOneAtATime();
    EXPECT_TRUE(logged("BartenderImport", "🍸 Bartender import complete. 4 moved. Not running: 0"));
}

// Listed in two lists, an icon goes where the first names it; the second is counted.
TEST_F(BartenderImportRunTest, AnIconListedTwiceMovesOnce) {
    start();
    Outcome outcome = run(writeProfile(
        {{"Hide", PList(strings({"com.example.dropsync", " com.example.quicknote "}))},
         {"Show", PList(strings({"com.example.dropsync", "com.example.quicknote",
                                 "com.example.quicknote-com.example.quicknote.menu"}))}}));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(zone(kDropSync), "hidden");
    EXPECT_EQ(zone(kQuickNote), "hidden");
    // The last Show entry names QuickNote's icon by its identifier: one icon, one move.
    EXPECT_EQ(outcome->skippedDuplicates, 3);
    EXPECT_EQ(outcome->movedHidden, 2);
    EXPECT_EQ(outcome->movedVisible, 0);
}

// "Every other item" into Hidden: the first pass moves every scanned icon outside the Show list,
// so a Hide or AlwaysHide entry naming one of them is a duplicate there; the rule goes on with
// the Show list's icons as its allow-list.
TEST_F(BartenderImportRunTest, EveryOtherItemGoesToHiddenFirst) {
    start();
    Outcome outcome = run(
        writeProfile({{"Hide", PList(strings({"special.AllOtherItems", "com.example.dropsync"}))},
                      {"AlwaysHide", PList(strings({"com.example.weatherly"}))},
                      {"Show", PList(strings({"com.example.quicknote"}))}}));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(zone(kDropSync), "hidden");
    EXPECT_EQ(zone(kWeatherly), "hidden");
    EXPECT_EQ(outcome->skippedDuplicates, 2);
    EXPECT_EQ(outcome->movedAlwaysHidden, 0);
    EXPECT_TRUE(manager->settings.peek().hideAllOtherMenuBarItems);
    EXPECT_EQ(manager->settings.peek().hideAllOtherVisibleItemIds,
              std::vector<std::string>{"com.example.quicknote::axid:com.example.quicknote.menu"});
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectHiddenZoneOffScreen("after the import");
    expectDragsOneAtATime();
}

// A profile that only carries a hover delay: no error, the rule switched off, no icon moved, the
// section revealed for the run and hidden again.
TEST_F(BartenderImportRunTest, AProfileOfBehaviourOnlyMovesNothing) {
    start();
    manager->settings.modify([](TovelinSettings& s) {
        s.hideAllOtherMenuBarItems = true;
        s.hideAllOtherVisibleItemIds = {"com.example.dropsync::axid:com.example.dropsync.status"};
    });
    manager->saveSettings();
    desktop.runFor(0.5);
    const std::size_t dropsBefore = drops().size();
    Outcome outcome = run(writeProfile({}, {{"MouseExitDelay", 0.5}}));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->summaryText(), summaryText(0, 0, 0));
    const TovelinSettings stored =
        PersistenceService::shared()->loadSettings().value_or(TovelinSettings{});
    EXPECT_EQ(stored.hoverDelay, 0.5);
    EXPECT_FALSE(stored.hideAllOtherMenuBarItems);
    EXPECT_TRUE(stored.hideAllOtherVisibleItemIds.empty());
    EXPECT_EQ(drops().size(), dropsBefore);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_TRUE(logged("MenuBarVisibilityWorkflow", "hideHiddenItems() requested"));
}

// Shown at the start, the section is left shown: no reveal, no hide at the end.
TEST_F(BartenderImportRunTest, ASectionAlreadyShownStaysShown) {
    start();
    auto shown = platform::spawn([](std::shared_ptr<HidingService> h) { return h->show(); },
                                 manager->hidingService);
    ASSERT_TRUE(desktop.runUntil([&] { return shown.isDone(); }, 10));
    manager->hidingService->cancelRehide();
    desktop.runFor(0.5);
    Outcome outcome = run(writeProfile({{"Show", PList(strings({"com.example.dropsync"}))}}));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(zone(kDropSync), "visible");
    EXPECT_EQ(outcome->movedVisible, 1);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::expanded);
    EXPECT_FALSE(logged("MenuBarVisibilityWorkflow", "hideHiddenItems() requested"));
}

TEST_F(BartenderImportRunTest, ErrorsComeBeforeAnythingChanged) {
    start();
    const TovelinSettings before = manager->settings.get();
    auto files = platform::FileSystem::current();
    const std::string notAList = desktop.context().path("~/notAList.plist");
    EXPECT_TRUE(files->writeFile(notAList, "<plist><string>x</string></plist>"));
    struct Row {
        const char* name;
        std::string path;
        std::optional<BartenderImportService::ImportError> own;
    };
    const Row rows[] = {
        {"no lists, no behaviour keys", writeProfile({{"Hide", PList(PList::Array{})}}),
         BartenderImportService::ImportError::emptyProfile},
        {"missing file", desktop.context().path("~/missing.plist"), std::nullopt},
        {"not a profile", notAList, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Outcome outcome = run(row.path);
        ASSERT_FALSE(outcome.has_value());
        if (row.own)
            EXPECT_EQ(outcome.error(), Failure(*row.own));
        else
            EXPECT_TRUE(std::holds_alternative<platform::Error>(outcome.error()));
    }
    EXPECT_EQ(manager->settings.get(), before);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_TRUE(drops().empty());
}

platform::desktop::Scenario untrustedDesktop() {
    platform::desktop::Scenario s = importDesktop();
    s.system["accessibility"] = {{"trusted", false}};
    return s;
}

class BartenderImportUntrustedTest : public BartenderImportRunTest {
  protected:
    BartenderImportUntrustedTest() : BartenderImportRunTest(untrustedDesktop()) {}
};

// Without Accessibility the file is not even read: a missing one reports the permission too.
TEST_F(BartenderImportUntrustedTest, AccessibilityComesFirst) {
    start();
    Outcome outcome = run(desktop.context().path("~/missing.plist"));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), Failure(BartenderImportService::ImportError::accessibilityRequired));
    EXPECT_EQ(BartenderImportService::description(outcome.error()),
              "Enable Accessibility in System Settings to import Bartender positions.");
}

TovelinSettings guardedSettings() {
    TovelinSettings s = importSettings();
    s.requireAuthToShowHiddenIcons = true;
    return s;
}

class BartenderImportGuardedTest : public BartenderImportRunTest {
  protected:
    BartenderImportGuardedTest() : BartenderImportRunTest(importDesktop(), guardedSettings()) {}
};

// A cancelled prompt at the reveal: the settings are already saved, nothing moved, still hidden.
TEST_F(BartenderImportGuardedTest, ACancelledRevealMovesNothing) {
    start();
    platform::system::LocalAuthentication::current()->push(
        {platform::system::AuthenticationOutcome::cancel, platform::seconds(1)});
    Outcome outcome = run(writeProfile({{"Show", PList(strings({"com.example.dropsync"}))}},
                                       {{"MouseExitDelay", 0.5}}));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), Failure(BartenderImportService::ImportError::authRequired));
    EXPECT_EQ(PersistenceService::shared()->loadSettings().value_or(TovelinSettings{}).hoverDelay,
              0.5);
    EXPECT_EQ(zone(kDropSync), "hidden");
    EXPECT_TRUE(drops().empty());
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectHiddenZoneOffScreen("after the refused reveal");
}

// A run that starts while another move shows every section under its shield: the section is
// hidden again once that move has ended, so the run still asks before its reveal, and a cancelled
// prompt moves nothing. Before, it took the shield for a section already shown, asked nothing and
// moved QuickNote with the hidden icons in sight.
TEST_F(BartenderImportGuardedTest, ARunStartedDuringAMoveStillAsks) {
    start();
    auto authentication = platform::system::LocalAuthentication::current();
    authentication->push({platform::system::AuthenticationOutcome::success,
                          platform::seconds(0.5)});  // the move's own prompt
    authentication->push({platform::system::AuthenticationOutcome::cancel, platform::seconds(1)});
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, false)));
    platform::Task<bool> move = manager->activeMoveTask;
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            return manager->hidingService->state.get() == HidingState::expanded || move.isDone();
        },
        10));
    ASSERT_FALSE(move.isDone());
    Outcome outcome = run(writeProfile({{"Show", PList(strings({"com.example.quicknote"}))}},
                                       {{"MouseExitDelay", 0.5}}));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), Failure(BartenderImportService::ImportError::authRequired));
    ASSERT_TRUE(move.isDone());
    EXPECT_EQ(move.result(), true);
    EXPECT_EQ(zone(kDropSync), "visible");
    EXPECT_EQ(zone(kQuickNote), "hidden");
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectHiddenZoneOffScreen("after the refused reveal");
}

// An application launched a moment ago: the scan the run starts from (the cached one) does not
// know it yet, but its status-item window already stands in the menu bar.
TEST_F(BartenderImportRunTest, AnIconTheScanMissesIsDraggedByItsWindow) {
    start();
    platform::desktop::ApplicationSpec newcomer;
    newcomer.id = newcomer.bundleIdentifier.emplace("com.example.newcomer");
    newcomer.name = "Newcomer";
    newcomer.pid = 777;
    platform::desktop::StatusItemSpec icon;
    icon.owner = newcomer.id;
    icon.identifier = kNewcomer;
    icon.title = "New";
    desktop.desktop().launch(newcomer, {icon});
    desktop.runFor(0.1);
    const std::string before = zone(kNewcomer);
    const std::size_t dropsBefore = drops().size();
    const std::size_t changesBefore =
        posted(MenuBarMoveTaskCoordinator::kIconsDidChangeNotification).size();
    Outcome outcome =
        run(writeProfile({{before == "visible" ? "Hide" : "Show",
                           PList(strings({"com.example.newcomer", "com.example.notrunning"}))}}));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(zone(kNewcomer), before == "visible" ? "hidden" : "visible");
    EXPECT_EQ(drops().size(), dropsBefore + 1);
    EXPECT_EQ(posted(MenuBarMoveTaskCoordinator::kIconsDidChangeNotification).size(),
              changesBefore + 1);
    EXPECT_EQ(outcome->movedHidden + outcome->movedVisible, 1);
    EXPECT_EQ(outcome->movedViaWindowFallback, 1);
    EXPECT_EQ(outcome->skippedNotRunning, 1);
    EXPECT_EQ(outcome->failedMoves, 0);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    expectHiddenZoneOffScreen("after the window-frame move");
    expectDragsOneAtATime();
    EXPECT_TRUE(logged("BartenderImport", "🍸 Bartender import complete. 1 moved. Not running: 1"));
}

}  // namespace
}  // namespace tovelin::test
