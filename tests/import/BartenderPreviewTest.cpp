// The preview plan of the other manager's profile, its behaviour keys, and the run's summary text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/ManagerTestSupport.h"
#include "import/ImportTestSupport.h"
#include "platform/system/LoginItem.h"
#include "settings/PersistenceService.h"

namespace tovelin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Service = BartenderImportService;
using test::PList;

// Builds the parsed form directly, without going through parseProfile, so the item strings reach
// previewPlan exactly as typed, stray spaces included. The three lists share one type and are
// passed by position in the order hide, show, alwaysHide; swapping two of them would still
// compile.
Service::Profile profile(std::vector<std::string> hide, std::vector<std::string> show,
                         std::vector<std::string> alwaysHide, PList::Dictionary topLevel = {}) {
    return Service::Profile{std::move(hide), std::move(show), std::move(alwaysHide),
                            std::move(topLevel)};
}

// One profile holds an entry for each outcome the plan can give: resolved, missing, skipped, named
// in two lists, and the catch-all. The five id lists come back sorted and without repeats, not in
// the profile's order: Show names single before multi, yet multi comes first in showItemIds.
TEST(BartenderPreviewTest, PlanOfAProfileWithEveryKindOfItem) {
    // The entry with spaces around it must be trimmed before it is matched; it then resolves to
    // com.example.sync::statusItem:1, which appears in the Hide result below.
    const auto plan = Service::previewPlan(
        profile({"special.AllOtherItems", " com.example.sync-Item-1 ", "com.example.single",
                 "com.example.sync-Nothing", "com.example.gone"},
                {"com.example.single", "com.example.multi-Battery Life", "com.tovelin.app",
                 "com.example.gone", "com.surteesstudios.Bartender5-x"},
                {"com.example.app-pro", "special.AllOtherItems", "com.example.away-Item-2"},
                {{"ShowAllItemsWhenDragging", false}}),
        "com.surteesstudios.Bartender-4.plist", test::crowdedLookup());
    EXPECT_EQ(plan.sourceKind, TovelinImportPreviewPlan::SourceKind::bartender);
    EXPECT_EQ(plan.fileName, "com.surteesstudios.Bartender-4.plist");
    EXPECT_THAT(plan.showItemIds,
                ElementsAre("com.example.multi::statusItem:1", "com.example.single::statusItem:0"));
    // The flag comes from special.AllOtherItems in Hide. The same marker in Always Hide adds no id
    // and is reported neither as missing nor as skipped, although resolveItem on its own would
    // count it as not running.
    EXPECT_TRUE(plan.hideAllOtherItems);
    // Every icon Show does not name, plus Hide's own (single stands in Show and Hide both).
    EXPECT_THAT(plan.hideItemIds,
                ElementsAre("com.apple.menuextra.wifi", "com.example.app-pro::statusItem:0",
                            "com.example.app::statusItem:0", "com.example.multi::statusItem:0",
                            "com.example.single::statusItem:0",
                            "com.example.sync::axid:com.example.sync.Other",
                            "com.example.sync::axid:com.example.sync.status",
                            "com.example.sync::statusItem:1"));
    // The same icon also stands in hideItemIds above, because the catch-all leaves out what Show
    // names but not what Always Hide names.
    EXPECT_THAT(plan.alwaysHideItemIds, ElementsAre("com.example.app-pro::statusItem:0"));
    // An owner with no icon in the lookup makes its entry missing. com.example.gone stands in both
    // Hide and Show but is listed once.
    EXPECT_THAT(plan.missingItemIds, ElementsAre("com.example.away-Item-2", "com.example.gone"));
    // Skipped entries come for three different reasons: sync-Nothing fits none of its running
    // owner's icons, the second belongs to the other manager itself, and com.tovelin.app does
    // resolve to an icon but is this application's own, which the plan will not move.
    EXPECT_THAT(plan.skippedItemIds,
                ElementsAre("com.example.sync-Nothing", "com.surteesstudios.Bartender5-x",
                            "com.tovelin.app"));
    // A flag that is present but false still gives a line; an absent key gives none.
    EXPECT_THAT(plan.behavioralSettings, ElementsAre("Show on drag: off"));
    // A profile file of this kind carries no saved profiles and no snapshots, so these fields stay
    // at zero and false.
    EXPECT_EQ(plan.savedProfileCount, 0);
    EXPECT_FALSE(plan.includesLayoutSnapshot);
    EXPECT_FALSE(plan.includesCustomIconSnapshot);
}

// With Show empty, no icon is exempt except those of the two managers.
TEST(BartenderPreviewTest, HideAllOtherAloneHidesEveryIconButTheManagersOwn) {
    const auto plan = Service::previewPlan(profile({"special.AllOtherItems"}, {}, {}), "p.plist",
                                           test::crowdedLookup());
    EXPECT_TRUE(plan.hideAllOtherItems);
    // The eight are the Wi-Fi extra, the two icons of sync, the two of multi, and one each of
    // single, app and app-pro. Adding an icon to crowdedLookup changes this number.
    EXPECT_EQ(plan.hideItemIds.size(), 8u);
    for (const auto& id : plan.hideItemIds) {
        EXPECT_FALSE(id.starts_with("com.tovelin.")) << id;
        EXPECT_FALSE(id.starts_with("com.surteesstudios.")) << id;
    }
    EXPECT_THAT(plan.showItemIds, IsEmpty());
    EXPECT_THAT(plan.missingItemIds, IsEmpty());
}

// An empty lookup has no owners, so each entry counts as missing and none as skipped.
// com.example.a is in Hide and Always Hide and appears once.
TEST(BartenderPreviewTest, NothingRunningMakesEveryItemMissing) {
    const auto plan = Service::previewPlan(
        profile({"com.example.a", "com.example.b-Item-1"}, {"com.example.c"}, {"com.example.a"}),
        "p.plist", Service::MenuBarItemLookup::of({}));
    EXPECT_FALSE(plan.hideAllOtherItems);
    EXPECT_THAT(plan.showItemIds, IsEmpty());
    EXPECT_THAT(plan.hideItemIds, IsEmpty());
    EXPECT_THAT(plan.alwaysHideItemIds, IsEmpty());
    EXPECT_THAT(plan.missingItemIds,
                ElementsAre("com.example.a", "com.example.b-Item-1", "com.example.c"));
    EXPECT_THAT(plan.skippedItemIds, IsEmpty());
}

// The delay rows probe the accepted range: 0.04 and 1.5 are refused, while 0.05 and 1 pass. A
// refused value is dropped rather than clamped, and a string or a boolean is not taken as a
// number.
TEST(BartenderPreviewTest, BehaviourLinesOfAcceptedKeysOnly) {
    // Empty lines mean that the keys are refused or have nothing to report.
    struct Case {
        PList::Dictionary keys;
        std::vector<std::string> lines;
    };
    // The text has one decimal, so 0.05 reads as 0.1s. Lines follow a fixed order of their own:
    // Show on drag comes before Rehide even though the row names its keys the other way round.
    // Launch at login speaks up for true alone, unlike the drag flag, whose false reads as off.
    const Case cases[] = {
        {{}, {}},
        {{{"MouseExitDelay", 0.04}}, {}},
        {{{"MouseExitDelay", 1.5}}, {}},
        {{{"MouseExitDelay", 0.05}}, {"Hover delay: 0.1s"}},
        {{{"MouseExitDelay", 1}}, {"Hover delay: 1.0s"}},
        {{{"MouseExitDelay", 0.3}}, {"Hover delay: 0.3s"}},
        {{{"MouseExitDelay", "0.3"}}, {}},
        {{{"MouseExitDelay", true}}, {}},
        // A number stands for a flag only as 0 or 1.
        {{{"ShowAllItemsWhenDragging", 2}}, {}},
        {{{"ShowAllItemsWhenDragging", 1}}, {"Show on drag: on"}},
        {{{"HideItemsWhenShowingOthers", true}, {"ShowAllItemsWhenDragging", true}},
         {"Show on drag: on", "Rehide on app change: on"}},
        {{{"launchAtLogin.isEnabled", false}}, {}},
        {{{"launchAtLogin.isEnabled", true}, {"MouseExitDelay", 0.5}},
         {"Hover delay: 0.5s", "Launch at login: on"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Service::behavioralSettingLines(c.keys), c.lines) << PList(c.keys).description();
}

// Counters are printed even when they are zero. Without imported settings the text ends right
// after the last counter, with no newline or empty heading.
TEST(BartenderPreviewTest, SummaryTextListsCountersThenImportedSettings) {
    Service::ImportSummary summary;
    summary.movedHidden = 3;
    summary.skippedDuplicates = 2;
    EXPECT_EQ(summary.summaryText(),
              "Hidden: 3\nAlways Hidden: 0\nVisible: 0\nMoved via window fallback: 0\n"
              "Failed moves: 0\nSkipped (not running): 0\nSkipped (ambiguous): 0\n"
              "Skipped (unsupported): 0\nSkipped (duplicates): 2");
    // Once there are settings, a blank line and a heading follow the counters, and each setting is
    // indented by two spaces.
    summary.behavioralSettings = {"Show on drag: off", "Launch at login: on"};
    EXPECT_TRUE(
        summary.summaryText().ends_with("Skipped (duplicates): 2\n\nSettings imported:\n  Show on "
                                        "drag: off\n  Launch at login: on"));
    EXPECT_EQ(Service::errorDescription(Service::ImportError::emptyProfile),
              "No Hide or Show entries found in the Bartender profile.");
}

// Puts a fresh login item in place of the process-wide one for each test, so that registrations
// can be read from its call log and do not carry over into the next test.
class BartenderSettingsTest : public test::ManagerTest {
  protected:
    BartenderSettingsTest() : loginItem(std::make_shared<platform::system::LoginItem>()) {
        // install hands back the item it replaces; it has to be kept here for the destructor to
        // restore.
        previousLoginItem = platform::system::LoginItem::install(loginItem);
    }
    ~BartenderSettingsTest() override { platform::system::LoginItem::install(previousLoginItem); }

    // Reads the settings back from storage instead of from the manager, which shows that they were
    // really written. A failed load is recorded as a test failure, and the default value merely
    // lets the test run on.
    TovelinSettings saved() {
        auto loaded = PersistenceService::shared()->loadSettings();
        EXPECT_TRUE(loaded.has_value());
        return loaded.value_or(TovelinSettings{});
    }

    std::shared_ptr<platform::system::LoginItem> loginItem;
    std::shared_ptr<platform::system::LoginItem> previousLoginItem;
};

// Follows the accepted keys to the places they end up: the summary lines, the manager's live
// settings, the stored settings and the login item.
TEST_F(BartenderSettingsTest, AcceptedKeysAreWrittenAndSavedOnce) {
    MenuBarManager& m = makeManager();
    const TovelinSettings before = m.settings.get();
    Service::ImportSummary summary;
    Service::applyBehavioralSettings({{"MouseExitDelay", 0.05},
                                      {"ShowAllItemsWhenDragging", false},
                                      {"HideItemsWhenShowingOthers", true},
                                      {"launchAtLogin.isEnabled", true}},
                                     m, summary);
    EXPECT_THAT(summary.behavioralSettings,
                ElementsAre("Hover delay: 0.1s", "Show on drag: off", "Rehide on app change: on",
                            "Launch at login: on"));
    // Starting from a copy of the earlier settings makes the comparison fail if any other field
    // changes too. The delay is stored as 0.05; only the summary line rounds it to 0.1.
    TovelinSettings expected = before;
    expected.hoverDelay = 0.05;
    expected.showOnUserDrag = false;
    expected.rehideOnAppChange = true;
    EXPECT_EQ(m.settings.get(), expected);
    EXPECT_EQ(saved(), expected);
    // Launch at login is carried out through the system's login item, so the log must hold exactly
    // one registration.
    EXPECT_THAT(loginItem->callLog(),
                ElementsAre(platform::system::LoginItemOperation::registerItem));
    EXPECT_EQ(loginItem->status(), platform::system::LoginItemStatus::enabled);
}

// Each key fails in its own way: a delay out of range, a string where a flag is expected, and a
// false launch flag, which asks for nothing.
TEST_F(BartenderSettingsTest, RejectedKeysChangeNothingButTheSettingsAreStillSaved) {
    MenuBarManager& m = makeManager();
    const TovelinSettings before = m.settings.get();
    Service::ImportSummary summary;
    Service::applyBehavioralSettings({{"MouseExitDelay", 1.5},
                                      {"ShowAllItemsWhenDragging", "no"},
                                      {"launchAtLogin.isEnabled", false}},
                                     m, summary);
    EXPECT_THAT(summary.behavioralSettings, IsEmpty());
    EXPECT_EQ(m.settings.get(), before);
    EXPECT_EQ(saved(), before);
    // A false launch flag does not unregister an existing login item.
    EXPECT_THAT(loginItem->callLog(), IsEmpty());
}

// Each row departs from the accepted install in one respect: a build folder, a different
// identifier in the right folder, or the user's own Applications folder. Any one of them is enough
// to skip the key.
TEST_F(BartenderSettingsTest, LaunchAtLoginIsSkippedOutsideACanonicalInstall) {
    MenuBarManager& m = makeManager();
    struct Case {
        const char* path;
        const char* identifier;
    };
    for (const Case& c :
         {Case{"/Users/me/Library/Developer/Xcode/DerivedData/B/Tovelin.app", "com.tovelin.app"},
          Case{"/Applications/Tovelin.app", "com.tovelin.app.dev"},
          Case{"/Users/me/Applications/Tovelin.app", "com.tovelin.app"}}) {
        SCOPED_TRACE(c.path);
        // The bundle is changed after the manager was made, so the check has to read it at the
        // time of the import.
        desktop.context().mainBundle.bundlePath = c.path;
        desktop.context().mainBundle.bundleIdentifier = c.identifier;
        Service::ImportSummary summary;
        Service::applyBehavioralSettings({{"launchAtLogin.isEnabled", true}}, m, summary);
        // Unlike a refused value, this skip is told to the user in the summary, and the path goes
        // to the log.
        EXPECT_THAT(summary.behavioralSettings,
                    ElementsAre("Launch at login: skipped (non-canonical test build)"));
        EXPECT_TRUE(logged("BartenderImport",
                           std::string("Skipping launch-at-login import for non-canonical app "
                                       "path: ") +
                               c.path));
    }
    EXPECT_THAT(loginItem->callLog(), IsEmpty());
}

// The launch key's failure must not stop the import: the other flag is still applied, reported and
// saved, while the failure itself shows up in the log alone.
TEST_F(BartenderSettingsTest, AFailedRegistrationLeavesNoLineAndTheOtherKeysApply) {
    MenuBarManager& m = makeManager();
    // The fault has to be in place before the import, since the registration happens during that
    // call.
    loginItem->injectFault({});
    Service::ImportSummary summary;
    Service::applyBehavioralSettings(
        {{"launchAtLogin.isEnabled", true}, {"HideItemsWhenShowingOthers", true}}, m, summary);
    EXPECT_THAT(summary.behavioralSettings, ElementsAre("Rehide on app change: on"));
    EXPECT_TRUE(saved().rehideOnAppChange);
    EXPECT_TRUE(logged("BartenderImport",
                       "Failed to set launch at login: The operation couldn’t be completed. "
                       "(SMAppServiceErrorDomain error 2.)"));
}

}  // namespace
}  // namespace tovelin
