// The Control tab's page through the view layer: the Browse Icons and Hiding Behavior sections
// over the manager's settings and the browse window, the Security switch and its prompt, the
// Startup rows and the Software Updates section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "GeneralSettingsTestSupport.h"
#include "settings/SettingsController.h"
#include "settingsui/GeneralSettingsBrowseSection.h"
#include "settingsui/GeneralSettingsHidingSection.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
using Preset = GeneralSettingsSecondMenuBarPreset;

// Both functions read the same two flags, but the preset is coarser than the summary, so each row
// states both results.
TEST(GeneralSettingsBrowseSectionRules, PresetReadingAndRowSummary) {
    struct Case {
        bool visible, alwaysHidden;
        Preset preset;
        const char* summary;
    };
    // All four flag combinations are listed. Always Hidden alone decides for power: the last row
    // has Visible off and still reads as power, while its summary leaves Visible out.
    const Case cases[] = {
        {false, false, Preset::minimal, "Hidden"},
        {true, false, Preset::balanced, "Hidden + Visible"},
        {true, true, Preset::power, "Hidden + Visible + Always Hidden"},
        {false, true, Preset::power, "Hidden + Always Hidden"},
    };
    for (const Case& c : cases) {
        TovelinSettings s;
        s.secondMenuBarShowVisible = c.visible;
        s.secondMenuBarShowAlwaysHidden = c.alwaysHidden;
        // The summary is streamed into the failure message to tell which row of the table failed.
        EXPECT_EQ(GeneralSettingsBrowseSection::presetOf(s), c.preset) << c.summary;
        EXPECT_EQ(GeneralSettingsBrowseSection::rowsShownSummary(s), c.summary);
    }
}

TEST(GeneralSettingsHidingSectionRules, DelayLabels) {
    using H = GeneralSettingsHidingSection;
    // The rows sit on the band edges. Seconds are cut, not rounded, so 5.9 is still "Quick (5s)"
    // and 6 starts Normal; 30 ends Leisurely and 31 starts Extended. Zero lands in Extended as
    // well, and NaN is printed as 0 instead of reaching the label.
    const std::pair<double, const char*> rehide[] = {
        {5, "Quick (5s)"},      {5.9, "Quick (5s)"},
        {6, "Normal (6s)"},     {30, "Leisurely (30s)"},
        {31, "Extended (31s)"}, {60, "Extended (60s)"},
        {0, "Extended (0s)"},   {std::nan(""), "Extended (0s)"}};
    for (auto [seconds, label] : rehide)
        EXPECT_EQ(H::rehideDelayLabel(seconds), label) << seconds;
    // Values outside the expected range, here -1 and infinity, take the last label, Patient, so a
    // damaged setting still gets a readable text.
    const std::pair<double, const char*> reveal[] = {
        {0.05, "Instant"}, {0.15, "Instant"}, {0.25, "Quick"},      {0.5, "Normal"},
        {2.0, "Patient"},  {-1, "Patient"},   {INFINITY, "Patient"}};
    for (auto [seconds, label] : reveal)
        EXPECT_EQ(H::revealDelayLabel(seconds), label) << seconds;
}

// Adds access to the recording browse window and to the one switch that the tests reach by
// identifier instead of by label.
class GeneralSettingsViewTest : public GeneralSettingsTest {
  protected:
    // The fake that stands in for the browse window. Tests read from it what the page asked for,
    // and can set its state to make the window count as open.
    RecordingSearchWindowController& browseWindow() { return *fakes.searchWindow; }
    // Found by identifier, and driven with press() and accessibilityValue() where other switches
    // use toggle() and isOn(). It is looked up at each call, so the value read is the current one.
    NodeRef hideAllOtherSwitch() {
        return ui().find(by::id(GeneralSettingsHidingSection::kToggleIdentifier));
    }
};

TEST_F(GeneralSettingsViewTest, TheIconPanelViewShowsTheViewRowADividerAndTheLeftClickRow) {
    showControlTab();
    auto browse = ui().find(by::type("GeneralSettingsBrowseSection"));
    ASSERT_TRUE(browse);
    EXPECT_TRUE(isSelected("Icon Panel"));
    EXPECT_FALSE(ui().exists(by::text("Rows shown in Second Menu Bar")));
    // One divider means two rows. The row for the Second Menu Bar's contents is absent while Icon
    // Panel is selected.
    EXPECT_EQ(browse.findAll(by::type("CompactDivider")).size(), 1u);
    EXPECT_TRUE(ui().exists(by::tooltip("Left-click the Tovelin icon to open Icon Panel.")));
    EXPECT_TRUE(ui().exists(by::tooltip("Right-click the Tovelin icon to open the app menu.")));

    press("Open Browse");
    EXPECT_TRUE(settings().leftClickOpensBrowseIcons);
    EXPECT_TRUE(isSelected("Open Browse"));
    press("Second Menu Bar");
    EXPECT_TRUE(settings().useSecondMenuBar);
    // The left-click tooltip names the chosen view, so it changes with the view although the
    // left-click choice itself stays on Open Browse.
    EXPECT_TRUE(ui().exists(by::tooltip("Left-click the Tovelin icon to open Second Menu Bar.")));
    EXPECT_TRUE(ui().exists(by::text("Rows shown in Second Menu Bar")));
}

TEST_F(GeneralSettingsViewTest, RowPresetsWriteTheirFieldsAndTheCustomRowsFollow) {
    // The Always Hidden section starts disabled so that the All Rows preset can be seen switching
    // it on along with its two row flags.
    changeSettings([](TovelinSettings& s) {
        s.useSecondMenuBar = true;
        s.alwaysHiddenSectionEnabled = false;
    });
    showControlTab();
    EXPECT_TRUE(isSelected("Hidden + Visible"));
    EXPECT_FALSE(ui().exists(by::text("Custom rows")));

    press("All Rows");
    EXPECT_TRUE(settings().secondMenuBarShowVisible);
    EXPECT_TRUE(settings().secondMenuBarShowAlwaysHidden);
    EXPECT_TRUE(settings().alwaysHiddenSectionEnabled);
    // This Show button expands the custom rows. Its label turns to Hide while they are open, which
    // is how the test reads the expanded state further down.
    EXPECT_EQ(button("Show").tooltip(), "Show or hide row-level options.");
    press("Show");
    EXPECT_TRUE(button("Hide"));
    EXPECT_TRUE(toggle("Show Visible row").isOn());

    // Switching the Always Hidden row off reads as Hidden + Visible: the custom rows go.
    flip("Show Always Hidden row");
    EXPECT_TRUE(isSelected("Hidden + Visible"));
    EXPECT_FALSE(ui().exists(by::text("Custom rows")));
    press("All Rows");
    EXPECT_TRUE(button("Hide"));  // still expanded

    // This preset clears both row flags and also collapses the custom rows. Switching a single row
    // off above hid them but remembered that they were expanded.
    press("Hidden Row");
    EXPECT_FALSE(settings().secondMenuBarShowVisible);
    EXPECT_FALSE(settings().secondMenuBarShowAlwaysHidden);
    EXPECT_TRUE(settings().alwaysHiddenSectionEnabled);  // left on
    press("All Rows");
    EXPECT_TRUE(button("Show"));  // collapsed by Hidden Row
}

TEST_F(GeneralSettingsViewTest, TheViewChoiceResetsAClosedWindowAndReshowsAnOpenOne) {
    // Disabled beforehand to prove that pressing the choice already selected has an effect: the
    // press turns the section back on.
    changeSettings([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = false; });
    showControlTab();
    press("Icon Panel");  // already selected: still acts
    EXPECT_TRUE(settings().alwaysHiddenSectionEnabled);
    // With the window closed, the choice resets it without showing it, hence the show count of
    // zero.
    EXPECT_TRUE(logged("SearchWindowController", "resetWindow invoked (wasVisible=false)"));
    EXPECT_EQ(browseWindow().showCount, 0);

    press("Second Menu Bar");
    // Set by hand so that the window counts as open in the old mode. The next choice must then
    // move it to the new mode instead of resetting it.
    browseWindow().shownMode = SearchWindowMode::secondMenuBar;
    press("Icon Panel");
    EXPECT_FALSE(settings().useSecondMenuBar);
    EXPECT_TRUE(
        logged("SearchWindowController", "transition requested to mode=findIcon fromVisible=true"));
    // The strip went and the Icon Panel window stands on the desktop in its place.
    ASSERT_TRUE(browseWindow().window);
    EXPECT_TRUE(browseWindow().window->isVisible());
    EXPECT_EQ(browseWindow().currentMode, SearchWindowMode::findIcon);
}

TEST_F(GeneralSettingsViewTest, TimingRowsFollowTheirSwitches) {
    // Automatic hiding and hover are off and scroll is on, so the delay row has a single reason to
    // be shown and its place can be checked.
    changeSettings([](TovelinSettings& s) {
        s.autoRehide = false;
        s.showOnHover = false;
        s.showOnScroll = true;
    });
    showControlTab();
    EXPECT_FALSE(ui().exists(by::text("Wait before hiding")));
    EXPECT_FALSE(ui().exists(by::text("Hide when app changes")));
    // Scroll alone: the delay row stands under the scroll switch, above the gesture row.
    ASSERT_EQ(ui().findAll(by::text("Reveal delay")).size(), 1u);
    // A smaller y stands higher on the page, so each EXPECT_LT reads as "is above".
    EXPECT_LT(ui().find(by::text("Show when scrolling on menu bar")).frame().origin.y,
              ui().find(by::text("Reveal delay")).frame().origin.y);
    EXPECT_LT(ui().find(by::text("Reveal delay")).frame().origin.y,
              ui().find(by::text("Gesture behavior")).frame().origin.y);
    flip("Reveal hidden icons on hover");
    // Now both switches want the delay row. It must still appear once, and it moves up to stand
    // under the hover switch, above the scroll switch.
    ASSERT_EQ(ui().findAll(by::text("Reveal delay")).size(), 1u);
    EXPECT_LT(ui().find(by::text("Reveal delay")).frame().origin.y,
              ui().find(by::text("Show when scrolling on menu bar")).frame().origin.y);

    flip("Hide icons automatically");
    EXPECT_TRUE(ui().exists(by::text("Quick (5s)")));
    EXPECT_TRUE(ui().exists(by::text("Normal (15s)")));
    auto steppers = ui().findAll(by::kind(NodeKind::stepper));
    // Guards the index below. Both steppers belong to automatic hiding, and the second one changes
    // findIconRehideDelay in steps of 5, here from 15 to 20.
    ASSERT_EQ(steppers.size(), 2u);
    EXPECT_OK(steppers[1].increment());
    settle();
    EXPECT_EQ(settings().findIconRehideDelay, 20);
    // Ten steps from 20 would reach 70, but the value stops at 60 after eight. The result of each
    // step is dropped so that a step refused at the limit cannot fail the test.
    for (int i = 0; i < 10; ++i)
        (void)ui().findAll(by::kind(NodeKind::stepper))[1].increment();
    settle();
    EXPECT_EQ(settings().findIconRehideDelay, 60);
}

TEST_F(GeneralSettingsViewTest, GestureModesWriteBothFieldsAndFollowGestureToggles) {
    // The two fields disagree on purpose. The page must read the mode from gestureToggles alone
    // and show "Show and hide" although directional scrolling is off.
    changeSettings([](TovelinSettings& s) {
        s.showOnScroll = true;
        s.gestureToggles = true;
        s.useDirectionalScroll = false;
    });
    showControlTab();
    EXPECT_TRUE(isSelected("Show and hide"));
    EXPECT_TRUE(ui().exists(by::text("Scroll up shows icons, scroll down hides icons.")));
    press("Show only");
    EXPECT_FALSE(settings().gestureToggles);
    EXPECT_FALSE(settings().useDirectionalScroll);
    EXPECT_TRUE(ui().exists(by::text("Gestures reveal hidden icons.")));
    press("Show and hide");
    EXPECT_TRUE(settings().gestureToggles);
    // The mode started with this field off, so picking it again does more than restore the earlier
    // state: a choice writes both fields.
    EXPECT_TRUE(settings().useDirectionalScroll);
}

TEST_F(GeneralSettingsViewTest, HideNewUnlistedGoesThroughTheWorkflowAndOffSavesAtOnce) {
    showControlTab();
    EXPECT_EQ(hideAllOtherSwitch().accessibilityValue(), "Off");
    EXPECT_OK(hideAllOtherSwitch().press());
    // A flush without settle() catches the state in between, when the page shows its checking
    // message and the workflow has not yet written the setting.
    inspector->flush();
    EXPECT_FALSE(settings().hideAllOtherMenuBarItems);  // the workflow writes it
    EXPECT_EQ(ui().find(by::id(GeneralSettingsHidingSection::kStatusIdentifier)).text(),
              GeneralSettingsHidingSection::kCheckingMessage);
    // Lets the workflow finish. The setting, the switch and the removal of the status line all
    // follow from that.
    settle();
    EXPECT_TRUE(settings().hideAllOtherMenuBarItems);
    EXPECT_EQ(hideAllOtherSwitch().accessibilityValue(), "On");
    EXPECT_FALSE(ui().exists(by::id(GeneralSettingsHidingSection::kStatusIdentifier)));

    EXPECT_OK(hideAllOtherSwitch().press());
    // Off needs no workflow, so a flush is enough here. Both the manager's settings and the
    // controller's must already hold the new value.
    inspector->flush();
    EXPECT_FALSE(settings().hideAllOtherMenuBarItems);
    EXPECT_FALSE(manager->settingsController->settings.peek().hideAllOtherMenuBarItems);  // saved
    EXPECT_EQ(hideAllOtherSwitch().accessibilityValue(), "Off");
}

TEST_F(GeneralSettingsViewTest, TurningTheSecuritySwitchOffAsksOnceAndCancelKeepsItOn) {
    showControlTab();
    const std::string label = "Touch ID to unlock hidden icons";
    flip(label);
    EXPECT_TRUE(settings().requireAuthToShowHiddenIcons);
    EXPECT_TRUE(authentication().history().empty());  // on never asks

    // The answer is queued before the flip that opens the prompt and takes one second to arrive.
    // That delay keeps the prompt open for the second flip.
    authentication().push(Answer{Outcome::cancel, platform::seconds(1)});
    flip(label);
    EXPECT_OK(toggle(label).toggle());  // a second flip while the prompt is open
    desktop.runFor(2);
    inspector->flush();
    // One prompt for two flips: the second is ignored while the first waits for its answer. The
    // assertion also guards the index used below.
    ASSERT_EQ(authentication().history().size(), 1u);
    EXPECT_EQ(authentication().history()[0].prompt.reason,
              "Disable password protection for hidden icons");
    EXPECT_TRUE(settings().requireAuthToShowHiddenIcons);
    EXPECT_TRUE(toggle(label).isOn());

    authentication().push(Answer{Outcome::success, {}});
    flip(label);
    desktop.runFor(1);
    inspector->flush();
    EXPECT_FALSE(settings().requireAuthToShowHiddenIcons);
    EXPECT_FALSE(toggle(label).isOn());
}

TEST_F(GeneralSettingsViewTest, CheckNowStartsOneCheckAndWaitsFiveSeconds) {
    showControlTab();
    press("Check Now");
    // The button is looked up by its temporary label, so this line checks the new text as well as
    // the disabled state.
    EXPECT_FALSE(button("Checking…").isEnabled());
    EXPECT_EQ(button("Checking…").tooltip(), "Check for updates right now");
    // The two runs fall on either side of the five-second wait: 4.9 seconds in, the button is
    // still waiting, and at 5.1 it is ready again.
    desktop.runFor(4.9);
    inspector->flush();
    EXPECT_TRUE(button("Checking…"));
    desktop.runFor(0.2);
    inspector->flush();
    EXPECT_TRUE(button("Check Now").isEnabled());
    auto lines = logLines("MenuBarActionWorkflow");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "User requested update check"), 1);
}

TEST_F(GeneralSettingsViewTest, FrequencyRowIsDailyWithoutAnUpdaterAndDimmedWhileAutomaticIsOff) {
    // Automatic checks are switched off first, so that the frequency choices can be seen dimmed
    // and then enabled by the switch.
    changeSettings([](TovelinSettings& s) { s.checkForUpdatesAutomatically = false; });
    showControlTab();
    EXPECT_TRUE(isSelected("Daily"));
    EXPECT_TRUE(ui().exists(by::tooltip("Choose how often automatic update checks run")));
    EXPECT_FALSE(button("Weekly").isEnabled());
    flip("Check for updates automatically");
    EXPECT_TRUE(button("Weekly").isEnabled());
    press("Weekly");
    EXPECT_TRUE(isSelected("Weekly"));  // shown, though no updater takes it
}

TEST_F(GeneralSettingsViewTest, TheUpdaterIntervalSelectsTheFrequencyAndAChoiceRewritesIt) {
    auto updater = platform::system::StandardUpdaterController::make(false, {}, {});
    manager->updateService->updaterController = updater;
    manager->updateService->updateChannelEnabled = true;
    // The boundary is four days, 4 * 86400 = 345600 seconds. One second less reads as Daily; the
    // boundary itself and five days read as Weekly.
    const std::pair<double, const char*> cases[] = {
        {345599, "Daily"}, {345600, "Weekly"}, {5 * 86400, "Weekly"}};
    for (auto [interval, shown] : cases) {
        SCOPED_TRACE(interval);
        updater->updater().setUpdateCheckInterval(interval);
        // The interval was changed behind the page, so the tab is shown again on each pass to read
        // it.
        showControlTab();
        settle();
        EXPECT_TRUE(isSelected(shown));
        if (interval < 345600) {
            EXPECT_EQ(updater->updater().updateCheckInterval(), interval);  // not rewritten
        }
    }
    // Shown as Weekly from 5 days: observed like a choice, so the interval is a week now.
    EXPECT_EQ(updater->updater().updateCheckInterval(), 604800);
    press("Daily");
    // A choice writes the interval in seconds: 86400 for a day, against the 604800, or 7 * 86400,
    // that stood there before.
    EXPECT_EQ(updater->updater().updateCheckInterval(), 86400);

    // Without the channel nothing is rewritten.
    manager->updateService->updateChannelEnabled = false;
    press("Weekly");
    EXPECT_EQ(updater->updater().updateCheckInterval(), 86400);
}

TEST_F(GeneralSettingsViewTest, OnlyANonBlankAppStoreProductIdHidesSoftwareUpdates) {
    auto& info = desktop.context().mainBundle.infoDictionary;
    // White space counts as no identifier, so the update section stays. The tab is shown again
    // after each change to the bundle's dictionary.
    info["AppStoreProductID"] = "  \n";
    showControlTab();
    EXPECT_TRUE(ui().exists(by::text("Software Updates")));
    info["AppStoreProductID"] = "1234567890";
    showControlTab();
    EXPECT_FALSE(ui().exists(by::text("Software Updates")));
    EXPECT_FALSE(ui().exists(by::text("Check Now")));
    // A section that does not depend on the identifier is still there, so the two absences above
    // do not come from an empty page.
    EXPECT_TRUE(ui().exists(by::text("Data")));
}

TEST_F(GeneralSettingsViewTest, TheDockRowWritesShowDockIcon) {
    showControlTab();
    ASSERT_TRUE(ui().exists(by::text("Start automatically at login")));
    // Read first, so the test holds whatever the default of the setting is.
    bool before = settings().showDockIcon;
    flip("Show app in Dock");
    EXPECT_EQ(settings().showDockIcon, !before);
}

}  // namespace
}  // namespace tovelin::test
