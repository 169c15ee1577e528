// The Health tab: its verdicts over the health snapshot and the permission, the sections that come
// and go with the system's state, the guarded repair run with its outcome lines, the restore point,
// the layout-mode choice and the copied support report, all through the view layer's input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HealthTestSupport.h"
#include "automation/HealthSettingsView.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/Locale.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
using Geometry = StatusItemGeometryConfidence;
using Structure = StatusItemStructure;
using LayoutMode = TovelinSettings::LayoutMode;

/// A support report as the diagnostics service would give it, noting each description asked for.
platform::Async<std::string> markdownReport(std::vector<std::string>* descriptions,
                                            std::string description) {
    // The description is taken by value, so the coroutine frame owns its own copy. The vector is
    // only pointed to and has to outlive the report.
    descriptions->push_back(description);
    co_return "# Report\n" + description;
}

// Tests script the snapshots and the search answer first, then call showTab(), act through press()
// and read the rendered tree back. HealthTest has already installed the manager and the search
// service, so the view finds both as soon as it renders.
class HealthSettingsViewTest : public HealthTest {
  protected:
    // The trust has to reach the base constructor, because HealthTest applies it before it makes
    // the manager. A fixture for the untrusted case therefore passes false here instead of
    // changing the trust in the test body.
    explicit HealthSettingsViewTest(bool trusted = true) : HealthTest(trusted) {}
    // The report source is static and would outlive the test. Clearing it keeps a later test from
    // calling a lambda that refers to a local variable of this one.
    ~HealthSettingsViewTest() override { HealthSettingsView::setSupportReportSource(nullptr); }

    // show() flushes once, which starts the work of the appearing tab; settle() then runs that
    // work and renders its result. Snapshots and counts meant for the first rendering must be
    // scripted before this call.
    void showTab() {
        show(view(HealthSettingsView{}));
        settle();
    }
    // Looks the button up afresh on each call, so a reference from before a rendering is not
    // reused. A label that is not there gives an empty reference, which tests as false and serves
    // as the check for an absent button.
    NodeRef button(const std::string& label) {
        return ui().find(by::kind(NodeKind::button).withLabel(label));
    }
    // Fails the test when the press is refused. Where a refusal is what the test wants, it calls
    // press() on the reference itself and looks at the result.
    void press(const std::string& label) {
        EXPECT_OK(button(label).press());
        settle();
    }
    /// The trailing text of the row labelled so.
    std::string rowValue(const std::string& label) {
        // Takes the first row that holds the label and returns the last of its texts, which is the
        // value because it trails the label. Without such a row the answer is the empty string.
        for (auto& ref : ui().findAll(by::type("CompactRow"))) {
            if (ref.find(by::text(label))) {
                auto texts = ref.findAll(by::kind(NodeKind::text));
                return texts.empty() ? "" : texts.back().text();
            }
        }
        return "";
    }
    // A button without a style modifier counts as not prominent.
    bool isProminent(const NodeRef& ref) {
        auto style = ref.modifier<mod::ButtonStyleMod>();
        return style && style->style.parameters.at("prominent") == AttributeValue(true);
    }
    // Matches a whole text, so "Live checks enabled." is not found while the longer "Live checks
    // enabled. Verifying layout..." is showing.
    bool hasMessage(const std::string& text) { return ui().exists(by::text(text)); }
    // Counts the repairs logged for exactly this reason. The reason must end the line or be
    // followed by a space, so "health" does not count a line with "reason=health-geometry-fix".
    int repairsLogged(const std::string& reason) {
        int n = 0;
        for (const auto& line : logLines("MenuBarProfileWorkflow"))
            if (line.rfind("Health repair", 0) == 0 &&
                (line.ends_with("reason=" + reason) ||
                 line.find("reason=" + reason + " ") != std::string::npos))
                ++n;
        return n;
    }
};

// The verdicts are static functions of their arguments, so the tables call them directly and no
// tab is shown.
TEST_F(HealthSettingsViewTest, VerdictsFollowTheSnapshotAndThePermission) {
    struct GeometryRow {
        Geometry geometry;
        const char* text;
        Color color;
        bool fix;
    };
    // Only stale and missing offer the action. Shielded does not, although the restore point test
    // below shows that it is not good enough for saving a layout.
    const GeometryRow geometryRows[] = {
        {Geometry::live, "High", Color::green(), false},
        {Geometry::cached, "Good", Color::green(), false},
        {Geometry::shielded, "Protected", Color::cyan(), false},
        {Geometry::stale, "Needs Check", Color::orange(), true},
        {Geometry::missing, "Needs Repair", Color::red(), true},
    };
    for (const auto& row : geometryRows) {
        SCOPED_TRACE(row.text);
        HealthVerdict v = HealthSettingsView::geometryVerdict(row.geometry);
        EXPECT_EQ(v.text, row.text);
        EXPECT_EQ(v.color, row.color);
        EXPECT_EQ(v.offersAction, row.fix);
        EXPECT_EQ(v.symbol, "point.3.connected.trianglepath.dotted");
    }

    struct ItemsRow {
        bool hiddenBySystem;
        Structure structure;
        const char* text;
        Color color;
        bool fix;
    };
    // With the system not hiding the items, any structure other than ready is orange and offers
    // the action; the text tells which problem it is.
    const ItemsRow itemRows[] = {
        {false, Structure::ready, "Ready", Color::green(), false},
        {false, Structure::missingItems, "Missing", Color::orange(), true},
        {false, Structure::invisibleItems, "Hidden", Color::orange(), true},
        {false, Structure::unattachedWindows, "Detached", Color::orange(), true},
        // The system hiding the items names itself, while colour and Fix follow the structure.
        {true, Structure::ready, "Hidden by macOS", Color::green(), false},
        {true, Structure::unattachedWindows, "Hidden by macOS", Color::orange(), true},
    };
    for (const auto& row : itemRows) {
        // Two rows read "Hidden by macOS", so the trace adds the structure to tell them apart.
        SCOPED_TRACE(std::string(row.text) + " " + std::string(rawValue(row.structure)));
        HealthVerdict v = HealthSettingsView::itemsVerdict(row.hiddenBySystem, row.structure);
        EXPECT_EQ(v.text, row.text);
        EXPECT_EQ(v.color, row.color);
        EXPECT_EQ(v.offersAction, row.fix);
        EXPECT_EQ(v.symbol, "menubar.rectangle");
        if (row.hiddenBySystem) {
            EXPECT_THAT(v.help, ::testing::HasSubstr("Allow in Menu Bar for Tovelin"));
        }
    }

    EXPECT_EQ(HealthSettingsView::accessibilityVerdict(true).text, "OK");
    EXPECT_FALSE(HealthSettingsView::accessibilityVerdict(true).offersAction);
    EXPECT_EQ(HealthSettingsView::accessibilityVerdict(false).text, "Needs Action");
    EXPECT_TRUE(HealthSettingsView::accessibilityVerdict(false).offersAction);
}

// The outcome is a rule over the snapshot after the repair and the wake note before and after it.
// The rows fix the precedence: the system hiding the icons comes before the wake note, and the
// completion text passed in appears when nothing else applies.
TEST_F(HealthSettingsViewTest, RepairOutcomeLines) {
    StatusItemHealthSnapshot healthy = healthySnapshot();
    StatusItemHealthSnapshot stale = snapshotWith(Geometry::stale);
    // This one is stale and detached as well as off the menu bar, and its row holds the wake note
    // too, so it shows that the system's message wins over the others.
    StatusItemHealthSnapshot parked = snapshotWith(Geometry::stale, Structure::unattachedWindows);
    parked.offMenuBar = true;
    struct Row {
        const char* name;
        StatusItemHealthSnapshot snapshot;
        // Whether the wake note was pending before and after the repair. Only true on both sides
        // means that the repair left it standing; one that went away or came up meanwhile does not
        // change the text.
        bool before, after;
        const char* expected;
    };
    const Row rows[] = {
        {"healthy", healthy, false, false, "Repair check ran."},
        {"unhealthy", stale, false, false, "Layout still needs attention."},
        {"parked by the system", parked, true, true,
         "macOS may be hiding Tovelin's icons. Check System Settings > Menu Bar > Allow in Menu "
         "Bar "
         "for Tovelin."},
        {"wake note held throughout", healthy, true, true,
         "Repair is running. Tovelin will clear the wake repair note after the layout restore "
         "finishes."},
        {"wake note cleared by the repair", healthy, true, false, "Repair check ran."},
        {"wake note arrived during the repair", healthy, false, true, "Repair check ran."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HealthSettingsView::repairOutcomeText(row.snapshot, row.before, row.after,
                                                        "Repair check ran."),
                  row.expected);
    }
}

TEST_F(HealthSettingsViewTest, AHealthyTabShowsItsSectionsAndCountsFromTheFirstScan) {
    // Three different counts, so that swapped rows would show: 3 visible, 2 hidden and 1 always
    // hidden make the 6 of "Detected". They are set before showTab() because the tab scans as it
    // appears.
    search->answer = ClassifyingSearchService::counts(3, 2, 1);
    answerSnapshots({snapshotWith(Geometry::cached)});
    showTab();

    EXPECT_FALSE(ui().exists(by::text("Icon Missing From the Menu Bar?")));
    for (const char* title :
         {"Status", "Layout Rescue", "Menu Bar Items", "Repair", "Support Report"})
        EXPECT_TRUE(ui().exists(by::text(title))) << title;
    EXPECT_TRUE(ui().exists(by::text("OK")));
    EXPECT_FALSE(button("Open Accessibility settings"));
    EXPECT_TRUE(ui().exists(by::text("Good")));
    EXPECT_FALSE(button("Fix menu bar geometry"));
    EXPECT_TRUE(ui().exists(by::text("Ready")));
    EXPECT_FALSE(button("Fix Tovelin items"));

    // Appearing costs exactly one scan, though the tab has been rendered more than once by now.
    EXPECT_EQ(search->refreshes, 1);
    EXPECT_EQ(rowValue("Detected"), "6");
    EXPECT_EQ(rowValue("Visible / Hidden"), "3 / 2");
    EXPECT_EQ(rowValue("Always Hidden"), "1");
    // The expected text comes from the same formatter and the desktop's own clock, so it does not
    // depend on the machine's locale or time.
    EXPECT_EQ(rowValue("Last Scan"),
              platform::formatDate(desktop.loop().wallNow(), platform::DateFormatStyle::none,
                                   platform::DateFormatStyle::shortStyle));
    EXPECT_EQ(rowValue("Last Repair"), "Not run");
    EXPECT_EQ(rowValue("Restore Point"), "Not created");

    // Without a restore point Restore is off and says why.
    auto restore = button("Restore");
    // A disabled button is still found, so this checks its state and not its presence.
    EXPECT_FALSE(restore.isEnabled());
    EXPECT_EQ(restore.tooltip(), "Create a restore point before using layout restore.");
    // Without the wake note the Repair section starts with its Arrange Now row.
    EXPECT_FALSE(ui().exists(by::textContains("A layout restore after wake was postponed")));

    // The verdicts follow the system on the next publish, without any action in the tab.
    answerSnapshots({snapshotWith(Geometry::stale, Structure::unattachedWindows)});
    // Scripting new snapshots tells nobody. Setting this value makes the manager publish, which is
    // when the tab asks for a snapshot again; the menu itself has no part in the verdicts.
    manager->isMenuOpen.set(false);
    settle();
    EXPECT_TRUE(ui().exists(by::text("Needs Check")));
    EXPECT_TRUE(ui().exists(by::text("Detached")));
    EXPECT_TRUE(button("Fix menu bar geometry").isEnabled());
    EXPECT_TRUE(button("Fix Tovelin items").isEnabled());
}

// The snapshot is off the menu bar while its structure is ready, which separates the two sources:
// the section and the "Hidden by macOS" text come from the first, the Fix button from the second.
TEST_F(HealthSettingsViewTest, SystemStateBringsTheMissingIconSectionAndTheWakeNote) {
    StatusItemHealthSnapshot parked = snapshotWith(Geometry::stale, Structure::ready);
    parked.offMenuBar = true;
    answerSnapshots({parked});
    holdWakeNote(true);
    showTab();

    EXPECT_TRUE(ui().exists(by::text("Icon Missing From the Menu Bar?")));
    EXPECT_TRUE(ui().exists(by::text("Hidden by macOS")));
    EXPECT_FALSE(button("Fix Tovelin items"));  // the structure itself is ready
    EXPECT_TRUE(ui().exists(by::textContains("A layout restore after wake was postponed")));
    press("Open macOS Menu Bar settings");
    // The desktop records the opened addresses, and the matcher also demands that there was just
    // this one.
    EXPECT_THAT(desktop.desktop().openedURLs(),
                ::testing::ElementsAre(
                    "x-apple.systempreferences:com.apple.ControlCenter-Settings.extension"));

    // The order matters: holdWakeNote() writes the settings whether it sets or clears the note,
    // and that change is what makes the tab look again. The healthy snapshot has to be in place by
    // then.
    answerSnapshots({healthySnapshot()});
    holdWakeNote(false);
    settle();
    EXPECT_FALSE(ui().exists(by::text("Icon Missing From the Menu Bar?")));
    EXPECT_FALSE(ui().exists(by::textContains("A layout restore after wake was postponed")));
}

TEST_F(HealthSettingsViewTest, ARepairRunsOnceAtATimeAndReportsItsOutcome) {
    // The last scripted snapshot stays, so each check of the repair finds the geometry stale
    // again.
    answerSnapshots({snapshotWith(Geometry::stale)});
    showTab();
    // Changed after the first scan, so that a "Detected" of 5, from 4 + 1 + 0, can only come from
    // a scan made by the repair.
    search->answer = ClassifyingSearchService::counts(4, 1, 0);
    auto fix = button("Fix menu bar geometry");
    ASSERT_TRUE(fix.isEnabled());
    EXPECT_TRUE(isProminent(fix));
    press("Fix menu bar geometry");
    // The press has settled, yet the repair is still under way: its waits need virtual time, which
    // the runUntil() below supplies.
    EXPECT_TRUE(hasMessage("Repairing layout..."));
    // While it runs both Fix buttons and Run are off; the other tools stay usable.
    EXPECT_FALSE(button("Fix menu bar geometry").isEnabled());
    EXPECT_FALSE(button("Run").isEnabled());
    EXPECT_TRUE(button("Create").isEnabled());
    EXPECT_TRUE(button("Stability").isEnabled());
    EXPECT_TRUE(button("Live").isEnabled());
    EXPECT_TRUE(button("Copy Report").isEnabled());

    // Pressed directly, because the helper would report the refusal as a failure. The single log
    // line counted below confirms that no second repair began.
    EXPECT_FALSE(button("Fix menu bar geometry").press().has_value());

    // The scripted snapshots never turn healthy: the repair gives up and says so.
    desktop.runUntil([&] { return button("Run").isEnabled(); }, 60);
    // runUntil() stops as soon as Run is enabled. Settling finishes what is left and renders it
    // before the rows are read.
    settle();
    EXPECT_EQ(repairsLogged("health-geometry-fix"), 1);
    EXPECT_TRUE(hasMessage("Layout still needs attention."));
    EXPECT_EQ(rowValue("Detected"), "5");
    EXPECT_NE(rowValue("Last Repair"), "Not run");

    // Healthy from now on: Run reports its completion text.
    answerSnapshots({healthySnapshot()});
    press("Run");
    desktop.runUntil([&] { return button("Run").isEnabled(); }, 60);
    settle();
    EXPECT_TRUE(hasMessage("Repair check ran."));
    // The earlier geometry repair is still in the log; the exact match on the reason keeps it out
    // of this count.
    EXPECT_EQ(repairsLogged("health"), 1);
}

// Nothing in this test clears the pending reason, so the note reads true before and after the
// repair. The healthy snapshot rules out the other outcomes that would come first.
TEST_F(HealthSettingsViewTest, TheWakeNoteOutlivesARepairThatLeftItPending) {
    answerSnapshots({healthySnapshot()});
    holdWakeNote(true);
    showTab();
    press("Run");
    desktop.runUntil([&] { return button("Run").isEnabled(); }, 60);
    settle();
    EXPECT_TRUE(
        hasMessage("Repair is running. Tovelin will clear the wake repair note after the "
                   "layout restore finishes."));
}

TEST_F(HealthSettingsViewTest, RestorePointIsRefusedWhileUntrustedThenSavedAndRestored) {
    // Shielded geometry with ready, attached items and live anchors is still not trusted.
    answerSnapshots({snapshotWith(Geometry::shielded)});
    showTab();
    EXPECT_FALSE(button("Restore").press().has_value());
    // Create stays enabled while the layout is not trusted; the refusal comes from the operation,
    // with a message and nothing stored.
    press("Create");
    EXPECT_TRUE(
        hasMessage("Tovelin cannot save this layout yet because its menu bar positions "
                   "need checking. Run Arrange Now, then try again."));
    EXPECT_FALSE(settings().layoutRescueRestorePoint.has_value());

    answerSnapshots({healthySnapshot()});
    // No publish is needed in between: Create asks for a snapshot at the press instead of relying
    // on the one last rendered.
    press("Create");
    EXPECT_TRUE(hasMessage("Restore point saved."));
    // An assertion and not an expectation, because the next statement dereferences the date.
    ASSERT_TRUE(settings().layoutRescueRestorePointCreatedAt.has_value());
    EXPECT_EQ(rowValue("Restore Point"),
              platform::formatDate(*settings().layoutRescueRestorePointCreatedAt,
                                   platform::DateFormatStyle::mediumStyle,
                                   platform::DateFormatStyle::shortStyle));
    auto restore = button("Restore");
    EXPECT_TRUE(restore.isEnabled());
    EXPECT_THAT(*restore.tooltip(), ::testing::StartsWith("Restores the saved layout point"));

    press("Restore");
    EXPECT_TRUE(hasMessage("Last good layout restored."));
    // The restore sets the repair time itself, before its follow-up repair has been seen in the
    // log.
    EXPECT_NE(rowValue("Last Repair"), "Not run");
    // Its follow-up repair runs without the repair guard and keeps the message.
    EXPECT_TRUE(button("Run").isEnabled());
    // Run is enabled the whole time here, so it cannot signal the end; the log line of the
    // follow-up repair does.
    desktop.runUntil([&] { return repairsLogged("health-restore-layout") > 0; }, 60);
    settle();
    EXPECT_TRUE(hasMessage("Last good layout restored."));
}

/// A tab state outside a view, for the operations' own guards.
HealthSettingsView::State detachedState() {
    // State refers to a shared box, so what an operation writes later, from its asynchronous part,
    // can be read through the test's own handle.
    return HealthSettingsView::State(
        std::make_shared<platform::ui::detail::StateBox<HealthSettingsView::TabState>>(
            HealthSettingsView::TabState{}));
}

// Calling the operations directly passes by the disabled buttons, so the guards inside them are
// what is tested.
TEST_F(HealthSettingsViewTest, TheOperationsGuardThemselves) {
    HealthSettingsView tab;
    // Two quick starts run one repair.
    answerSnapshots({healthySnapshot()});
    auto state = detachedState();
    tab.runRepair(state, "health-items-fix", "Repair check ran.");
    // The loop has not run since the first call. The second is turned away only if the first sets
    // repairInProgress before it returns.
    tab.runRepair(state, "health-items-fix", "Repair check ran.");
    desktop.runUntil([&] { return !state->repairInProgress; }, 60);
    EXPECT_EQ(repairsLogged("health-items-fix"), 1);
    EXPECT_EQ(state->layoutRescueMessage, "Repair check ran.");

    // A restore without a restore point says so and leaves the last repair time alone.
    auto fresh = detachedState();
    tab.restoreLastGoodLayout(fresh);
    // Read straight after the call: without a restore point the operation answers at once, and no
    // loop run is needed.
    EXPECT_EQ(fresh->layoutRescueMessage, "Create a restore point first.");
    EXPECT_FALSE(fresh->lastRepairDate.has_value());
}

TEST_F(HealthSettingsViewTest, LayoutModeChoices) {
    showTab();
    // No mode has been set, so this also fixes Stability as the default.
    EXPECT_EQ(ui().find(by::kind(NodeKind::button).withLabel("Stability")).attribute("isSelected"),
              AttributeValue(true));
    // Healthy, the tab has no Fix button to click: the caption names Arrange Now instead.
    EXPECT_FALSE(ui().exists(by::kind(NodeKind::button).withLabel("Fix menu bar geometry")));
    EXPECT_TRUE(ui().exists(
        by::text("Hands-off: Tovelin only fixes its icon layout when it starts or when you run "
                 "Arrange Now. Good if your setup rarely changes.")));
    // The caption follows the geometry: with a Fix button on the tab it names Fix, and back at
    // healthy it names Arrange Now. The healthy snapshot is restored below because Create needs
    // it.
    answerSnapshots({snapshotWith(Geometry::stale)});
    manager->isMenuOpen.set(false);
    settle();
    EXPECT_TRUE(ui().exists(by::textContains("or when you click Fix.")));
    answerSnapshots({healthySnapshot()});
    manager->isMenuOpen.set(false);
    settle();

    // The mode already set changes nothing, not even the message.
    press("Create");  // healthy: "Restore point saved."
    // The message left by Create is the marker: choosing the current mode again must leave it
    // standing.
    press("Stability");
    EXPECT_TRUE(hasMessage("Restore point saved."));

    press("Live");
    EXPECT_TRUE(hasMessage("Live checks enabled. Verifying layout..."));
    // Waits for the shorter, final text, which replaces the one about verifying.
    desktop.runUntil([&] { return hasMessage("Live checks enabled."); }, 60);
    settle();
    EXPECT_EQ(settings().layoutMode, LayoutMode::live);
    // Turning on the live checks counts as a repair for this row.
    EXPECT_NE(rowValue("Last Repair"), "Not run");
    EXPECT_TRUE(ui().exists(by::textContains("Good if icons sometimes scramble after wake.")));

    press("Stability");
    EXPECT_FALSE(hasMessage("Live checks enabled."));
    EXPECT_EQ(settings().layoutMode, LayoutMode::stability);
}

TEST_F(HealthSettingsViewTest, CopyReportPutsTheReportOnThePasteboardForAMoment) {
    std::vector<std::string> descriptions;
    HealthSettingsView::setSupportReportSource([&descriptions](std::string description) {
        // The lambda is no coroutine itself. It hands its arguments to markdownReport(), whose
        // frame keeps them, so nothing suspended depends on the lambda's captures.
        return markdownReport(&descriptions, std::move(description));
    });
    showTab();
    auto pasteboard = platform::appkit::Pasteboard::general();
    // Known content, so that the comparison after the press proves a replacement.
    pasteboard->setString("earlier");
    press("Copy Report");
    EXPECT_THAT(descriptions, ::testing::ElementsAre("Menu bar health report"));
    EXPECT_EQ(pasteboard->string(), "# Report\nMenu bar health report");
    auto copied = button("Copied");
    ASSERT_TRUE(copied);
    EXPECT_TRUE(isProminent(copied));
    EXPECT_TRUE(copied.isEnabled());

    // A second copy 0.6 s later sets the flag again at once (its report is ready at once); the
    // first copy's wait still turns it off at 1.2 s, and the second's changes nothing after.
    desktop.runFor(0.6);
    // The button is found under its changed label and still accepts a press.
    press("Copied");
    // That makes 1.3 s since the first copy, past its 1.2 s, while the wait of the second would
    // run until 1.8 s.
    desktop.runFor(0.7);
    settle();
    EXPECT_TRUE(button("Copy Report"));
    EXPECT_FALSE(isProminent(button("Copy Report")));
    // Now 2.3 s, so the second wait has ended as well and has not changed the label.
    desktop.runFor(1);
    settle();
    EXPECT_TRUE(button("Copy Report"));
    EXPECT_EQ(descriptions.size(), 2u);
}

// A null source selects the built-in report. Only the description is looked for, as the rest of
// that report depends on the application's state.
TEST_F(HealthSettingsViewTest, CopyReportCopiesTheDiagnosticsReportUnlessAnotherSourceIsSet) {
    HealthSettingsView::setSupportReportSource(nullptr);
    showTab();
    auto pasteboard = platform::appkit::Pasteboard::general();
    pasteboard->setString("earlier");
    press("Copy Report");
    // Without a source of its own the tab copies the application's diagnostics report, headed by
    // the tab's description.
    EXPECT_NE(pasteboard->string().value_or("").find("Menu bar health report"), std::string::npos)
        << pasteboard->string().value_or("");
}

// The same fixture and helpers, with the Accessibility permission missing from the start.
class HealthSettingsWithoutPermissionTest : public HealthSettingsViewTest {
  protected:
    HealthSettingsWithoutPermissionTest() : HealthSettingsViewTest(false) {}
};

TEST_F(HealthSettingsWithoutPermissionTest, TheOpenButtonComesAndGoesWithThePermission) {
    showTab();
    EXPECT_TRUE(ui().exists(by::text("Needs Action")));
    press("Open Accessibility settings");
    press("Open");  // the Repair section's plain one
    const std::string pane =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    // Both buttons lead to the same pane, so it is recorded twice, once for each press.
    EXPECT_THAT(desktop.desktop().openedURLs(), ::testing::ElementsAre(pane, pane));

    // setTrusted() also runs the desktop for a second so that the service takes in the change;
    // settle() then renders it without a press in the tab.
    setTrusted(true);
    settle();
    EXPECT_TRUE(ui().exists(by::text("OK")));
    EXPECT_FALSE(button("Open Accessibility settings"));
}

}  // namespace
}  // namespace tovelin::test
