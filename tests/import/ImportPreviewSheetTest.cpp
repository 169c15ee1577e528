// The import preview sheet as a person sees it: which rows and notes a plan brings up, in what
// order, and the two buttons (Import also on Return), which only call their closures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "import/ImportPreviewSheet.h"
#include "uikit/UikitTestSupport.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
using ::testing::ElementsAreArray;
using Kind = TovelinImportPreviewPlan::SourceKind;

// Leaves every other field at its default, so a test sets only what it wants to see on the sheet.
TovelinImportPreviewPlan plan(Kind kind, std::string fileName) {
    TovelinImportPreviewPlan p;
    p.sourceKind = kind;
    p.fileName = std::move(fileName);
    return p;
}

class ImportPreviewSheetTest : public UikitTest {
  protected:
    // The closures only count their calls. They capture the fixture, which outlives the sheet's
    // use within a test.
    Inspector& showPlan(TovelinImportPreviewPlan p) {
        return show(
            view(ImportPreviewSheet{std::move(p), [this] { ++cancels; }, [this] { ++imports; }}));
    }
    // GoogleTest builds a new fixture for each test, so both counters start at zero.
    int cancels = 0;
    int imports = 0;
};

TEST_F(ImportPreviewSheetTest, ThePlanDecidesTheRowsAndNotes) {
    struct Row {
        const char* name;
        TovelinImportPreviewPlan plan;
        std::vector<std::string> texts;
    };
    // The flag alone counts as a visibility rule: the sheet then lists Show, Hide and Always Hide
    // with "0 items" instead of "No visibility rules".
    TovelinImportPreviewPlan hideAllOnly = plan(Kind::bartender, "com.surteesstudios.plist");
    hideAllOnly.hideAllOtherItems = true;
    TovelinImportPreviewPlan bartender = plan(Kind::bartender, "bt.plist");
    bartender.showItemIds = {"a", "b"};
    bartender.hideItemIds = {"c"};
    // Lists of different lengths (2, 1, 3 and 1) make a row that shows the wrong list's count
    // fail.
    bartender.missingItemIds = {"m1", "m2", "m3"};
    bartender.skippedItemIds = {"s"};
    bartender.behavioralSettings = {"Hover delay: 0.5s", "Show on drag: on"};
    TovelinImportPreviewPlan archive = plan(Kind::tovelinArchive, "backup.tovelin");
    archive.alwaysHideItemIds = {"x"};
    archive.savedProfileCount = 2;
    archive.includesLayoutSnapshot = true;
    archive.includesCustomIconSnapshot = true;
    archive.hideAllOtherItems = true;
    // This one line does two things: it is counted as "1 changes" and it brings up the note on
    // script-based control. Together with hideAllOtherItems above, both notes appear, the one on
    // hiding first.
    archive.behavioralSettings = {"SCRIPT Trigger: /usr/local/bin/check"};
    // Each row lists all texts of the sheet in order, so a row or note that should be absent fails
    // the test as surely as a missing one.
    const Row rows[] = {
        {"no rules",
         plan(Kind::tovelinLegacySettings, "settings.json"),
         {"Import Settings", "Source", "Tovelin Settings: settings.json", "Profile rules",
          "No visibility rules", "Actions", "Cancel", "Import"}},
        {"only the hide-all-other rule",
         hideAllOnly,
         {"Import Settings", "Source", "Bartender: com.surteesstudios.plist", "Show", "0 items",
          "Hide", "0 items", "Always Hide", "0 items", "All Others", "On",
          "This import will keep the shown items visible and hide newly detected menu bar items "
          "by default.",
          "Actions", "Cancel", "Import"}},
        {"a Bartender plan",
         bartender,
         {"Import Settings",
          "Source",
          "Bartender: bt.plist",
          "Show",
          "2 items",
          "Hide",
          "1 items",
          "Always Hide",
          "0 items",
          "All Others",
          "Off",
          "Settings",
          "2 changes",
          "Missing items",
          "3",
          "Skipped items",
          "1",
          "Actions",
          "Cancel",
          "Import"}},
        {"an archive with everything, both notes",
         archive,
         {"Import Settings",
          "Source",
          "Tovelin Archive: backup.tovelin",
          "Show",
          "0 items",
          "Hide",
          "0 items",
          "Always Hide",
          "1 items",
          "All Others",
          "On",
          "Saved profiles",
          "2",
          "Layout snapshot",
          "Included",
          "Custom icon",
          "Included",
          "Settings",
          "1 changes",
          "This import will keep the shown items visible and hide newly detected menu bar items "
          "by default.",
          "This import enables script-based control. Only import files you trust.",
          "Actions",
          "Cancel",
          "Import"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THAT(showPlan(row.plan).texts(), ElementsAreArray(row.texts));
        // One divider between two rows, none after the last.
        const std::size_t dividers = ui().findAll(by::type("CompactDivider")).size();
        const std::size_t values = ui().findAll(by::type("CompactRow")).size();
        // Adding one to the dividers instead of subtracting one from the rows keeps the unsigned
        // count from wrapping round if no row is found.
        EXPECT_EQ(dividers + 1, values);
    }
}

TEST_F(ImportPreviewSheetTest, TheScriptNoteIgnoresCase) {
    for (const char* line : {"script trigger: on", "Script Trigger: /bin/x", "SCRIPT TRIGGER"}) {
        SCOPED_TRACE(line);
        TovelinImportPreviewPlan p = plan(Kind::tovelinArchive, "a.tovelin");
        // The script line stands second, so a check of the first setting alone would miss it.
        p.behavioralSettings = {"Hover delay: 0.3s", line};
        // The answer comes from the plan alone: the sheet is never shown, and its closures can
        // stay empty.
        EXPECT_TRUE((ImportPreviewSheet{p, {}, {}}).enablesScriptControl());
    }
    TovelinImportPreviewPlan p = plan(Kind::bartender, "b.plist");
    // Case is ignored but the space is not: "scripttrigger" does not match, while "SCRIPT TRIGGER"
    // does, even without a colon.
    p.behavioralSettings = {"Hover delay: 0.3s", "scripttrigger"};
    EXPECT_FALSE((ImportPreviewSheet{p, {}, {}}).enablesScriptControl());
}

TEST_F(ImportPreviewSheetTest, ALongFileNameKeepsToTwoLines) {
    showPlan(plan(Kind::bartender, "b.plist"));
    // Measured from a short name first, so the test does not depend on the font's line height.
    const double oneLine = ui().find(by::text("Bartender: b.plist")).frame().height();
    const std::string name(400, 'n');
    showPlan(plan(Kind::bartender, name + ".plist"));
    // Found by its full text: the limit is on the lines laid out, while the node still carries the
    // whole name.
    NodeRef source = ui().find(by::text("Bartender: " + name + ".plist"));
    ASSERT_TRUE(source.exists());
    // The tolerance is a quarter of a line. If one line were 16 high, 28 to 36 would pass, so
    // neither one line nor three can.
    EXPECT_NEAR(source.frame().height(), 2 * oneLine, 0.25 * oneLine);
}

TEST_F(ImportPreviewSheetTest, TheButtonsOnlyCallTheirClosures) {
    showPlan(plan(Kind::bartender, "b.plist"));
    // Cancel goes first, while both counters are zero, so a press that also set off the import
    // would show at once.
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Cancel")).press());
    settle();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(imports, 0);
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Import")).press());
    settle();
    // Return must reach the same closure as the Import button: one press and one key make two
    // imports, and the cancel count stays at 1.
    EXPECT_TRUE(ui().key(KeyEquivalent::returnKey()));
    settle();
    EXPECT_EQ(imports, 2);
    EXPECT_EQ(cancels, 1);
    // The sheet is still there: closing it is the window's business.
    EXPECT_TRUE(ui().exists(by::text("Import Settings")));
}

}  // namespace
}  // namespace tovelin::test
