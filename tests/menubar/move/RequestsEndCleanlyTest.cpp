// Requests that meet a running move, judged on the desktop: a hide asked for during a move waits
// for it, whichever door it comes through, and for the whole of a series of moves, and so does a
// reveal that the move's or the series' put-back would take back; a script's time-out cancels
// only the move it started; a move made while the icons are revealed leaves the auto-rehide
// armed; and a drag whose event post stalls past the watchdog shows the cursor again when the
// watchdog fires.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "app/TovelinAppDelegate.h"
#include "app/TovelinControlService.h"
#include "app/TovelinIntentRunner.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarHideAllOtherWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/move/MoveScenarioSupport.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/foundation/FileSystem.h"
#include "support/DesktopTruth.h"
#include "triggers/IconHotkeysService.h"
#include "triggers/ScriptTriggerService.h"

namespace tovelin::test {
namespace {

/// A row's name as a test name: its words joined by underscores.
const auto rowName = [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
};

class RequestsEndCleanlyTest : public MoveScenarioTest {
  public:
    using MoveScenarioTest::MoveScenarioTest;
    // What the rows of the tables below reach.
    using MoveScenarioTest::app;
    using MoveScenarioTest::manager;

    /// The icons of the Hidden section a person can see now.
    std::vector<std::string> hiddenInSight() {
        return readMenuBar(desktop.desktop()).inSight(Section::hidden);
    }
    /// A script command as the control socket hands it over: work on the main loop, whose reply
    /// lands in `reply`.
    void postScriptCommand(std::vector<std::string> operands,
                           std::shared_ptr<nlohmann::json> reply = nullptr) {
        desktop.loop().post([operands = std::move(operands), reply] {
            auto answer = TovelinControlService::runScriptCommand(operands);
            if (reply)
                *reply = std::move(answer);
        });
    }
    /// The hide-all-other rule's series of moves that keeps DropSync and QuickNote in Visible ends
    /// with both there, and a second later the icons are hidden with none in sight.
    void expectTheSeriesEndsHidden(platform::Task<bool>& series) {
        ASSERT_TRUE(desktop.runUntil([&] { return series.isDone(); }, 120));
        EXPECT_EQ(zoneName(desktopZone(kDropSync)), "visible");
        EXPECT_EQ(zoneName(desktopZone(kQuickNote)), "visible");
        desktop.runFor(1);
        EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
        EXPECT_EQ(hiddenInSight(), std::vector<std::string>{});
    }
    /// A click on the main icon, and half a second for its reveal.
    void clickToReveal() {
        platform::spawn(
            [](std::shared_ptr<MenuBarManager> m) -> platform::Async<void> {
                co_await m->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::click);
            },
            manager);
        desktop.runFor(0.5);
    }
    /// The Hidden icons revealed as a click on the main icon reveals them: auto-rehide armed.
    void reveal() {
        clickToReveal();
        ASSERT_EQ(manager->hidingService->state.get(), HidingState::expanded);
        ASSERT_TRUE(manager->hidingService->isRehideArmed());
    }
};

// A hide asked for while an icon moves, through each door a hide comes by: the move goes on to its
// end under its shield, the icon lands in the section asked, and the icons are hidden after it.
struct HideDoor {
    const char* name;
    /// Asked once, half a second into the move, or every half second while it runs.
    bool repeats;
    std::function<void(RequestsEndCleanlyTest&)> ask;
};

class HideDuringAMoveTest : public RequestsEndCleanlyTest,
                            public ::testing::WithParamInterface<HideDoor> {};

TEST_P(HideDuringAMoveTest, TheHideWaitsForTheMove) {
    start();
    ASSERT_EQ(moveStandard(kDropSync, false), true);
    // A script trigger that answers 1 every second asks by itself.
    if (std::string_view(GetParam().name) == "a script trigger that exits 1") {
        const std::string script = desktop.context().tmp + "/hide.sh";
        auto files = platform::FileSystem::current();
        ASSERT_TRUE(files->writeFile(script, "#!/bin/sh\nexit 1\n"));
        ASSERT_TRUE(files->setPermissions(script, 0755));
        manager->settings.modify([&](TovelinSettings& s) {
            s.scriptTriggerEnabled = true;
            s.scriptTriggerPath = script;
            s.scriptTriggerInterval = 1;
        });
        desktop.runFor(0.2);
    }
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "visible");
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, true)));
    platform::Task<bool> move = manager->activeMoveTask;
    int asked = 0;
    platform::Timer asking = desktop.loop().scheduleRepeating(platform::seconds(0.5), [&] {
        if (move.isDone() || (asked > 0 && !GetParam().repeats))
            return;
        ++asked;
        GetParam().ask(*this);
    });
    ASSERT_TRUE(desktop.runUntil([&] { return move.isDone(); }, 30));
    asking.cancel();
    manager->settings.modify([](TovelinSettings& s) { s.scriptTriggerEnabled = false; });
    desktop.runFor(2);
    EXPECT_EQ(move.result(), true);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_EQ(hiddenInSight(), std::vector<std::string>{});
    EXPECT_EQ(input->cursorHideCount(), 0);
}

const HideDoor kHideDoors[] = {
    {"a script trigger that exits 1", false, [](RequestsEndCleanlyTest&) {}},
    // The real script's answer lands whenever its process ends, maybe late in the move: the
    // trigger's answer itself, every half second, lands in the middle of it.
    {"a script trigger's answer 1", true,
     [](RequestsEndCleanlyTest& t) { t.manager->scriptTriggerService->applyResult(1); }},
    {"the hide intent", true,
     [](RequestsEndCleanlyTest&) {
         platform::spawn([]() -> platform::Async<void> {
             auto result = co_await performTovelinIntent("HideHiddenItemsIntent", "");
             (void)result;
         });
     }},
    {"the hide script command", true,
     [](RequestsEndCleanlyTest& t) { t.postScriptCommand({"hide"}); }},
    {"the menu's Show / Hide Icons while the shield shows them", false,
     [](RequestsEndCleanlyTest& t) {
         platform::spawn(
             [](std::shared_ptr<MenuBarManager> m) -> platform::Async<void> {
                 co_await m->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::click);
             },
             t.manager);
     }},
};

INSTANTIATE_TEST_SUITE_P(Doors, HideDuringAMoveTest, ::testing::ValuesIn(kHideDoors), rowName);

// The hide-all-other rule puts DropSync and QuickNote back in Visible while the icons are
// revealed: a series of moves under one reveal of the enforcement's own, the sections put back
// after the last. A hide asked during its first move (or the auto-rehide of the person's reveal)
// waits for the whole series: between two of its moves it would be undone by the put-back.
struct SeriesLanding {
    const char* name;
    bool autoRehide;
    /// Asked half a second into the series' first move.
    std::function<void(RequestsEndCleanlyTest&)> ask;
};

class HideDuringASeriesTest : public RequestsEndCleanlyTest,
                              public ::testing::WithParamInterface<SeriesLanding> {};

platform::Async<bool> enforceTheRule(std::shared_ptr<MenuBarManager> m) {
    bool held = co_await m->hideAllOtherWorkflow().enforceHideAllOtherRule(
        "series", true, MenuBarPhysicalMoveOrigin::explicitUserAction);
    co_return held;
}

platform::Async<bool> enforceTheRuleAfterAWake(std::shared_ptr<MenuBarManager> m) {
    bool held = co_await m->hideAllOtherWorkflow().enforceHideAllOtherRule(
        "healthy-validation-wake-resume-attempt-1", true,
        MenuBarPhysicalMoveOrigin::systemWakeRecovery);
    co_return held;
}

TEST_P(HideDuringASeriesTest, TakesEffectAfterTheLastMove) {
    start();
    manager->settings.modify([&](TovelinSettings& s) {
        s.autoRehide = GetParam().autoRehide;
        s.rehideDelay = 0.5;
        s.hideAllOtherMenuBarItems = true;
        s.hideAllOtherVisibleItemIds = {app(kDropSync).uniqueId(), app(kQuickNote).uniqueId()};
    });
    desktop.runFor(1);  // the audit the settings' change schedules moves nothing
    ASSERT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
    ASSERT_EQ(zoneName(desktopZone(kQuickNote)), "hidden");
    platform::spawn(
        [](std::shared_ptr<MenuBarManager> m) -> platform::Async<void> {
            co_await m->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::click);
        },
        manager);
    desktop.runFor(0.1);
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::expanded);
    auto series = platform::spawn(enforceTheRule, manager);
    ASSERT_TRUE(
        desktop.runUntil([&] { return manager->moveTaskCoordinator().isMoveRunning(); }, 10));
    desktop.runFor(0.5);
    GetParam().ask(*this);
    expectTheSeriesEndsHidden(series);
}

const SeriesLanding kSeriesLandings[] = {
    {"a hide", false,
     [](RequestsEndCleanlyTest& t) { t.manager->visibilityWorkflow().hideHiddenItems(); }},
    {"the menu's Show / Hide Icons", false,
     [](RequestsEndCleanlyTest& t) {
         platform::spawn(
             [](std::shared_ptr<MenuBarManager> m) -> platform::Async<void> {
                 co_await m->visibilityWorkflow().toggleHiddenItems(MenuBarRevealTrigger::click);
             },
             t.manager);
     }},
    {"the auto-rehide of the reveal", true, [](RequestsEndCleanlyTest&) {}},
};

INSTANTIATE_TEST_SUITE_P(Landings, HideDuringASeriesTest, ::testing::ValuesIn(kSeriesLandings),
                         rowName);

// The Icon Panel closed with the icons shown, and its fallback rehide comes due while a series of
// moves runs: it hides once the series has put the sections back, not under it, where the
// put-back would show the icons again for good.
TEST_F(RequestsEndCleanlyTest, TheIconPanelsFallbackRehideWaitsForASeries) {
    start();
    manager->settings.modify([&](TovelinSettings& s) {
        s.autoRehide = false;
        s.hideAllOtherMenuBarItems = true;
        s.hideAllOtherVisibleItemIds = {app(kDropSync).uniqueId(), app(kQuickNote).uniqueId()};
    });
    desktop.runFor(1);
    clickToReveal();
    SearchWindowController::shared()->scheduleForcedRehide(std::nullopt, "close", 0);
    desktop.runFor(7.6);  // the fallback waits 8 s
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::expanded);
    auto series = platform::spawn(enforceTheRule, manager);
    ASSERT_TRUE(
        desktop.runUntil([&] { return manager->moveTaskCoordinator().isMoveRunning(); }, 10));
    expectTheSeriesEndsHidden(series);
}

// The Icon Panel, opened and closed under the shield of the hide-all-other rule's series begun
// with the icons hidden, leaves its fallback rehide armed; the series' put-back hides the icons,
// and once the moves have ended the person presses an icon's hotkey, a moment before the fallback
// falls due. The icons the session left shown were hidden for good when the moves ended: the
// hotkey's reveal is the person's own and stays for its own rehide. Before, a hide under the
// series did not count and the fallback hid the reveal the moment it showed.
TEST_F(RequestsEndCleanlyTest, AHotkeysRevealAfterASeriesPutTheIconsBackOutlivesTheFallback) {
    start();
    manager->settings.modify([&](TovelinSettings& s) {
        s.rehideDelay = 10;  // the fallback waits 12 s
        s.hideAllOtherMenuBarItems = true;
        s.hideAllOtherVisibleItemIds = {app(kDropSync).uniqueId(), app(kQuickNote).uniqueId()};
    });
    desktop.runFor(1);  // the audit the settings' change schedules moves nothing
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    // As a wake's replay enforces the rule: with the icons hidden, its window open.
    manager->statusItemRecoveryWorkflow().pendingWakeVisibleAllowListReplayUntil =
        desktop.loop().wallNow() + platform::seconds(45);
    auto series = platform::spawn(enforceTheRuleAfterAWake, manager);
    ASSERT_TRUE(
        desktop.runUntil([&] { return manager->moveTaskCoordinator().isMoveRunning(); }, 10));
    auto browse = SearchWindowController::shared();
    browse->show(SearchWindowMode::findIcon, std::nullopt);
    desktop.runFor(0.5);
    browse->close(false);
    ASSERT_FALSE(browse->isWindowVisible());
    const platform::Date closed = desktop.loop().wallNow();
    ASSERT_TRUE(desktop.runUntil([&] { return series.isDone(); }, 120));
    ASSERT_FALSE(manager->moveTaskCoordinator().areMovesUnderWay());
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    const double beforeTheFallback = 11.6 - desktop.loop().wallNow().timeIntervalSince(closed);
    ASSERT_GT(beforeTheFallback, 0);
    desktop.runFor(beforeTheFallback);
    ASSERT_EQ(hiddenInSight(), std::vector<std::string>{});
    IconHotkeysService::shared()->handleHotkey("com.example.weatherly");
    desktop.runFor(1);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::expanded);
    EXPECT_FALSE(hiddenInSight().empty());
    EXPECT_EQ(loggedStarting("SearchWindowController", "close forced rehide"),
              std::vector<std::string>{});
    desktop.runFor(manager->settings.peek().rehideDelay + 1);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_EQ(hiddenInSight(), std::vector<std::string>{});
}

// A reveal asked for while the icons are hidden and an icon moves under its shield (a trigger that
// fires, the show shortcut's, script's or intent's door, an icon's hotkey, a search or the icon
// panel asked from outside, an icon's activation): alone, or during the hide-all-other rule's
// series of moves, whose put-back hides again what was hidden when it began. The reveal waits for
// the moves and shows once they have ended, and stays as its kind keeps it: until the auto-rehide
// of the reveal or of the activation, or while the browse window it opened is up. Before, the
// move's teardown or the series' put-back hid the icons a moment after they were shown.
struct RevealLanding {
    /// What holds the icons in sight once the moves have ended.
    enum class Keeps {
        rehide,
        browseWindow,
        /// QuickNote's activation: its menu opens, and the activation's own rehide is armed.
        activation,
    };
    const char* name;
    /// During the hide-all-other rule's series rather than one move.
    bool series;
    std::function<void(RequestsEndCleanlyTest&)> ask;
    Keeps keeps = Keeps::rehide;
};

class RevealDuringAMoveTest : public RequestsEndCleanlyTest,
                              public ::testing::WithParamInterface<RevealLanding> {};

TEST_P(RevealDuringAMoveTest, ShowsOnceTheMovesHaveEnded) {
    start();
    const RevealLanding& row = GetParam();
    platform::Task<bool> moves;
    if (row.series) {
        manager->settings.modify([&](TovelinSettings& s) {
            s.hideAllOtherMenuBarItems = true;
            s.hideAllOtherVisibleItemIds = {app(kDropSync).uniqueId(), app(kQuickNote).uniqueId()};
        });
        desktop.runFor(1);  // the audit the settings' change schedules moves nothing
        ASSERT_EQ(zoneName(desktopZone(kDropSync)), "hidden");
        // As a wake's replay enforces the rule: with the icons hidden, its window open.
        manager->statusItemRecoveryWorkflow().pendingWakeVisibleAllowListReplayUntil =
            desktop.loop().wallNow() + platform::seconds(45);
        moves = platform::spawn(enforceTheRuleAfterAWake, manager);
    } else {
        ASSERT_EQ(moveStandard(kDropSync, false), true);
        ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, true)));
        moves = manager->activeMoveTask;
    }
    ASSERT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    ASSERT_TRUE(
        desktop.runUntil([&] { return manager->moveTaskCoordinator().isMoveRunning(); }, 10));
    desktop.runFor(0.5);
    row.ask(*this);
    ASSERT_TRUE(desktop.runUntil([&] { return moves.isDone(); }, 120));
    desktop.runFor(0.5);
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), row.series ? "visible" : "hidden");
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::expanded);
    EXPECT_FALSE(hiddenInSight().empty());
    using Keeps = RevealLanding::Keeps;
    const bool windowUp = SearchWindowController::shared()->isWindowVisible();
    EXPECT_EQ(windowUp, row.keeps == Keeps::browseWindow);
    EXPECT_EQ(manager->hidingService->isRehideArmed(), row.keeps != Keeps::browseWindow);
    if (row.keeps == Keeps::activation) {
        EXPECT_TRUE(info(kQuickNote).menuOpen);
    }
    const TovelinSettings& settings = manager->settings.peek();
    desktop.runFor(
        (row.keeps == Keeps::activation ? settings.findIconRehideDelay : settings.rehideDelay) +
        1.5);
    if (row.keeps == Keeps::browseWindow) {
        EXPECT_EQ(manager->hidingService->state.get(), HidingState::expanded);
        EXPECT_FALSE(hiddenInSight().empty());
        return;
    }
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_EQ(hiddenInSight(), std::vector<std::string>{});
}

const auto kAutomationReveal = [](RequestsEndCleanlyTest& t) {
    t.manager->visibilityWorkflow().showHiddenItems();
};

const RevealLanding kRevealLandings[] = {
    {"a trigger's reveal during a move", false, kAutomationReveal},
    {"the show script command during a move", false,
     [](RequestsEndCleanlyTest& t) { t.postScriptCommand({"show"}); }},
    {"the show intent during a move", false,
     [](RequestsEndCleanlyTest&) {
         platform::spawn([]() -> platform::Async<void> {
             auto result = co_await performTovelinIntent("ShowHiddenItemsIntent", "");
             (void)result;
         });
     }},
    {"an icon's hotkey during a move", false,
     [](RequestsEndCleanlyTest&) {
         IconHotkeysService::shared()->handleHotkey("com.example.weatherly");
     }},
    {"a trigger's reveal during a series", true, kAutomationReveal},
    {"the search URL during a move", false,
     [](RequestsEndCleanlyTest&) {
         platform::spawn(TovelinAppDelegate::handleURLCommand, std::string("search"),
                         std::optional<std::string>(" note "));
     },
     RevealLanding::Keeps::browseWindow},
    {"the Quick Search intent during a move", false,
     [](RequestsEndCleanlyTest&) {
         platform::spawn([]() -> platform::Async<void> {
             auto result = co_await performTovelinIntent("QuickSearchTovelinIntent", "note");
             (void)result;
         });
     },
     RevealLanding::Keeps::browseWindow},
    {"the show icon panel script command during a move", false,
     [](RequestsEndCleanlyTest& t) { t.postScriptCommand({"show icon panel"}); },
     RevealLanding::Keeps::browseWindow},
    {"an icon's activation during a move", false,
     [](RequestsEndCleanlyTest& t) {
         t.postScriptCommand({"activate icon", t.app(kQuickNote).uniqueId()});
     },
     RevealLanding::Keeps::activation},
};

INSTANTIATE_TEST_SUITE_P(Doors, RevealDuringAMoveTest, ::testing::ValuesIn(kRevealLandings),
                         rowName);

// A settings save lands while an icon is dragged into Always Hidden under the move's reveal of
// every section (a script trigger switched on, say): the save re-adopts the always-hidden
// separator, which keeps the Always Hidden zone in sight until the move puts it away, so the drop
// lands where it was aimed. The separator stands 482 points from the right edge, as an earlier
// arrangement left it.
struct AlwaysHiddenMoveLanding {
    const char* name;
    const char* icon;
    MenuBarZoneMoveRequest request;
    const char* from;
};

class SettingsSaveDuringAMoveTest : public RequestsEndCleanlyTest,
                                    public ::testing::WithParamInterface<AlwaysHiddenMoveLanding> {
  public:
    SettingsSaveDuringAMoveTest()
        : RequestsEndCleanlyTest(platform::desktop::Scenario::defaultDesktop(),
                                 storedSettingsWithAlwaysHidden()) {
        StatusBarController::setPreferredPosition(
            482, StatusBarController::alwaysHiddenSeparatorAutosaveName());
    }
};

TEST_P(SettingsSaveDuringAMoveTest, TheIconLandsInAlwaysHidden) {
    start();
    const auto& row = GetParam();
    if (std::string_view(row.from) == "visible") {
        ASSERT_EQ(moveStandard(row.icon, false), true);
    }
    ASSERT_EQ(zoneName(desktopZone(row.icon)), row.from);
    auto move = platform::spawn(enqueued, manager, app(row.icon), row.request,
                                MenuBarPhysicalMoveOrigin::explicitUserAction);
    ASSERT_TRUE(desktop.runUntil(
        [&] { return desktop.desktop().draggedStatusItem().has_value() || move.isDone(); }, 30));
    ASSERT_FALSE(move.isDone());
    manager->settings.modify([](TovelinSettings& s) { s.rehideDelay += 1; });
    ASSERT_TRUE(desktop.runUntil([&] { return move.isDone(); }, 60));
    desktop.runFor(1);
    EXPECT_EQ(move.result().value_or(std::nullopt), std::optional<bool>(true));
    EXPECT_EQ(zoneName(desktopZone(row.icon)), "alwaysHidden");
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_EQ(hiddenInSight(), std::vector<std::string>{});
    EXPECT_EQ(readMenuBar(desktop.desktop()).inSight(Section::alwaysHidden),
              std::vector<std::string>{});
}

const AlwaysHiddenMoveLanding kAlwaysHiddenMoveLandings[] = {
    {"from Visible", kQuickNote, MenuBarZoneMoveRequest::visibleToAlwaysHidden, "visible"},
    {"from Hidden", kDropSync, MenuBarZoneMoveRequest::hiddenToAlwaysHidden, "hidden"},
};

INSTANTIATE_TEST_SUITE_P(Moves, SettingsSaveDuringAMoveTest,
                         ::testing::ValuesIn(kAlwaysHiddenMoveLandings), rowName);

// Icons revealed by a click, then moved: the move holds the auto-rehide back while it runs, and
// the icons are hidden again one rehide delay after it ended, whichever way the move came.
struct RevealedMove {
    const char* name;
    /// Asks for the move of DropSync to Visible; answers whether the request has ended.
    std::function<std::function<bool()>(RequestsEndCleanlyTest&)> start;
};

class MoveWhileRevealedTest : public RequestsEndCleanlyTest,
                              public ::testing::WithParamInterface<RevealedMove> {};

TEST_P(MoveWhileRevealedTest, TheRehideIsArmedAgainAfterTheMove) {
    start();
    reveal();
    ASSERT_FALSE(hiddenInSight().empty());
    auto ended = GetParam().start(*this);
    ASSERT_TRUE(desktop.runUntil(ended, 30));
    ASSERT_FALSE(manager->moveTaskCoordinator().isMoveRunning());
    EXPECT_EQ(zoneName(desktopZone(kDropSync)), "visible");
    EXPECT_TRUE(manager->hidingService->isRehideArmed());
    desktop.runFor(manager->settings.peek().rehideDelay + 1.5);
    EXPECT_EQ(manager->hidingService->state.get(), HidingState::hidden);
    EXPECT_EQ(hiddenInSight(), std::vector<std::string>{});
}

const RevealedMove kRevealedMoves[] = {
    {"through the move queue",
     [](RequestsEndCleanlyTest& t) -> std::function<bool()> {
         auto moving = platform::spawn(enqueued, t.manager, t.app(kDropSync),
                                       MenuBarZoneMoveRequest::hiddenToVisible,
                                       MenuBarPhysicalMoveOrigin::explicitUserAction);
         return [moving] { return moving.isDone(); };
     }},
    {"through the script door",
     [](RequestsEndCleanlyTest& t) -> std::function<bool()> {
         auto reply = std::make_shared<nlohmann::json>();
         t.postScriptCommand({"move icon to visible", t.app(kDropSync).uniqueId()}, reply);
         return [reply] { return !reply->is_null(); };
     }},
};

INSTANTIATE_TEST_SUITE_P(Ways, MoveWhileRevealedTest, ::testing::ValuesIn(kRevealedMoves), rowName);

// One post of the first drag stalls for 40 s: the watchdog gives up on it after 2 s, the move ends
// honestly a few seconds later with the icon where it was, and the cursor is in sight from the
// watchdog on; the stalled body, when it returns, does not show it a second time.
TEST_F(RequestsEndCleanlyTest, TheWatchdogShowsTheCursorOfAStalledDrag) {
    start();
    const auto before = desktopZone(kDropSync);
    ASSERT_TRUE(manager->standardIconMoveWorkflow().moveIcon(standardRequest(kDropSync, false)));
    input->stallPost(2, platform::seconds(40));  // the first drag's mouse-down
    platform::Task<bool> move = manager->activeMoveTask;
    bool hiddenAfterWatchdog = false;
    const auto started = desktop.loop().now();
    ASSERT_TRUE(desktop.runUntil(
        [&] {
            if (desktop.loop().now() - started > platform::seconds(2.5) &&
                input->cursorHideCount() > 0)
                hiddenAfterWatchdog = true;
            return move.isDone();
        },
        20));
    EXPECT_FALSE(hiddenAfterWatchdog) << "the cursor stayed hidden past the watchdog";
    EXPECT_EQ(input->cursorHideCount(), 0);
    EXPECT_EQ(desktopZone(kDropSync), before);
    desktop.runFor(40);  // the stalled body returns and ends
    EXPECT_EQ(input->cursorHideCount(), 0);
    EXPECT_EQ(input->cursorHideBalance(), 0);
    EXPECT_FALSE(desktop.desktop().draggedStatusItem());
}

}  // namespace
}  // namespace tovelin::test
