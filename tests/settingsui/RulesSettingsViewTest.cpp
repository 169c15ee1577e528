// The Rules tab through the view layer's input: the six blocks and their tooltips, the low-battery
// slider, the Action and Profile picker, the schedule's weekday buttons and hour steppers, the
// Wi-Fi and Focus lists with the current network and Focus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SettingsUiTestSupport.h"
#include "platform/desktop/FocusWorld.h"
#include "platform/desktop/WiFiWorld.h"
#include "settings/PersistenceService.h"
#include "settingsui/RulesSettingsView.h"

namespace tovelin::test {
namespace {

using namespace platform::ui;
using ::testing::ElementsAre;
using TriggerAction = TovelinSettings::TriggerAction;

// Finds controls by their visible labels, so a changed label breaks these tests even if the
// behaviour stays. Each helper searches afresh and keeps no node from an earlier drawing.
class RulesSettingsViewTest : public SettingsViewTest {
  protected:
    void showRules() { show(view(RulesSettingsView{})); }
    NodeRef toggle(const std::string& label) {
        return ui().find(by::kind(NodeKind::toggle).withLabel(label));
    }
    // Flips the switch rather than setting it, so it must be off before. Settling afterwards lets
    // the block's detail rows appear before the test looks for them.
    void turnOn(const std::string& label) {
        EXPECT_OK(toggle(label).toggle());
        settle();
    }
    /// Whether the segmented choice button titled so shows as selected.
    bool isSelected(const std::string& title) {
        // A button without the attribute compares unequal to true and so reads as not selected.
        return ui().find(by::kind(NodeKind::button).withLabel(title)).attribute("isSelected") ==
               AttributeValue(true);
    }
};

TEST_F(RulesSettingsViewTest, AFreshRecordShowsSixSwitchesOffAndTheirTooltips) {
    showRules();
    struct Row {
        const char* label;
        const char* tooltip;
    };
    // The labels serve as the lookup keys for the switches, and the tooltips are matched on their
    // whole text.
    const Row rows[] = {
        {"Show on Low Battery", "Reveal battery and power icons when battery is low"},
        {"Show when specific apps open", "Reveal icons when certain apps are launched"},
        {"Show on Schedule", "Reveal icons when local time enters selected day/time window"},
        {"Show on Wi-Fi Change", "Reveal icons when connecting to specific Wi-Fi networks"},
        {"Show on Focus Mode Change", "Reveal icons when entering or exiting specific Focus Modes"},
        {"Let a script control visibility",
         "Run a script every few seconds. Exit 0 shows icons; any other exit code hides them."},
    };
    EXPECT_TRUE(ui().exists(by::text("Automatic Triggers")));
    // The count guards against a seventh block that the table above does not know.
    EXPECT_EQ(ui().findAll(by::kind(NodeKind::toggle)).size(), 6u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_FALSE(toggle(row.label).isOn());
        EXPECT_TRUE(ui().exists(by::tooltip(row.tooltip)));
    }
    // Dividers stand between the blocks only, so six blocks have five. With the switches off, no
    // detail row may show either.
    EXPECT_EQ(ui().findAll(by::type("CompactDivider")).size(), 5u);
    EXPECT_FALSE(ui().exists(by::text("Threshold")));
    EXPECT_FALSE(ui().exists(by::text("Action")));
}

TEST_F(RulesSettingsViewTest, LowBatteryThresholdAndItsSlider) {
    showRules();
    turnOn("Show on Low Battery");
    EXPECT_TRUE(settings().showOnLowBattery);
    EXPECT_TRUE(ui().exists(by::text("20%")));
    EXPECT_TRUE(ui().exists(by::text("Action")));
    // The action starts as showing the icons, and the profile row stays away until the other
    // action is chosen.
    EXPECT_TRUE(isSelected("Show Icons"));
    EXPECT_FALSE(isSelected("Apply Profile"));
    EXPECT_FALSE(ui().exists(by::text("Profile")));

    auto slider = ui().find(by::kind(NodeKind::slider));
    // 37 lies between two steps and is stored as 35, the nearer one. The 80 set further down is
    // beyond the slider's end and is stored as 50.
    EXPECT_OK(slider.setValue(37));
    settle();
    EXPECT_EQ(settings().batteryThreshold, 35);  // only multiples of 5
    EXPECT_OK(slider.setValue(80));
    settle();
    EXPECT_EQ(settings().batteryThreshold, 50);
    EXPECT_TRUE(ui().exists(by::text("50%")));

    // A value off the grid (from an imported file) reads as stored until the slider moves.
    changeSettings([](TovelinSettings& s) { s.batteryThreshold = 23; });
    settle();
    EXPECT_TRUE(ui().exists(by::text("23%")));

    // Off keeps the detail values.
    EXPECT_OK(toggle("Show on Low Battery").toggle());
    settle();
    // The detail rows go away with the switch, but the 23 stays in the record and shows again when
    // the switch is back on.
    EXPECT_FALSE(ui().exists(by::text("Threshold")));
    turnOn("Show on Low Battery");
    EXPECT_TRUE(ui().exists(by::text("23%")));
}

TEST_F(RulesSettingsViewTest, ApplyProfileChoosesTheFirstProfileAndShowIconsKeepsIt) {
    // Saved in the opposite of alphabetical order, so that taking the first saved profile instead
    // of the first by name would choose "Work" and fail.
    saveProfile("Work");
    TovelinProfile home = saveProfile("Home");
    showRules();
    turnOn("Show on Low Battery");
    // Choosing the action also fills in a profile, since none is stored yet.
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Apply Profile")).press());
    settle();
    EXPECT_EQ(settings().batteryTriggerAction, TriggerAction::applyProfile);
    EXPECT_EQ(settings().batteryTriggerProfileId, home.id);  // the first by name
    auto menu = ui().find(by::kind(NodeKind::menu));
    EXPECT_EQ(menu.text(), "Home");
    EXPECT_OK(menu.chooseFromMenu("Work"));
    settle();
    // Kept in a variable so that the checks below can tell whether the stored choice survives
    // going back to "Show Icons" and the removal of the profile.
    auto work = settings().batteryTriggerProfileId;
    EXPECT_NE(work, home.id);
    EXPECT_EQ(ui().find(by::kind(NodeKind::menu)).text(), "Work");

    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Show Icons")).press());
    settle();
    EXPECT_FALSE(ui().exists(by::text("Profile")));
    EXPECT_EQ(settings().batteryTriggerProfileId, work);
    // A profile is already stored this time, so the button must not replace it with the first by
    // name, which would be "Home".
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Apply Profile")).press());
    settle();
    EXPECT_EQ(ui().find(by::kind(NodeKind::menu)).text(), "Work");

    // A profile that is gone reads "Choose Profile" while others exist, and stays stored.
    ASSERT_TRUE(PersistenceService::shared()->deleteProfile(*work));
    // The tab is shown again so that it reads the profiles afresh. "Home" still exists, yet it is
    // not put in place of the missing one.
    showRules();
    EXPECT_EQ(ui().find(by::kind(NodeKind::menu)).text(), "Choose Profile");
    EXPECT_EQ(settings().batteryTriggerProfileId, work);
}

TEST_F(RulesSettingsViewTest, WithoutProfilesTheMenuSaysSo) {
    showRules();
    turnOn("Show on Low Battery");
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Apply Profile")).press());
    settle();
    // With no profile to take, choosing the action leaves the stored id empty rather than
    // inventing one.
    EXPECT_EQ(settings().batteryTriggerProfileId, std::nullopt);
    auto menu = ui().find(by::kind(NodeKind::menu));
    EXPECT_EQ(menu.text(), "No Profiles");
    auto chosen = menu.chooseFromMenu("No saved profiles");
    EXPECT_FALSE(chosen);  // the one item is disabled

    // A profile saved meanwhile shows only once the tab comes on screen again.
    saveProfile("Late");
    settle();
    EXPECT_EQ(ui().find(by::kind(NodeKind::menu)).text(), "No Profiles");
    showRules();
    // A profile exists now, but none is chosen for the user: the automatic choice belongs to
    // pressing "Apply Profile", not to showing the tab.
    EXPECT_EQ(ui().find(by::kind(NodeKind::menu)).text(), "Choose Profile");
}

TEST_F(RulesSettingsViewTest, ScheduleDaysAndHours) {
    showRules();
    turnOn("Show on Schedule");
    std::vector<std::string> selected;
    // The buttons run from Sunday to Saturday and are stored as 1 to 7, so the default from "Mo"
    // to "Fr" is the list 2 to 6 seen below.
    for (const char* day : {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"}) {
        if (isSelected(day))
            selected.push_back(day);
    }
    EXPECT_THAT(selected, ElementsAre("Mo", "Tu", "We", "Th", "Fr"));
    EXPECT_TRUE(ui().exists(by::text("09:00")));
    EXPECT_TRUE(ui().exists(by::text("17:00")));
    EXPECT_TRUE(ui().exists(by::text("Set the same start/end time for all-day schedule.")));

    auto press = [&](const std::string& day) {
        EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel(day)).press());
        settle();
    };
    // Adding Sunday puts 1 at the front, not at the end. Pressing the same button again takes it
    // out and leaves the list as it was.
    press("Su");
    EXPECT_THAT(settings().scheduleWeekdays, ElementsAre(1, 2, 3, 4, 5, 6));
    press("Su");
    EXPECT_THAT(settings().scheduleWeekdays, ElementsAre(2, 3, 4, 5, 6));

    // A stored list may hold a day twice. It must still give one button for that day, shown as
    // selected.
    changeSettings([](TovelinSettings& s) { s.scheduleWeekdays = {2, 2, 3}; });
    settle();
    EXPECT_TRUE(isSelected("Mo"));
    EXPECT_EQ(ui().findAll(by::kind(NodeKind::button).withLabel("Mo")).size(), 1u);
    press("Mo");  // both copies go
    EXPECT_THAT(settings().scheduleWeekdays, ElementsAre(3));
    // This list is out of order. Adding Saturday as 7 gives 2, 5, 7, so the whole list is sorted
    // and not just extended.
    changeSettings([](TovelinSettings& s) { s.scheduleWeekdays = {5, 2}; });
    press("Sa");
    EXPECT_THAT(settings().scheduleWeekdays, ElementsAre(2, 5, 7));

    // The steppers change the hours only; the text limits what it shows, not what is stored.
    changeSettings([](TovelinSettings& s) {
        s.scheduleStartMinute = 30;
        s.scheduleEndHour = 27;
        s.scheduleEndMinute = 75;
    });
    settle();
    EXPECT_TRUE(ui().exists(by::text("09:30")));
    // Hour and minute are limited separately: 27 shows as 23 and 75 as 59. The assertions further
    // down check that the stored 27 is left alone by a step of the other stepper.
    EXPECT_TRUE(ui().exists(by::text("23:59")));
    auto steppers = ui().findAll(by::kind(NodeKind::stepper));
    // The two steppers are told apart by position alone, start before end, so the count has to be
    // right before indexing.
    ASSERT_EQ(steppers.size(), 2u);
    EXPECT_OK(steppers[0].increment());
    settle();
    EXPECT_EQ(settings().scheduleStartHour, 10);
    EXPECT_EQ(settings().scheduleStartMinute, 30);
    EXPECT_EQ(settings().scheduleEndHour, 27);
    // One less than 27 is 26, which is still past the last hour of the day, so 23 is stored. The
    // steppers are looked up again because the page has been redrawn since.
    EXPECT_OK(ui().findAll(by::kind(NodeKind::stepper))[1].decrement());
    settle();
    EXPECT_EQ(settings().scheduleEndHour, 23);  // a step from outside the range lands in it
}

TEST_F(RulesSettingsViewTest, WiFiListWithTheCurrentNetwork) {
    // Joined before the tab is drawn, so that the first drawing already knows the network.
    platform::desktop::WiFiWorld::current()->join("Office");
    showRules();
    turnOn("Show on Wi-Fi Change");
    auto add = ui().find(by::kind(NodeKind::button).withLabel("Add Office"));
    ASSERT_TRUE(add.exists());
    EXPECT_OK(add.press());
    settle();
    // The button stays after the network has been added, and pressing it a second time must not
    // add a second entry.
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Add Office")).press());
    settle();
    EXPECT_THAT(settings().triggerNetworks, ElementsAre("Office"));
    EXPECT_TRUE(ui().exists(by::tooltip("Remove this network")));

    // Two equal names and one that differs only in case: each entry gets its own row with its own
    // remove button.
    changeSettings([](TovelinSettings& s) { s.triggerNetworks = {"Office", "office", "Office"}; });
    settle();
    EXPECT_EQ(ui().findAll(by::tooltip("Remove this network")).size(), 3u);
    // Removes by name and not by position: the first row's "Office" takes the third entry with it.
    // The name is compared with its case, so "office" stays.
    EXPECT_OK(ui().find(by::tooltip("Remove this network")).press());
    settle();
    EXPECT_THAT(settings().triggerNetworks, ElementsAre("office"));

    // Off the Wi-Fi: no current network row, the list and the picker stay.
    platform::desktop::WiFiWorld::current()->leave();
    changeSettings([](TovelinSettings&) {});  // any rebuild reads the network afresh
    settle();
    EXPECT_FALSE(ui().exists(by::text("Current network")));
    // The stored list does not depend on being connected. Switching the block off hides the list
    // as well but leaves it in the record.
    EXPECT_TRUE(ui().exists(by::text("office")));
    EXPECT_OK(toggle("Show on Wi-Fi Change").toggle());
    settle();
    EXPECT_FALSE(ui().exists(by::text("office")));
    EXPECT_THAT(settings().triggerNetworks, ElementsAre("office"));
}

TEST_F(RulesSettingsViewTest, FocusListWithTheCurrentFocusAndTheOffEntry) {
    auto focus = platform::desktop::FocusWorld::current();
    // The mode is set up but not active, so there is no current Focus to offer yet.
    focus->setModes({{"com.apple.focus.work", "Work"}});
    showRules();
    turnOn("Show on Focus Mode Change");
    EXPECT_FALSE(ui().exists(by::text("Current Focus")));
    EXPECT_TRUE(ui().exists(by::text("When Focus is off")));
    // This hint goes with an empty list in the settings: it shows here although one mode exists,
    // and it is gone once an entry has been added.
    EXPECT_TRUE(ui().exists(by::text(
        "No Focus Modes configured. Enable a Focus Mode in System Settings to add it here.")));
    // The plain "Add" belongs to the row for the time without a Focus. Its entry is stored as the
    // text "(Focus Off)" in the same list as the names of the modes.
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Add")).press());
    settle();
    EXPECT_THAT(settings().triggerFocusModes, ElementsAre("(Focus Off)"));
    EXPECT_TRUE(ui().exists(by::text("(Focus Off)")));
    EXPECT_FALSE(ui().exists(by::text("When Focus is off")));
    EXPECT_FALSE(ui().exists(by::textContains("No Focus Modes configured")));

    // Activated by its identifier, but the button and the stored entry use the name "Work". The
    // empty change after it makes the page rebuild and notice the new Focus.
    focus->activate("com.apple.focus.work");
    changeSettings([](TovelinSettings&) {});
    settle();
    EXPECT_OK(ui().find(by::kind(NodeKind::button).withLabel("Add Work")).press());
    settle();
    EXPECT_THAT(settings().triggerFocusModes, ElementsAre("(Focus Off)", "Work"));
    // Two entries have this tooltip, and the first is the off entry. Once it is removed, its row
    // is offered again, while "Work" stays.
    EXPECT_OK(ui().find(by::tooltip("Remove this Focus Mode")).press());
    settle();
    EXPECT_THAT(settings().triggerFocusModes, ElementsAre("Work"));
    EXPECT_TRUE(ui().exists(by::text("When Focus is off")));
}

}  // namespace
}  // namespace tovelin::test
