// The Control tab's Saved Profiles, Layout Repair and Maintenance sections: the profile list and
// its default names, saving, loading and deleting, the store's limit, the layout mode and the
// repair they start, and the reset behind its confirmation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GeneralSettingsTestSupport.h"
#include "platform/foundation/FileSystem.h"
#include "settings/PersistenceService.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;

// Adds two views the page cannot give: the stored profile list and the log. Tests use them to
// check what was saved, or which repair ran, apart from what the tab shows.
class GeneralSettingsProfilesRepairTest : public GeneralSettingsTest {
  protected:
    // Loads the store afresh at each call and keeps its order and duplicates, so ElementsAre in
    // the tests checks sequence and repeats as well as names.
    std::vector<std::string> profileNames() {
        std::vector<std::string> names;
        auto profiles = PersistenceService::shared()->loadProfiles();
        for (const auto& p : *profiles)
            names.push_back(p.name);
        return names;
    }
    // Looked up anew on each call, since the alert comes and goes with the presses. The result is
    // falsy when no alert is up.
    NodeRef saveAlert() { return ui().find(by::kind(NodeKind::alert)); }
    // Matches a fragment anywhere in a line, so a test can look for a reason token without knowing
    // the rest of the message. A category with no lines gives false.
    bool logContains(const std::string& category, const std::string& fragment) const {
        for (const auto& line : logLines(category)) {
            if (line.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }
};

TEST_F(GeneralSettingsProfilesRepairTest, DefaultNamesFillTheFirstGap) {
    showControlTab();
    EXPECT_TRUE(ui().exists(by::text("Saved")));
    EXPECT_TRUE(ui().exists(by::text("No saved profiles")));
    press("Save as Profile…");
    ASSERT_TRUE(saveAlert());
    EXPECT_EQ(saveAlert().text(), "Save Profile");
    EXPECT_EQ(saveAlert().find(by::kind(NodeKind::textField)).textValue(), "Profile 1");
    press("Cancel");
    EXPECT_TRUE(profileNames().empty());

    // With 1 and 3 taken, the next suggestion must be 2. Counting the profiles and adding one
    // would give 3, which is taken, and going past the highest would give 4.
    saveProfile("Profile 1");
    saveProfile("Profile 3");
    showControlTab();
    EXPECT_FALSE(ui().exists(by::text("No saved profiles")));
    press("Save as Profile…");
    EXPECT_EQ(saveAlert().find(by::kind(NodeKind::textField)).textValue(), "Profile 2");
}

TEST_F(GeneralSettingsProfilesRepairTest, SavingKeepsTheNameAsTypedAndAnEmptyNameSavesNothing) {
    showControlTab();
    press("Save as Profile…");
    // The empty name is tried apart from the two-space name below: the first saves nothing, the
    // second is stored untrimmed.
    EXPECT_OK(saveAlert().find(by::kind(NodeKind::textField)).replaceText(""));
    press("Save");
    EXPECT_TRUE(profileNames().empty());

    // Names need not be unique. The second "Work" adds a row of its own instead of replacing the
    // first.
    for (const char* name : {"  ", "Work", "Work"}) {
        press("Save as Profile…");
        EXPECT_OK(saveAlert().find(by::kind(NodeKind::textField)).replaceText(name));
        press("Save");
    }
    EXPECT_THAT(profileNames(), ::testing::ElementsAre("  ", "Work", "Work"));
    EXPECT_EQ(ui().findAll(by::text("Work")).size(), 2u);
    EXPECT_EQ(ui().findAll(by::kind(NodeKind::button).withLabel("Load")).size(), 3u);

    // Deleting asks nothing and the row goes at once.
    EXPECT_OK(ui().findAll(by::symbol("trash"))[1].press());
    settle();
    // Index 1 was the first of the two "Work" rows. As the names are equal, this shows that one of
    // them went, not which.
    EXPECT_THAT(profileNames(), ::testing::ElementsAre("  ", "Work"));
    EXPECT_EQ(ui().findAll(by::text("Work")).size(), 1u);
}

TEST_F(GeneralSettingsProfilesRepairTest, TheFiftyFirstProfileIsRefusedWithALine) {
    // P0 to P49 fill the store exactly to its limit, so the save made through the page is the
    // first one refused.
    for (int i = 0; i < 50; ++i)
        saveProfile("P" + std::to_string(i));
    showControlTab();
    press("Save as Profile…");
    ::testing::internal::CaptureStdout();
    // Capture starts after the alert is open, so the text compared below is everything this one
    // press prints, newline included.
    press("Save");
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "[Tovelin] Failed to save profile: Profile limit reached (max 50). Please delete "
              "some profiles first.\n");
    EXPECT_EQ(profileNames().size(), 50u);
    // The Save Profile alert is a node in the page and is not recorded among the application's
    // modals. An empty history therefore means that the failure opened no modal alert.
    EXPECT_TRUE(alertTitles().empty());
}

TEST_F(GeneralSettingsProfilesRepairTest, LoadingKeepsTheAuthenticationRequirementOn) {
    TovelinProfile open = saveProfile("Open");  // default settings: no authentication
    (void)open;
    auto store = PersistenceService::shared();
    auto files = platform::FileSystem::current();
    ASSERT_TRUE(files->createDirectory(store->appSupportDirectory()));
    ASSERT_TRUE(files->writeFile(store->customIconPath(), "png"));
    // Both settings now differ from the saved profile, which has authentication off and automatic
    // hiding on. Loading must bring back the second and must not let the first switch the
    // requirement off.
    changeSettings([](TovelinSettings& s) {
        s.requireAuthToShowHiddenIcons = true;
        s.autoRehide = false;
    });
    showControlTab();
    press("Load");
    EXPECT_TRUE(settings().requireAuthToShowHiddenIcons);
    EXPECT_TRUE(settings().autoRehide);                       // the profile's
    EXPECT_TRUE(files->fileExists(store->customIconPath()));  // no icon snapshot: left alone
}

TEST_F(GeneralSettingsProfilesRepairTest, TheLayoutModeSwitchStoresTheModeAndLiveRepairs) {
    showControlTab();
    const std::string label = "Repair after wake or display changes";
    EXPECT_FALSE(toggle(label).isOn());
    EXPECT_TRUE(ui().exists(by::text("Stability")));
    flip(label);
    // Gives the repair started by the switch time to reach the log; the flush then brings the page
    // up to date with the stored mode.
    desktop.runFor(5);
    inspector->flush();
    EXPECT_EQ(settings().layoutMode, TovelinSettings::LayoutMode::live);
    EXPECT_TRUE(toggle(label).isOn());
    EXPECT_TRUE(ui().exists(by::text("Live")));
    EXPECT_TRUE(
        ui().exists(by::text("Live checks after wake and display changes if your icons drift.")));
    EXPECT_TRUE(logContains("MenuBarProfileWorkflow", "reason=layout-mode-live-control"));

    // Lines left from the switch to live would still be in the log, so they are cleared to make
    // the absence check below speak of the switch back alone.
    logs->clear();
    flip(label);
    desktop.runFor(5);
    inspector->flush();
    EXPECT_EQ(settings().layoutMode, TovelinSettings::LayoutMode::stability);
    EXPECT_TRUE(ui().exists(by::text("Stability")));
    EXPECT_FALSE(logContains("MenuBarProfileWorkflow", "Health repair"));

    press("Run");
    desktop.runFor(5);
    // A manual run works in stability mode too. This fragment is not part of
    // "reason=layout-mode-live-control", so the two starts cannot be confused.
    EXPECT_TRUE(logContains("MenuBarProfileWorkflow", "reason=control"));
}

TEST_F(GeneralSettingsProfilesRepairTest, ResetAsksFirstAndKeepsFlagsAndProfiles) {
    saveProfile("Work");
    // The reset must revert autoRehide and leave the other three alone. An empty snapshot is
    // enough, because the test checks just that a restore point is present.
    changeSettings([](TovelinSettings& s) {
        s.hasCompletedOnboarding = true;
        s.hasCompletedHealthWizard = true;
        s.autoRehide = false;
        s.layoutRescueRestorePoint = TovelinLayoutSnapshot{};
    });
    manager->saveSettings();  // the controller holds what the application saved
    showControlTab();
    press("Reset to Defaults…");
    auto alert = ui().find(by::kind(NodeKind::alert));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.text(), "Reset Settings?");
    press("Cancel");
    EXPECT_FALSE(settings().autoRehide);

    press("Reset to Defaults…");
    press("Reset");
    EXPECT_TRUE(settings().autoRehide);
    EXPECT_TRUE(settings().hasCompletedOnboarding);
    EXPECT_TRUE(settings().hasCompletedHealthWizard);
    EXPECT_TRUE(settings().layoutRescueRestorePoint.has_value());
    EXPECT_THAT(profileNames(), ::testing::ElementsAre("Work"));
    EXPECT_TRUE(toggle("Hide icons automatically").isOn());  // shown at once
}

}  // namespace
}  // namespace tovelin::test
