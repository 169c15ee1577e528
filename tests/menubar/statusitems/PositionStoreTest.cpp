// The position store's value rules: parsing, both domains, host names, flags, overrides, frame
// predicates, backup keys and tokens, the layout snapshot and the purge.
#include <limits>
#include <nlohmann/json.hpp>

#include "HealthSnapshots.h"
#include "StatusItemsTestSupport.h"
#include "menubar/statusitems/StatusItemHealth.h"

namespace tovelin {
namespace {

using namespace platform;
using test::StatusItemsTest;
using Controller = StatusBarController;

class PositionStoreTest : public StatusItemsTest {};

// Numbers of several stored kinds are accepted, and text is trimmed of blanks and newlines but
// must be a number to its last character, so "812px" gives nothing instead of 812. A Boolean is
// refused, or a stray true could pass for position 1. Negative values parse here; judging the
// range is left to the callers.
TEST_F(PositionStoreTest, PositionValues) {
    struct Case {
        const char* name;
        std::optional<PropertyList> value;
        std::optional<double> expected;
    };
    const Case rows[] = {
        {"real", PropertyList(812.5), 812.5},
        {"integer", PropertyList(640), 640.0},
        {"unsigned", PropertyList(std::uint64_t{7}), 7.0},
        {"text with blanks", PropertyList(" 812.5\n"), 812.5},
        {"text with a plus", PropertyList("+20"), 20.0},
        {"negative text", PropertyList("-40"), -40.0},
        {"text with a unit", PropertyList("812px"), std::nullopt},
        {"empty text", PropertyList(""), std::nullopt},
        {"Boolean", PropertyList(true), std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Controller::positionValue(row.value), row.expected);
    }
}

// The host form lowers the letter after the underscore and appends _v6, whatever version the
// autosave name carries: v8 becomes v8_v6. Names without an underscore, or with nothing after it,
// just get the suffix.
TEST_F(PositionStoreTest, HostNamesAndAutosaveNames) {
    EXPECT_EQ(Controller::hostPreferenceName("Tovelin_Main_v8"), "Tovelin_main_v8_v6");
    EXPECT_EQ(Controller::hostPreferenceName("Tovelin_spacer_3"), "Tovelin_spacer_3_v6");
    EXPECT_EQ(Controller::hostPreferenceName("Plain"), "Plain_v6");
    EXPECT_EQ(Controller::hostPreferenceName("A_"), "A__v6");
    EXPECT_EQ(Controller::alwaysHiddenSeparatorAutosaveName(), "Tovelin_AlwaysHiddenSeparator_v7");
    // A stored version of 0 is read as 7, the same version used when none is stored, so names with
    // v0 do not arise. 12 is taken as it stands.
    setApplication("Tovelin_AutosaveVersion", PropertyList(0));
    EXPECT_EQ(Controller::mainAutosaveName(), "Tovelin_Main_v7");
    setApplication("Tovelin_AutosaveVersion", PropertyList(12));
    EXPECT_EQ(Controller::separatorAutosaveName(), "Tovelin_Separator_v12");
    EXPECT_EQ(Controller::autosaveNames(9),
              (std::vector<std::string>{"Tovelin_Main_v9", "Tovelin_Separator_v9",
                                        "Tovelin_AlwaysHiddenSeparator_v9"}));
}

// The host value is a fallback, used when the application has nothing or something that does not
// parse. An application value that parses hides the host's, even when it is a seed.
TEST_F(PositionStoreTest, ApplicationValueFirstThenHost) {
    const std::string main = Controller::mainAutosaveName();
    setHost(positionKey(Controller::hostPreferenceName(main)), PropertyList(640));
    EXPECT_EQ(Controller::storedPosition(main), 640);
    EXPECT_EQ(Controller::persistedMainPixelPosition(), 640);
    setApplication(positionKey(main), PropertyList(5.0));
    EXPECT_EQ(Controller::storedPosition(main), 5);
    // The seed 5 gives no pixel position, and the host's 640 is not used in its place: the seed
    // still decides where the item stands, so 640 would be a distance that is out of date.
    EXPECT_EQ(Controller::persistedMainPixelPosition(), std::nullopt);  // an ordinal seed
    setApplication(positionKey(main), PropertyList("not a number"));
    EXPECT_EQ(Controller::storedPosition(main), 640);
}

// Uses a fractional value to show that neither domain rounds it. A removal has to clear both
// sides, since storedPosition would otherwise fall back to a host value that was meant to be gone.
TEST_F(PositionStoreTest, WritesAndRemovalsReachBothDomains) {
    const std::string name = Controller::alwaysHiddenSeparatorAutosaveName();
    Controller::setPreferredPosition(1234.5, name);
    EXPECT_EQ(applicationPosition(name), 1234.5);
    EXPECT_EQ(hostPosition(name), 1234.5);
    Controller::removePreferredPosition(name);
    auto [gone, goneHost] = Controller::preferredPositionValues(name);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(goneHost);
}

// Text is trimmed and compared without regard to case, and a number is true unless it is zero, so
// 2 counts as true. An unknown word gives no value instead of false, which lets a caller try
// another source.
TEST_F(PositionStoreTest, PreferenceBools) {
    struct Case {
        std::optional<PropertyList> value;
        std::optional<bool> expected;
    };
    const Case rows[] = {
        {PropertyList(" No "), false},  {PropertyList(1), true},
        {PropertyList(0.0), false},     {PropertyList("yes"), true},
        {PropertyList("TRUE\n"), true}, {PropertyList(2), true},
        {PropertyList("0"), false},     {PropertyList("maybe"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.value ? row.value->description() : "absent");
        EXPECT_EQ(Controller::preferenceBool(row.value), row.expected);
    }
}

TEST_F(PositionStoreTest, SpansDisplaysReadsTheCurrentHostThenAnyHost) {
    auto store = Preferences::current();
    // The ASSERT returns from this lambda alone; the test goes on after a failed write.
    const auto set = [&](Preferences::Host scope, std::optional<PropertyList> value) {
        ASSERT_TRUE(store->setValue("spans-displays", std::move(value), "com.apple.spaces", scope));
    };
    // Nothing stored gives no value, which keeps an unset preference apart from an explicit false.
    EXPECT_EQ(Controller::spansDisplaysPreference(), std::nullopt);
    set(Preferences::Host::any, PropertyList(1));
    EXPECT_EQ(Controller::spansDisplaysPreference(), true);
    set(Preferences::Host::current, PropertyList("no"));
    EXPECT_EQ(Controller::spansDisplaysPreference(), false);
    set(Preferences::Host::current, PropertyList("sometimes"));
    // "sometimes" is no Boolean, so the read moves on to the any-host value 1. A lookup that
    // stopped at the first value present would return nothing here.
    EXPECT_EQ(Controller::spansDisplaysPreference(), true);
}

// Ownership is told by the item name, so Other_Item is neither listed nor cleared although its key
// has the same form. The application's entries come before the host's.
TEST_F(PositionStoreTest, VisibilityOverridesAreListedAndClearedInBothDomains) {
    setApplication("NSStatusItem Visible Tovelin_Main_v7", PropertyList(false));
    setApplication("NSStatusItem VisibleCC Tovelin_Separator_v7", PropertyList("later"));
    setApplication("NSStatusItem Visible Other_Item", PropertyList(false));
    setHost("NSStatusItem Visible Tovelin_main_v7_v6", PropertyList(0));

    // Values that read as Booleans are shown in one form, so the host's 0 appears as false. Text
    // that does not, such as "later", is shown as stored and is still listed and cleared.
    const std::vector<StatusItemVisibilityOverrideSnapshot> expected = {
        {"app", "NSStatusItem Visible Tovelin_Main_v7", "false"},
        {"app", "NSStatusItem VisibleCC Tovelin_Separator_v7", "later"},
        {"currentHost", "NSStatusItem Visible Tovelin_main_v7_v6", "false"},
    };
    EXPECT_EQ(Controller::visibilityOverrideSnapshots(), expected);

    Controller::clearVisibilityOverrides();
    EXPECT_TRUE(Controller::visibilityOverrideSnapshots().empty());
    EXPECT_TRUE(application("NSStatusItem Visible Other_Item"));  // not one of ours
    EXPECT_EQ(count("StatusBarPositionStore", "Cleared persisted NSStatusItem visibility"), 1u);
    Controller::clearVisibilityOverrides();  // nothing left: no line
    EXPECT_EQ(count("StatusBarPositionStore", "Cleared persisted NSStatusItem visibility"), 1u);
}

// An item on the bar has its top edge at the screen's top: 945 + 37 = 982. An invisible item is
// not reported as off the bar, however far away its frame lies, and neither is one without a
// frame.
TEST_F(PositionStoreTest, FramesOffTheMenuBar) {
    const Rect screen{0, 0, 1512, 982};
    struct Case {
        const char* name;
        bool visible;
        std::optional<Rect> frame;
        std::optional<Rect> screenFrame;
        bool expected;
    };
    // The sides have a small margin: an item whose right edge is at -37 + 30 = -7 still passes,
    // while one that starts at 1521, nine points past 1512, does not. For the height, 894 + 37 =
    // 931 leaves 51 points to the top. Without a screen frame the sole sign is a frame of real
    // width whose top edge is at 0 and whose left edge is within a point of the origin.
    const Case rows[] = {
        {"on the bar", true, Rect{1200, 945, 30, 37}, screen, false},
        {"invisible", false, Rect{-5000, 945, 30, 37}, screen, false},
        {"no frame", true, std::nullopt, screen, false},
        {"pushed left", true, Rect{-100, 945, 30, 37}, screen, true},
        {"just within the margin", true, Rect{-37, 945, 30, 37}, screen, false},
        {"right of the screen", true, Rect{1521, 945, 30, 37}, screen, true},
        {"too wide", true, Rect{0, 945, 1000, 37}, screen, true},
        {"51 below the top", true, Rect{1200, 894, 30, 37}, screen, true},
        {"parked at the origin", true, Rect{0, -37, 30, 37}, std::nullopt, true},
        {"parked, a point off", true, Rect{1, -24, 30, 24}, std::nullopt, true},
        {"not parked", true, Rect{2, -24, 30, 24}, std::nullopt, false},
        {"empty at the origin", true, Rect{0, -24, 0, 24}, std::nullopt, false},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Controller::isItemFrameOffMenuBar(row.visible, row.frame, row.screenFrame),
                  row.expected);
    }
}

// The order can be judged only while the items are hidden and attached; in another state the
// answer is false, even if the numbers look right. The four copies each spoil one condition of the
// good readback, so a failure points to that condition.
TEST_F(PositionStoreTest, SeparatorOrderNeedsAHiddenAttachedPair) {
    StatusItemPositionReadback good;
    good.hidingState = HidingState::hidden;
    good.mainOnMenuBar = true;
    good.separatorVisible = true;
    // Far off the left side, as when the separator is stretched to push items out of sight. A
    // large negative origin is therefore valid as long as it is left of the main icon's edge at
    // 1300.
    good.separatorOriginX = -8600;
    good.mainLeftEdgeX = 1300;
    EXPECT_TRUE(Controller::hasValidSeparatorOrder(good));
    auto expanded = good;
    expanded.hidingState = HidingState::expanded;
    auto detached = good;
    detached.mainOnMenuBar = false;
    auto unknown = good;
    unknown.separatorOriginX.reset();
    auto crossed = good;
    crossed.separatorOriginX = 1400;
    for (const auto& readback : {expanded, detached, unknown, crossed})
        EXPECT_FALSE(Controller::hasValidSeparatorOrder(readback));
}

// The width is rounded to whole points, so 1511.6 and 1512 share a backup. An empty token gives
// the width-only key, not a key with two underscores in a row. The token joins the display number,
// the height and whether the top has a safe area, which tells apart displays of equal width.
TEST_F(PositionStoreTest, BackupKeysAndDisplayTokens) {
    EXPECT_EQ(Controller::positionBackupKey(1511.6, "main"), "Tovelin_Position_Backup_1512_main");
    EXPECT_EQ(Controller::scopedPositionBackupKey(1920, "d2-h1080-plain", "separator"),
              "Tovelin_Position_Backup_1920_d2-h1080-plain_separator");
    EXPECT_EQ(Controller::scopedPositionBackupKey(1920, "", "separator"),
              "Tovelin_Position_Backup_1920_separator");
    EXPECT_EQ(Controller::displayBackupToken(screen()), "d1-h982-safe-top");
    EXPECT_EQ(Controller::displayBackupToken(std::nullopt), std::nullopt);
}

// Without a display number the token drops that part and keeps the rest, with 1080.4 rounded to
// h1080. The flag is set before the desktop is built from the scenario, which is why this test
// does not use the fixture.
TEST(PositionStoreScreensTest, TokenWithoutADisplayNumber) {
    auto scenario = test::plainScreen(1920, 1080.4);
    scenario.screens[0].screenNumberMissing = true;
    test::TestDesktop desktop(scenario);
    auto screen = appkit::Screen::screens().front();
    EXPECT_EQ(Controller::displayBackupToken(screen), "h1080-plain");
    Controller::writePositionBackup(screen, 1920, 144, 364);
    // Comparing the whole key list also proves that nothing else was written. One save gives four
    // keys: two scoped to the display and two by width alone.
    EXPECT_EQ(UserDefaults::standard().keys(),
              (std::vector<std::string>{"Tovelin_Position_Backup_1920_h1080-plain_main",
                                        "Tovelin_Position_Backup_1920_h1080-plain_separator",
                                        "Tovelin_Position_Backup_1920_main",
                                        "Tovelin_Position_Backup_1920_separator"}));
    // Without a screen there is no token: only the width-only keys.
    Controller::removeAllPositionBackups();
    EXPECT_TRUE(Controller::widthOnlyBackupAllowed(std::nullopt, 1920));
    Controller::writePositionBackup(std::nullopt, 1920, 144, 364);
    EXPECT_EQ(UserDefaults::standard().keys().size(), 2u);
}

// A width-only key cannot say which of two 1512-point screens it belongs to, so such backups are
// off for that width. The rule looks at the screens attached and not at the one passed in: for
// 1920, which the two do not share, the same screen is allowed.
TEST(PositionStoreScreensTest, WidthOnlyBackupsNeedAWidthOfOneScreen) {
    test::TestDesktop desktop(
        test::ScenarioBuilder().laptop().screen(Rect{1512, 0, 1512, 982}, 2).build());
    const auto screens = appkit::Screen::screens();
    // Stops the test here if the scenario did not give two screens, since the indexing below would
    // run past the end.
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_FALSE(Controller::widthOnlyBackupAllowed(screens[1], 1512));
    EXPECT_TRUE(Controller::widthOnlyBackupAllowed(screens[1], 1920));

    // A stale width-only pair is removed by the scoped write and never read for either screen.
    auto defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults.set("Tovelin_Position_Backup_1512_main", PropertyList(100.0)));
    Controller::writePositionBackup(screens[1], 1512, 150, 300);
    EXPECT_FALSE(defaults.object("Tovelin_Position_Backup_1512_main"));
    EXPECT_EQ(defaults.doubleValue("Tovelin_Position_Backup_1512_d2-h982-plain_main"), 150);
    EXPECT_EQ(Controller::readPositionBackup(screens[1], "separator", 1512), 300);
    // The laptop has no pair of its own. It must not get the 300 saved for the other screen, nor a
    // width-only value.
    EXPECT_EQ(Controller::readPositionBackup(screens[0], "separator", 1512), std::nullopt);
    // Puts the stale value back, because the write above removed it; this time the reading side
    // has to ignore it.
    ASSERT_TRUE(defaults.set("Tovelin_Position_Backup_1512_main", PropertyList(100.0)));
    EXPECT_EQ(Controller::readPositionBackup(screens[0], "main", 1512), std::nullopt);

    // Removal deletes the width-only key as well, though it may not be read while two screens
    // share the width. Left behind, it would count again once one of them is unplugged.
    Controller::removePositionBackups(screens[1], 1512);
    EXPECT_EQ(Controller::readPositionBackup(screens[1], "main", 1512), std::nullopt);
    EXPECT_FALSE(defaults.object("Tovelin_Position_Backup_1512_main"));
}

// With one screen of this width the width-only form is unambiguous, so both forms are kept.
// Changing one form at a time shows which is read: 170 in the width-only key changes nothing until
// the scoped 180 is removed.
TEST_F(PositionStoreTest, SingleScreenWritesAndReadsBothForms) {
    auto defaults = UserDefaults::standard();
    Controller::writePositionBackup(screen(), 1512, 180, 340);
    EXPECT_EQ(defaults.doubleValue("Tovelin_Position_Backup_1512_main"), 180);
    EXPECT_EQ(defaults.doubleValue("Tovelin_Position_Backup_1512_d1-h982-safe-top_separator"), 340);
    // The scoped value wins; the width-only one stands in when the scoped one is gone.
    ASSERT_TRUE(defaults.set("Tovelin_Position_Backup_1512_main", PropertyList(170.0)));
    EXPECT_EQ(Controller::readPositionBackup(screen(), "main", 1512), 180);
    ASSERT_TRUE(defaults.removeObject("Tovelin_Position_Backup_1512_d1-h982-safe-top_main"));
    EXPECT_EQ(Controller::readPositionBackup(screen(), "main", 1512), 170);
}

// The stored pairs are checked on reading, so a reversed pair, a half pair or a seed is left out
// while its keys stay in the defaults. For 1500 the limit is 1476, and 1480 is past it; for 30 it
// is 6, less than both positions.
TEST_F(PositionStoreTest, DisplayBackupsKeepOnlyValidWidthOnlyPairs) {
    struct Case {
        const char* width;
        std::optional<PropertyList> main;
        std::optional<PropertyList> separator;
        bool kept;
    };
    const Case rows[] = {
        {"1512", PropertyList(180.0), PropertyList(340.0), true},
        {"1440", PropertyList(400.0), PropertyList(300.0), false},   // main must be smaller
        {"1500", PropertyList(200.0), PropertyList(1480.0), false},  // beyond 1500 - 24
        {"1920", PropertyList("144"), PropertyList(364), true},      // texts and integers parse
        {"30", PropertyList(11.0), PropertyList(12.0), false},       // nothing fits 30 - 24
        {"800", PropertyList(5.0), PropertyList(300.0), false},      // an ordinal seed
        {"1024", PropertyList(100.0), std::nullopt, false},          // half a pair
    };
    auto defaults = UserDefaults::standard();
    for (const Case& row : rows) {
        const std::string base = std::string("Tovelin_Position_Backup_") + row.width;
        if (row.main) {
            ASSERT_TRUE(defaults.set(base + "_main", *row.main));
        }
        if (row.separator) {
            ASSERT_TRUE(defaults.set(base + "_separator", *row.separator));
        }
    }
    // A complete and well-ordered pair, but scoped to one display. It must not appear in the list,
    // which holds width-only pairs.
    ASSERT_TRUE(
        defaults.set("Tovelin_Position_Backup_1600_d3-h900-plain_main", PropertyList(150.0)));
    ASSERT_TRUE(
        defaults.set("Tovelin_Position_Backup_1600_d3-h900-plain_separator", PropertyList(300.0)));

    // Sorted by width as a number, and by reading alone: the text "144" comes back as 144.0.
    const std::vector<TovelinLayoutSnapshot::DisplayBackup> expected = {
        {1512, 180.0, 340.0},
        {1920, 144.0, 364.0},
    };
    EXPECT_EQ(Controller::readDisplayBackups(), expected);

    Controller::removeAllPositionBackups();
    // Clearing goes by key and not by validity: the rejected pairs, the half pair and the scoped
    // pair are gone too.
    EXPECT_TRUE(defaults.keys().empty());
}

// Applying replaces the layout instead of merging into it, so spacer 5 and the 1024 backup have to
// disappear. Capturing afterwards gives the same snapshot except for the backups, which come back
// sorted and without the reversed pair (400, 300) for 1440.
TEST_F(PositionStoreTest, SnapshotApplyThenCaptureRoundTrips) {
    // Leftovers of another layout that the snapshot must replace.
    Controller::setPreferredPosition(77, Controller::spacerAutosaveName(5));
    ASSERT_TRUE(
        UserDefaults::standard().set("Tovelin_Position_Backup_1024_main", PropertyList(100.0)));

    TovelinLayoutSnapshot snapshot;
    snapshot.mainPosition = 180;
    snapshot.separatorPosition = 340;
    // A far-left seed of 10000, which isSafePair refuses in a main and separator pair, is kept
    // here unchanged.
    snapshot.alwaysHiddenSeparatorPosition = 10000;
    snapshot.spacerPositions = {{0, 400}, {11, 500}};
    snapshot.calibratedScreenWidth = 1512;
    snapshot.displayBackups = {{1920, 144.0, 364.0}, {1512, 180.0, 340.0}, {1440, 400.0, 300.0}};
    Controller::applyLayoutSnapshot(snapshot);

    // Checked in the host domain, to show that applying a snapshot writes the spacers to both
    // places. The high index 11 also shows that spacers need not be numbered without gaps.
    EXPECT_EQ(hostPosition(Controller::spacerAutosaveName(11)), 500);
    EXPECT_EQ(Controller::storedPosition(Controller::spacerAutosaveName(5)), std::nullopt);

    TovelinLayoutSnapshot expected = snapshot;
    expected.displayBackups = {{1512, 180.0, 340.0}, {1920, 144.0, 364.0}};
    EXPECT_EQ(Controller::captureLayoutSnapshot(), expected);

    // An empty snapshot removes everything it names.
    Controller::applyLayoutSnapshot(TovelinLayoutSnapshot{});
    EXPECT_EQ(Controller::captureLayoutSnapshot(), TovelinLayoutSnapshot{});
    EXPECT_EQ(hostPosition(Controller::mainAutosaveName()), std::nullopt);
}

// The parser accepts such texts as numbers, so the capture has to filter them itself. One bad
// value drops that field alone: spacer 0 is left out and spacer 1 keeps its 400.
TEST_F(PositionStoreTest, SnapshotLeavesOutValuesThatAreNotFinite) {
    // Texts the position parser reads as infinite or NaN, and such reals from a binary file.
    setApplication(positionKey(Controller::mainAutosaveName()), PropertyList(" nan"));
    setApplication(positionKey(Controller::separatorAutosaveName()), PropertyList(340.0));
    setApplication(positionKey(Controller::spacerAutosaveName(0)), PropertyList("inf"));
    setApplication(positionKey(Controller::spacerAutosaveName(1)), PropertyList(400.0));
    // Written to the host domain alone, so the capture meets it through the fallback; the filter
    // has to cover that path too.
    setHost(positionKey(
                Controller::hostPreferenceName(Controller::alwaysHiddenSeparatorAutosaveName())),
            PropertyList(-std::numeric_limits<double>::infinity()));
    setApplication("Tovelin_CalibratedScreenWidth",
                   PropertyList(std::numeric_limits<double>::quiet_NaN()));

    TovelinLayoutSnapshot expected;
    expected.separatorPosition = 340;
    expected.spacerPositions = {{1, 400}};
    const TovelinLayoutSnapshot snapshot = Controller::captureLayoutSnapshot();
    // The comparison would also catch a NaN that slipped through, since NaN is not equal to
    // anything, itself included.
    EXPECT_EQ(snapshot, expected);
    // What a profile keeps of it reads back.
    auto reread =
        TovelinLayoutSnapshot::fromJson(snapshot.toJson(DateStyle::secondsSinceReferenceDate),
                                        DateStyle::secondsSinceReferenceDate);
    // JSON has no number for infinity or NaN, so a value that was let through could not survive
    // the round trip. Both directions use the same date style, as the reader has to match the
    // writer.
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, snapshot);
}

// The purge is not limited to the version in use: names from 7, 42 and 99 go, and so does v150,
// along with the spacers and the visibility overrides. Keys of Other_Item have the same prefix
// from the system but stay in both domains, so matching on that prefix alone would delete too
// much.
TEST_F(PositionStoreTest, PurgeClearsEveryVersionAndEveryOwnKeyInBothDomains) {
    for (std::int64_t version : {7, 42, 99})
        for (const std::string& name : Controller::autosaveNames(version))
            Controller::setPreferredPosition(300, name);
    Controller::setPreferredPosition(300, "Tovelin_Main_v150");
    Controller::setPreferredPosition(300, Controller::spacerAutosaveName(2));
    setApplication("NSStatusItem Visible Tovelin_Main_v8", PropertyList(false));
    setHost("NSStatusItem VisibleCC Tovelin_main_v8_v6", PropertyList(false));
    setApplication("NSStatusItem Preferred Position Other_Item", PropertyList(300.0));
    setHost("NSStatusItem Preferred Position Other_item_v6", PropertyList(300.0));

    // Runs once for both domains. The host keys have another spelling, with a lowered letter and
    // the _v6 suffix, so a match on the autosave names by themselves would leave them behind.
    Controller::purgeAllPersistedPositions();

    for (std::int64_t version : {7, 42, 99})
        for (const std::string& name : Controller::autosaveNames(version)) {
            EXPECT_FALSE(applicationPosition(name)) << name;
            EXPECT_FALSE(hostPosition(name)) << name;
        }
    EXPECT_FALSE(hostPosition("Tovelin_Main_v150"));
    EXPECT_FALSE(applicationPosition(Controller::spacerAutosaveName(2)));
    EXPECT_TRUE(Controller::visibilityOverrideSnapshots().empty());
    EXPECT_TRUE(application("NSStatusItem Preferred Position Other_Item"));
    EXPECT_TRUE(host("NSStatusItem Preferred Position Other_item_v6"));
}

// A person dragged the main icon far left (stored 568 points from the right end) and two
// applications launched since put their icons right of it: the bar packs from its right end, so
// the main icon now stands 683 points from it, under the camera housing's right edge (850) of the
// 1512-point laptop screen. Weighed against the stored distance that is drift and the start threw
// the layout away; weighed against where the bar put it, under the same stored position, it is
// not (the housing is the housing repair's, which keeps every icon's section).
TEST_F(PositionStoreTest, TheDriftTestWeighsTheMainIconAgainstWhereTheBarLastPutIt) {
    const std::string main = Controller::mainAutosaveName();
    // Built anew at each call, so that the persisted main position is the one the store gives at
    // that moment. The gap agrees with the edge: 1512 − 829 = 683. Against the stored 568 that is
    // 115 points off.
    auto snapshot = [] {
        StatusItemHealthSnapshot s = test::shownHealth();
        s.separatorOriginX = 801;
        s.mainLeftEdgeX = 829;
        s.mainRightGap = 683;
        s.persistedMainPosition = Controller::mainPositionForDriftTest();
        return s;
    };
    Controller::setPreferredPosition(568, main);
    EXPECT_EQ(Controller::mainPositionForDriftTest(), 568);
    EXPECT_FALSE(passesGeometryDriftTest(snapshot())) << "nothing recorded: the stored distance";

    // The record keeps the position and the name it was made under, not just the 683. The checks
    // below show that it counts while both still match.
    Controller::recordMainIconPlacement(683);
    EXPECT_EQ(Controller::mainPositionForDriftTest(), 683);
    EXPECT_TRUE(passesGeometryDriftTest(snapshot()));
    EXPECT_EQ(classifyStatusItemGeometry(snapshot()), StatusItemGeometryClass::none);

    // Where the bar put it says nothing once the position it was stored at changed (a drop, a
    // repair, a reset) or the items took a fresh name.
    Controller::setPreferredPosition(600, main);
    EXPECT_EQ(Controller::mainPositionForDriftTest(), 600);
    // Storing 568 again makes the record valid once more: the change to 600 had set it aside, not
    // deleted it.
    Controller::setPreferredPosition(568, main);
    EXPECT_EQ(Controller::mainPositionForDriftTest(), 683);
    setApplication("Tovelin_AutosaveVersion", PropertyList(12));
    // Asks for the name again, because the version is now 12 while main still holds the v7 name.
    // The distance is the same 568, so the name alone makes the record not apply.
    Controller::setPreferredPosition(568, Controller::mainAutosaveName());
    EXPECT_EQ(Controller::mainPositionForDriftTest(), 568);
    setApplication("Tovelin_AutosaveVersion", PropertyList(7));
    EXPECT_EQ(Controller::mainPositionForDriftTest(), 683);

    // An ordinal seed is no distance: nothing is weighed, as before, and nothing is recorded.
    Controller::setPreferredPosition(0, main);
    EXPECT_EQ(Controller::mainPositionForDriftTest(), std::nullopt);
    // Recording under a seed also drops the older record. Otherwise the 683 saved for 568 would
    // match again after the next line, and the test would read 683 instead of 568.
    Controller::recordMainIconPlacement(683);
    Controller::setPreferredPosition(568, main);
    EXPECT_EQ(Controller::mainPositionForDriftTest(), 568);

    // A record that cannot be read, and the purge, leave the stored distance.
    Controller::recordMainIconPlacement(683);
    // The key now holds plain text in place of the record. Even though "683" reads as a number, it
    // says nothing of the position or name it belongs to, so the stored distance is used.
    setApplication(std::string(Controller::kMainIconPlacementKey), PropertyList("683"));
    EXPECT_EQ(Controller::mainPositionForDriftTest(), 568);
    Controller::recordMainIconPlacement(683);
    Controller::purgeAllPersistedPositions();
    // The purge removed the position as well, so it is stored again under the same name. Had the
    // record survived, it would match here and give 683.
    Controller::setPreferredPosition(568, main);
    EXPECT_EQ(Controller::mainPositionForDriftTest(), 568);
}

}  // namespace
}  // namespace tovelin
