// The second menu bar: its rows' rules driven without a view (which icons each row shows, which
// drops become which moves, the reorder's side, the drop-target highlight), the strip and its
// tiles as drawn, read through a host of their own, and the strip in the browse window on the
// desktop, where a tile dragged from the Hidden row onto the Visible row really moves the icon.
// Moves go to the recording move queue and reorder workflow unless a test says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "BrowseDesktop.h"
#include "PanelFakes.h"
#include "browse/SearchWindowController.h"
#include "browse/views/BrowseSecondMenuBarPanelView.h"
#include "browse/views/MenuBarSearchModel.h"
#include "browse/views/PanelIconTile.h"
#include "browse/views/SecondMenuBarView.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/desktop/AccessibilityWorld.h"
#include "platform/events/Event.h"
#include "platform/runtime/Registry.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/Inspector.h"
#include "settings/PersistenceService.h"
#include "uikit/VellColors.h"

namespace tovelin::test {
namespace {

namespace ui = platform::ui;
namespace by = ui::by;
using Request = MenuBarZoneMoveRequest;
using Z = IconZone;

// Builds icons at known menu-bar positions and checks what the strip does with them, from its bare
// rules up to the live window. The fixtures form a chain: the row fixture supplies three icon
// lists and callbacks, the hosted strip wraps those same rows in a view, and the desktop fixtures
// open the real window. The manager's settings are the state they share, so a change made through
// them alters what an existing rows object answers. Each fixture test calls launch() before it
// touches the manager. Accepted moves run later, so a test turns the desktop loop before it reads
// what was recorded.
RunningApp icon(std::string bundle, std::string name, std::optional<double> x,
                std::optional<std::string> menuExtra = std::nullopt,
                std::optional<std::int64_t> index = std::nullopt) {
    RunningApp a;
    a.bundleId = std::move(bundle);
    a.name = std::move(name);
    a.xPosition = x;
    a.menuExtraIdentifier = std::move(menuExtra);
    a.statusItemIndex = index;
    return a;
}

// Keeps the order of the list and its duplicates, so comparing the result checks the sequence as
// well as which icons are in it.
std::vector<std::string> names(const std::vector<RunningApp>& apps) {
    std::vector<std::string> out;
    for (const auto& a : apps)
        out.push_back(a.name);
    return out;
}

// This and the next two icons share one bundle id and differ only in name and menu extra, so a
// filter that went by the bundle alone would wrongly drop Battery too.
const RunningApp kClock =
    icon("com.apple.controlcenter", "Clock", 1400, "com.apple.menuextra.clock");
const RunningApp kControlCenter = icon("com.apple.controlcenter", "Control Center", 1370);
const RunningApp kBattery =
    icon("com.apple.controlcenter", "Battery", 1340, "com.apple.menuextra.battery");
// Has the same name as the system clock but another owner, so a filter that went by the name alone
// would lose it.
const RunningApp kOtherClock = icon("com.example.clock", "Clock", 1300, "clock.status");
// Twin of kSyncHidden below: the same bundle and name, but another menu extra, so the two have
// separate identities and still count as duplicates. This one stands at 1200 and the other at 500,
// which makes this the second from the left.
const RunningApp kSync = icon("com.example.sync", "Sync", 1200, "sync.a");
const RunningApp kA = icon("com.example.a", "Alpha", 100, "a.status");
const RunningApp kB = icon("com.example.b", "Bravo", 300, "b.status");
// Has no position at all, for the cases where positions are compared: the reorder cases treat it
// as standing at 0.
const RunningApp kUnplaced = icon("com.example.u", "Unplaced", std::nullopt, "u.status");
const RunningApp kPinned = icon("com.example.p", "Pinned", -200, "p.status");
const RunningApp kSyncHidden = icon("com.example.sync", "Sync", 500, "sync.b");

class SecondMenuBarTest : public BrowseDesktopTest {
  protected:
    // The settings are written into the stored copy here, in the constructor, because the test
    // bodies launch the app only afterwards.
    SecondMenuBarTest() {
        stored.alwaysHiddenSectionEnabled = true;
        stored.secondMenuBarShowAlwaysHidden = true;
        // The recorder is a member declared further down, but its initialiser runs before this
        // constructor body, so a real object is handed over here.
        standInForMoves(services, moves);
    }

    /// Rows over the lists, with the clock and Control Center among the visible icons.
    SecondMenuBarRows rows() {
        SecondMenuBarRows r;
        r.visibleApps = {kClock, kControlCenter, kBattery, kOtherClock, kSync};
        r.apps = {kA, kB, kUnplaced, kSyncHidden};
        r.alwaysHiddenApps = {kPinned};
        // The rows keep the manager and ask it for the settings on each question. A test can
        // therefore build the rows once, flip a setting and question the same object again.
        r.menuBarManager = manager;
        // Both callbacks hold the fixture by its address, so the rows and any view that copies
        // them must not be used after the test ends.
        r.onIconMoved = [this] { ++iconMoved; };
        r.onActivate = [this](const RunningApp& a, bool right) {
            activations.push_back({a.uniqueId(), right});
        };
        return r;
    }
    // Takes a pointer to a member, so one helper serves each boolean setting, and the change goes
    // through modify() as one settings update. The overload below reads a field back.
    void setting(bool TovelinSettings::*field, bool value) {
        manager->settings.modify([&](TovelinSettings& s) { s.*field = value; });
    }
    bool setting(bool TovelinSettings::*field) { return manager->settings.peek().*field; }

    std::shared_ptr<RecordedMoves> moves = std::make_shared<RecordedMoves>();
    int iconMoved = 0;
    std::vector<std::pair<std::string, bool>> activations;
};

// ---- The rows' rules, without a view ------------------------------------------------------------

TEST_F(SecondMenuBarTest, RowsLeaveOutTheClockAndControlCenterAndFollowTheSettings) {
    launch();
    SecondMenuBarRows r = rows();
    // The name test is Control Center's alone; its other extras and another owner's Clock stay.
    EXPECT_EQ(names(r.filteredVisibleApps()),
              (std::vector<std::string>{"Battery", "Clock", "Sync"}));
    // Two fixtures are called Clock, so the names alone cannot tell which one survived the filter;
    // the bundle id can.
    EXPECT_EQ(r.filteredVisibleApps()[1].bundleId, "com.example.clock");
    // The fixed items are planted in the other two lists as well, which shows that the filter
    // covers all three rows and not just the visible one.
    r.apps.push_back(kClock);
    r.alwaysHiddenApps.push_back(kControlCenter);
    EXPECT_EQ(names(r.filteredHiddenApps()),
              (std::vector<std::string>{"Alpha", "Bravo", "Unplaced", "Sync"}));
    EXPECT_EQ(names(r.filteredAlwaysHiddenApps()), std::vector<std::string>{"Pinned"});

    // The last two fields are the expected lengths: the visible row holds 3 when on, being five
    // icons less the clock and Control Center, and the always-hidden row holds only Pinned.
    struct Row {
        const char* name;
        bool showVisible, alwaysHiddenEnabled, showAlwaysHidden;
        std::size_t visibleRow, alwaysHiddenRow;
    };
    // The last two cases show that the always-hidden row needs both its own setting and the
    // section: with either one off it is empty.
    const Row table[] = {
        {"all on", true, true, true, 3, 1},
        {"visible row off", false, true, true, 0, 1},
        {"always-hidden row off", true, true, false, 3, 0},
        {"section off", true, false, true, 3, 0},
    };
    // Each case sets all three settings, so no case depends on what the one before it left behind.
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        setting(&TovelinSettings::secondMenuBarShowVisible, row.showVisible);
        setting(&TovelinSettings::alwaysHiddenSectionEnabled, row.alwaysHiddenEnabled);
        setting(&TovelinSettings::secondMenuBarShowAlwaysHidden, row.showAlwaysHidden);
        EXPECT_EQ(r.visibleRowApps().size(), row.visibleRow);
        EXPECT_EQ(r.alwaysHiddenRowApps().size(), row.alwaysHiddenRow);
        // The flag and the list have to agree: a row reported as shown while its list is empty, or
        // the other way round, fails here.
        EXPECT_EQ(r.showsAlwaysHiddenRow(), row.alwaysHiddenRow > 0);
    }

    // Only fixed system items count as nothing to show.
    setting(&TovelinSettings::secondMenuBarShowVisible, false);
    // Battery sits in the visible list throughout. With that row off it does not count, and the
    // clock in the hidden list never does, so there is nothing to show; turning the row on makes
    // the same lists count.
    r.visibleApps = {kBattery};
    r.apps = {kClock};
    r.alwaysHiddenApps = {};
    EXPECT_FALSE(r.hasRowApps());
    setting(&TovelinSettings::secondMenuBarShowVisible, true);
    EXPECT_TRUE(r.hasRowApps());
}

TEST_F(SecondMenuBarTest, ZoneMoveRequestTable) {
    launch();
    SecondMenuBarRows r = rows();
    // Holds one pair of zones and two expected answers, one for each state of the always-hidden
    // section.
    struct Row {
        Z from, to;
        std::optional<Request> sectionOn, sectionOff;
    };
    // Covers all nine pairs of zones. A move within one zone is never a request. With the section
    // off, only the moves into Always Hidden disappear; the moves out of it stay, so an icon left
    // there can still be brought back.
    const Row table[] = {
        {Z::visible, Z::visible, std::nullopt, std::nullopt},
        {Z::visible, Z::hidden, Request::visibleToHidden, Request::visibleToHidden},
        {Z::visible, Z::alwaysHidden, Request::visibleToAlwaysHidden, std::nullopt},
        {Z::hidden, Z::visible, Request::hiddenToVisible, Request::hiddenToVisible},
        {Z::hidden, Z::hidden, std::nullopt, std::nullopt},
        {Z::hidden, Z::alwaysHidden, Request::hiddenToAlwaysHidden, std::nullopt},
        {Z::alwaysHidden, Z::visible, Request::alwaysHiddenToVisible,
         Request::alwaysHiddenToVisible},
        {Z::alwaysHidden, Z::hidden, Request::alwaysHiddenToHidden, Request::alwaysHiddenToHidden},
        {Z::alwaysHidden, Z::alwaysHidden, std::nullopt, std::nullopt},
    };
    for (bool on : {true, false}) {
        setting(&TovelinSettings::alwaysHiddenSectionEnabled, on);
        for (const Row& row : table) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(row.from) << "->"
                                            << static_cast<int>(row.to) << " section " << on);
            EXPECT_EQ(r.zoneMoveRequest(row.from, row.to), on ? row.sectionOn : row.sectionOff);
        }
    }
}

TEST_F(SecondMenuBarTest, DropsAreResolvedOnlyAgainstTheRowsAndAnswerBeforeTheMoveEngine) {
    launch();
    // With the Visible row off, its icons must not be found as drag sources. The two cases below
    // that drag Sync depend on this.
    setting(&TovelinSettings::secondMenuBarShowVisible, false);
    SecondMenuBarRows r = rows();
    const std::string a = kA.uniqueId(), b = kB.uniqueId();
    // A case with ontoTile set is a drop onto that tile; without it, the drop lands on the row
    // itself.
    struct Row {
        const char* name;
        std::vector<std::string> items;
        std::optional<RunningApp> ontoTile;
        Z target;
    };
    // Each case must be refused at once. The drop of Alpha onto its own row is refused because
    // source and target zone are the same, which leaves nothing to move.
    const Row refused[] = {
        {"no items", {}, std::nullopt, Z::visible},
        {"a key that names nothing", {"com.example.nobody"}, std::nullopt, Z::visible},
        {"an icon of the switched-off Visible row", {kSync.uniqueId()}, std::nullopt, Z::hidden},
        {"a fixed system item", {kClock.uniqueId()}, std::nullopt, Z::hidden},
        {"onto its own row", {a}, std::nullopt, Z::hidden},
        {"a tile onto itself", {a}, kA, Z::hidden},
        {"a tile of the off row onto a tile", {kSync.uniqueId()}, kA, Z::hidden},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        // Picks the entry point: tile drops and row drops go through separate handlers, and both
        // have to refuse.
        const bool taken = row.ontoTile ? r.handleTileDrop(row.items, *row.ontoTile, row.target)
                                        : r.handleRowDrop(row.items, row.target);
        EXPECT_FALSE(taken);
    }
    // Into Always Hidden while the section is off: no request.
    setting(&TovelinSettings::alwaysHiddenSectionEnabled, false);
    // Asked both ways, as a drop and as a direct request, so the refusal is shown not to belong to
    // the drop handler alone.
    EXPECT_FALSE(r.handleRowDrop({a}, Z::alwaysHidden));
    EXPECT_FALSE(r.requestZoneMove(kA, Z::hidden, Z::alwaysHidden));
    setting(&TovelinSettings::alwaysHiddenSectionEnabled, true);
    // Accepted moves reach the recorder on a later turn, so the loop has to run before empty lists
    // prove that nothing was queued.
    desktop.runFor(1);
    EXPECT_TRUE(moves->zoneMoves.empty());
    EXPECT_TRUE(moves->reorders.empty());

    // Taken: the handler answers first; the move engine is asked on a later turn of the loop.
    EXPECT_TRUE(r.handleRowDrop({b, a}, Z::visible));
    EXPECT_TRUE(moves->zoneMoves.empty());
    // Alpha comes from Hidden and the tile belongs to Always Hidden, so a drop onto a tile in
    // another row is a zone move and not a reorder.
    EXPECT_TRUE(r.handleTileDrop({a}, kPinned, Z::alwaysHidden));
    EXPECT_TRUE(r.requestZoneMove(kPinned, Z::alwaysHidden, Z::hidden));
    // One short run delivers all three requests, and they arrive in the order they were made,
    // which the indexes below rely on.
    desktop.runFor(0.01);
    ASSERT_EQ(moves->zoneMoves.size(), 3u);
    EXPECT_EQ(moves->zoneMoves[0].identity, b);  // only the first item counts
    EXPECT_EQ(moves->zoneMoves[0].request, Request::hiddenToVisible);
    EXPECT_EQ(moves->zoneMoves[1].request, Request::hiddenToAlwaysHidden);
    EXPECT_EQ(moves->zoneMoves[2].request, Request::alwaysHiddenToHidden);
    for (const auto& m : moves->zoneMoves)
        EXPECT_EQ(m.origin, MenuBarPhysicalMoveOrigin::explicitUserAction);
}

TEST_F(SecondMenuBarTest, AReorderLandsAfterATargetToTheRightAndBeforeOneToTheLeft) {
    launch();
    SecondMenuBarRows r = rows();
    // Stands at 300, exactly where Bravo does, to give the comparison a tie.
    const RunningApp twin = icon("com.example.t", "Twin", 300, "t.status");
    r.apps.push_back(twin);
    // The side follows from the two positions: the icon lands after its target only when it starts
    // to the left of it.
    struct Row {
        const char* name;
        RunningApp source, target;
        bool placeAfterTarget;
    };
    // Traced through: Alpha at 100 is left of Bravo at 300, so it goes after. The unplaced icon
    // counts as 0, so it goes after Alpha, while Alpha dropped onto it goes before. At 300 against
    // 300 neither is further left, and the icon goes before.
    const Row table[] = {
        {"A at 100 onto B at 300", kA, kB, true},
        {"B onto A", kB, kA, false},
        {"an unplaced icon onto a placed one", kUnplaced, kA, true},
        {"a placed icon onto an unplaced one", kA, kUnplaced, false},
        {"equal positions", twin, kB, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Emptied for each case so that the single entry read below belongs to this drop.
        moves->reorders.clear();
        EXPECT_TRUE(r.handleTileDrop({row.source.uniqueId()}, row.target, Z::hidden));
        // Long enough for the queued request to be recorded. The longer run at the end of the loop
        // lets the move itself finish and report before the next case starts.
        desktop.runFor(0.01);
        ASSERT_EQ(moves->reorders.size(), 1u);
        const auto& q = moves->reorders[0];
        EXPECT_EQ(q.placeAfterTarget, row.placeAfterTarget);
        EXPECT_EQ(q.sourceBundleID, row.source.bundleId);
        EXPECT_EQ(q.sourceMenuExtraID, row.source.menuExtraIdentifier);
        EXPECT_EQ(q.targetBundleID, row.target.bundleId);
        EXPECT_EQ(q.targetMenuExtraID, row.target.menuExtraIdentifier);
        EXPECT_EQ(q.physicalMoveOrigin, MenuBarPhysicalMoveOrigin::explicitUserAction);
        desktop.runFor(0.6);
    }
    // A reorder reports success after its move, and reveals no row.
    EXPECT_EQ(iconMoved, 5);
    EXPECT_TRUE(moves->zoneMoves.empty());
    // From here the move runs but does not succeed. The drop is still accepted, because the answer
    // comes before the outcome is known, yet the count stays at 5.
    moves->moves = false;
    EXPECT_TRUE(r.reorderWithinRow({kB.uniqueId()}, kA));
    desktop.runFor(1);
    EXPECT_EQ(iconMoved, 5);
    // Now the engine turns the request down. The caller sees the same acceptance as before, and
    // again no move is reported.
    moves->refuses = true;
    EXPECT_TRUE(r.reorderWithinRow({kB.uniqueId()}, kA));
    desktop.runFor(1);
    EXPECT_EQ(iconMoved, 5);
    // These two are refused straight away, since an icon cannot be placed beside itself and an
    // empty drop names no icon.
    EXPECT_FALSE(r.reorderWithinRow({kA.uniqueId()}, kA));
    EXPECT_FALSE(r.reorderWithinRow({}, kA));
}

TEST_F(SecondMenuBarTest, ARowSwitchedOffComesBackOnlyAfterAVerifiedMoveIntoIt) {
    launch();
    setting(&TovelinSettings::secondMenuBarShowVisible, false);
    setting(&TovelinSettings::secondMenuBarShowAlwaysHidden, false);
    SecondMenuBarRows r = rows();
    struct Row {
        const char* name;
        bool refuses, moves;
        bool shown;
    };
    // The verified case has to come last: it leaves the Visible row switched on, and each case
    // checks first that the row is still off.
    const Row table[] = {
        {"refused by the move engine", true, true, false},
        {"moved, but not verified", false, false, false},
        {"verified", false, true, true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        moves->refuses = row.refuses;
        moves->moves = row.moves;
        // The count is compared with its value before this case, so only a report from this move
        // is measured.
        const int before = iconMoved;
        ASSERT_TRUE(r.requestZoneMove(kA, Z::hidden, Z::visible));
        // The run is split in two so the setting can be read while the move is still going on, and
        // again once it has ended.
        desktop.runFor(0.3);
        EXPECT_FALSE(setting(&TovelinSettings::secondMenuBarShowVisible));  // not before it ends
        desktop.runFor(0.5);
        EXPECT_EQ(setting(&TovelinSettings::secondMenuBarShowVisible), row.shown);
        EXPECT_EQ(iconMoved, before + (row.shown ? 1 : 0));
    }
    // Into Always Hidden: its row comes back, the section flag is left as it is; into Hidden,
    // nothing changes but the report.
    ASSERT_TRUE(r.requestZoneMove(kA, Z::hidden, Z::alwaysHidden));
    desktop.runFor(1);
    EXPECT_TRUE(setting(&TovelinSettings::secondMenuBarShowAlwaysHidden));
    EXPECT_TRUE(setting(&TovelinSettings::alwaysHiddenSectionEnabled));
    ASSERT_TRUE(r.requestZoneMove(kPinned, Z::alwaysHidden, Z::hidden));
    desktop.runFor(1);
    // Three moves have succeeded: one in the table, one into Always Hidden and one into Hidden.
    EXPECT_EQ(iconMoved, 3);
}

TEST_F(SecondMenuBarTest, TheChipsSwitchTheirRowsAndTheAlwaysHiddenOneTheSectionFirst) {
    launch();
    setting(&TovelinSettings::alwaysHiddenSectionEnabled, false);
    setting(&TovelinSettings::secondMenuBarShowAlwaysHidden, false);
    SecondMenuBarRows r = rows();
    // Collects the pair of flags from each settings update, so the order of the updates can be
    // checked and not just the final state.
    std::vector<std::pair<bool, bool>> published;
    auto subscription = manager->settings.subscribe([&](const TovelinSettings& s) {
        published.push_back({s.alwaysHiddenSectionEnabled, s.secondMenuBarShowAlwaysHidden});
    });
    r.toggleAlwaysHiddenRow();
    // Two separate updates are expected: the section goes on while the row is still off, then the
    // row follows. A subscriber thus never sees the row on with its section off.
    EXPECT_EQ(published, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}}));
    // The second press takes only the row away. The section stays on, so the icons kept in it are
    // not released.
    r.toggleAlwaysHiddenRow();
    EXPECT_TRUE(setting(&TovelinSettings::alwaysHiddenSectionEnabled));
    EXPECT_FALSE(setting(&TovelinSettings::secondMenuBarShowAlwaysHidden));
    // The starting value is read and not assumed, because this fixture does not set it.
    const bool visible = setting(&TovelinSettings::secondMenuBarShowVisible);
    r.toggleVisibleRow();
    EXPECT_EQ(setting(&TovelinSettings::secondMenuBarShowVisible), !visible);
    // The file is read back below, so the loop runs first to give the save time to happen.
    desktop.runFor(1);
    // The manager saved them.
    EXPECT_TRUE(PersistenceService::shared()->loadSettings().value().alwaysHiddenSectionEnabled);
}

TEST(SecondMenuBarRulesTest, TheDropTargetFollowsTheLastRowEnteredWhateverTheEventOrder) {
    // One drag event: entering a zone when isTargeted is set, leaving it otherwise.
    struct Step {
        bool isTargeted;
        Z zone;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::optional<Z> lit;
    };
    // Entering a zone lights it, and leaving clears the light only if that zone is still the lit
    // one. In "enter the next, then leave", Hidden is lit, then Always Hidden, and the late leave
    // of Hidden is ignored. In "back again" the same happens twice, and Hidden ends up lit.
    const Row table[] = {
        {"enter", {{true, Z::hidden}}, Z::hidden},
        {"enter, leave", {{true, Z::hidden}, {false, Z::hidden}}, std::nullopt},
        {"leave, then enter the next",
         {{true, Z::hidden}, {false, Z::hidden}, {true, Z::alwaysHidden}},
         Z::alwaysHidden},
        {"enter the next, then leave",
         {{true, Z::hidden}, {true, Z::alwaysHidden}, {false, Z::hidden}},
         Z::alwaysHidden},
        {"a stray leave", {{false, Z::visible}}, std::nullopt},
        {"back again",
         {{true, Z::hidden},
          {true, Z::visible},
          {false, Z::hidden},
          {true, Z::hidden},
          {false, Z::visible}},
         Z::hidden},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Starts with no zone lit, and each result is fed into the next step, because the function
        // itself keeps no state.
        std::optional<Z> lit;
        for (const Step& step : row.steps)
            lit = SecondMenuBarRows::updateDropTarget(lit, step.isTargeted, step.zone);
        EXPECT_EQ(lit, row.lit);
    }
}

TEST(SecondMenuBarRulesTest, ADragKeyResolvesToTheFirstIconOfTheFirstListThatHasIt) {
    // This and the next icon share a bundle id and a menu extra and so have the same identity;
    // only the name shows which of them was found.
    const RunningApp first = icon("com.example.a", "First", 10, "a.status");
    const RunningApp second = icon("com.example.a", "Second", 20, "a.status");
    const RunningApp indexed = icon("com.example.i", "Indexed", 30, std::nullopt, 2);
    struct Row {
        const char* name;
        std::string key;
        std::optional<std::pair<std::string, Z>> found;
    };
    // Shows three forms of key: bundle with menu extra, bundle with status-item index, and a
    // system menu extra standing alone. They are compared exactly, so a change of case finds
    // nothing, and neither does an empty key.
    const Row table[] = {
        {"in visible and hidden: the visible one", first.uniqueId(), {{"First", Z::visible}}},
        {"a status-item index", "com.example.i::statusItem:2", {{"Indexed", Z::alwaysHidden}}},
        {"a menu extra", "com.apple.menuextra.battery", {{"Battery", Z::hidden}}},
        {"case matters", "COM.EXAMPLE.A::axid:a.status", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // The lists are passed as visible, hidden and always hidden. The shared key fits both
        // icons of the first list and one of the second, and the answer must be the first icon of
        // the first list.
        auto found = locateDraggedIcon(row.key, {first, second}, {second, kBattery}, {indexed});
        // This must stop the test on a mismatch, because the block below reads the expected pair
        // without checking it again.
        ASSERT_EQ(found.has_value(), row.found.has_value());
        if (found) {
            EXPECT_EQ(found->first.name, row.found->first);
            EXPECT_EQ(found->second, row.found->second);
        }
    }
}

// ---- The strip as drawn -------------------------------------------------------------------------

class StripViewTest : public SecondMenuBarTest {
  protected:
    /// The strip over `r`, hosted on its own, re-evaluated with every settings change (as the
    /// browse root view does).
    ui::Inspector strip(SecondMenuBarRows r, bool access = true, bool refreshing = false,
                        ui::ColorScheme scheme = ui::ColorScheme::dark) {
        SecondMenuBarView v;
        // The view derives from the rows, so the lists, the manager and the callbacks are set in
        // one assignment to its base part. The rows passed in are moved from here.
        static_cast<SecondMenuBarRows&>(v) = std::move(r);
        v.hasAccessibility = access;
        v.isRefreshing = refreshing;
        v.onDismiss = [this] { ++dismissed; };
        v.onRetry = [this] { ++retried; };
        v.textPrimary = ui::Color::white();
        v.textSecondary = ui::Color::white().opacity(0.92);
        v.textMuted = ui::Color::white().opacity(0.82);
        v.accentStart = VellColors::accentBlue();
        v.accentHighlight = VellColors::lightBlue();
        auto m = manager;
        // Each call replaces the host kept by the fixture, so hosting refers to the strip made
        // last.
        hosting = std::make_shared<ui::HostingView>(
            ui::Component("StripHost", [this, v, m](ui::Scope& s) {
                // Ties the component to the manager: without this, pressing a chip would change
                // the setting but leave the strip drawn as it was.
                s.observe(*m);
                // The captured view is constant inside this lambda, so each evaluation works on a
                // copy that can be given its binding.
                SecondMenuBarView shown = v;
                auto invalidate = s.invalidator();
                // The search text lives in the fixture, which the view does not observe. The
                // setter therefore asks for a new evaluation itself, or the clear button would not
                // appear after typing.
                shown.searchText = ui::Binding<std::string>([this] { return text; },
                                                            [this, invalidate](std::string t) {
                                                                text = std::move(t);
                                                                invalidate();
                                                            });
                return ui::view(shown);
            }).colorScheme(scheme));
        // The strip is given a size before it is inspected, so that its nodes are laid out.
        hosting->setFrameSize({700, 300});
        return hosting->inspector();
    }
    // Reads the button labels in the order the tiles are found, so a comparison checks the order
    // within the row. A row that is not drawn gives an empty list.
    std::vector<std::string> row(const ui::Inspector& ui, const std::string& title) {
        std::vector<std::string> out;
        for (const auto& t :
             ui.findAll(by::type("PanelIconTile").within(by::id("secondMenuBar.row." + title))))
            out.push_back(t.find(by::kind(ui::NodeKind::button)).label());
        return out;
    }
    // Looks through the whole strip and not one row, so it suits labels that occur once; twins
    // have to be asked for with their number.
    ui::NodeRef tile(const ui::Inspector& ui, const std::string& label) {
        return ui.find(by::label(label).withKind(ui::NodeKind::button));
    }

    std::shared_ptr<ui::HostingView> hosting;
    std::string text;
    int dismissed = 0, retried = 0;
};

TEST_F(StripViewTest, RowsShowTheirTilesCountsAndDuplicateMarkersOverAllThreeLists) {
    launch();
    // The fixture places one Sync at 1200 in the visible list and one at 500 in the hidden list.
    // Counted over all the rows from the left, the hidden one is first and the visible one second.
    // Clock gets no number, since the system clock is left out.
    auto ui = strip(rows());
    // Twins are numbered left to right in the menu bar, whichever row holds them.
    EXPECT_EQ(row(ui, "Visible"), (std::vector<std::string>{"Battery", "Clock", "Sync 2 of 2"}));
    EXPECT_EQ(row(ui, "Hidden"),
              (std::vector<std::string>{"Alpha", "Bravo", "Unplaced", "Sync 1 of 2"}));
    EXPECT_EQ(row(ui, "Always Hidden"), std::vector<std::string>{"Pinned"});
    EXPECT_EQ(ui.find(by::id("secondMenuBar.row.Visible")).text(), "Visible 3");
    // The twins carry the compact badge, top-trailing; the others none.
    EXPECT_EQ(tile(ui, "Sync 2 of 2").tooltip(), "Sync 2 of 2");
    EXPECT_TRUE(ui.find(by::text("2").within(by::type("BrowseDuplicateBadge"))));
    // Two badges, one on each Sync tile, so the icons without a twin carry none.
    EXPECT_EQ(ui.findAll(by::type("BrowseDuplicateBadge")).size(), 2u);
    EXPECT_EQ(tile(ui, "Alpha").tooltip(), "Alpha");

    // The chips say which rows are on; switching the Visible row off keeps its count out.
    EXPECT_EQ(ui.find(by::label("Visible row")).accessibilityValue(), "On");
    EXPECT_EQ(ui.find(by::label("Always Hidden row")).accessibilityValue(), "On");
    // A press on the chip goes through to the real setting, and the checks after it read the strip
    // as redrawn from that change.
    ASSERT_TRUE(ui.find(by::label("Visible row")).press());
    EXPECT_FALSE(setting(&TovelinSettings::secondMenuBarShowVisible));
    EXPECT_EQ(ui.find(by::label("Visible row")).accessibilityValue(), "Off");
    EXPECT_FALSE(ui.find(by::id("secondMenuBar.row.Visible")));
    EXPECT_TRUE(ui.find(by::id("secondMenuBar.row.Hidden")));
}

TEST_F(StripViewTest, AnEmptyRowLightsUpUnderADragWhicheverEventComesFirst) {
    launch();
    SecondMenuBarRows r = rows();
    // Both lower rows are emptied so that they show their empty-row placeholder, the part that
    // carries the highlight.
    r.apps = {};
    r.alwaysHiddenApps = {};
    auto ui = strip(r);
    auto& host = hosting->host();
    // Reads the highlight from the filled arrow symbol, which may be on the placeholder node
    // itself or on something inside it.
    auto lit = [&](const std::string& title) {
        auto target =
            ui.find(by::id("secondMenuBar.emptyRow").within(by::id("secondMenuBar.row." + title)));
        EXPECT_TRUE(target.exists());
        return target.symbol() == "arrow.down.circle.fill" ||
               target.find(by::symbol("arrow.down.circle.fill")).exists();
    };
    // When the pointer crosses from one row to the next, the enter of the new row may come before
    // or after the leave of the old one. Both orders must light the same row.
    for (bool enterFirst : {true, false}) {
        SCOPED_TRACE(enterFirst ? "enter first" : "leave first");
        ASSERT_TRUE(host->beginDrag(tile(ui, "Battery").identity()));
        ASSERT_TRUE(host->dragOver(ui.find(by::id("secondMenuBar.row.Hidden")).identity()));
        EXPECT_TRUE(lit("Hidden"));
        EXPECT_FALSE(lit("Always Hidden"));
        ASSERT_TRUE(host->dragOver(ui.find(by::id("secondMenuBar.row.Always Hidden")).identity(),
                                   enterFirst));
        EXPECT_FALSE(lit("Hidden"));
        EXPECT_TRUE(lit("Always Hidden"));
        // Goes back to the row it came from, so the crossing is tried in both directions before
        // the drag is cancelled.
        ASSERT_TRUE(
            host->dragOver(ui.find(by::id("secondMenuBar.row.Hidden")).identity(), enterFirst));
        // Cancelling in the middle of a drag must clear the light, or the next round would begin
        // with a row still lit.
        host->cancelDrag();
        EXPECT_FALSE(lit("Hidden"));
        EXPECT_FALSE(lit("Always Hidden"));
    }
    // Dropped there: the move into that row.
    auto result = tile(ui, "Battery").dragOnto(ui.find(by::id("secondMenuBar.row.Hidden")));
    // The first check says that the drag could be carried out at all, the second that the row
    // accepted the drop.
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    desktop.runFor(0.01);
    ASSERT_EQ(moves->zoneMoves.size(), 1u);
    EXPECT_EQ(moves->zoneMoves[0].request, Request::visibleToHidden);
    // A completed drop has to put the highlight out as well, not only a leave or a cancel.
    EXPECT_FALSE(lit("Hidden"));
}

TEST_F(StripViewTest, ATilesMenuOffersTheMovesItsRowGivesIt) {
    launch();
    struct Row {
        const char* name;
        std::string tile;
        bool section;
        std::vector<std::string> items;
    };
    // These entries open each tile's menu whatever its row; only the part after them depends on
    // the zone.
    const std::vector<std::string> head = {"Left-Click (Open)", "Right-Click", "—", "Copy Icon ID",
                                           "—"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // A menu never offers the zone the tile is already in, and it offers Always Hidden only while
    // that section is on. For Battery the tail is two moves with the section on and one with it
    // off.
    const Row table[] = {
        {"visible", "Battery", true,
         with({"Currently: Visible", "—", "Move to Hidden", "Move to Always Hidden"})},
        {"visible, section off", "Battery", false,
         with({"Currently: Visible", "—", "Move to Hidden"})},
        {"hidden", "Alpha", true,
         with({"Currently: Hidden", "—", "Move to Visible", "Move to Always Hidden"})},
        {"always hidden", "Pinned", true,
         with({"Currently: Always Hidden", "—", "Move to Visible", "Move to Hidden"})},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        setting(&TovelinSettings::alwaysHiddenSectionEnabled, row.section);
        setting(&TovelinSettings::secondMenuBarShowAlwaysHidden, true);
        SecondMenuBarRows r = rows();
        // With the section off, the always-hidden list is emptied too, so the lists match the
        // setting.
        if (!row.section)
            r.alwaysHiddenApps = {};
        auto ui = strip(r);
        auto items = tile(ui, row.tile).contextMenuItems();
        ASSERT_TRUE(items);
        EXPECT_EQ(*items, row.items);
    }
    // The current-zone line is a label, not a choice; a move item asks the move queue.
    auto ui = strip(rows());
    EXPECT_FALSE(tile(ui, "Alpha").chooseFromContextMenu("Currently: Hidden"));
    ASSERT_TRUE(tile(ui, "Alpha").chooseFromContextMenu("Move to Visible"));
    desktop.runFor(0.01);
    // Exactly one request: choosing the current-zone line before it queued nothing.
    ASSERT_EQ(moves->zoneMoves.size(), 1u);
    EXPECT_EQ(moves->zoneMoves[0].request, Request::hiddenToVisible);
}

TEST_F(StripViewTest, ATileClicksCopiesItsIdentityAndLightsUpOncePerEntry) {
    launch();
    int interactions = 0;
    std::vector<std::string> order;
    // The tile is hosted without a strip around it, so its callbacks can be recorded directly.
    PanelIconTile t;
    t.app = kA;
    t.zone = Z::hidden;
    // Reports any use of the tile. It shares one list with the activation so that the order of the
    // two can be checked.
    t.onInteraction = [&] {
        ++interactions;
        order.push_back("interaction");
    };
    t.onActivate = [&](bool right) { order.push_back(right ? "right" : "left"); };
    auto host = std::make_shared<ui::HostingView>(ui::view(t).colorScheme(ui::ColorScheme::dark));
    host->setFrameSize({100, 100});
    auto ui = host->inspector();
    auto button = ui.find(by::kind(ui::NodeKind::button));
    ASSERT_TRUE(button.chooseFromContextMenu("Right-Click"));
    ASSERT_TRUE(button.press());
    // For a menu choice and for a plain press alike, the interaction is reported before the
    // activation it belongs to.
    EXPECT_EQ(order, (std::vector<std::string>{"interaction", "right", "interaction", "left"}));

    // Hovering lights the tile and reports once per entry.
    auto background = [&] {
        auto shape = ui.find(by::kind(ui::NodeKind::shape).within(by::type("PanelIconTile")));
        auto* fill = shape.modifier<ui::mod::FillMod>();
        return fill ? fill->paint.color : ui::Color::clear();
    };
    // The two activations above were counted as well, so the counter is reset before the hovering
    // is measured.
    interactions = 0;
    EXPECT_EQ(background(), VellColors::surfaceDark());
    ASSERT_TRUE(button.hover());
    // The pointer is already inside, so this second hover is not a new entry and must not be
    // reported.
    ASSERT_TRUE(button.hover());
    EXPECT_EQ(interactions, 1);
    EXPECT_EQ(background(), VellColors::highlight());

    // The identity string, whatever form it takes.
    struct Row {
        RunningApp app;
        std::string copied;
    };
    // A system menu extra is copied by itself; other icons are copied as the bundle id followed by
    // the menu extra or, failing that, the status-item index.
    const Row table[] = {
        {kBattery, "com.apple.menuextra.battery"},
        {kA, "com.example.a::axid:a.status"},
        {icon("com.example.i", "Indexed", 1, std::nullopt, 2), "com.example.i::statusItem:2"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.copied);
        t.app = row.app;
        // The root is built anew for each app, and the button is looked up again instead of
        // reusing the one found earlier.
        host->setRootView(ui::view(t).colorScheme(ui::ColorScheme::dark));
        ASSERT_TRUE(host->inspector()
                        .find(by::kind(ui::NodeKind::button))
                        .chooseFromContextMenu("Copy Icon ID"));
        EXPECT_EQ(platform::appkit::Pasteboard::general()->string(), row.copied);
    }
}

TEST_F(StripViewTest, TemplateImagesSitInsideTheTileAndColouredOnesFillIt) {
    launch();
    auto image = [](bool isTemplate) {
        // The bitmap measures 16 by 16, unlike any size expected below, so the drawn size must
        // come from the tile and not from the picture.
        auto i =
            std::make_shared<platform::Image>(platform::Bitmap::filled(16, 16, {255, 0, 0, 255}));
        i->setTemplate(isTemplate);
        return std::shared_ptr<const platform::Image>(i);
    };
    struct Row {
        const char* name;
        std::shared_ptr<const platform::Image> image;
        double side;
        double opacity;
    };
    // On a tile of 32 points, 20.8 is 65 percent and 36.8 is 115 percent. An icon without a
    // picture is drawn as a symbol, at the larger size but slightly dimmed.
    const Row table[] = {
        {"template", image(true), 20.8, 0.95},
        {"coloured", image(false), 36.8, 1.0},
        {"none", nullptr, 36.8, 0.9},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        PanelIconTile t;
        t.app = kA;
        t.app.icon = row.image;
        auto host = std::make_shared<ui::HostingView>(ui::view(t));
        host->setFrameSize({100, 100});
        auto ui = host->inspector();
        // The kind of node depends on the case: a picture gives an image node, and a missing
        // picture gives a symbol node in its place.
        auto drawn = ui.find(by::kind(row.image ? ui::NodeKind::image : ui::NodeKind::symbol));
        ASSERT_TRUE(drawn);
        EXPECT_NEAR(drawn.frame().width(), row.side, 0.01);
        EXPECT_NEAR(drawn.frame().height(), row.side, 0.01);
        ASSERT_TRUE(drawn.foreground());
        EXPECT_NEAR(drawn.foreground()->color.a, row.opacity, 0.001);
        // The square is the tile's 32 points plus the button's 1-point padding.
        EXPECT_NEAR(ui.find(by::kind(ui::NodeKind::button)).frame().width(), 34, 0.01);
    }
}

TEST_F(StripViewTest, WithoutAccessOnlyThePromptAndWithNothingToShowTheEmptyState) {
    launch();
    struct Row {
        const char* name;
        bool access, refreshing, empty;
        std::vector<std::string> shown, absent;
    };
    // Having no access outranks the rest, even when icons are passed in. Scanning is shown only
    // while there is nothing to list, so a refresh over existing icons leaves them in place.
    const Row table[] = {
        {"no access, icons passed",
         false,
         false,
         false,
         {"Grant Access", "Required to detect icons", "Grant"},
         {"Visible row", "Hidden"}},
        {"scanning", true, true, true, {"Scanning..."}, {"No icons found", "Grant Access"}},
        {"nothing found", true, false, true, {"No icons found"}, {"Scanning...", "Grant Access"}},
        {"icons", true, true, false, {"Hidden"}, {"Scanning...", "No icons found"}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        SecondMenuBarRows r = rows();
        if (row.empty) {
            // The clock stays in the list on purpose: the strip must count what is left after its
            // filter and not the raw list.
            r.visibleApps = {kClock};
            r.apps = {};
            r.alwaysHiddenApps = {};
        }
        auto ui = strip(r, row.access, row.refreshing);
        EXPECT_TRUE(ui.find(by::tooltip("Close (Esc)")));  // the header always
        // The wording may be drawn as text or be carried as a label, so either one counts as
        // shown, and both must be missing for it to count as absent.
        for (const auto& t : row.shown)
            EXPECT_TRUE(ui.find(by::text(t)) || ui.find(by::label(t))) << t;
        for (const auto& t : row.absent)
            EXPECT_FALSE(ui.find(by::text(t)) || ui.find(by::label(t))) << t;
        EXPECT_EQ(ui.find(by::label("Visible row")).exists(), row.access);
        // The progress indicator needs all three at once: access, a running refresh and nothing to
        // list.
        EXPECT_EQ(ui.find(by::kind(ui::NodeKind::progress)).exists(),
                  row.access && row.refreshing && row.empty);
    }
    auto ui = strip(rows(), false);
    ASSERT_TRUE(ui.find(by::text("Grant")).press());
    // The list is compared as a whole, so the press has to open the settings page once and nothing
    // else.
    EXPECT_EQ(desktop.desktop().openedURLs(),
              std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});
    ASSERT_TRUE(ui.find(by::symbol("arrow.clockwise")).press());
    ASSERT_TRUE(ui.find(by::symbol("arrow.clockwise")).press());
    // Each press is passed on, so two quick presses make two retries.
    EXPECT_EQ(retried, 2);
    EXPECT_TRUE(ui.find(by::text("Grant Access")));  // Grant itself changes nothing here
}

TEST_F(StripViewTest, TheHeaderSearchesClosesAndExplainsItself) {
    launch();
    auto ui = strip(rows());
    auto field = ui.find(by::kind(ui::NodeKind::textField));
    EXPECT_FALSE(ui.find(by::label("Clear search")));
    ASSERT_TRUE(field.type("a"));
    // Typing reaches the fixture's text through the binding, and the redraw that follows brings up
    // the clear button pressed next.
    EXPECT_EQ(text, "a");
    ASSERT_TRUE(ui.find(by::label("Clear search")).press());
    EXPECT_EQ(text, "");
    EXPECT_FALSE(ui.find(by::label("Clear search")));

    ASSERT_TRUE(ui.find(by::tooltip("Close (Esc)")).press());
    EXPECT_EQ(dismissed, 1);
    // Escape takes the same way out as the close button, so the count goes from 1 to 2.
    EXPECT_TRUE(ui.key(ui::KeyEquivalent::escape()));
    EXPECT_EQ(dismissed, 2);

    ASSERT_TRUE(ui.find(by::tooltip("How Browse Icons works")).press());
    auto help = ui.find(by::type("SecondMenuBarUsageHelp"));
    ASSERT_TRUE(help);
    EXPECT_NEAR(help.frame().width(), 280, 0.01);
    EXPECT_EQ(help.text(),
              "How Browse Icons works 1. Click any icon here to open it. 2. Drag an icon into "
              "another row to move it there. 3. Right-click an icon for more actions. 4. Use the "
              "chips above to show or hide rows.");
    // The same button opens and closes the help, so a second press must remove it.
    ASSERT_TRUE(ui.find(by::tooltip("How Browse Icons works")).press());
    EXPECT_FALSE(ui.find(by::type("SecondMenuBarUsageHelp")));

    // The border follows the scheme.
    for (auto scheme : {ui::ColorScheme::dark, ui::ColorScheme::light}) {
        // A new strip is built for each scheme, because the scheme is fixed when the host is made.
        auto drawn = strip(rows(), true, false, scheme);
        auto* stroke = drawn.find(by::id("secondMenuBar.border")).modifier<ui::mod::Stroke>();
        ASSERT_TRUE(stroke);
        EXPECT_EQ(stroke->paint.color, scheme == ui::ColorScheme::dark
                                           ? VellColors::white12()
                                           : VellColors::accentBlue().opacity(0.18));
    }
}

// ---- On the desktop -----------------------------------------------------------------------------

/// The strip in the browse window over the browse owners, with the real move engine.
class StripOnDesktopTest : public BrowseDesktopTest {
  protected:
    // Set in the constructor, so the app already has the strip chosen as its browse window when a
    // test launches it.
    StripOnDesktopTest() { stored.useSecondMenuBar = true; }
    // Returns nothing because the assertion inside needs that. A failure here ends only this
    // helper and not the test that called it.
    void openStrip() {
        SearchWindowController::shared()->show(SearchWindowMode::secondMenuBar, std::nullopt);
        desktop.runFor(1);
        ASSERT_TRUE(window() && window()->isVisible());
    }
    ui::Inspector strip() { return browseView(); }
    // Searches inside one row, so finding the tile also proves which row it is in, and the same
    // label in another row is not picked up.
    ui::NodeRef tile(const std::string& label, const std::string& row) {
        return strip().find(by::label(label)
                                .withKind(ui::NodeKind::button)
                                .within(by::id("secondMenuBar.row." + row)));
    }
    // Reads the live window afresh on each call, so after a move it reports the row as it is drawn
    // now.
    std::vector<std::string> row(const std::string& title) {
        std::vector<std::string> out;
        for (const auto& t : strip().findAll(
                 by::type("PanelIconTile").within(by::id("secondMenuBar.row." + title))))
            out.push_back(t.find(by::kind(ui::NodeKind::button)).label());
        return out;
    }
    /// A person's drag in the window, from one node to another.
    void drag(const ui::NodeRef& from, const ui::NodeRef& to) {
        ASSERT_TRUE(from.exists());
        ASSERT_TRUE(to.exists());
        // Both points are taken before the button goes down, so any change of layout during the
        // drag does not shift where it ends.
        const platform::Point a = centre(from), b = centre(to);
        window()->mouseDown(a);
        // Moves in steps, as a hand would: a short one away from the press, one close to the goal
        // and one onto it, so the target sees the drag before the release.
        window()->mouseDragged({a.x + 6, a.y + 6});
        window()->mouseDragged({b.x - 3, b.y - 3});
        window()->mouseDragged(b);
        window()->mouseUp(b);
        desktop.runFor(0.05);
    }
};

TEST_F(StripOnDesktopTest, ATileDraggedFromTheHiddenRowOntoTheVisibleRowMovesTheIcon) {
    launch();
    // The icon must start out of sight, or finding it in the menu bar at the end would prove
    // nothing.
    ASSERT_FALSE(onScreen("deep.status"));
    openStrip();
    ASSERT_TRUE(tile("Deep", "Hidden"));
    // The strip stands under the menu bar, right-aligned to the main icon.
    const platform::Rect frame = window()->frame();
    const platform::Rect visible = platform::appkit::Screen::main()->visibleFrame();
    // Coordinates grow upwards, so maxY is the top edge: the strip begins 4 points below the top
    // of the usable screen.
    EXPECT_NEAR(frame.maxY(), visible.maxY() - 4, 0.5);

    drag(tile("Deep", "Hidden"), strip().find(by::id("secondMenuBar.row.Visible")));
    // Confirms that a move was started. The wait below also accepts a missing task as finished, so
    // without this line a drop that did nothing would pass straight through it.
    ASSERT_TRUE(logged("MenuBarMoveTaskCoordinator", "moveIcon task started"));
    ASSERT_TRUE(desktop.runUntil(
        [&] { return !manager->activeMoveTask.valid() || manager->activeMoveTask.isDone(); }, 20));
    desktop.runFor(2);
    // The desktop's truth: hidden again, the icon stands in the menu bar.
    hideIcons();
    EXPECT_EQ(state(), HidingState::hidden);
    EXPECT_TRUE(onScreen("deep.status"));
    EXPECT_FALSE(onScreen("menu.status"));
    // And the strip lists it in the Visible row now.
    if (window() && window()->isVisible()) {
        desktop.runFor(1);
        const auto shown = row("Visible");
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Deep"), shown.end());
    }
}

TEST_F(StripOnDesktopTest, ATileDroppedOnItsLeftNeighbourTakesItsPlaceInTheMenuBar) {
    launch();
    openStrip();
    // The section is opened to read the real positions, then closed again before the drag.
    // MenuOwner has to start on the right, or ending up on the left would show nothing.
    showIcons();
    ASSERT_GT(item("menu.status").frame.minX(), item("window.status").frame.minX());
    hideIcons();
    // The icon starts to the right of its target, so by the side rule it has to land before it.
    drag(tile("MenuOwner", "Hidden"), tile("WindowOwner", "Hidden"));
    ASSERT_TRUE(logged("MenuBarMoveTaskCoordinator", "reorderIcon task started"));
    ASSERT_TRUE(desktop.runUntil(
        [&] { return !manager->activeMoveTask.valid() || manager->activeMoveTask.isDone(); }, 20));
    desktop.runFor(2);
    // Still hidden, now left of the icon it was dropped on.
    EXPECT_FALSE(onScreen("menu.status"));
    EXPECT_FALSE(onScreen("window.status"));
    // Opened once more, because the two positions are compared as the icons stand in the bar.
    showIcons();
    EXPECT_LT(item("menu.status").frame.minX(), item("window.status").frame.minX());
}

TEST_F(StripOnDesktopTest, TypingInTheSearchFieldRestartsTheIdleClose) {
    launch();
    // Puts the pointer at a fixed place before the strip opens, so the idle time does not depend
    // on where it happened to be.
    platform::events::warpMouseCursorPosition({200, 500});
    openStrip();
    // With the second spent opening, the strip has now stood idle for about 16 seconds and must
    // still be open.
    desktop.runFor(15);
    ASSERT_TRUE(window()->isVisible());
    ASSERT_TRUE(strip().find(by::kind(ui::NodeKind::textField)).type("d"));
    desktop.runFor(15);  // 31 s open, 15 s after the key
    EXPECT_TRUE(window()->isVisible());
    // That makes 21 seconds since the key, and the strip must now be gone. The key therefore put
    // the closing off but did not cancel it.
    desktop.runFor(6);
    EXPECT_FALSE(window()->isVisible());
}

// ---- The root view's bindings -------------------------------------------------------------------

/// The search service, recording each activation instead of clicking.
class RecordingActivations : public SearchService {
  public:
    struct Call {
        std::string identity;
        bool isRightClick;
        ActivationOrigin origin;
    };
    std::vector<Call> calls;
    // Takes the icon by value, so the coroutine has its own copy for as long as it runs. An empty
    // result means that no problem is reported, so callers go on as after a successful click.
    platform::Async<std::optional<SearchServiceSupport::ActivationProblem>> activate(
        RunningApp app, bool isRightClick, ActivationOrigin origin) override {
        calls.push_back({app.uniqueId(), isRightClick, origin});
        co_return std::nullopt;
    }
};

class BrowseBindingsTest : public StripOnDesktopTest {
  protected:
    // The recorder is created before this body runs, although it is declared below it, and it
    // takes the place of the search service before a test launches the app.
    BrowseBindingsTest() { platform::Registry::install<SearchService>(recording); }
    std::shared_ptr<RecordingActivations> recording = std::make_shared<RecordingActivations>();
};

TEST_F(BrowseBindingsTest, AStripTileClicksThroughTheSearchServiceAsTheBrowsePanel) {
    launch();
    openStrip();
    // One click comes through the menu and one through a plain press, on different tiles, so the
    // two recorded calls can be told apart by icon as well as by button.
    ASSERT_TRUE(tile("MenuOwner", "Hidden").chooseFromContextMenu("Right-Click"));
    ASSERT_TRUE(tile("Deep", "Hidden").press());
    // The clicks are handled asynchronously, so the loop runs before the calls are counted.
    desktop.runFor(0.1);
    ASSERT_EQ(recording->calls.size(), 2u);
    EXPECT_EQ(recording->calls[0].identity, "com.example.menu::axid:menu.status");
    EXPECT_TRUE(recording->calls[0].isRightClick);
    EXPECT_FALSE(recording->calls[1].isRightClick);
    for (const auto& call : recording->calls)
        EXPECT_EQ(call.origin, SearchServiceSupport::ActivationOrigin::browsePanel);
}

TEST_F(BrowseBindingsTest, TheListsStartEmptyAndTheHiddenListRunsLeftToRight) {
    launch();
    auto model = MenuBarSearchModel::make(true, recording, "", {});
    EXPECT_TRUE(model->menuBarApps.empty());
    EXPECT_TRUE(model->visibleApps.empty());
    EXPECT_TRUE(model->alwaysHiddenApps.empty());
    // Unplaced counts as 0; equal positions keep their order.
    model->menuBarApps = {icon("com.example.c", "C", 300, "c"), icon("com.example.n", "N", {}, "n"),
                          icon("com.example.d", "D", 120, "d"),
                          icon("com.example.e", "E", 120, "e")};
    // The list was assigned directly, so the model is told by hand that its contents changed
    // before the filtered list is read.
    model->invalidate();
    EXPECT_EQ(names(model->filteredApps()), (std::vector<std::string>{"N", "D", "E", "C"}));
}

}  // namespace
}  // namespace tovelin::test
