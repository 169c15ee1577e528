// What runs before the own items exist: the one-time corruption repair, the display-width
// validation, seeding, the forced anchors of a fresh install, the two recovery operations, and
// the autosave version's cycle.
#include "StatusItemsTestSupport.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ProcessContext.h"

namespace tovelin {
namespace {

using namespace platform;
using test::StatusItemsTest;
using Controller = StatusBarController;

// Hands the scenario on to the base fixture, so a derived fixture changes the screens simply by
// passing another one. The default laptop's screen is 1512 wide, the width on which the expected
// values of the tests without their own scenario rest.
class StartupRecoveryTest : public StatusItemsTest {
  protected:
    explicit StartupRecoveryTest(platform::desktop::Scenario scenario = test::notchedLaptop())
        : StatusItemsTest(std::move(scenario)) {}

    // Plays the part of an earlier launch: the start-up validation compares this width with that
    // of the current screen.
    static void setCalibrated(double width) { Controller::setCalibratedScreenWidth(width); }
    // Passes the width explicitly and no screen, so a test can plant a backup for a width other
    // than the one in use.
    static void storeBackup(double width, double main, double separator) {
        Controller::writePositionBackup(std::nullopt, width, main, separator);
    }
};

TEST(AutosaveVersionTest, TheCycleRunsFromSevenToNinetyNine) {
    struct Case {
        std::int64_t version, next;
    };
    // Versions below 7 count as 7, so -3, 0 and 6 are all followed by 8. At 99 the cycle returns
    // to 7, and a value beyond the range, such as 150, lands there too.
    const Case rows[] = {{-3, 8}, {0, 8},   {3, 8},   {6, 8},  {7, 8},
                         {8, 9},  {42, 43}, {98, 99}, {99, 7}, {150, 7}};
    for (const Case& row : rows) {
        SCOPED_TRACE(row.version);
        EXPECT_EQ(Controller::nextAutosaveVersion(row.version), row.next);
    }
}

TEST_F(StartupRecoveryTest, TheMigrationRepairsKnownCorruptionOnce) {
    // A corrupt main position in the host domain only.
    setHost(positionKey(Controller::hostPreferenceName(Controller::mainAutosaveName())),
            PropertyList(-40));
    // A stored visibility override for the version 7 main item, which the repair has to remove
    // along with the bad position.
    setApplication("NSStatusItem Visible Tovelin_Main_v7", PropertyList(false));
    Controller::applyPositionRecoveryMigrationIfNeeded();
    EXPECT_TRUE(logged("StatusBarPositionStore",
                       "Applying status item position recovery for known corrupted state"));
    // The launch-safe pair took the corrupt value's place, and the overrides are gone.
    EXPECT_EQ(hostPosition(Controller::mainAutosaveName()), 180);
    EXPECT_TRUE(Controller::visibilityOverrideSnapshots().empty());
    // The repair leaves all of these flags set, including those of the numbered position
    // migrations. They are in place when the second call below is made.
    for (const char* key : {"Tovelin_PositionRecovery_Migration_v1", "Tovelin_PositionMigration_v4",
                            "Tovelin_PositionMigration_v5", "Tovelin_PositionMigration_v6",
                            "Tovelin_PositionMigration_v7"})
        EXPECT_EQ(UserDefaults::standard().boolean(key), true) << key;

    // Plants the same corruption again. This time it must survive, because the repair runs once
    // and not whenever a bad value turns up.
    setHost(positionKey(Controller::hostPreferenceName(Controller::mainAutosaveName())),
            PropertyList(-40));
    // Drops the messages of the first repair, so that the empty log below speaks for the second
    // call alone.
    logs->clear();
    Controller::applyPositionRecoveryMigrationIfNeeded();
    EXPECT_TRUE(logs->messages("StatusBarPositionStore").empty());
    EXPECT_EQ(hostPosition(Controller::mainAutosaveName()), -40);
}

TEST_F(StartupRecoveryTest, CorruptionTests) {
    const std::string main = Controller::mainAutosaveName();
    const std::string alwaysHidden = Controller::alwaysHiddenSeparatorAutosaveName();
    struct Case {
        const char* name;
        // An empty optional means that the domain holds no value for the item in this row.
        std::optional<PropertyList> application, hostValue;
        bool corrupt, corruptAlwaysHidden;
    };
    // The two checks look for different things. A position of -1 is corrupt for the main item but
    // not for the always-hidden separator, while 150 is the reverse. A bad host value is enough
    // even when the application value is fine, as 300 with -5 shows.
    const Case rows[] = {
        {"fine", PropertyList(300.0), PropertyList(300.0), false, false},
        {"negative application value", PropertyList(-1.0), std::nullopt, true, false},
        {"infinite text", PropertyList("inf"), std::nullopt, true, false},
        {"fine application, negative host", PropertyList(300.0), PropertyList(-5), true, false},
        {"always-hidden at 150", PropertyList(150.0), std::nullopt, false, true},
        {"always-hidden at 250", PropertyList(250.0), std::nullopt, false, false},
        {"always-hidden seed 0", PropertyList(0.0), PropertyList(150), false, true},
        {"nothing stored", std::nullopt, std::nullopt, false, false},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        // Both items get the same values, so each row puts one stored state through both checks.
        for (const std::string& name : {main, alwaysHidden}) {
            // Clears what the previous row left behind; a row without an application value writes
            // none and would otherwise be judged on the old one.
            Controller::removePreferredPosition(name);
            if (row.application)
                setApplication(positionKey(name), *row.application);
            setHost(positionKey(Controller::hostPreferenceName(name)), row.hostValue);
        }
        EXPECT_EQ(Controller::hasCorruptPosition(main), row.corrupt);
        EXPECT_EQ(Controller::hasCorruptAlwaysHiddenSeparatorPosition(alwaysHidden),
                  row.corruptAlwaysHidden);
    }
}

TEST_F(StartupRecoveryTest, FirstRunStampsTheWidth) {
    storeApplicationPair(170, 330);
    // False tells the caller that no reset is needed. No width has been calibrated in this test,
    // so the current one is stamped and the stored pair becomes its backup.
    EXPECT_FALSE(Controller::validateDisplayWidthAtStartup(std::nullopt));
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1512);
    EXPECT_EQ(Controller::readPositionBackup(screen(), "main", 1512), 170);
    EXPECT_TRUE(logged("StatusBarPositionStore",
                       "Display validation: first run, stamping screen width 1512.000000"));
}

// Ordinal seeds are the slots the items had when the program last ran: on the same width no
// backup replaces them (it would move the separator, and every icon it passes changes section).
TEST_F(StartupRecoveryTest, OrdinalSeedsStayOverTheWidthsBackup) {
    setCalibrated(1512);
    // The backup belongs to the current width and differs from the stored pair, so it would show
    // at once if it were restored.
    storeBackup(1512, 180, 340);
    storeApplicationPair(0, 1);
    EXPECT_FALSE(Controller::validateDisplayWidthAtStartup(std::nullopt));
    EXPECT_EQ(currentPair().first, 0);
    EXPECT_EQ(currentPair().second, 1);
    EXPECT_FALSE(logged("StatusBarPositionStore",
                        "Display validation: restored current-width backup over ordinal startup "
                        "seeds"));
}

TEST_F(StartupRecoveryTest, ASmallWidthChangeKeepsThePositionsAndBacksThemUp) {
    // From 1400 to 1512 is a change of 112, or 8 % of the old width.
    setCalibrated(1400);  // 1512 is within 10 %
    storeApplicationPair(170, 330);
    EXPECT_FALSE(Controller::validateDisplayWidthAtStartup(std::nullopt));
    // The old calibration stays, so the next launch is again compared with 1400 and not with 1512.
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1400);
    // The backup is filed under the width in use, 1512, and not under the calibrated 1400.
    EXPECT_EQ(Controller::readPositionBackup(screen(), "separator", 1512), 330);
}

// A single screen 1728 wide. Against a calibrated 1512 the change is 216, about 14 %, so it is too
// large for the small-change rule and the validation has to look at the stored positions.
class WiderScreenTest : public StartupRecoveryTest {
  protected:
    WiderScreenTest()
        : StartupRecoveryTest(test::ScenarioBuilder()
                                  .screen(Rect{0, 0, 1728, 1117})
                                  .builtIn()
                                  .notch()
                                  .systemItems()
                                  .build()) {}
};

// Stored positions are distances from the bar's right end: a pair the new bar still holds keeps
// every icon between the same neighbours.
TEST_F(WiderScreenTest, PixelPositionsThatFitTheNewWidthArePreserved) {
    setCalibrated(1512);
    storeApplicationPair(170, 330);
    EXPECT_FALSE(Controller::validateDisplayWidthAtStartup(std::nullopt));
    EXPECT_EQ(currentPair().first, 170);
    EXPECT_EQ(currentPair().second, 330);
    // The layout is kept and the new width is stamped, so the next launch on this screen sees no
    // change.
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1728);
    EXPECT_TRUE(logged("StatusBarPositionStore",
                       "Display validation: width changed (1512.000000 → 1728.000000) with pixel "
                       "positions that fit the screen — preserving layout"));
}

TEST_F(WiderScreenTest, PixelPositionsBeyondTheNewWidthAreResetToTheLaunchSafePair) {
    setCalibrated(2560);
    // The separator at 1800 lies beyond a bar 1728 wide. The main position would fit, but the pair
    // is judged as a whole.
    storeApplicationPair(170, 1800);
    // The answer is true when the caller has to reset the positions, which the validation does not
    // do itself.
    EXPECT_TRUE(Controller::validateDisplayWidthAtStartup(std::nullopt));
    EXPECT_EQ(Controller::calibratedScreenWidth(), 2560);  // left for the caller
    // The old width's backup was kept for a return to it.
    EXPECT_EQ(UserDefaults::standard().doubleValue("Tovelin_Position_Backup_2560_main"), 170);
    EXPECT_TRUE(logged("StatusBarPositionStore",
                       "Display validation: screen width changed (2560.000000 → 1728.000000) "
                       "with pixel positions on single display — resetting"));

    // The construction then puts the launch-safe pair for 1728 in place of a reset.
    Controller controller;
    // The launch-safe pair is the same 180 and 340 that the tests on the 1512 screen expect.
    EXPECT_EQ(currentPair().first, 180);
    EXPECT_EQ(currentPair().second, 340);
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1728);
}

TEST_F(WiderScreenTest, AStoredBackupOfTheNewWidthIsRestored) {
    setCalibrated(1512);
    storeApplicationPair(170, 330);
    // The stored 170 and 330 would fit the new width as well, so the result shows that a backup
    // made for that width takes precedence over keeping the pair.
    storeBackup(1728, 175, 345);
    EXPECT_FALSE(Controller::validateDisplayWidthAtStartup(std::nullopt));
    EXPECT_EQ(currentPair().first, 175);
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1728);
}

// The seeds 0 and 1 are ranks and not distances, so they mean the same on a bar of any width. The
// validation keeps them and only stamps the new width.
TEST_F(WiderScreenTest, OrdinalPositionsArePreserved) {
    setCalibrated(1512);
    storeApplicationPair(0, 1);
    EXPECT_FALSE(Controller::validateDisplayWidthAtStartup(std::nullopt));
    EXPECT_EQ(currentPair().first, 0);
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1728);
    EXPECT_TRUE(logged("StatusBarPositionStore",
                       "Display validation: width changed (1512.000000 → 1728.000000) with "
                       "ordinal positions — preserving layout"));
}

// The first screen is again 1728 wide, and a second one adjoins it on the right. The expected
// widths below are those of the first.
class TwoScreensTest : public StartupRecoveryTest {
  protected:
    TwoScreensTest()
        : StartupRecoveryTest(test::ScenarioBuilder()
                                  .screen(Rect{0, 0, 1728, 1117})
                                  .builtIn()
                                  .notch()
                                  .systemItems()
                                  .screen(Rect{1728, 0, 1920, 1080})
                                  .build()) {}
};

TEST_F(TwoScreensTest, AMultiDisplayWidthChangePreservesTheLayout) {
    setCalibrated(1512);
    storeApplicationPair(170, 330);
    EXPECT_FALSE(Controller::validateDisplayWidthAtStartup(std::nullopt));
    EXPECT_EQ(currentPair().first, 170);
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1728);
    // The pair would also have been kept on a single screen, since it fits the new width. The
    // message is what proves that the rule for several displays was applied.
    EXPECT_TRUE(logged("StatusBarPositionStore",
                       "Display validation: width changed (1512.000000 → 1728.000000) on "
                       "multi-display setup (2 screens) — preserving layout"));
}

TEST(StartupValidationTest, NoScreenAnswersFalseAndStampsNothing) {
    auto scenario = test::notchedLaptop();
    // The screens must be gone before the desktop is built from the scenario, which is why this
    // test does not use the fixture with its ready-made desktop.
    scenario.screens.clear();
    test::TestDesktop desktop(scenario);
    EXPECT_FALSE(Controller::validateDisplayWidthAtStartup(std::nullopt));
    // Zero is what an unstamped width reads as.
    EXPECT_EQ(Controller::calibratedScreenWidth(), 0);
    EXPECT_FALSE(Controller::applyLaunchSafeRecoveryPositions(std::nullopt));
}

TEST_F(StartupRecoveryTest, SeedingFillsOnlyWhatIsMissing) {
    // Nothing is stored yet, so both seeds are written: 0 for the main item and 1 for the
    // separator, which also shows in the host domain.
    Controller::seedOrdinalPositionsIfMissing();
    EXPECT_EQ(currentPair().first, 0);
    EXPECT_EQ(hostPosition(Controller::separatorAutosaveName()), 1);
    EXPECT_TRUE(logged("StatusBarPositionRecoveryStore", "Seeding main position (main=0)"));
    storeApplicationPair(300, 400);
    // Takes away the separator's earlier host seed, so that the unusable text stored next is all
    // that is left of its position.
    setHost(positionKey(Controller::hostPreferenceName(Controller::separatorAutosaveName())),
            std::nullopt);
    setApplication(positionKey(Controller::separatorAutosaveName()), PropertyList("nan"));
    Controller::seedOrdinalPositionsIfMissing();  // a value that is not finite counts as missing
    // The two items are judged one by one: the main position of 300 stays while the separator
    // alone is seeded again.
    EXPECT_EQ(currentPair().first, 300);
    EXPECT_EQ(currentPair().second, 1);
    // With the log emptied, the message expected below can come only from the third call, which
    // finds both positions usable.
    logs->clear();
    Controller::seedOrdinalPositionsIfMissing();
    EXPECT_TRUE(
        logged("StatusBarPositionRecoveryStore", "Preserving existing main/separator positions"));
}

class ForceAnchorTest : public StartupRecoveryTest {
  protected:
    // Under a test host the launch check answers false unless the environment overrides it, and
    // the settings file would never be consulted. The flag is therefore off by default in these
    // tests.
    ForceAnchorTest() { desktop.context().isRunningUnderTestHost = false; }

    // A failed ASSERT leaves only this helper and not the calling test, which goes on with
    // whatever file is there.
    void writeSettings(const std::string& text) {
        const std::string folder = desktop.context().applicationSupportDirectory() + "/Tovelin";
        ASSERT_TRUE(FileSystem::current()->createDirectory(folder, true));
        ASSERT_TRUE(FileSystem::current()->writeFile(folder + "/settings.json", text));
    }
};

TEST_F(ForceAnchorTest, TheSettingsFileDecidesWithoutTheEnvironment) {
    struct Case {
        const char* name;
        std::optional<std::string> settings;
        bool expected;
    };
    // Settings that cannot be read as an object force the anchors. An object without the
    // onboarding key belongs to an existing installation and does not, while a key with a
    // non-Boolean value counts as not onboarded. The row without a file must stay first, because
    // the rows share one desktop and none of them deletes the file.
    const Case rows[] = {
        {"no settings file", std::nullopt, true},
        {"not JSON", "{broken", true},
        {"not an object", "[true]", true},
        {"legacy settings", "{\"autoRehide\": true}", false},
        {"empty object", "{}", false},
        {"first launch", "{\"hasCompletedOnboarding\": false}", true},
        {"onboarded", "{\"hasCompletedOnboarding\": true}", false},
        {"not a Boolean", "{\"hasCompletedOnboarding\": \"yes\"}", true},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.settings)
            writeSettings(*row.settings);
        EXPECT_EQ(Controller::shouldForceAnchorOnLaunch(), row.expected);
    }
    EXPECT_TRUE(logged("StatusBarPositionRecoveryStore",
                       "Legacy settings detected (missing hasCompletedOnboarding)"));
}

TEST_F(ForceAnchorTest, TheEnvironmentAndTheTestHostComeFirst) {
    // On their own these settings would force the anchors, so each false below must come from
    // something that ranks above them.
    writeSettings("{\"hasCompletedOnboarding\": false}");
    desktop.context().environment["TOVELIN_FORCE_ANCHOR_ON_LAUNCH"] = "0";
    EXPECT_FALSE(Controller::shouldForceAnchorOnLaunch());
    // The override and the test host now disagree, and the override wins.
    desktop.context().environment["TOVELIN_FORCE_ANCHOR_ON_LAUNCH"] = "1";
    desktop.context().isRunningUnderTestHost = true;
    EXPECT_TRUE(Controller::shouldForceAnchorOnLaunch());
    desktop.context().environment.erase("TOVELIN_FORCE_ANCHOR_ON_LAUNCH");
    EXPECT_FALSE(Controller::shouldForceAnchorOnLaunch());
    desktop.context().isRunningUnderTestHost = false;
    // The test runner's variable marks a test host by itself, even with the context's flag
    // switched off.
    desktop.context().environment["XCTestConfigurationFilePath"] = "/tmp/x";
    EXPECT_FALSE(Controller::shouldForceAnchorOnLaunch());
}

TEST_F(ForceAnchorTest, AFreshInstallForcesTheAnchorsOverStoredPositions) {
    // No settings file is written, which counts as a fresh install. The pair would fit the 1512
    // screen, so it is replaced for that reason and not for being out of range.
    storeApplicationPair(600, 700);
    Controller controller;
    EXPECT_EQ(currentPair().first, 0);
    EXPECT_EQ(currentPair().second, 1);
    // The forced start also stamps the width, so the next launch has something to compare with.
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1512);
    EXPECT_TRUE(logged("StatusBarPositionRecoveryStore",
                       "Onboarding startup: forcing main/separator anchor seeds near Control "
                       "Center"));
}

TEST_F(StartupRecoveryTest, StartupRecoveryPrefersBackupThenReanchorThenLaunchSafe) {
    const std::string alwaysHidden = Controller::alwaysHiddenSeparatorAutosaveName();
    const double seed = Controller::alwaysHiddenSeparatorSeedPosition(screen());

    // Preserving: nothing moves, the always-hidden separator is seeded when asked.
    storeApplicationPair(400, 470);
    // The first argument asks to preserve the positions, the last one to seed the always-hidden
    // separator.
    Controller::applyStartupPositionRecovery(true, std::nullopt, true);
    EXPECT_EQ(currentPair().first, 400);
    EXPECT_EQ(Controller::storedPosition(alwaysHidden), seed);

    // A backup of the current width wins.
    storeBackup(1512, 175, 330);
    // The same stored pair is no longer preserved, and the backup's main position of 175 replaces
    // 400.
    Controller::applyStartupPositionRecovery(false, std::nullopt, false);
    EXPECT_EQ(currentPair().first, 175);
    EXPECT_TRUE(logged("StatusBarPositionRecoveryStore",
                       "Recovered startup positions from current-width display backup"));

    // Without one, explicit positions are re-anchored toward Control Center.
    Controller::removeAllPositionBackups();
    // The previous step overwrote the pair, so it is stored again. With the backups removed as
    // well, recovery has to work from these explicit positions.
    storeApplicationPair(400, 470);
    Controller::applyStartupPositionRecovery(false, std::nullopt, false);
    // Re-anchoring moves the main item to 180 and keeps the distance to the separator: 470 - 400 =
    // 70, and 180 + 70 = 250.
    EXPECT_EQ(currentPair().first, 180);
    EXPECT_EQ(currentPair().second, 250);

    // Seeds are neither: the launch-safe pair.
    Controller::removeAllPositionBackups();
    // Ordinal seeds hold no distance worth keeping, so there is nothing to re-anchor. The
    // separator then lands at 340, against 250 in the step before.
    storeApplicationPair(0, 1);
    Controller::applyStartupPositionRecovery(false, std::nullopt, false);
    EXPECT_EQ(currentPair().second, 340);
    EXPECT_TRUE(
        logged("StatusBarPositionRecoveryStore", "Applied launch-safe startup recovery positions"));
}

TEST(StartupRecoveryNoScreenTest, WithoutAScreenTheSeedsAreOrdinal) {
    auto scenario = test::notchedLaptop();
    scenario.screens.clear();
    test::TestDesktop desktop(scenario);
    Controller::setPreferredPosition(400, Controller::mainAutosaveName());
    // Even a call that asks to preserve replaces the stored 400 when there is no screen. The
    // always-hidden separator is seeded too, although the last argument does not ask for it.
    Controller::applyStartupPositionRecovery(true, std::nullopt, false);
    EXPECT_EQ(Controller::storedPosition(Controller::mainAutosaveName()), 0);
    EXPECT_EQ(Controller::storedPosition(Controller::separatorAutosaveName()), 1);
    EXPECT_EQ(Controller::storedPosition(Controller::alwaysHiddenSeparatorAutosaveName()),
              Controller::kFarLeftSeed);
}

TEST_F(StartupRecoveryTest, TheResetStartsAFreshNamespace) {
    // The last version of the cycle, so the reset has to wrap round to 7. It is set before
    // anything is stored, because the item names depend on it.
    setApplication("Tovelin_AutosaveVersion", PropertyList(99));
    for (const std::string& name : Controller::autosaveNames(99))
        Controller::setPreferredPosition(300, name);
    // This backup matches the current width but must not be restored: the reset is expected to
    // arrive at 180 and not at 175.
    storeBackup(1512, 175, 330);
    setCalibrated(1512);
    setApplication("NSStatusItem Visible Tovelin_Main_v99", PropertyList(false));

    Controller::resetPersistentStatusItemState(true, std::nullopt, true);

    EXPECT_EQ(Controller::autosaveVersion(), 7);
    // No position may stay behind under the old names, or it would come back once the cycle
    // reaches version 99 again.
    for (const std::string& name : Controller::autosaveNames(99))
        EXPECT_FALSE(Controller::storedPosition(name)) << name;
    EXPECT_TRUE(Controller::visibilityOverrideSnapshots().empty());
    // The launch-safe pair (and its backup, and the width) under the new names.
    EXPECT_EQ(currentPair().first, 180);
    // The old backup of 175 for this width has been replaced, so a later recovery from the backup
    // also finds the launch-safe value.
    EXPECT_EQ(Controller::readPositionBackup(screen(), "main", 1512), 180);
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1512);
    EXPECT_TRUE(Controller::storedPosition(Controller::alwaysHiddenSeparatorAutosaveName()));
    EXPECT_TRUE(logged("StatusBarPositionRecoveryStore",
                       "Reset persistent status item state to a startup-safe baseline with fresh "
                       "autosave namespace v7"));

    // A missing version is followed by 8.
    ASSERT_TRUE(UserDefaults::standard().removeObject("Tovelin_AutosaveVersion"));
    Controller::resetPersistentStatusItemState(false, std::nullopt, true);
    EXPECT_EQ(Controller::autosaveVersion(), 8);
}

}  // namespace
}  // namespace tovelin
