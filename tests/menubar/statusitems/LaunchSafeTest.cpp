// Safe main-icon/separator pairs, the launch-safe anchors, re-anchoring, and the width backups:
// saving, restoring, widening, discarding, capturing, and the same-display divider guard.
#include "StatusItemsTestSupport.h"

namespace tovelin {
namespace {

using namespace platform;
using test::StatusItemsTest;
using Controller = StatusBarController;
using Pair = std::pair<double, double>;

// The plain rows fit an anchor of 0.075 × W held between 60 and 160: 1920 gives 144, 1000 gives
// 75, and 2560 would give 192 but stops at 160. The gap is a share of the width with a floor and a
// ceiling, and the plain floor is not one number: 1920 gets 220 where 1000 and 700 get 160. Both
// notched rows end at the anchor 180 with the gap 160.
TEST(LaunchSafeRulesTest, LaunchSafePairs) {
    struct Case {
        bool notched;
        double width;
        // Empty when the width has no room for a pair. At 200 the separator would stand at 60 +
        // 160 = 220 and is cut to 200 − 24 = 176, still right of 60 in value, so a pair remains.
        // At 80 the limit is 56, less than the anchor 60, and there is no pair at all.
        std::optional<Pair> expected;
    };
    const Case rows[] = {
        {true, 1512, Pair{180, 340}},                                  // 0.09 × 1512 raised to 160
        {false, 1920, Pair{144, 364}},                                 // 0.1 × 1920 raised to 220
        {false, 2560, Pair{160, 416}},                                 // 256 kept
        {true, 1728, Pair{180, 340}},                                  // 155.52 raised to 160
        {false, 1000, Pair{75, 235}},  {false, 3000, Pair{160, 420}},  // the gap is lowered to 260
        {false, 700, Pair{60, 220}},                                   // 52.5 raised to 60
        {false, 200, Pair{60, 176}},  // the separator is held within W − 24
        {false, 80, std::nullopt},    // W − 24 is left of the anchor
        {false, 0, std::nullopt},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + (row.notched ? " notched" : ""));
        EXPECT_EQ(Controller::launchSafePositions(row.notched, row.width), row.expected);
    }
}

// A pair is safe when the main position is at most the launch-safe anchor, the separator is larger
// than it and at most W − 24, and neither value is a seed. The positions are distances from the
// right end of the bar, so a larger number lies further left.
TEST(LaunchSafeRulesTest, SafePairs) {
    struct Case {
        const char* name;
        std::optional<double> main, separator;
        double width;
        bool notched;
        bool expected;
    };
    // Both limits are inclusive. On the plain 1920 screen the main icon may stand exactly at 144
    // and the separator exactly at 1920 − 24 = 1896; one point more, 1897, fails. A missing half
    // or a width of zero makes the pair unsafe instead of skipping the check.
    const Case rows[] = {
        {"launch-safe", 180, 340, 1512, true, true},
        {"main beyond the notch anchor", 200, 300, 1512, true, false},
        {"main at the plain anchor", 144, 1896, 1920, false, true},
        {"separator beyond W - 24", 144, 1897, 1920, false, false},
        {"out of order", 150, 140, 1920, false, false},
        {"ordinal seeds", 0, 1, 1512, true, false},
        {"far-left seed", 100, 10000, 1512, true, false},
        {"missing", std::nullopt, 300, 1512, true, false},
        {"no width", 100, 200, 0, false, false},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Controller::isSafePair(row.main, row.separator, row.width, row.notched),
                  row.expected);
    }
}

// Re-anchoring moves the main icon to the anchor and carries the gap along, so the user's spacing
// survives: (400, 470) on the laptop becomes 180 and 180 + 70 = 250. The gap is not widened to the
// launch gap here; that happens when a backup is restored.
TEST(LaunchSafeRulesTest, Reanchoring) {
    struct Case {
        const char* name;
        double main, separator, width;
        bool notched;
        std::optional<Pair> expected;
    };
    // The carried gap is held to at least 24 and to the room left of the anchor: 10 becomes 24,
    // giving 75 + 24 = 99, and 1600 is cut so that the separator stops at 1000 − 24 = 976. A main
    // icon already nearer the right end than the anchor, a reversed pair and a far-left seed give
    // no result.
    const Case rows[] = {
        {"notched 1512", 400, 470, 1512, true, Pair{180, 250}},
        {"plain 1000, small gap", 100, 110, 1000, false, Pair{75, 99}},
        {"main right of the anchor", 50, 110, 1000, false, std::nullopt},
        {"gap beyond the room", 300, 1900, 1000, false, Pair{75, 976}},
        {"out of order", 400, 300, 1512, true, std::nullopt},
        {"far-left seed", 400, 10000, 1512, true, std::nullopt},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Controller::reanchoredPositions(row.main, row.separator, row.width, row.notched),
                  row.expected);
    }
}

class BackupTest : public StatusItemsTest {
  protected:
    // Takes the desktop as a parameter so that a derived fixture can use the same helpers on
    // another screen. The default is the 1512-point laptop with a camera housing, whose anchor is
    // 180.
    explicit BackupTest(platform::desktop::Scenario scenario = test::notchedLaptop())
        : StatusItemsTest(std::move(scenario)) {}

    // Writes the width-only keys straight into the defaults, because saveCurrentWidthBackup would
    // refuse the unsafe pairs that several tests need. The ASSERTs return from this helper alone:
    // after a failed write the calling test still runs on.
    void storeBackup(double width, double main, double separator) {
        auto defaults = UserDefaults::standard();
        ASSERT_TRUE(defaults.set(Controller::positionBackupKey(width, "main"), PropertyList(main)));
        ASSERT_TRUE(defaults.set(Controller::positionBackupKey(width, "separator"),
                                 PropertyList(separator)));
    }
    // Reads through the store and not from the raw keys, so a value scoped to the display wins
    // over the width-only one that storeBackup wrote. It shows what a later restore would find.
    std::pair<std::optional<double>, std::optional<double>> backup(double width) {
        return {Controller::readPositionBackup(screen(), "main", width),
                Controller::readPositionBackup(screen(), "separator", width)};
    }
};

// Restoring repairs a backup before using it, and writes the repaired pair back so that the next
// restore finds it in order. Re-anchoring and widening combine: (400, 470) first becomes (180,
// 250) with its gap of 70, and the gap is then raised to 160, giving (180, 340). A reversed pair
// cannot be repaired and is deleted.
TEST_F(BackupTest, RestoringTheNotchedLaptopsBackup) {
    struct Case {
        const char* name;
        Pair stored;
        // The return value tells whether a pair was put in place, not whether the stored one was
        // safe: the re-anchored row returns true as well.
        bool restored;
        std::optional<Pair> current;
        std::optional<Pair> backupAfter;
        const char* line;
    };
    const Case rows[] = {
        {"safe, kept as it is",
         {175.7, 250},
         true,
         Pair{175.7, 250},
         Pair{175.7, 250},
         "Display validation: restored backup positions for width 1512"},
        {"narrow legacy, widened",
         {180, 250},
         true,
         Pair{180, 340},
         Pair{180, 340},
         "Display validation: widened legacy narrow recovery backup for width"},
        {"main too far left, re-anchored",
         {400, 470},
         true,
         Pair{180, 340},
         Pair{180, 340},
         "Display validation: reanchored unsafe backup for width"},
        {"out of order, discarded",
         {400, 300},
         false,
         std::nullopt,
         std::nullopt,
         "Display validation: discarding unsafe backup for width"},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one desktop, so each starts from empty stores. A scoped backup left by an
        // earlier row would win over the width-only pair stored next, and the row would test the
        // wrong numbers.
        Controller::removePreferredPosition(Controller::mainAutosaveName());
        Controller::removePreferredPosition(Controller::separatorAutosaveName());
        Controller::removeAllPositionBackups();
        logs->clear();
        storeBackup(1512, row.stored.first, row.stored.second);
        EXPECT_EQ(Controller::restoreBackupForWidth(screen(), 1512), row.restored);
        if (row.current) {
            EXPECT_EQ(currentPair(), (std::pair<std::optional<double>, std::optional<double>>(
                                         row.current->first, row.current->second)));
            // The restore has to reach the host domain as well as the application's; the separator
            // stands for the pair here.
            EXPECT_EQ(hostPosition(Controller::separatorAutosaveName()), row.current->second);
        } else {
            // The positions were removed at the top of the loop, so an empty value proves that the
            // discarded backup was not applied first and rejected afterwards.
            EXPECT_EQ(currentPair().first, std::nullopt);
        }
        if (row.backupAfter) {
            EXPECT_EQ(backup(1512), (std::pair<std::optional<double>, std::optional<double>>(
                                        row.backupAfter->first, row.backupAfter->second)));
        } else {
            EXPECT_EQ(backup(1512).first, std::nullopt);
        }
        EXPECT_TRUE(logged("StatusBarPositionStore", row.line));
    }
    // Nothing usable stored: false, silently.
    Controller::removeAllPositionBackups();
    logs->clear();
    EXPECT_FALSE(Controller::restoreBackupForWidth(screen(), 1512));
    EXPECT_TRUE(logs->messages("StatusBarPositionStore").empty());
}

class PlainScreenBackupTest : public BackupTest {
  protected:
    // A screen without a housing uses the plain rules: at 1920 the anchor is 144 and the launch
    // gap 220, where the laptop has 180 and 160.
    PlainScreenBackupTest() : BackupTest(test::plainScreen(1920, 1080)) {}
};

// The width argument, not the screen's own width, sets the limits: the second half restores for
// 800 while the screen is 1920 wide. There the anchor is 0.075 × 800 = 60, and 60 + 700 = 760
// stays within 800 − 24 = 776, so the gap is carried over whole.
TEST_F(PlainScreenBackupTest, ReanchoringWidensToTheLaunchGapAndKeepsWideGaps) {
    // 1920 without a housing: (600, 700) moves to the anchor 144, and the gap of 100 is widened.
    storeBackup(1920, 600, 700);
    EXPECT_TRUE(Controller::restoreBackupForWidth(screen(), 1920));
    EXPECT_EQ(currentPair().first, 144);
    EXPECT_EQ(currentPair().second, 364);
    EXPECT_EQ(backup(1920).second, 364);
    // 800 wide: the separator of (200, 900) does not fit; the gap of 700 is kept, not widened.
    storeBackup(800, 200, 900);
    EXPECT_TRUE(Controller::restoreBackupForWidth(screen(), 800));
    EXPECT_EQ(currentPair().first, 60);
    EXPECT_EQ(currentPair().second, 760);
}

// A refused save also deletes the backup already stored for that width, so an old pair cannot come
// back after the positions moved to an unsafe place. Ordinal seeds take the same path but leave no
// log line.
TEST_F(BackupTest, SavingRefusesUnsafePairsAndRemovesTheWidthsBackup) {
    Controller::saveCurrentWidthBackup(180, 340, screen(), 1512);
    EXPECT_EQ(backup(1512).second, 340);
    Controller::saveCurrentWidthBackup(200, 300, screen(), 1512);  // 200 beyond the anchor 180
    EXPECT_EQ(backup(1512).first, std::nullopt);
    EXPECT_TRUE(logged("StatusBarPositionStore",
                       "Display validation: refusing to save unsafe current-width backup"));
    // Stores a good backup again, so that the next save has something to remove; otherwise the
    // empty result would prove nothing. The log is cleared to drop the refusal line written above.
    Controller::saveCurrentWidthBackup(180, 340, screen(), 1512);
    logs->clear();
    Controller::saveCurrentWidthBackup(0, 1, screen(), 1512);  // seeds: removed silently
    EXPECT_EQ(backup(1512).first, std::nullopt);
    EXPECT_TRUE(logs->messages("StatusBarPositionStore").empty());
    EXPECT_FALSE(Controller::hasSafeCurrentWidthBackup(screen()));
}

// Without a screen argument the recovery works for the desktop's one screen, 1512 points wide and
// notched, which gives (180, 340). One call has to leave the preferred positions, the calibrated
// width and the backup in agreement. The main icon is checked in the application domain and the
// separator in the host domain, so both get looked at.
TEST_F(BackupTest, LaunchSafeRecoveryWritesThePairTheBackupAndTheWidth) {
    EXPECT_TRUE(Controller::applyLaunchSafeRecoveryPositions(std::nullopt));
    EXPECT_EQ(applicationPosition(Controller::mainAutosaveName()), 180);
    EXPECT_EQ(hostPosition(Controller::separatorAutosaveName()), 340);
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1512);
    EXPECT_TRUE(Controller::hasSafeCurrentWidthBackup(std::nullopt));
    EXPECT_TRUE(logged("StatusBarPositionStore",
                       "Applied launch-safe recovery positions for width 1512.000000 "
                       "(main=180.000000, separator=340.000000)"));
}

// (170, 330) is already safe, since 170 is within the anchor 180, and its gap is the full 160, so
// it is restored unchanged. The width comes from the screen, and it is stamped to show which
// display the positions now belong to.
TEST_F(BackupTest, CurrentWidthRestoreStampsTheWidth) {
    storeBackup(1512, 170, 330);
    EXPECT_TRUE(Controller::restoreCurrentWidthBackup(std::nullopt));
    EXPECT_EQ(Controller::calibratedScreenWidth(), 1512);
    EXPECT_EQ(currentPair().first, 170);
}

// Works on the positions in use instead of a backup, and keeps the gap of 70 as it is: 250, where
// restoring a backup of (400, 470) would end at 340.
TEST_F(BackupTest, ReanchoringTheCurrentPositionsTowardControlCenter) {
    storeApplicationPair(400, 470);
    EXPECT_TRUE(Controller::reanchorPersistedPositionsTowardControlCenter(std::nullopt, 1512));
    EXPECT_EQ(currentPair().first, 180);
    EXPECT_EQ(currentPair().second, 250);
    // (180, 250) is safe, so it became the backup too.
    EXPECT_EQ(backup(1512).second, 250);
    // The main icon now stands at the anchor 180, so a second call finds nothing to move and
    // returns false. Repeated calls therefore do not shift the pair further.
    EXPECT_FALSE(Controller::reanchorPersistedPositionsTowardControlCenter(std::nullopt, 1512));
}

// Seeds are settled first: they return true and store nothing. Otherwise a safe application pair
// wins, then safe overrides, then a safe host pair; with none of these the result is false. A
// backup taken from the host pair is also written over the unsafe application pair. Safe overrides
// are written there too when a host pair exists, but without one the application keeps (400, 500).
TEST_F(BackupTest, CaptureChoosesItsCandidate) {
    struct Case {
        const char* name;
        std::optional<Pair> application;
        std::optional<Pair> hostPair;
        // Measured distances, passed separately because one of them may be missing. A lone 400 is
        // ignored as invalid, and the log prints the missing half as -1.
        std::optional<double> overrideMain, overrideSeparator;
        bool result;
        std::optional<Pair> backupAfter;
        // The loop reads this without a check, so a new row has to fill it, even where the capture
        // leaves the application pair alone.
        std::optional<Pair> applicationAfter;
        const char* line;
    };
    const Case rows[] = {
        {"safe application pair",
         Pair{170, 330},
         Pair{150, 300},
         {},
         {},
         true,
         Pair{170, 330},
         Pair{170, 330},
         nullptr},
        {"safe host pair is promoted",
         Pair{400, 500},
         Pair{150, 300},
         {},
         {},
         true,
         Pair{150, 300},
         Pair{150, 300},
         "Display validation: promoted safe ByHost"},
        // The stored pair is what the status bar orders the items by: it wins over measured
        // distances.
        {"safe overrides behind a safe application pair", Pair{170, 330}, std::nullopt, 160.0,
         320.0, true, Pair{170, 330}, Pair{170, 330}, nullptr},
        {"safe overrides", Pair{400, 500}, std::nullopt, 160.0, 320.0, true, Pair{160, 320},
         Pair{400, 500}, nullptr},
        {"safe overrides promote over an unsafe application pair", Pair{400, 500}, Pair{150, 300},
         160.0, 320.0, true, Pair{160, 320}, Pair{160, 320},
         "Display validation: promoted safe ByHost"},
        {"unsafe overrides fall back to the stored pair", Pair{170, 330}, std::nullopt, 400.0,
         std::nullopt, true, Pair{170, 330}, Pair{170, 330},
         "Display validation: ignoring invalid override positions during current-width backup "
         "capture (main=400.000000, separator=-1.000000)"},
        {"nothing safe",
         Pair{400, 500},
         std::nullopt,
         {},
         {},
         false,
         std::nullopt,
         Pair{400, 500},
         nullptr},
        // Ordinal seeds are where the items stand (the stored positions follow their slots):
        // neither the launch-safe anchors nor a measured pair replace them, and they need no
        // backup.
        {"ordinal seeds stay",
         Pair{0, 1},
         std::nullopt,
         {},
         {},
         true,
         std::nullopt,
         Pair{0, 1},
         nullptr},
        {"ordinal seeds stay under measured distances", Pair{0, 1}, std::nullopt, 164.0, 193.0,
         true, std::nullopt, Pair{0, 1}, nullptr},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string main = Controller::mainAutosaveName();
        const std::string separator = Controller::separatorAutosaveName();
        Controller::removePreferredPosition(main);
        Controller::removePreferredPosition(separator);
        Controller::removeAllPositionBackups();
        logs->clear();
        if (row.application)
            storeApplicationPair(row.application->first, row.application->second);
        if (row.hostPair) {
            // Writes the host domain by itself. setPreferredPosition would write both domains, and
            // the rows need an application pair that differs from the host's.
            setHost(positionKey(Controller::hostPreferenceName(main)),
                    PropertyList(row.hostPair->first));
            setHost(positionKey(Controller::hostPreferenceName(separator)),
                    PropertyList(row.hostPair->second));
        }
        EXPECT_EQ(Controller::captureCurrentWidthBackup(std::nullopt, row.overrideMain,
                                                        row.overrideSeparator),
                  row.result);
        const auto backupAfter = backup(1512);
        if (row.backupAfter) {
            EXPECT_EQ(backupAfter.first, row.backupAfter->first);
            EXPECT_EQ(backupAfter.second, row.backupAfter->second);
        } else {
            EXPECT_EQ(backupAfter.first, std::nullopt);
        }
        EXPECT_EQ(applicationPosition(main), row.applicationAfter->first);
        EXPECT_EQ(applicationPosition(separator), row.applicationAfter->second);
        // A row without a line makes no claim about the log; it does not assert silence.
        if (row.line) {
            EXPECT_TRUE(logged("StatusBarPositionBackupCaptureStore", row.line));
        }
    }
}

// A safe backup is at hand, yet the capture neither restores it over the seeds (0, 1) nor reports
// a failure. Putting (170, 330) back would move items that stand where their slots placed them.
TEST_F(BackupTest, CaptureLeavesOrdinalSeedsAloneOverABackup) {
    storeBackup(1512, 170, 330);
    storeApplicationPair(0, 1);
    EXPECT_TRUE(Controller::captureCurrentWidthBackup(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(currentPair(), (std::pair<std::optional<double>, std::optional<double>>{0, 1}));
    EXPECT_FALSE(logged("StatusBarPositionBackupCaptureStore",
                        "Display validation: restored current-width backup over app-domain "
                        "ordinal preferred positions"));
}

// The three refused calls each change one argument of the accepted one: the width is another
// display's, the main icon at 170 is within the anchor 180, or the separator at 1600 is beyond
// 1512 − 24 = 1488. The accepted 420 is past the anchor, so isSafePair would reject it; the guard
// puts it back because the user chose it. The logged old value 180 also shows that the refusals
// had moved nothing.
TEST_F(BackupTest, DividerGuardPutsBackAnExplicitDividerOnTheSameDisplay) {
    storeApplicationPair(180, 340);  // what a recovery wrote over the user's divider
    EXPECT_FALSE(Controller::restoreExplicitDividerIfLaundered(420, 600, std::nullopt, 1920));
    EXPECT_FALSE(Controller::restoreExplicitDividerIfLaundered(170, 600, std::nullopt, 1512));
    EXPECT_FALSE(Controller::restoreExplicitDividerIfLaundered(420, 1600, std::nullopt, 1512));
    EXPECT_TRUE(Controller::restoreExplicitDividerIfLaundered(420, 600, std::nullopt, 1512));
    EXPECT_EQ(currentPair().first, 420);
    EXPECT_EQ(currentPair().second, 600);
    EXPECT_TRUE(logged("StatusBarPositionRecoveryStore",
                       "FM-2 chokepoint: restored explicit divider (main 180.000000 -> "
                       "420.000000)"));
    // The divider now stands where it was: nothing to put back.
    EXPECT_FALSE(Controller::restoreExplicitDividerIfLaundered(420, 600, std::nullopt, 0));
}

}  // namespace
}  // namespace tovelin
