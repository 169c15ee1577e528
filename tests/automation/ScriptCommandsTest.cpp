// The script commands against the program on the default desktop, as a script sends them through
// `tovelinctl run`: the listings, the zone moves, hide and show of an icon and the reorders —
// judged by where each icon really stands on the desktop — their failures, the reveal refusal,
// and the frame's waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "app/MenuBarManager.h"
#include "app/TovelinControlService.h"
#include "app/TovelinSettingsWindow.h"
#include "automation/ScriptCommandTestSupport.h"
#include "automation/TovelinScriptDefinition.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/desktop/InputWorld.h"
#include "platform/desktop/Scenario.h"
#include "platform/foundation/LogStore.h"
#include "platform/runtime/Threads.h"
#include "settings/PersistenceService.h"
#include "support/DesktopTruth.h"
#include "support/TestDesktop.h"
#include "support/TovelinProcess.h"

namespace tovelin::test {
namespace {

TEST_F(ScriptCommandsTest, ZoneListingsShowEachIconWhereTheDesktopHasIt) {
    launch();
    const auto sections = truth().sections();
    for (const char* command : {"list icon zones", "list authoritative icon zones"}) {
        SCOPED_TRACE(command);
        auto lines = zoneLines(command);
        ASSERT_FALSE(lines.empty());
        std::size_t judged = 0;
        std::string previousZone;
        for (const auto& line : lines) {
            // Always Hidden first, then Hidden, then Visible.
            EXPECT_LE(previousZone, line.zone);
            previousZone = line.zone;
            for (const auto& [name, section] : sections) {
                if (!line.identifier.ends_with("::axid:" + name))
                    continue;
                ++judged;
                EXPECT_EQ(line.zone, sectionName(section)) << name;
            }
        }
        EXPECT_GE(judged, 5u);
    }
    auto geometry = splitOn(text(run({"list icon zone geometry"})), '\n');
    ASSERT_FALSE(geometry.empty());
    EXPECT_EQ(splitOn(geometry.front(), '\t').size(), 9u);
    auto icons = text(run({"list icons"}));
    EXPECT_NE(icons.find("com.example.dropsync"), std::string::npos);
    EXPECT_NE(icons.back(), '\n');
}

TEST_F(ScriptCommandsTest, ZoneMovesPutTheIconInTheZoneAsked) {
    launch();
    auto visible = named(Section::visible);
    ASSERT_FALSE(visible.empty());
    const std::string icon = visible.front();
    const std::string id = idOf(icon);

    EXPECT_EQ(text(run({"move icon to hidden", id})), "true");
    desktop.runFor(1);
    EXPECT_EQ(sectionOf(icon), Section::hidden);
    EXPECT_TRUE(
        logged("AppleScript move request id=<private> sourceZone=visible "
               "targetZone=hidden"));

    EXPECT_EQ(text(run({"move icon to visible", id})), "true");
    desktop.runFor(1);
    EXPECT_EQ(sectionOf(icon), Section::visible);

    // Into Always Hidden while its section is off: the section goes on and is saved first.
    ASSERT_FALSE(manager().settings.peek().alwaysHiddenSectionEnabled);
    EXPECT_EQ(text(run({"move icon to always hidden", id})), "true");
    desktop.runFor(1);
    EXPECT_TRUE(manager().settings.peek().alwaysHiddenSectionEnabled);
    EXPECT_TRUE(PersistenceService::shared()->loadSettings()->alwaysHiddenSectionEnabled);
    EXPECT_EQ(sectionOf(icon), Section::alwaysHidden);

    // Already there: true without a drag.
    auto before = truth().icon(icon)->frame;
    EXPECT_EQ(text(run({"move icon to always hidden", id})), "true");
    EXPECT_EQ(truth().icon(icon)->frame, before);

    EXPECT_EQ(text(run({"move icon to hidden", id})), "true");
    desktop.runFor(1);
    EXPECT_EQ(sectionOf(icon), Section::hidden);
}

TEST_F(ScriptCommandsTest, HideAndShowIconGoInAndOutOfAlwaysHidden) {
    launch(true);
    auto visible = named(Section::visible);
    ASSERT_FALSE(visible.empty());
    const std::string icon = visible.front();
    const std::string id = idOf(icon);

    EXPECT_EQ(text(run({"hide icon", "  " + id + "\n"})), "true");
    desktop.runFor(1);
    EXPECT_EQ(sectionOf(icon), Section::alwaysHidden);

    // Hiding it again pins it where it is, with no drag.
    auto pins = manager().settings.peek().alwaysHiddenPinnedItemIds;
    EXPECT_EQ(text(run({"hide icon", id})), "true");
    EXPECT_EQ(sectionOf(icon), Section::alwaysHidden);
    EXPECT_FALSE(manager().settings.peek().alwaysHiddenPinnedItemIds.empty());
    (void)pins;

    EXPECT_EQ(text(run({"show icon", id})), "true");
    desktop.runFor(1);
    EXPECT_EQ(sectionOf(icon), Section::visible);
}

// The person switches the Always Hidden section off, and its icons go to Hidden; a script then
// asks for one of them in Visible while the listing it is looked up in still has it in Always
// Hidden. No icon stands there with the section off: the move is made from Hidden.
TEST_F(ScriptCommandsTest, AMoveOfAnIconJustOutOfASwitchedOffAlwaysHiddenSectionIsMade) {
    launch(true);
    auto visible = named(Section::visible);
    ASSERT_FALSE(visible.empty());
    const std::string icon = visible.front();
    const std::string id = idOf(icon);
    ASSERT_EQ(text(run({"hide icon", id})), "true");
    desktop.runFor(1);
    ASSERT_EQ(text(run({"list icon zones"})).find(id) != std::string::npos, true);
    ASSERT_EQ(sectionOf(icon), Section::alwaysHidden);

    manager().settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = false; });
    desktop.runFor(1);
    ASSERT_EQ(sectionOf(icon), Section::hidden);
    EXPECT_EQ(text(run({"move icon to visible", id})), "true");
    desktop.runFor(1);
    EXPECT_EQ(sectionOf(icon), Section::visible);
}

// Icons stand in Always Hidden, left of its separator, without a pin (an earlier arrangement left
// them there). While the icons are hidden such an icon is told from a Hidden one by where it
// stands, not by a pin: the listing shows it in Always Hidden, a move to Hidden moves it, and a
// show finds it there.
TEST_F(ScriptCommandsTest, AnUnpinnedAlwaysHiddenIconIsNotTakenForHiddenWhileTheIconsAreHidden) {
    launch(true);
    auto alwaysHidden = named(Section::alwaysHidden);
    ASSERT_GE(alwaysHidden.size(), 2u);
    ASSERT_TRUE(manager().settings.peek().alwaysHiddenPinnedItemIds.empty());
    ASSERT_EQ(manager().hidingService->state.get(), HidingState::hidden);
    // Right to left: the left-most ones stand under the camera housing once every section shows.
    const std::string moved = alwaysHidden[0], shown = alwaysHidden[1];
    const std::string movedId = idOf(moved), shownId = idOf(shown);
    for (const auto& line : zoneLines()) {
        if (line.identifier == movedId || line.identifier == shownId) {
            EXPECT_EQ(line.zone, "alwaysHidden") << line.identifier;
        }
    }

    EXPECT_EQ(text(run({"move icon to hidden", movedId})), "true");
    desktop.runFor(1);
    EXPECT_EQ(sectionOf(moved), Section::hidden);
    EXPECT_TRUE(
        logged("AppleScript move request id=<private> sourceZone=alwaysHidden "
               "targetZone=hidden"));
    // Hidden now, it is where a second move to Hidden leaves it.
    const auto before = truth().icon(moved)->frame;
    EXPECT_EQ(text(run({"move icon to hidden", movedId})), "true");
    desktop.runFor(1);
    EXPECT_EQ(truth().icon(moved)->frame, before);

    // A show takes it for what it is (whether the drag out to Visible then finds room is the move
    // engine's affair).
    EXPECT_EQ(text(run({"show icon", shownId})).find("is not currently in Always Hidden"),
              std::string::npos);
}

// A listing a moment old says an icon is Hidden, but its owner has since put it back in the bar
// under another name, right of our separator: the menu bar shows it Visible, and nothing told
// Tovelin. "true" to a move to Hidden must mean that it stands in Hidden, with every other icon
// where it stood, and that a kill -9 right after the answer takes none of that back.
TEST_F(ScriptCommandsTest, ATrueAnswerIsWhatTheMenuBarShowsAndOutlivesAKill) {
    launch();
    const auto hidden = named(Section::hidden);
    ASSERT_FALSE(hidden.empty());
    const std::string icon = hidden.front(), id = idOf(icon);
    (void)zoneLines();  // the listing the script read
    const std::string bundle = id.substr(0, id.find("::"));
    desktop.desktop().preferences()->setApplicationValue(
        bundle, "NSStatusItem Preferred Position Recreated", platform::PropertyList(300.0));
    desktop.desktop().setAutosaveName(desktop.item(icon), std::string("Recreated"));
    desktop.runFor(0.2);
    ASSERT_EQ(sectionOf(icon), Section::visible);
    auto expected = truth().sections();

    EXPECT_EQ(text(run({"move icon to hidden", id})), "true");
    expected[icon] = Section::hidden;
    EXPECT_EQ(truth().sections(), expected);
    program.kill();
    program.launch();
    desktop.runFor(6);
    EXPECT_EQ(truth().sections(), expected);
}

TEST_F(ScriptCommandsTest, ReordersPlaceTheIconRightNextToItsTarget) {
    launch();
    auto visible = named(Section::visible);
    ASSERT_GE(visible.size(), 3u);
    // Right to left: the icon furthest left, placed before (left of) the right-most one.
    const std::string icon = visible.back(), target = visible.front();
    EXPECT_EQ(text(run({"move icon before", idOf(icon), "target icon", idOf(target)})), "true");
    desktop.runFor(1);
    auto row = order(Section::visible);
    auto at = std::find(row.begin(), row.end(), target);
    ASSERT_NE(at, row.end());
    ASSERT_NE(at + 1, row.end());
    EXPECT_EQ(*(at + 1), icon);

    EXPECT_EQ(text(run({"move", "icon", "after", idOf(icon), "target", "icon", idOf(target)})),
              "true");
    desktop.runFor(1);
    row = order(Section::visible);
    at = std::find(row.begin(), row.end(), target);
    ASSERT_NE(at, row.begin());
    EXPECT_EQ(*(at - 1), icon);
    EXPECT_EQ(sectionOf(icon), Section::visible);
}

TEST_F(ScriptCommandsTest, RefusedIconCommandsMoveNothing) {
    launch();
    auto visible = named(Section::visible);
    auto hidden = named(Section::hidden);
    ASSERT_FALSE(visible.empty());
    ASSERT_FALSE(hidden.empty());
    const std::string v = idOf(visible.front()), h = idOf(hidden.front());
    const auto sections = truth().sections();
    const std::string notFound =
        "Icon 'com.example.none' not found. If this happened right after "
        "wake or a display change, wait a moment and try again. "
        "Otherwise use 'list icon zones' to see available identifiers.";
    struct Case {
        std::vector<std::string> operands;
        std::string expected;
    };
    const Case cases[] = {
        {{"hide icon"}, "Expected an icon identifier string."},
        {{"hide icon", "   "}, "Icon identifier cannot be empty."},
        {{"move icon to hidden", "   "}, "Expected an icon identifier string."},
        {{"move icon to hidden", "com.example.none"}, notFound},
        {{"show icon", v},
         "Icon '" + v +
             "' is not currently in Always Hidden. Use 'list icon zones' to check its current "
             "zone."},
        {{"move icon before", v},
         "Expected a target icon identifier string in the 'target icon' "
         "parameter."},
        {{"move icon before", v, "target icon", v},
         "Icon '" + v + "' cannot be reordered relative to itself."},
        {{"move icon after", v, "Target_Icon", h},
         "Icon '" + v + "' and target icon '" + h +
             "' are in different sections. Move the icon to the target section first, then "
             "reorder it."},
        {{"move icon after", v, "target icon", "com.example.none"},
         "Target icon 'com.example.none' not found. If this happened right after wake or a "
         "display change, wait a moment and try again. Otherwise use 'list icon zones' and pass "
         "the target with the 'target icon' parameter."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operands.front());
        auto reply = run(c.operands);
        EXPECT_EQ(reply.errorNumber, -2700);
        EXPECT_EQ(text(reply), "error: " + c.expected);
        EXPECT_EQ(std::get_if<bool>(&reply.result) ? *std::get_if<bool>(&reply.result) : true,
                  false);
    }
    EXPECT_FALSE(
        logged("AppleScript move request id=<private> sourceZone=visible "
               "targetZone=visible"));
    desktop.runFor(1);
    EXPECT_EQ(truth().sections(), sections);

    // Without the Accessibility permission nothing is scanned or moved; a blank identifier is
    // still reported as such.
    platform::desktop::AccessibilityWorld::of(desktop.desktopPointer())->setTrusted(false);
    const std::string denied =
        "error: Accessibility permission is required. Grant Tovelin access "
        "in System Settings > Privacy & Security > Accessibility.";
    EXPECT_EQ(text(run({"list icon zones"})), denied);
    EXPECT_EQ(text(run({"move icon to hidden", v})), denied);
    EXPECT_EQ(text(run({"hide icon", " "})), "error: Icon identifier cannot be empty.");
    EXPECT_EQ(text(run({"move icon before", v})),
              "error: Expected a target icon identifier string in the 'target icon' parameter.");
    EXPECT_EQ(truth().sections(), sections);
}

TEST_F(ScriptCommandsTest, AFailedDragIsReportedAndLeavesTheIconWhereItWas) {
    launch();
    auto visible = named(Section::visible);
    ASSERT_FALSE(visible.empty());
    const std::string icon = visible.front(), id = idOf(icon);
    auto input = platform::desktop::InputWorld::of(desktop.desktopPointer());
    using platform::events::EventTapLocation;

    // The drag never picks the icon up: the menu bar shows it still Visible, and the answer says
    // so, naming it.
    input->ignoreCommandDragsOf(desktop.item(icon),
                                {EventTapLocation::hid, EventTapLocation::session});
    auto failed = run({"move icon to hidden", id});
    input->ignoreCommandDragsOf(desktop.item(icon), {});
    EXPECT_EQ(failed.errorNumber, -2700);
    EXPECT_EQ(std::get<bool>(failed.result), false);
    EXPECT_TRUE(text(failed).starts_with("error: Icon '" + id + "' failed to move to Hidden."))
        << text(failed);
    EXPECT_TRUE(text(failed).ends_with(
        " If this happened right after wake or a display change, wait a moment and try again. "
        "Use 'list icon zones' to confirm the identifier, then try again."));
    EXPECT_NE(text(failed).find("Reason: " + id +
                                " did not reach the Hidden section: it stands in the Visible "
                                "section."),
              std::string::npos)
        << text(failed);
    EXPECT_FALSE(AccessibilityMenuBarMoveFailureStore::shared()->consumeFailureOf(id)) << "taken";
    desktop.runFor(2);
    EXPECT_EQ(sectionOf(icon), Section::visible);
}

TEST_F(ScriptCommandsTest, RevealingCommandsRefuseWhileAuthenticationGuardsHiddenIcons) {
    launch();
    ASSERT_EQ(manager().hidingService->state.get(), HidingState::hidden);
    manager().settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    desktop.runFor(1);
    const std::string refusal =
        "error: Touch ID protection is enabled. Use the Tovelin menu bar "
        "icon to authenticate first.";
    for (const char* command :
         {"toggle", "show", "show icon panel", "quick search", "show second menu bar"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(text(run({command})), refusal);
        desktop.runFor(2);
        EXPECT_EQ(manager().hidingService->state.get(), HidingState::hidden);
        EXPECT_TRUE(truth().inSight(Section::hidden).empty());
    }
    // With the icons shown, a toggle hides them: no refusal.
    manager().settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = false; });
    EXPECT_EQ(text(run({"toggle"})), "");
    desktop.runFor(2);
    EXPECT_EQ(manager().hidingService->state.get(), HidingState::expanded);
    EXPECT_FALSE(truth().inSight(Section::hidden).empty());
    manager().settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    desktop.runFor(1);
    auto reply = run({"toggle"});
    EXPECT_EQ(reply.errorNumber, 0);
    desktop.runFor(2);
    EXPECT_EQ(manager().hidingService->state.get(), HidingState::hidden);
    EXPECT_TRUE(truth().inSight(Section::hidden).empty());
    EXPECT_EQ(text(run({"hide"})), "true");
}

TEST_F(ScriptCommandsTest, WindowCommandsOpenAndCloseTheBrowseAndSettingsWindows) {
    launch();
    EXPECT_EQ(text(run({"close settings window"})), "true") << "nothing to close";

    EXPECT_EQ(text(run({"quick search", "   "})), "true");
    desktop.runFor(2);
    auto controller = SearchWindowController::shared();
    ASSERT_TRUE(controller->window && controller->window->isVisible());
    EXPECT_EQ(controller->currentMode, SearchWindowMode::findIcon);
    // A move started from the window keeps it open.
    controller->isMoveInProgress = true;
    EXPECT_EQ(text(run({"close browse panel"})), "true");
    desktop.runFor(1);
    EXPECT_TRUE(controller->window->isVisible());
    controller->isMoveInProgress = false;
    EXPECT_EQ(text(run({"close browse panel"})), "true");
    desktop.runFor(1);
    EXPECT_FALSE(controller->window && controller->window->isVisible());

    EXPECT_EQ(text(run({"show second menu bar"})), "true");
    desktop.runFor(2);
    EXPECT_EQ(controller->currentMode, SearchWindowMode::secondMenuBar);
    EXPECT_EQ(text(run({"close browse panel"})), "true");
    desktop.runFor(1);

    EXPECT_EQ(text(run({"open settings window"})), "true");
    desktop.runFor(1);
    auto first = settingsWindow();
    ASSERT_TRUE(first && first->isVisible());
    EXPECT_EQ(text(run({"close settings window"})), "true");
    EXPECT_FALSE(first->isVisible()) << "closed before the answer";
    EXPECT_EQ(text(run({"open settings window"})), "true");
    desktop.runFor(1);
    EXPECT_EQ(settingsWindow(), first);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(ScriptCommandsTest, TheControlSocketCarriesScriptCommands) {
    launch();
    auto reply = TovelinControlService::runScriptCommand({"list", "icon", "zones"});
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["output"], reply["result"]);
    EXPECT_NE(reply["output"].get<std::string>().find("com.example."), std::string::npos);

    auto refused = TovelinControlService::runScriptCommand({"hide icon", " "});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["errorNumber"], -2700);
    EXPECT_EQ(refused["error"], "Icon identifier cannot be empty.");
    EXPECT_EQ(TovelinControlService::runScriptCommand({"hide"})["output"], "true");
    EXPECT_EQ(TovelinControlService::runScriptCommand({"nonsense"})["ok"], false);
}

TEST_F(ScriptCommandsTest, ScriptCommandsArrivingWhileOthersWaitNestOnlyAFewDeep) {
    launch();
    // Every 50 ms another command arrives; each one that waits spins the loop, which serves the
    // next arrival inside it.
    int deepest = 0, inFlight = 0, busy = 0, answered = 0;
    auto arrivals = desktop.loop().scheduleRepeating(platform::seconds(0.05), [&] {
        ++inFlight;
        deepest = std::max(deepest, inFlight);
        auto reply = TovelinControlService::runScriptCommand({"list authoritative icon zones"});
        --inFlight;
        if (reply["ok"] == true)
            ++answered;
        else if (reply["error"] ==
                 "Tovelin is busy with other script commands. Try again when "
                 "they have finished.")
            ++busy;
    });
    desktop.runFor(3);
    arrivals.cancel();
    desktop.runFor(6);
    EXPECT_GT(answered, 0);
    EXPECT_GT(busy, 0);
    EXPECT_LE(desktop.loop().runDepth(), 1);
    EXPECT_EQ(text(run({"hide"})), "true");
}

TEST_F(ScriptCommandsTest, ACommandFromAnotherThreadDoesItsWorkOnTheMainThread) {
    launch();
    const std::string onMain = text(run({"list icon zones"}));
    auto description = scriptCommandFromOperands({"list icon zones"});
    ASSERT_TRUE(description);
    auto task = platform::background([d = *description] { return performTovelinScriptCommand(d); });
    ASSERT_TRUE(desktop.runUntil([&] { return task.isDone(); }, 30));
    EXPECT_EQ(text(*task.result()), onMain);
}

platform::Async<bool> answersAtOnce() {
    co_return true;
}

platform::Async<bool> neverAnswers() {
    bool slept = co_await platform::sleep(platform::seconds(600));
    co_return slept;
}

// A move wait whose deadline passes cancels the move its own task started and never one someone
// else started; a task that had not started its move by then is told so; a value stored in time
// is returned and nothing is cancelled.
platform::Async<void> moveToVisible(std::shared_ptr<MenuBarManager> manager, std::string icon) {
    auto service = AccessibilityService::shared();
    service->invalidateMenuBarItemCaches(std::nullopt);
    const auto positions = co_await service->listMenuBarItemsWithPositions();
    for (const auto& position : positions)
        if (position.app.menuExtraIdentifier == icon) {
            auto move = co_await manager->moveQueueWorkflow().enqueueZoneMove(
                position.app, MenuBarZoneMoveRequest::alwaysHiddenToVisible,
                MenuBarPhysicalMoveOrigin::explicitUserAction);
            (void)move;
        }
}

// kill -9 while a move's Command-drag holds an icon up: the drag's thread ends with the process,
// its mouse-up never posted, and the icon would hang at the pointer, in sight whatever its
// section, until a person clicks. The next start lets go, and the icon drops back in its slot.
TEST_F(ScriptCommandsTest, AKillWhileADragHoldsAnIconUpLeavesItInItsSlotOnceStartedAgain) {
    launch(true);
    const auto alwaysHidden = named(Section::alwaysHidden);
    ASSERT_FALSE(alwaysHidden.empty());
    const auto sections = truth().sections();
    platform::spawn(moveToVisible, program.managerPointer(), alwaysHidden.front());
    ASSERT_TRUE(
        desktop.runUntil([&] { return desktop.desktop().draggedStatusItem().has_value(); }, 30));
    program.kill();
    desktop.runFor(1);
    program.launch();
    desktop.runFor(6);
    EXPECT_FALSE(desktop.desktop().draggedStatusItem().has_value());
    EXPECT_EQ(truth().inSightToStay(Section::alwaysHidden), std::vector<std::string>{});
    EXPECT_EQ(truth().sections(), sections);
}

TEST_F(ScriptCommandsTest, AMoveWaitPastItsDeadlineCancelsOnlyItsOwnMove) {
    launch();
    auto foreign = platform::spawn(neverAnswers);
    manager().activeMoveTask = foreign;
    platform::Task<bool> own;
    const auto start = platform::now();
    auto started = runScriptTask(9, [&own](std::shared_ptr<ScriptTaskMove> mine) {
        own = platform::spawn(neverAnswers);
        mine->move = own;
        return neverAnswers();
    });
    EXPECT_FALSE(started.value);
    EXPECT_TRUE(started.moveStarted);
    EXPECT_NEAR((platform::now() - start).count(), 9, 0.1);
    EXPECT_TRUE(own.isCancelled());
    EXPECT_FALSE(foreign.isCancelled());

    auto waiting = runScriptTask(9, [](std::shared_ptr<ScriptTaskMove>) { return neverAnswers(); });
    EXPECT_FALSE(waiting.value);
    EXPECT_FALSE(waiting.moveStarted);
    EXPECT_FALSE(foreign.isCancelled());

    EXPECT_EQ(
        runScriptTask(9, [](std::shared_ptr<ScriptTaskMove>) { return answersAtOnce(); }).value,
        true);
    EXPECT_FALSE(foreign.isCancelled());
    foreign.cancel();
}

platform::Async<bool> movesForHalfAMinute(MenuBarManager&) {
    bool slept = co_await platform::sleep(platform::seconds(30));
    co_return slept;
}

// Another move runs for half a minute when a script asks for one: the script's deadline passes
// while it waits, and it says that its move did not start. The other move goes on to its end, and
// the script's icon stays where it was, then too.
TEST_F(ScriptCommandsTest, AScriptMoveThatCouldNotStartInTimeCancelsNothing) {
    launch();
    auto visible = named(Section::visible);
    ASSERT_FALSE(visible.empty());
    const std::string icon = visible.front();
    const std::string id = idOf(icon);
    ASSERT_TRUE(manager().moveTaskCoordinator().startMoveTask("longMove", std::nullopt,
                                                              movesForHalfAMinute));
    platform::Task<bool> other = manager().activeMoveTask;
    const auto start = platform::now();
    EXPECT_EQ(text(run({"move icon to hidden", id})),
              "error: Another icon move was still running, so Tovelin did not start this one. Try "
              "again when it has finished.");
    EXPECT_NEAR((platform::now() - start).count(), 9, 0.2);
    EXPECT_FALSE(other.isCancelled());
    ASSERT_TRUE(desktop.runUntil([&] { return other.isDone(); }, 30));
    EXPECT_EQ(other.result(), true);
    desktop.runFor(5);
    EXPECT_EQ(sectionOf(icon), Section::visible);
    EXPECT_FALSE(manager().moveTaskCoordinator().isMoveRunning());
}

platform::Async<bool> movesFor(MenuBarManager&, double seconds) {
    bool slept = co_await platform::sleep(platform::seconds(seconds));
    co_return slept;
}

// Another move holds the bar for most of a script move's 9 s, so the script's own move starts
// late and its deadline passes while it drags, or just as it ends. Whatever the script is told,
// the desktop shows it: "true" with the icon in the section asked, a failure with the icon where
// it stood. Also when nothing can read the bar by the time the script is answered (the icon's
// application stops answering Accessibility as the move ends): the move's own word on where its
// drop landed tells.
TEST_F(ScriptCommandsTest, AMoveThatRunsIntoItsDeadlineAnswersWhatTheDesktopShows) {
    launch();
    std::string icon;
    for (const auto& name : named(Section::hidden))
        if (name.find('|') == std::string::npos)  // one with an Accessibility identifier
            icon = name;
    ASSERT_FALSE(icon.empty());
    const std::string id = idOf(icon);
    platform::desktop::Pid owner = 0;
    for (const auto& item : desktop.desktopPointer()->statusItems())
        if (item.identifier == icon)
            owner = item.owner;
    auto ax = platform::desktop::AccessibilityWorld::of(desktop.desktopPointer());
    ASSERT_TRUE(ax);
    for (const bool unreadAtTheEnd : {false, true}) {
        SCOPED_TRACE(unreadAtTheEnd ? "the bar unread at the answer" : "the bar read");
        int moved = 0, timedOut = 0, finished = 0;
        auto observer = platform::NotificationCenter::defaultCenter().addObserver(
            MenuBarMoveTaskCoordinator::kIconMoveDidFinishNotification, nullptr,
            platform::NotificationQueue::posting, [&](const platform::Notification&) {
                // The second move to end is the script's, after the one that held the bar.
                if (unreadAtTheEnd && ++finished == 2)
                    ax->setResponding(owner, false);
            });
        for (double hold = 6.5; hold < 9; hold += 0.05) {
            SCOPED_TRACE(hold);
            finished = 0;
            const auto from = sectionOf(icon);
            ASSERT_TRUE(from == Section::hidden || from == Section::visible);
            ASSERT_TRUE(manager().moveTaskCoordinator().startMoveTask(
                "longMove", std::nullopt, [hold](MenuBarManager& m) { return movesFor(m, hold); }));
            const std::string answer = text(run(
                {from == Section::hidden ? "move icon to visible" : "move icon to hidden", id}));
            ax->setResponding(owner, true);
            ASSERT_TRUE(desktop.runUntil(
                [&] { return !manager().moveTaskCoordinator().isMoveRunning(); }, 30));
            desktop.runFor(1);
            if (answer == "true") {
                ++moved;
                EXPECT_NE(sectionOf(icon), from);
            } else {
                timedOut += answer == std::string("error: ") + ScriptCommandMessages::timedOut;
                EXPECT_EQ(sectionOf(icon), from) << answer;
            }
        }
        // The rows reach both ends: moves that ended in time, and deadlines that passed mid-move.
        EXPECT_GT(moved, 0);
        EXPECT_GT(timedOut, 0);
    }
}

// The reordered icon's application answers Accessibility slowly, so the reorder's deadline passes
// before its drop or after it, while the reorder still reads the bar. Whatever the script is told,
// the desktop shows it, then and afterwards: "true" with the icon next to its target, a time-out
// with the order as it was (a reorder cancelled before its drag drags nothing later).
TEST_F(ScriptCommandsTest, AReorderThatRunsIntoItsDeadlineAnswersWhatTheDesktopShows) {
    launch();
    auto visible = named(Section::visible);
    ASSERT_GE(visible.size(), 3u);
    const std::string icon = visible.back(), target = visible.front();
    const std::string iconId = idOf(icon), targetId = idOf(target);
    const auto owner = desktop.desktop().statusItem(truth().icon(icon)->id);
    ASSERT_TRUE(owner);
    auto world = platform::desktop::AccessibilityWorld::of(desktop.desktopPointer());
    // Right to left: the icon stands just left of its target, or just right of it.
    auto leftOfTarget = [&](const std::vector<std::string>& row) {
        auto at = std::find(row.begin(), row.end(), target);
        return at != row.end() && at + 1 != row.end() && at[1] == icon;
    };
    auto rightOfTarget = [&](const std::vector<std::string>& row) {
        auto at = std::find(row.begin(), row.end(), target);
        return at != row.end() && at != row.begin() && at[-1] == icon;
    };
    int reordered = 0, timedOut = 0;
    // From reorders that end within the deadline, past one whose drop lands just before it, to
    // deadlines that pass while the reorder still looks for the frames.
    for (double latency = 0.17; latency < 0.27; latency += 0.005) {
        SCOPED_TRACE(latency);
        const auto before = order(Section::visible);
        const bool after = leftOfTarget(before);
        world->setLatency(owner->owner, platform::seconds(latency));
        const std::string answer = text(
            run({after ? "move icon after" : "move icon before", iconId, "target icon", targetId}));
        world->setLatency(owner->owner, platform::seconds(0));
        ASSERT_TRUE(
            desktop.runUntil([&] { return !manager().moveTaskCoordinator().isMoveRunning(); }, 30));
        desktop.runFor(1);
        const auto now = order(Section::visible);
        if (answer == "true") {
            ++reordered;
            EXPECT_TRUE(after ? rightOfTarget(now) : leftOfTarget(now));
        } else {
            timedOut += answer == std::string("error: ") + ScriptCommandMessages::timedOut;
            EXPECT_EQ(now, before) << answer;
        }
    }
    // The rows reach both ends: reorders that ended in time, and deadlines that passed mid-way.
    EXPECT_GT(reordered, 0);
    EXPECT_GT(timedOut, 0);
}

// Two scripts ask for moves 0.3 s apart through the control socket's door: each answer leaves when
// its own move has ended, the first long before the second.
TEST_F(ScriptCommandsTest, EachCommandOfTheSocketAnswersWhenItsOwnWorkEnds) {
    launch();
    std::vector<std::string> hidden;
    for (const auto& name : named(Section::hidden))
        if (name.find('|') == std::string::npos)  // one with an Accessibility identifier
            hidden.push_back(name);
    ASSERT_GE(hidden.size(), 2u);
    const std::string first = idOf(hidden[0]), second = idOf(hidden[1]);
    std::vector<std::pair<std::string, platform::Instant>> replies;
    auto request = [&](const std::string& id) {
        TovelinControlService::handle(
            {{"command", "run"}, {"arguments", {"move icon to visible", id}}},
            [&replies, id, loop = &desktop.loop()](const nlohmann::json& reply) {
                loop->post(
                    [&replies, id, output = reply.value("output", ""), at = platform::now()] {
                        EXPECT_EQ(output, "true") << id;
                        replies.emplace_back(id, at);
                    });
            });
    };
    // When each move ends, as the coordinator stamps it.
    std::vector<platform::Instant> moveEnds;
    auto stamp = manager().lastManualZoneMoveSettledAt;
    auto watching = desktop.loop().scheduleRepeating(platform::seconds(0.01), [&] {
        if (manager().lastManualZoneMoveSettledAt != stamp) {
            stamp = manager().lastManualZoneMoveSettledAt;
            moveEnds.push_back(platform::now());
        }
    });
    // As the socket hands them over: each request is an item of the main loop.
    desktop.loop().post([&] { request(first); });
    desktop.loop().postAfter(platform::seconds(0.3), [&] { request(second); });
    ASSERT_TRUE(desktop.runUntil([&] { return replies.size() == 2; }, 40));
    desktop.runFor(0.1);
    watching.cancel();
    ASSERT_EQ(moveEnds.size(), 2u);
    EXPECT_EQ(replies[0].first, first);
    EXPECT_LT((replies[0].second - moveEnds[0]).count(), 0.2) << "the first answer waited";
    EXPECT_LT(replies[0].second, moveEnds[1]);
    EXPECT_EQ(sectionOf(hidden[0]), Section::visible);
    EXPECT_EQ(sectionOf(hidden[1]), Section::visible);
}

// Right after the launch, before the own items' start-up has settled, a zone listing waits for it
// and then answers what the desktop shows; a start-up that does not settle within a command's
// deadline gets "not ready", with its own error number.
TEST_F(ScriptCommandsTest, IconCommandsWaitForTheStartUpToSettle) {
    TovelinSettings settings;
    settings.hasCompletedOnboarding = true;
    settings.hasCompletedHealthWizard = true;
    ASSERT_TRUE(PersistenceService::shared()->saveSettings(settings));
    program.launch();
    desktop.runFor(0.05);
    ASSERT_TRUE(manager().isSettlingStartup);
    const auto zones = zoneLines();
    EXPECT_FALSE(manager().isSettlingStartup);
    const auto sections = truth().sections();
    ASSERT_FALSE(zones.empty());
    for (const auto& line : zones) {
        for (const auto& [name, section] : sections) {
            if (line.identifier == name || line.identifier.ends_with("::axid:" + name)) {
                EXPECT_EQ(line.zone, sectionName(section)) << name;
            }
        }
    }

    manager().isSettlingStartup = true;
    const auto start = platform::now();
    auto refused = run({"list icon zones"});
    EXPECT_EQ(refused.errorNumber, kScriptCommandNotReadyErrorNumber);
    EXPECT_NEAR((platform::now() - start).count(), 15, 0.2);
    auto reply = TovelinControlService::runScriptCommand({"move icon to hidden", "x"});
    EXPECT_EQ(reply["notReady"], true);
    EXPECT_EQ(reply["error"], ScriptCommandMessages::notReady);
    // Commands that neither read nor move icons do not wait.
    EXPECT_EQ(text(run({"activation diagnostics"})).rfind("error", 0), std::string::npos);
    manager().isSettlingStartup = false;
}

}  // namespace
}  // namespace tovelin::test
