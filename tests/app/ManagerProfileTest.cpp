// The profile workflow: trigger actions with their de-duplication and re-entrancy guards, applying
// a profile (kept fields, the two flags, the script-trigger takeover), the restore point, the
// layout mode and the health repair's ordered checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ManagerTestSupport.h"
#include "app/MenuBarProfileWorkflow.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/runtime/MainLoop.h"
#include "settings/PersistenceService.h"

namespace tovelin::test {
namespace {

using ::testing::ElementsAre;
using TriggerAction = TovelinSettings::TriggerAction;

// Drives the profile workflow of a real manager against the recorded fakes and the simulated loop.
// Its helpers store profiles, count applications from the log and run a repair to its end.
class ManagerProfileTest : public ManagerTest {
  protected:
    ManagerProfileTest() {
        makeManager();
        manager->statusItemRecoveryWorkflow();
        manager->visibilityWorkflow();
        profiles = &manager->profileWorkflow();
    }

    // Stores the profile and returns a copy with the same id, so a trigger request by id finds it.
    // Later changes to the returned copy do not reach the stored one. The check is an EXPECT
    // because gtest's fatal ASSERT cannot be used in a function that returns a value.
    TovelinProfile saveProfile(const std::string& name, TovelinSettings settings = {}) {
        TovelinProfile profile;
        profile.name = name;
        profile.settings = std::move(settings);
        profile.createdAt = profile.modifiedAt = desktop.loop().wallNow();
        EXPECT_TRUE(PersistenceService::shared()->saveProfile(profile));
        return profile;
    }
    // Counts whole log lines, for example "Applied profile Work reason=battery", so a skipped or
    // failed request, which logs other text, is not counted.
    int applications(const std::string& name, const std::string& reason) {
        auto lines = logLines("MenuBarProfileWorkflow");
        return static_cast<int>(std::count(lines.begin(), lines.end(),
                                           "Applied profile " + name + " reason=" + reason));
    }
    // Runs the coroutine to completion on the simulated loop and returns its snapshot. The lambda
    // captures nothing and takes its inputs as parameters, because parameters are kept in the
    // coroutine frame, while captures would die with the temporary lambda at the first suspension.
    StatusItemHealthSnapshot repair(const std::string& reason) {
        auto task = platform::spawn(
            [](MenuBarProfileWorkflow* workflow,
               std::string why) -> platform::Async<StatusItemHealthSnapshot> {
                StatusItemHealthSnapshot s = co_await workflow->performHealthRepair(why);
                co_return s;
            },
            profiles, reason);
        // The limit of 60 is far above the longest repair tested here, sixteen checks 0.15 apart.
        // The result is read only after this wait, as it does not exist before the task is done.
        desktop.runUntil([&] { return task.isDone(); }, 60);
        return *task.result();
    }
    // A healthy snapshot spoiled in two fields. Both values reappear in the log line written when
    // a repair gives up.
    static StatusItemHealthSnapshot unhealthy() {
        StatusItemHealthSnapshot s = healthySnapshot();
        s.structure = StatusItemStructure::unattachedWindows;
        s.geometryConfidence = StatusItemGeometryConfidence::stale;
        return s;
    }

    static std::shared_ptr<PersistenceService> store() { return PersistenceService::shared(); }

    // Points to the workflow the manager returns by reference. The fixture does not own it, so it
    // is valid only as long as that manager lives.
    MenuBarProfileWorkflow* profiles = nullptr;
};

// The first request is applied at 0 s, the second is skipped at 2 s and the third is applied at 6
// s. The third also shows that a skipped request does not extend the window: counted from 2 s, it
// would last until 7 s and block the request at 6 s.
TEST_F(ManagerProfileTest, TriggerRequestsAreDeduplicatedForFiveSecondsPerKey) {
    TovelinProfile work = saveProfile("Work");
    profiles->performTriggerAction(TriggerAction::applyProfile, work.id, "battery");
    desktop.runFor(2);
    profiles->performTriggerAction(TriggerAction::applyProfile, work.id, "battery");
    EXPECT_EQ(applications("Work", "battery"), 1);
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Skipping duplicate trigger profile application reason=battery"));
    desktop.runFor(4);
    profiles->performTriggerAction(TriggerAction::applyProfile, work.id, "battery");
    EXPECT_EQ(applications("Work", "battery"), 2);

    // Another trigger has its own key.
    profiles->performTriggerAction(TriggerAction::applyProfile, work.id, "schedule");
    // Still at 6 s, right after two other requests for the same profile. These pass because the
    // reason is part of the key.
    profiles->performTriggerAction(TriggerAction::applyProfile, work.id, "network");
    EXPECT_EQ(applications("Work", "schedule"), 1);
    EXPECT_EQ(applications("Work", "network"), 1);
    // The key joins reason and profile id with a bar, so neither the same profile under another
    // reason nor another profile under the same reason is held back.
    EXPECT_EQ(MenuBarProfileWorkflow::deduplicationKey("battery", work.id),
              "battery|" + work.id.uuidString());
}

TEST_F(ManagerProfileTest, ReentrantRequestsAndMissingProfilesShowTheIcons) {
    TovelinProfile work = saveProfile("Work");
    // Marking the id by hand stands for a request that arrives while the same profile is still
    // being applied.
    profiles->activeTriggerProfileIds.insert(work.id);  // its application is still running
    profiles->performTriggerAction(TriggerAction::applyProfile, work.id, "focus:Work");
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Skipping reentrant trigger profile application reason=focus:Work"));
    // A re-entrant request must leave no de-duplication key behind. If it did, a proper request
    // within the next five seconds would be dropped as a duplicate although nothing had been
    // applied.
    EXPECT_FALSE(profiles->triggerProfileApplicationKeys.contains(
        MenuBarProfileWorkflow::deduplicationKey("focus:Work", work.id)));
    // Empties the set so that the check at the end of the test sees only what the following
    // requests leave in it.
    profiles->activeTriggerProfileIds.clear();

    platform::Uuid gone = platform::Uuid::random();
    // Three ways to end at showing the icons: an id with no stored profile, a profile action
    // without an id, and the plain show action. The trace holds exactly three reveals, so the
    // re-entrant request above added none.
    profiles->performTriggerAction(TriggerAction::applyProfile, gone, "app-launch:com.example");
    profiles->performTriggerAction(TriggerAction::applyProfile, std::nullopt, "schedule");
    profiles->performTriggerAction(TriggerAction::showIcons, std::nullopt, "battery");
    EXPECT_THAT(fakes.trace->starting("visibility.showHiddenItems"),
                ElementsAre("visibility.showHiddenItems", "visibility.showHiddenItems",
                            "visibility.showHiddenItems"));
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Failed to apply profile " + gone.uuidString() + ": Profile not found"));
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Trigger schedule requested profile action with "
                       "no profile id; showing icons instead"));
    // A failed application has to release its id too, or later requests for that profile would be
    // refused as re-entrant.
    EXPECT_TRUE(profiles->activeTriggerProfileIds.empty());
}

// settingsToApply starts from the profile and puts back fields that belong to the user. The third
// argument decides whether the current trigger rules are among them.
TEST_F(ManagerProfileTest, AppliedSettingsKeepWhatTheCallerAndTheUserRequire) {
    TovelinSettings current;
    current.requireAuthToShowHiddenIcons = true;
    current.hasCompletedOnboarding = true;
    current.hasCompletedHealthWizard = true;
    current.layoutRescueRestorePoint = TovelinLayoutSnapshot{};
    // The date is unlike any default, so the comparison below shows that it travels together with
    // its restore point.
    current.layoutRescueRestorePointCreatedAt = platform::Date::fromReference(5);
    current.showOnLowBattery = true;
    current.batteryThreshold = 35;
    TovelinSettings profile;
    profile.spacerCount = 4;
    profile.showOnNetworkChange = true;

    // With the third argument false the profile's trigger rules replace the current ones: network
    // change comes on and low battery, which the profile leaves off, goes off. The authentication
    // requirement still stays, so loading a profile cannot lift it.
    auto fromWindow = MenuBarProfileWorkflow::settingsToApply(profile, current, false, true);
    EXPECT_EQ(fromWindow.settings.spacerCount, 4);
    EXPECT_TRUE(fromWindow.settings.requireAuthToShowHiddenIcons);
    EXPECT_TRUE(fromWindow.settings.showOnNetworkChange);  // the window takes the profile's rules
    EXPECT_FALSE(fromWindow.settings.showOnLowBattery);
    EXPECT_TRUE(fromWindow.settings.hasCompletedOnboarding);
    EXPECT_TRUE(fromWindow.settings.hasCompletedHealthWizard);
    EXPECT_EQ(fromWindow.settings.layoutRescueRestorePoint, current.layoutRescueRestorePoint);
    EXPECT_EQ(fromWindow.settings.layoutRescueRestorePointCreatedAt,
              current.layoutRescueRestorePointCreatedAt);

    // With the third argument true the trigger rules come from the current settings, including the
    // threshold of 35, and the profile's network rule is dropped. A trigger can thus apply a
    // profile without rewriting the rules that started it.
    auto fromTrigger = MenuBarProfileWorkflow::settingsToApply(profile, current, true, true);
    EXPECT_FALSE(fromTrigger.settings.showOnNetworkChange);
    EXPECT_TRUE(fromTrigger.settings.showOnLowBattery);
    EXPECT_EQ(fromTrigger.settings.batteryThreshold, 35);

    // Keeping the requirement does not mean forcing it on: when neither side asks for
    // authentication, the result does not either.
    current.requireAuthToShowHiddenIcons = false;
    profile.requireAuthToShowHiddenIcons = false;
    EXPECT_FALSE(MenuBarProfileWorkflow::settingsToApply(profile, current, false, true)
                     .settings.requireAuthToShowHiddenIcons);
}

// The current script trigger is kept when the profile would enable one with a different path.
// scriptTriggerKept reports just this case. In the last row the current trigger stays as well, but
// because all triggers were kept, so the flag is false.
TEST_F(ManagerProfileTest, AProfileDoesNotSwitchOnAnotherScript) {
    struct Row {
        const char* name;
        bool profileEnabled;
        std::string profilePath;
        bool keepTriggers;
        bool kept;
    };
    const Row rows[] = {
        {"another script", true, "/Users/me/Downloads/evil.sh", false, true},
        {"the same script", true, "/Users/me/check.sh", false, false},
        {"switched off", false, "/Users/me/Downloads/evil.sh", false, false},
        {"triggers kept anyway", true, "/Users/me/Downloads/evil.sh", true, false},
    };
    // The current trigger has a path and an interval but is not enabled, so keeping it also means
    // that it stays off.
    TovelinSettings current;
    current.scriptTriggerPath = "/Users/me/check.sh";
    current.scriptTriggerInterval = 30;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TovelinSettings profile;
        profile.scriptTriggerEnabled = row.profileEnabled;
        profile.scriptTriggerPath = row.profilePath;
        // Differs from the current 30, which makes it visible whose interval ended up in the
        // result.
        profile.scriptTriggerInterval = 2;
        auto applied =
            MenuBarProfileWorkflow::settingsToApply(profile, current, row.keepTriggers, true);
        EXPECT_EQ(applied.scriptTriggerKept, row.kept);
        // Path, interval and enabled state have to come from the same side. The profile's interval
        // of 2 combined with the current script would be a mixture neither side chose.
        if (row.kept || row.keepTriggers) {
            EXPECT_FALSE(applied.settings.scriptTriggerEnabled);
            EXPECT_EQ(applied.settings.scriptTriggerPath, "/Users/me/check.sh");
            EXPECT_EQ(applied.settings.scriptTriggerInterval, 30);
        } else {
            // In the "switched off" row the profile's different path is accepted, because the
            // profile does not enable it.
            EXPECT_EQ(applied.settings.scriptTriggerPath, row.profilePath);
        }
    }

    // Applied from the settings window, the current script trigger stays and that is logged.
    manager->settings.set(current);
    // Sends the "another script" case through a full application, to show that the manager's own
    // settings obey the rule and that the kept trigger is logged.
    TovelinSettings imported;
    imported.scriptTriggerEnabled = true;
    imported.scriptTriggerPath = "/Users/me/Downloads/evil.sh";
    TovelinProfile profile = saveProfile("Imported", imported);
    profiles->applyProfile(profile, false, true, "settings");
    EXPECT_FALSE(manager->settings.get().scriptTriggerEnabled);
    EXPECT_EQ(manager->settings.get().scriptTriggerPath, "/Users/me/check.sh");
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Profile Imported names another script for the script trigger; the current "
                       "script trigger was kept (reason=settings)"));
}

// A profile's icon snapshot has three states: with image data it replaces the icon file, without
// data it deletes the file, and when there is no snapshot at all the file is left alone.
TEST_F(ManagerProfileTest, ApplyingWritesTheIconSavesAndReplays) {
    auto store = PersistenceService::shared();
    auto files = platform::FileSystem::current();
    ASSERT_TRUE(files->createDirectory(store->appSupportDirectory()));
    // An existing icon with other content, so that reading "png" afterwards proves a replacement.
    ASSERT_TRUE(files->writeFile(store->customIconPath(), "old icon"));

    TovelinProfile withIcon = saveProfile("Icon");
    // The snapshot is added only to the local copy, after saving. The icon still gets written, so
    // applyProfile works from the object it is given and not from the stored profile.
    withIcon.customIconSnapshot = TovelinCustomIconSnapshot{Data{'p', 'n', 'g'}};
    profiles->applyProfile(withIcon, false, true, "app-intent");
    EXPECT_EQ(*files->readFile(store->customIconPath()), "png");

    TovelinProfile without = withIcon;
    // An empty snapshot is a statement in itself: this profile has no custom icon. It is not the
    // same as the reset() used further down.
    without.customIconSnapshot = TovelinCustomIconSnapshot{};
    without.settings.spacerCount = 5;
    profiles->applyProfile(without, false, true, "status-menu");
    EXPECT_FALSE(files->fileExists(store->customIconPath()));
    // Read back from the store, so applying has to save the settings and not merely change them in
    // memory.
    EXPECT_EQ(store->loadSettings()->spacerCount, 5);
    // The replay reason is built around the caller's reason: "profile-", then "status-menu", then
    // the suffix "-no-visibility-intent".
    EXPECT_TRUE(logged("MenuBarManager",
                       "Auto-rehide rearmed after recovery replay "
                       "(profile-status-menu-no-visibility-intent)"));

    TovelinProfile leavesIcon = without;
    // Without a snapshot the profile says nothing about the icon, so the file written on the next
    // line has to survive.
    leavesIcon.customIconSnapshot.reset();
    ASSERT_TRUE(files->writeFile(store->customIconPath(), "kept"));
    profiles->applyProfile(leavesIcon, false, true, "settings");
    EXPECT_EQ(*files->readFile(store->customIconPath()), "kept");
}

// Saving takes the manager's current settings, here a spacerCount of 2 that was never written to
// the settings file by this test.
TEST_F(ManagerProfileTest, SaveAndListProfiles) {
    manager->settings.modify([](TovelinSettings& s) { s.spacerCount = 2; });
    ASSERT_TRUE(profiles->saveCurrentAsProfile("Current"));
    auto listed = profiles->listProfiles();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Current");
    EXPECT_EQ(listed[0].settings.spacerCount, 2);
    // No icon file exists, yet the profile carries a snapshot without data. Applying it later
    // therefore removes a custom icon instead of leaving it in place.
    ASSERT_TRUE(listed[0].customIconSnapshot.has_value());
    EXPECT_FALSE(listed[0].customIconSnapshot->pngData.has_value());
}

// The estimated separator anchor is what blocks the first attempt; cached confidence on its own is
// accepted for saving a layout. A refused attempt must not leave a restore point in the settings.
TEST_F(ManagerProfileTest, RestorePointNeedsHealthyStatusItems) {
    StatusItemHealthSnapshot estimated = healthySnapshot();
    estimated.separatorAnchorSource = MenuBarAnchorSource::estimated;
    estimated.geometryConfidence = StatusItemGeometryConfidence::cached;
    fakes.recovery->snapshots = {estimated};
    EXPECT_FALSE(profiles->createLayoutRescueRestorePoint("health"));
    EXPECT_FALSE(manager->settings.get().layoutRescueRestorePoint.has_value());
    EXPECT_EQ(MenuBarProfileWorkflow::layoutSaveBlockedMessage(estimated),
              "Tovelin cannot save this layout yet because macOS has not provided trustworthy "
              "menu bar positions. Run Arrange Now, then try again.");
    // With nothing to restore, the call reports false and logs the reason.
    EXPECT_FALSE(profiles->restoreLayoutRescueRestorePoint("health"));
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Layout rescue restore requested without a restore point reason=health"));

    fakes.recovery->snapshots = {healthySnapshot()};
    EXPECT_TRUE(profiles->createLayoutRescueRestorePoint("health"));
    // The restore point has to be in the saved settings as well, so that it outlives the running
    // manager.
    EXPECT_TRUE(store()->loadSettings()->layoutRescueRestorePoint.has_value());
    EXPECT_TRUE(profiles->restoreLayoutRescueRestorePoint("health"));

    // Loading a profile keeps the restore point.
    profiles->applyProfile(saveProfile("Plain"), false, true, "settings");
    EXPECT_TRUE(manager->settings.get().layoutRescueRestorePoint.has_value());
}

// The message names the cause found in the snapshot: windows that are not attached, or positions
// that are stale. The estimated anchor has a third text, checked in the restore point test.
TEST_F(ManagerProfileTest, BlockedMessages) {
    StatusItemHealthSnapshot detached = healthySnapshot();
    detached.windowsValid = false;
    StatusItemHealthSnapshot drifting = healthySnapshot();
    drifting.geometryConfidence = StatusItemGeometryConfidence::stale;
    EXPECT_EQ(MenuBarProfileWorkflow::layoutSaveBlockedMessage(detached),
              "Tovelin cannot save this layout yet because macOS has not attached its menu bar "
              "items. Run Arrange Now, then try again.");
    EXPECT_EQ(MenuBarProfileWorkflow::layoutSaveBlockedMessage(drifting),
              "Tovelin cannot save this layout yet because its menu bar positions need checking. "
              "Run Arrange Now, then try again.");
    EXPECT_FALSE(MenuBarProfileWorkflow::canSaveLayout(drifting));
    StatusItemHealthSnapshot cached = healthySnapshot();
    // Cached positions are good enough to save a layout; stale ones, as in the snapshot before,
    // are not.
    cached.geometryConfidence = StatusItemGeometryConfidence::cached;
    EXPECT_TRUE(MenuBarProfileWorkflow::canSaveLayout(cached));
}

TEST_F(ManagerProfileTest, HealthRepairChecksUntilHealthy) {
    // The dormant period ends 100 seconds ahead, beyond the 60 that the helper waits at most. If
    // it is empty afterwards, the repair cleared it and it did not simply run out.
    fakes.recovery->recoveryDormantUntil = desktop.loop().wallNow() + platform::seconds(100);
    // Gives the flap detector some history, so that the comparison with a fresh one below proves a
    // reset.
    fakes.recovery->visibilityFlapDetector.lastObservedHealthy = true;
    // The first entry is used up before the checks begin. The other three answer checks one to
    // three, and the third is healthy, which gives the "3 check(s)" in the log.
    fakes.recovery->snapshots = {unhealthy(), unhealthy(), unhealthy(), healthySnapshot()};
    StatusItemHealthSnapshot last = repair("control");
    EXPECT_EQ(last, healthySnapshot());
    EXPECT_FALSE(fakes.recovery->recoveryDormantUntil.has_value());
    EXPECT_EQ(fakes.recovery->visibilityFlapDetector, MenuBarVisibilityFlapDetector{});
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Health repair reached healthy snapshot after 3 check(s) reason=control"));
    EXPECT_TRUE(logged("MenuBarManager",
                       "Auto-rehide rearmed after recovery replay "
                       "(repair-control-no-visibility-intent)"));
}

TEST_F(ManagerProfileTest, HealthRepairGivesUpAfterSixteenChecks) {
    // The fake goes on returning its last entry, so this single one serves all eighteen snapshots.
    fakes.recovery->snapshots = {unhealthy()};
    // Time is taken from the simulated loop, so the test measures the waits between checks without
    // really waiting.
    double start = desktop.loop().now().time_since_epoch().count();
    StatusItemHealthSnapshot last = repair("url-repair");
    double elapsed = desktop.loop().now().time_since_epoch().count() - start;
    EXPECT_EQ(last, unhealthy());
    // One snapshot before the checks, then sixteen checks with a final snapshot.
    EXPECT_EQ(fakes.recovery->snapshotsTaken, 1 + 16 + 1);
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Health repair still needs attention reason=url-repair geometry=stale "
                       "structure=unattachedWindows"));
    // Sixteen checks have fifteen gaps of 0.15 between them, which makes at least 2.25 seconds. It
    // is a lower bound because other steps of the repair may take time too.
    EXPECT_GE(elapsed, 15 * 0.15);
}

// A repair has to reveal hidden icons first, and with authentication required the reveal asks for
// it. When that is refused the repair ends before its checks, so only the initial snapshot is
// taken.
TEST_F(ManagerProfileTest, HealthRepairStopsWhenTheRevealIsRefused) {
    manager->settings.modify([](TovelinSettings& s) { s.requireAuthToShowHiddenIcons = true; });
    // The icons have to be hidden, otherwise there would be nothing to reveal and no
    // authentication to refuse.
    manager->hidingService->state.set(HidingState::hidden);
    StatusItemHealthSnapshot last = repair("health-wizard");
    EXPECT_EQ(fakes.recovery->snapshotsTaken, 1);
    // The initial snapshot is returned as it is. A healthy result therefore does not tell the
    // caller that the repair was carried out; here only the log does.
    EXPECT_EQ(last, healthySnapshot());
    EXPECT_THAT(fakes.trace->starting("visibility.authenticate"),
                ElementsAre("visibility.authenticate(Repair hidden menu bar icons)"));
    // The flag has to be released on refusal too, or the manager would go on reporting an
    // authentication in progress.
    EXPECT_FALSE(manager->isAuthenticating);
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Health repair hidden-icon reveal blocked by auth reason=health-wizard"));
}

// Without an active allow-list the reason is simply "repair-" plus the caller's reason. With one,
// and a wake restore pending, the result marks a wake replay instead.
TEST_F(ManagerProfileTest, RepairReplayReasonMarksTheWakeReplayForAnActiveAllowList) {
    EXPECT_EQ(profiles->repairReplayReason("control"), "repair-control");
    manager->settings.modify([](TovelinSettings& s) {
        s.hideAllOtherMenuBarItems = true;
        s.hideAllOtherVisibleItemIds = {"com.example.keep"};
    });
    fakes.recovery->pendingDeferredWakeRestoreReason = "wakeResume";
    // This call does more than build a string. It also replaces the pending wake reason with
    // "manual-repair-control" and opens a time window for the allow-list replay, which the two
    // checks below rely on.
    EXPECT_EQ(profiles->repairReplayReason("control"),
              "healthy-validation-wake-resume-manual-repair-control");
    EXPECT_EQ(fakes.recovery->pendingDeferredWakeRestoreReason, "manual-repair-control");
    EXPECT_TRUE(fakes.recovery->pendingWakeVisibleAllowListReplayUntil.has_value());
}

TEST_F(ManagerProfileTest, LayoutModeSwitches) {
    // Runs a mode switch to its end and returns its snapshot, which is empty when the switch ran
    // no repair. The outer lambda may capture by reference because it does not return until the
    // task is done; the inner coroutine gets its values as parameters.
    auto setMode = [&](TovelinSettings::LayoutMode mode) {
        auto task = platform::spawn(
            [](MenuBarProfileWorkflow* workflow, TovelinSettings::LayoutMode m)
                -> platform::Async<std::optional<StatusItemHealthSnapshot>> {
                auto s = co_await workflow->setLayoutMode(m, "control");
                co_return s;
            },
            profiles, mode);
        desktop.runUntil([&] { return task.isDone(); }, 30);
        return *task.result();
    };
    // Stability is already the current mode, so the request neither repairs nor saves. The absent
    // settings file shows the latter.
    EXPECT_FALSE(setMode(TovelinSettings::LayoutMode::stability).has_value());
    EXPECT_FALSE(platform::FileSystem::current()->fileExists(store()->settingsFilePath()));
    // Switching to live runs a repair and returns its snapshot. The reason in the log is
    // "layout-mode-live-" followed by the caller's "control".
    EXPECT_TRUE(setMode(TovelinSettings::LayoutMode::live).has_value());
    EXPECT_TRUE(logged("MenuBarProfileWorkflow",
                       "Health repair reached healthy snapshot after 1 "
                       "check(s) reason=layout-mode-live-control"));
    // Going back is a real change, so it is saved this time, but switching to stability needs no
    // repair and returns no snapshot.
    EXPECT_FALSE(setMode(TovelinSettings::LayoutMode::stability).has_value());
    EXPECT_EQ(store()->loadSettings()->layoutMode, TovelinSettings::LayoutMode::stability);
}

}  // namespace
}  // namespace tovelin::test
