// The application-launch and low-battery triggers: the battery's edge over sequences of levels
// read every 60 s from the desktop's power sources, the level a reader makes of each description
// shape, and launches of listed applications reaching the profile workflow with their reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TriggerTestSupport.h"
#include "platform/desktop/PowerWorld.h"

namespace tovelin::test {
namespace {

using platform::PropertyList;
using TriggerAction = TovelinSettings::TriggerAction;

// Builds one power source description. Both capacities are property lists, not integers, so a row
// can also pass text or a fraction and see how the reader copes with a malformed value.
PropertyList battery(PropertyList current, PropertyList maximum) {
    return PropertyList(PropertyList::Dictionary{{"Current Capacity", std::move(current)},
                                                 {"Max Capacity", std::move(maximum)},
                                                 {"Power Source State", "Battery Power"}});
}

// Each test drives the level or the launches through the test desktop and judges the result by the
// trace and the log. The battery starts at 100 of 100, so no edge is pending until a test lowers
// it.
class TriggerServiceTest : public TriggerTest {
  protected:
    TriggerServiceTest() {
        makeTriggerManager();
        power = platform::desktop::PowerWorld::current();
        power->setSources({battery(100, 100)});
    }
    TriggerService& triggers() { return *manager->triggerService; }
    /// The level becomes `percent`; the next check comes at most 60 s later.
    void nextCheckSees(int percent) {
        // The level is set before the clock moves, so the check that falls within the next 60 s
        // reads the new value. With the monitor stopped, this only changes the level and lets a
        // minute pass.
        power->setLevel(percent);
        desktop.runFor(60);
    }

    std::shared_ptr<platform::desktop::PowerWorld> power;
};

TEST_F(TriggerServiceTest, LowBatteryFiresOnTheEdgeIntoTheThreshold) {
    struct Row {
        const char* name;
        // Each entry other than -1 costs one minute of virtual time and gets exactly one check, as
        // the timer period is also 60 s.
        std::vector<int> levels;  // one per check; -1 turns the trigger off and on again
        int fired;
    };
    // The comparison includes the threshold. In the first row 25 and 21 stay above 20, the reading
    // of 20 fires, and 19 and 18 are still below, so the count is 1. In the second, 19 fires, 22
    // arms the trigger again and the next 19 fires once more, giving 2.
    const Row rows[] = {
        {"falling through the threshold", {25, 21, 20, 19, 18}, 1},
        {"again after rising above it", {19, 22, 19}, 2},
        {"the edge survives switching off and on", {19, -1, 19}, 1},
        {"never at or below it", {21, 50, 21}, 0},
    };
    changeSettings([](TovelinSettings& s) {
        s.showOnLowBattery = true;
        s.batteryThreshold = 20;
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        triggers().stopBatteryMonitor();
        // Stopping the monitor keeps this flag, so it is cleared by hand. The first row ends at 18
        // with the flag set, and without the reset the 19 that opens the second row would not
        // fire.
        triggers().wasBelowThreshold = false;
        nextCheckSees(100);
        triggers().startBatteryMonitor();
        // Empties the trace so that shows() counts this row's firings alone.
        fakes.trace->take();
        for (int level : row.levels) {
            // No time passes between the stop and the start, so no check runs here. In the third
            // row the first 19 sets the flag, the flag outlives the restart, and the second 19 is
            // no new edge.
            if (level < 0) {
                triggers().stopBatteryMonitor();
                triggers().startBatteryMonitor();
                continue;
            }
            nextCheckSees(level);
        }
        EXPECT_EQ(shows(), row.fired);
    }
    EXPECT_TRUE(logged("TriggerService", "Battery trigger: 20% <= 20% threshold"));
}

TEST_F(TriggerServiceTest, TheFirstCheckComesAMinuteAfterTheStartAndAppliesTheProfile) {
    TovelinProfile saver = saveProfile("Saver");
    changeSettings([&](TovelinSettings& s) {
        s.showOnLowBattery = true;
        s.batteryTriggerAction = TriggerAction::applyProfile;
        // The setting names the profile by id, so the profile is saved before the settings change.
        s.batteryTriggerProfileId = saver.id;
    });
    power->setLevel(10);  // already low when the monitor starts
    triggers().startBatteryMonitor();
    triggers().startBatteryMonitor();  // a second start does not restart the timer
    // One second short of the period. A check made by the start itself would already have applied
    // the profile here.
    desktop.runFor(59);
    EXPECT_EQ(applications("Saver", "battery"), 0);
    desktop.runFor(1);
    EXPECT_EQ(applications("Saver", "battery"), 1);
    desktop.runFor(600);  // still low: no second firing
    EXPECT_EQ(applications("Saver", "battery"), 1);

    // Off: the timer is gone and nothing reads the power sources any more.
    triggers().stopBatteryMonitor();
    EXPECT_FALSE(triggers().isBatteryMonitorRunning());
    // Taken after the stop and compared with a later count, so the reads made while the monitor
    // ran do not matter.
    std::size_t reads = power->snapshotCount();
    desktop.runFor(600);
    EXPECT_EQ(power->snapshotCount(), reads);
}

TEST_F(TriggerServiceTest, BatteryLevelOfEachDescriptionShape) {
    // `set` shapes the power sources for one row, and a level of -1 means that no reading could be
    // made.
    struct Row {
        const char* name;
        std::function<void(platform::desktop::PowerWorld&)> set;
        long level;
    };
    // The level is a whole percentage with the fraction dropped: 1 of 3 gives 33, and 3 of 7,
    // about 42.86, gives 42. A maximum of 0 yields -1 instead of a division.
    const Row rows[] = {
        {"99 of 100", [](auto& p) { p.setSources({battery(99, 100)}); }, 99},
        {"1 of 3, truncated", [](auto& p) { p.setSources({battery(1, 3)}); }, 33},
        {"3 of 7", [](auto& p) { p.setSources({battery(3, 7)}); }, 42},
        {"only the first source counts",
         [](auto& p) {
             // An average of the two sources would give 30 and the lowest 10; the expected 50 is
             // the first source alone.
             p.setSources({battery(50, 100), battery(10, 100)});
         },
         50},
        {"no battery", [](auto& p) { p.setSources({}); }, -1},
        {"no snapshot", [](auto& p) { p.setSnapshotAvailable(false); }, -1},
        {"a list that is not one", [](auto& p) { p.setListOverride(PropertyList("x")); }, -1},
        {"a source that is no dictionary",
         [](auto& p) { p.setListOverride(PropertyList(PropertyList::Array{PropertyList(3)})); },
         -1},
        {"a capacity that is text", [](auto& p) { p.setSources({battery("50", 100)}); }, -1},
        {"a capacity with a fraction", [](auto& p) { p.setSources({battery(50.5, 100)}); }, -1},
        {"no maximum",
         [](auto& p) {
             // A complete source is set first and then loses one key, so the missing maximum is
             // the only thing wrong with it.
             p.setSources({battery(50, 100)});
             p.setValue(0, "Max Capacity", std::nullopt);
         },
         -1},
        {"a maximum of 0", [](auto& p) { p.setSources({battery(0, 0)}); }, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The availability and the list override outlast a row. Left in place, "no snapshot" would
        // turn every later row into -1, and those rows would pass for the wrong reason.
        power->setSnapshotAvailable(true);
        power->setListOverride(std::nullopt);
        row.set(*power);
        EXPECT_EQ(TriggerService::batteryPercentage(), row.level);
    }
}

TEST_F(TriggerServiceTest, UnreadableLevelsLeaveTheEdgeAlone) {
    changeSettings([](TovelinSettings& s) { s.showOnLowBattery = true; });
    triggers().startBatteryMonitor();
    nextCheckSees(15);
    EXPECT_TRUE(triggers().wasBelowThreshold);
    // An unreadable level must count neither as low nor as recovered. If it cleared the flag, the
    // next low reading would fire a second time for the same discharge.
    power->setSnapshotAvailable(false);
    desktop.runFor(60);
    EXPECT_TRUE(triggers().wasBelowThreshold);
    changeSettings([](TovelinSettings& s) { s.showOnLowBattery = false; });
    // The snapshot comes back before the next check, so the switched-off setting is what stops it.
    // A level of 80 that was evaluated would clear the flag.
    power->setSnapshotAvailable(true);
    nextCheckSees(80);  // the check stops at the setting
    EXPECT_TRUE(triggers().wasBelowThreshold);
    EXPECT_EQ(shows(), 1);
}

TEST_F(TriggerServiceTest, ListedLaunchesFireWithTheirBundleIdentifier) {
    TovelinProfile music = saveProfile("Music");
    auto launch = [&](const std::string& bundleIdentifier) {
        platform::desktop::ApplicationSpec spec;
        spec.bundleIdentifier = bundleIdentifier;
        spec.name = "Launched";
        desktop.desktop().launch(spec);
        // Lets the launch notification and the work it queues finish before the caller looks at
        // the log.
        desktop.runUntilIdle();
    };
    // The application is listed while showOnAppLaunch is still off, which shows that the list
    // alone is not enough.
    changeSettings([](TovelinSettings& s) { s.triggerApps = {"com.example.player"}; });
    launch("com.example.player");  // the trigger is off: nothing, not even a line
    EXPECT_TRUE(logLines("TriggerService").empty());

    changeSettings([&](TovelinSettings& s) {
        s.showOnAppLaunch = true;
        s.appLaunchTriggerAction = TriggerAction::applyProfile;
        s.appLaunchTriggerProfileId = music.id;
    });
    launch("com.example.Player");  // another identifier in letter case only
    launch("com.example.editor");
    EXPECT_EQ(applications("Music", "app-launch:com.example.player"), 0);
    launch("com.example.player");
    EXPECT_EQ(applications("Music", "app-launch:com.example.player"), 1);
    EXPECT_TRUE(logged("TriggerService", "App trigger: com.example.player launched"));

    // Every launch fires; the profile workflow filters a second one within 5 s.
    launch("com.example.player");
    EXPECT_EQ(applications("Music", "app-launch:com.example.player"), 1);
    // Six seconds carry the clock past the workflow's 5 s window, so the next launch is applied
    // again.
    desktop.runFor(6);
    launch("com.example.player");
    EXPECT_EQ(applications("Music", "app-launch:com.example.player"), 2);

    // A notification without a usable application is ignored.
    desktop.desktop().postWorkspaceNotification(
        platform::system::WorkspaceNotification::didLaunchApplication, platform::UserInfo());
    // The key is present but holds text instead of an application, unlike the empty user info
    // posted just before.
    desktop.desktop().postWorkspaceNotification(
        platform::system::WorkspaceNotification::didLaunchApplication,
        platform::UserInfo{{platform::system::WorkspaceNotification::applicationKey, "pid"}});
    desktop.runUntilIdle();
    // One line for each of the three launches of the listed player after the switch-on. The launch
    // filtered by the workflow is among them, because the trigger logs before the workflow
    // decides. The two other identifiers and both bare notifications add none.
    EXPECT_EQ(logLines("TriggerService").size(), 3u);
}

TEST_F(TriggerServiceTest, NothingActsBeforeTheManagerLink) {
    // Drops only the service's link; the fixture still owns the manager, so its settings can be
    // changed as usual.
    manager->triggerService->menuBarManager.reset();
    changeSettings([](TovelinSettings& s) {
        s.showOnLowBattery = true;
        s.showOnAppLaunch = true;
        s.triggerApps = {"com.example.player"};
    });
    power->setLevel(5);
    // Called directly, so no timer or started monitor is needed to reach the check.
    triggers().checkBattery();
    platform::desktop::ApplicationSpec spec;
    spec.bundleIdentifier = "com.example.player";
    desktop.desktop().launch(spec);
    desktop.runUntilIdle();
    EXPECT_EQ(shows(), 0);
    // The low level must not be used up while there is no manager to act on it, so the flag stays
    // clear and the edge remains available.
    EXPECT_FALSE(triggers().wasBelowThreshold);
}

}  // namespace
}  // namespace tovelin::test
