// The observer workflow: one full pass per settings assignment, in order, ending in a save; the
// display-reconfiguration flags and the fingerprint rule; the reactions to application, screen,
// sleep, wake, Space and session events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ManagerTestSupport.h"
#include "app/MenuBarObserverWorkflow.h"
#include "menubar/scan/MenuBarGeometryCache.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/appkit/Application.h"
#include "platform/system/Workspace.h"
#include "settings/PersistenceService.h"

namespace tovelin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Context = MenuBarOperationCoordinator::PositionValidationContext;
using Flags = MenuBarObserverWorkflow::DisplayFlags;
using Reaction = MenuBarObserverWorkflow::DisplayReaction;

// Like the lifecycle fixture, this one lets a derived class choose the desktop. Its manager does
// not go through the start-up, so the observers have to be installed by hand, and tests of plain
// functions can do without them.
class ManagerObserverTest : public ManagerTest {
  protected:
    explicit ManagerObserverTest(
        platform::desktop::Scenario scenario = ScenarioBuilder().laptop().build())
        : ManagerTest(std::move(scenario)) {}

    /// A headless manager whose observers are installed, the trace emptied.
    MenuBarManager& observedManager() {
        MenuBarManager& m = makeManager();
        // Installing the observers also records the current display configuration. Later reports
        // that find the same one count as a wake resume and not as a screen change.
        m.observerWorkflow().setupObservers();
        fakes.trace->take();
        return m;
    }
    /// The trace without the hover service's lines.
    std::vector<std::string> passTrace() {
        // Takes the trace, which empties it, so a second call returns just the lines traced since
        // the first. Hover lines are dropped so that the order of the remaining steps can be
        // matched exactly.
        std::vector<std::string> out;
        for (auto& line : fakes.trace->take()) {
            if (!line.starts_with("hover."))
                out.push_back(line);
        }
        return out;
    }
};

TEST_F(ManagerObserverTest, OneFullPassPerAssignmentInOrderEndingInASave) {
    MenuBarManager& m = observedManager();
    // All five changes go into a copy that is assigned once, because each assignment brings a full
    // pass of its own. Five separate changes would give five passes.
    TovelinSettings next = m.settings.get();
    next.showOnNetworkChange = true;
    next.showOnSchedule = true;
    next.scriptTriggerEnabled = true;
    next.showDockIcon = true;
    next.spacerCount = 3;
    m.settings.set(next);
    EXPECT_THAT(fakes.trace->lines, IsEmpty());  // never inside the assignment
    desktop.runUntilIdle();
    // A pass applies every service setting and not just the changed ones: focus and battery get a
    // stop although nothing about them changed. The closing hotkeys.register comes from the save,
    // so the new settings are on disk at the end of the pass.
    EXPECT_THAT(
        passTrace(),
        ElementsAre("appearance.update", "network.startMonitoring", "focus.stopMonitoring",
                    "schedule.startMonitoring", "script.start", "battery.stop",
                    "action.applyAutomaticUpdateCheckSetting", "setup.applyMainIconVisibility",
                    "visibility.restoreApplicationMenus(dockIconEnabled)", "hotkeys.register"));
    EXPECT_EQ(m.observerWorkflow().previousObservedSettings, next);
    EXPECT_EQ(PersistenceService::shared()->loadSettings()->spacerCount, 3);

    // An unchanged value passes again, in full, and saves once more; a running script trigger
    // is restarted so that a changed path takes effect.
    m.settings.set(next);
    // Two assignments are made before the loop runs, to show that waiting passes are not merged:
    // every counted step appears twice.
    m.settings.set(next);
    desktop.runUntilIdle();
    auto twice = passTrace();
    EXPECT_EQ(std::count(twice.begin(), twice.end(), "hotkeys.register"), 2);
    EXPECT_EQ(std::count(twice.begin(), twice.end(), "appearance.update"), 2);
    EXPECT_EQ(std::count(twice.begin(), twice.end(), "script.stop"), 2);
}

// Counterpart of the dock icon case above: with the icon off, the pass updates the menu
// suppression instead of restoring the application menus. The line is looked up anywhere in the
// pass, so this test does not fix its position.
TEST_F(ManagerObserverTest, ExpandedIconsWithoutDockIconUpdateTheMenuSuppression) {
    MenuBarManager& m = observedManager();
    m.settings.modify([](TovelinSettings& s) { s.showDockIcon = false; });
    desktop.runUntilIdle();
    auto lines = passTrace();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "visibility.updateAppMenuSuppression"),
              lines.end());
}

TEST_F(ManagerObserverTest, AutoRehideSwitchStartsOrCancelsTheTimer) {
    struct Row {
        const char* name;
        bool before, after;
        HidingState state;
        bool pinned, menuOpen;
        bool starts;
    };
    // The timer starts on a change from off to on, and only if the icons are expanded, nothing is
    // pinned and the menu is closed. The middle rows each break one of these conditions, and the
    // last one meets them all but has no change.
    const Row rows[] = {
        {"switched on while shown", false, true, HidingState::expanded, false, false, true},
        {"switched on while hidden", false, true, HidingState::hidden, false, false, false},
        {"switched on while pinned", false, true, HidingState::expanded, true, false, false},
        {"switched on with the menu open", false, true, HidingState::expanded, false, true, false},
        {"left on", true, true, HidingState::expanded, false, false, false},
    };
    MenuBarManager& m = makeManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The outcome is read from the log, so the line written by the first row has to go, or the
        // rows after it would find it.
        logs->clear();
        m.hidingState.set(row.state);
        m.isRevealPinned.set(row.pinned);
        m.isMenuOpen.set(row.menuOpen);
        // The old and new settings are handed over as arguments, and the manager's own settings
        // stay untouched. State, pin and menu, by contrast, are read from the manager and are
        // therefore set above.
        TovelinSettings previous, current;
        previous.autoRehide = row.before;
        current.autoRehide = row.after;
        current.rehideDelay = 7;
        m.applyAutoRehideSettingChange(previous, current);
        EXPECT_EQ(logged("MenuBarManager",
                         "Auto-rehide enabled from settings while icons are "
                         "visible — starting the hide timer"),
                  row.starts);
    }
}

TEST_F(ManagerObserverTest, DisplayReconfigurationFlags) {
    struct Row {
        const char* name;
        std::uint32_t flags;
        bool resumePending;
        Reaction reaction;
    };
    // The order of the rules matters because one report can carry several flags. Begin is looked
    // at first and disabled next, each beating the flags beside it. Then enabled, or any relevant
    // flag after a disable, is a wake; otherwise a relevant flag is a screen change. Bits outside
    // the mask give none even while a resume is pending.
    const Row rows[] = {
        {"begin wins", Flags::beginConfiguration | Flags::add, false, Reaction::invalidateOnBegin},
        {"disabled", Flags::disabled | Flags::moved, false, Reaction::invalidateOnDisable},
        {"moved", Flags::moved, false, Reaction::screenChange},
        {"each relevant flag: set main", Flags::setMain, false, Reaction::screenChange},
        {"set mode", Flags::setMode, false, Reaction::screenChange},
        {"add", Flags::add, false, Reaction::screenChange},
        {"remove", Flags::remove, false, Reaction::screenChange},
        {"mirror", Flags::mirror, false, Reaction::screenChange},
        {"unmirror", Flags::unmirror, false, Reaction::screenChange},
        {"desktop shape", Flags::desktopShapeChanged, false, Reaction::screenChange},
        {"enabled is a wake", Flags::enabled, false, Reaction::wake},
        {"moved after a disable is a wake", Flags::moved, true, Reaction::wake},
        {"outside the mask", (1u << 6) | (1u << 7) | (1u << 13), false, Reaction::none},
        {"outside the mask after a disable", 1u << 7, true, Reaction::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The function is static and takes the pending state as an argument, so the whole table
        // runs without a manager. Setting and clearing that state is left to
        // handleDisplayReconfiguration, tested further down.
        EXPECT_EQ(MenuBarObserverWorkflow::displayReaction(row.flags, row.resumePending),
                  row.reaction);
    }
}

TEST_F(ManagerObserverTest, FingerprintRule) {
    struct Row {
        const char* name;
        std::string current, last;
        Context context;
        std::string remembered;
    };
    // A fingerprint that differs from the last one means changed screen parameters and is
    // remembered. The same one means a wake. With no screens the last one is kept, so when the
    // same displays come back they compare as unchanged instead of as new.
    const Row rows[] = {
        {"changed", "1:0,0,1512x982@2.0", "", Context::screenParametersChanged,
         "1:0,0,1512x982@2.0"},
        {"unchanged", "1:0,0,1512x982@2.0", "1:0,0,1512x982@2.0", Context::wakeResume,
         "1:0,0,1512x982@2.0"},
        {"no screens keep the last", "no-screens", "1:0,0,1512x982@2.0", Context::wakeResume,
         "1:0,0,1512x982@2.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fingerprint to remember is returned and not stored here; the caller has to keep it
        // for the next comparison.
        auto [context, remembered] =
            MenuBarObserverWorkflow::screenChangeContext(row.current, row.last);
        EXPECT_EQ(context, row.context);
        EXPECT_EQ(remembered, row.remembered);
    }
}

TEST_F(ManagerObserverTest, DisplayReportsInvalidateValidateOrWake) {
    MenuBarManager& m = observedManager();
    MenuBarObserverWorkflow& observer = m.observerWorkflow();
    std::int64_t generation = m.positionValidationGeneration;

    // A begin report raises the generation by one, which makes validations scheduled under the old
    // number stale. It schedules no new one, because the displays are still changing.
    observer.handleDisplayReconfiguration(2, Flags::beginConfiguration);
    EXPECT_EQ(m.positionValidationGeneration, generation + 1);
    observer.handleDisplayReconfiguration(2, Flags::disabled);
    EXPECT_TRUE(observer.displayResumePendingAfterDisable);
    // An ignored report must not use up the pending resume either: the moved report that follows
    // is still handled as a wake, which then clears it.
    observer.handleDisplayReconfiguration(2, 1u << 7);  // outside the mask: nothing
    EXPECT_TRUE(fakes.trace->starting("recovery.").empty());
    observer.handleDisplayReconfiguration(2, Flags::moved);
    EXPECT_FALSE(observer.displayResumePendingAfterDisable);
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "Display reconfiguration wake - refreshed cached separator policy"));
    // The flags are logged as a decimal number; this report carried Flags::disabled alone, which
    // is 512.
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "Display reconfiguration invalidated pending status-item validation "
                       "(displayReconfigurationDisabled, display=2, flags=512)"));

    // The configuration did not change since the observers were installed: a wake resume.
    observer.handleDisplayReconfiguration(2, Flags::moved);
    // Both entries read wake-resume but come about differently: the first through the disable that
    // was pending, the second by the fingerprint rule. The begin and disabled reports added none.
    EXPECT_THAT(fakes.trace->starting("recovery."),
                ElementsAre("recovery.schedulePositionValidation(wake-resume,0)",
                            "recovery.schedulePositionValidation(wake-resume,0)"));
}

TEST_F(ManagerObserverTest, ScreenParametersValidateByFingerprint) {
    MenuBarManager& m = observedManager();
    MenuBarObserverWorkflow& observer = m.observerWorkflow();
    // A text that no real configuration can equal makes the first call see a change. That call
    // remembers the actual fingerprint, so the second one finds it unchanged and asks for a wake
    // resume.
    observer.lastObservedDisplayFingerprint = "an older configuration";
    observer.handleScreenParametersChanged();
    observer.handleScreenParametersChanged();
    EXPECT_THAT(fakes.trace->starting("recovery."),
                ElementsAre("recovery.schedulePositionValidation(screen-parameters-changed,0)",
                            "recovery.schedulePositionValidation(wake-resume,0)"));
    EXPECT_EQ(observer.lastObservedDisplayFingerprint,
              MenuBarGeometryCache::screenConfigurationFingerprint());
}

// Sleep makes pending validations stale and cancels a replay that is still waiting. Wake then
// schedules one validation, and the single recovery line at the end shows that sleep scheduled
// none.
TEST_F(ManagerObserverTest, SleepAndWakeBumpTheGenerationAndReplayAfterWake) {
    MenuBarManager& m = observedManager();
    std::int64_t generation = m.positionValidationGeneration;
    m.observerWorkflow().handleSleep("willSleep",
                                     "System will sleep - cancelled pending position "
                                     "validation and refreshed cached separator policy");
    EXPECT_EQ(m.positionValidationGeneration, generation + 1);
    EXPECT_TRUE(
        logged("MenuBarManager", "Cancelled pending wake visible allow-list replay (willSleep)"));

    // Wake while hidden with an active allow-list opens the 45 s window and replays it instead
    // of re-arming auto-rehide.
    m.settings.modify([](TovelinSettings& s) {
        s.hideAllOtherMenuBarItems = true;
        s.hideAllOtherVisibleItemIds = {"com.example.keep"};
    });
    // The hidden state is set on the hiding service here. Together with the rule switched on and a
    // non-empty list of kept items it selects the replay on wake.
    m.hidingService->state.set(HidingState::hidden);
    m.observerWorkflow().handleWake("System did wake");
    EXPECT_TRUE(fakes.recovery->pendingWakeVisibleAllowListReplayUntil.has_value());
    EXPECT_EQ(fakes.recovery->pendingDeferredWakeRestoreReason, "wakeResume");
    EXPECT_TRUE(logged("MenuBarManager",
                       "Deferring post-wake auto-rehide until Hide All Other "
                       "visible allow-list replay completes (wakeResume)"));
    // A valid handle shows that the replay was really started as a task; the window and the reason
    // above are just the data it works with.
    EXPECT_TRUE(m.visibilityIntentReplayTask.valid());
    EXPECT_THAT(fakes.trace->starting("recovery."),
                ElementsAre("recovery.schedulePositionValidation(wake-resume,0)"));
}

TEST_F(ManagerObserverTest, ApplicationActivationRehidesOnlyForAnotherApplication) {
    MenuBarManager& m = observedManager();
    m.settings.modify([](TovelinSettings& s) { s.rehideOnAppChange = true; });
    using platform::system::Workspace;
    // A notification without an application counts as another application.
    MenuBarObserverWorkflow& observer = m.observerWorkflow();
    std::uint64_t generation = m.hidingService->rehideGeneration;
    // The notification gets a name and no user info, so the handler finds no application in it. It
    // must cope with that, and logs the application as "unknown".
    platform::Notification unknown;
    unknown.name = Workspace::didActivateApplicationNotification;
    observer.handleApplicationActivated(unknown);
    EXPECT_EQ(m.hidingService->rehideGeneration, generation + 1);
    EXPECT_TRUE(
        logged("MenuBarObserverWorkflow", "App changed - scheduling auto-hide for unknown"));

    // During a browse session the activation is logged but must not arm a rehide, so the
    // generation stays at the value from the first call.
    fakes.searchWindow->isBrowseSessionActive = true;
    observer.handleApplicationActivated(unknown);
    EXPECT_EQ(m.hidingService->rehideGeneration, generation + 1);
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "App changed - skipping auto-hide while Browse Icons is active"));
    fakes.searchWindow->isBrowseSessionActive = false;

    // While hidden, another application's activation validates the hidden layout.
    m.hidingService->state.set(HidingState::hidden);
    // Empties the trace, so the one line expected below belongs to the activation made while
    // hidden. It carries the same reason as a change of Space.
    fakes.trace->take();
    observer.handleApplicationActivated(unknown);
    EXPECT_THAT(fakes.trace->starting("recovery."),
                ElementsAre("recovery.schedulePositionValidation(active-space-changed,0)"));
}

TEST_F(ManagerObserverTest, LaunchesScheduleEnforcementOnlyWhenItApplies) {
    MenuBarManager& m = observedManager();
    using platform::system::Workspace;
    platform::Notification launch;
    launch.name = Workspace::didLaunchApplicationNotification;
    // The launch carries a process id. The handler finds the bundle identifier from it, and that
    // identifier appears in the scheduled line both in the reason and as the item.
    launch.userInfo[Workspace::applicationKey] = desktop.pid("com.apple.controlcenter");
    m.settings.modify([](TovelinSettings& s) {
        s.alwaysHiddenPinnedItemIds = {"com.apple.controlcenter"};
        s.hideAllOtherMenuBarItems = true;
    });
    // The same launch goes to both handlers with both settings on, which shows that they decide
    // independently: the pins handler does nothing while the other one schedules its enforcement.
    m.observerWorkflow().handleApplicationLaunchedForPins(launch);  // no always-hidden separator
    m.observerWorkflow().handleApplicationLaunchedForHideAllOther(launch);
    EXPECT_THAT(fakes.trace->starting("pins."), IsEmpty());
    EXPECT_THAT(fakes.trace->starting("hideAllOther."),
                ElementsAre("hideAllOther.schedule(didLaunch:com.apple.controlcenter,"
                            "com.apple.controlcenter,1)"));
}

/// Two screens: the laptop and a display to its right, and an application to bring forward.
class DesktopEventsTest : public ManagerObserverTest {
  protected:
    // The second screen begins at x = 1512, and its identifier 7 is used again below to remove it
    // and to recognise its reports in the log.
    DesktopEventsTest()
        : ManagerObserverTest(ScenarioBuilder()
                                  .laptop()
                                  .screen({1512, 0, 1920, 1080}, 7)
                                  .app("com.example.editor")
                                  .build()) {}
};

TEST_F(DesktopEventsTest, SystemEventsArriveThroughTheDesktop) {
    MenuBarManager& m = observedManager();
    auto& world = desktop.desktop();
    // The assignment triggers a settings pass of its own. The loop is drained and the trace
    // emptied before the first event, so that lines of this pass are not taken for reactions to
    // it.
    m.settings.modify([](TovelinSettings& s) {
        s.rehideOnAppChange = true;
        s.hideAllOtherMenuBarItems = true;
    });
    desktop.runUntilIdle();
    fakes.trace->take();

    // Three events lead to two validations: the Space change and the session becoming active each
    // schedule one, while resigning the session schedules none.
    world.switchSpace();
    world.resignSession();
    world.activateSession();
    desktop.runUntilIdle();
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "Active Space changed - refreshed cached "
                       "separator policy"));
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "Session became active - refreshed cached "
                       "separator policy"));
    EXPECT_THAT(fakes.trace->starting("recovery."),
                ElementsAre("recovery.schedulePositionValidation(active-space-changed,0)",
                            "recovery.schedulePositionValidation(active-space-changed,0)"));

    // Another application in front re-arms the rehide; our own activation does not.
    world.activate(desktop.pid("com.example.editor"));
    desktop.runUntilIdle();
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "App changed - scheduling auto-hide for com.example.editor"));
    // Brings the program's own application to the front. It is recognised and ignored; otherwise
    // opening one of its windows would start hiding the icons.
    platform::appkit::Application::shared()->activate(true);
    desktop.runUntilIdle();
    EXPECT_TRUE(
        logged("MenuBarObserverWorkflow", "App changed - ignoring Tovelin self-activation"));

    platform::desktop::ApplicationSpec late;
    late.id = "com.example.late";
    late.bundleIdentifier = "com.example.late";
    late.name = "Late";
    world.launch(late);
    desktop.runUntilIdle();
    // A single line is expected although the editor was activated earlier: bringing a running
    // application forward schedules no enforcement, launching one does.
    EXPECT_THAT(
        fakes.trace->starting("hideAllOther."),
        ElementsAre("hideAllOther.schedule(didLaunch:com.example.late,com.example.late,1)"));

    // The display callback comes on a thread of the window server and is handled on the loop.
    // The removed display is reported disabled; the one that stays is reconfigured too, which
    // the workflow then handles as a wake.
    ASSERT_TRUE(world.removeScreen(7));
    // Time is run here instead of draining the loop until idle, because the report is handed over
    // from another thread and the loop could be idle before it arrives.
    desktop.runFor(0.5);
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "Display reconfiguration invalidated pending status-item validation "
                       "(displayReconfigurationBegin, display=7, flags=1)"));
    // One report combines several flags: 4640 = 4096 + 512 + 32. The 512 is the disabled bit, and
    // it decides the reaction whatever else is set.
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "Display reconfiguration invalidated pending status-item validation "
                       "(displayReconfigurationDisabled, display=7, flags=4640)"));
    // The disable had set this flag. It is false again because the report of the remaining display
    // was handled as the wake, so a later report is judged by its own flags.
    EXPECT_FALSE(m.observerWorkflow().displayResumePendingAfterDisable);
    EXPECT_TRUE(logged("MenuBarObserverWorkflow",
                       "Display reconfiguration wake - refreshed cached separator policy"));
}

}  // namespace
}  // namespace tovelin::test
