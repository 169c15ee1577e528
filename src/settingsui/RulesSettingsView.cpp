/*
 * Builds the settings page for the automatic triggers and writes each edit straight into the
 * manager's settings. The body observes the manager, takes a snapshot of the settings for display,
 * and hands out field bindings for writing, so an edit changes the settings and the page is
 * rebuilt from them. Each trigger is a switch with detail rows below it, and all but the script
 * one end in the shared Action and Profile picker. The saved profiles are view state, loaded when
 * the page appears.
 */
#include "settingsui/RulesSettingsView.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "platform/system/WiFi.h"
#include "settingsui/AppPickerView.h"
#include "settingsui/ScriptTriggerSettingsView.h"
#include "triggers/FocusModeService.h"
#include "triggers/NetworkTriggerService.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/VellHelp.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;
using TriggerAction = TovelinSettings::TriggerAction;
using ProfileId = std::optional<platform::Uuid>;

namespace {

Node actionButton(std::string title, std::function<void()> action) {
    return Button(std::move(title), std::move(action)).buttonStyle(VellActionButtonStyle());
}

Node removeButton(std::function<void()> action, const std::string& tooltip) {
    return Button(Symbol("xmark.circle.fill").foreground(Color::white().opacity(0.9)),
                  std::move(action))
        .buttonStyle(ButtonStyle::plain())
        .help(tooltip);
}

/// A trigger's switch with its tooltip, then its detail rows while it is on.
Node triggerBlock(const std::string& label, const std::string& tooltip, Binding<bool> isOn,
                  const std::function<Node()>& details) {
    // Read once per build. Flipping the switch writes through the binding, and the rebuild that
    // follows shows or drops the details.
    bool on = isOn.get();
    return VStack(view(CompactToggle{label, std::nullopt, Color::white(), isOn}).help(tooltip),
                  when(on, details))
        .alignment(Alignment::leading())
        .spacing(0);
}

/// The detail rows, ending with the Action and Profile picker.
Node withPicker(std::vector<Node> rows, Node picker) {
    // The picker goes in last, so callers pass only their own rows and need not care about its
    // place.
    rows.push_back(VStack(std::move(picker)).alignment(Alignment::leading()).spacing(8));
    return VStack(std::move(rows)).alignment(Alignment::leading()).spacing(0);
}

/// One removable row per list entry, identified by its text (a repeated text by its repeat).
std::vector<Node> listRows(const std::vector<std::string>& entries, const std::string& tooltip,
                           const std::function<void(const std::string&)>& remove) {
    // Row identities must be unique for the rows to be told apart. The entries Home, Home, Work
    // get the identities Home, Home#1 and Work, so the first of each text keeps its plain
    // identity.
    std::vector<Node> rows;
    std::map<std::string, int> repeats;
    for (const auto& entry : entries) {
        int repeat = repeats[entry]++;
        // The entry is captured by value because the button is pressed long after this loop and
        // its list are gone. The callback receives the text, not a position, so it acts on the
        // text and not on one particular row.
        rows.push_back(
            Group(view(CompactDivider{}),
                  compactRow(entry, removeButton([remove, entry] { remove(entry); }, tooltip)))
                .id(repeat == 0 ? entry : entry + "#" + std::to_string(repeat)));
    }
    return rows;
}

std::optional<std::string> currentNetworkName(const MenuBarManager& manager) {
    // No name comes back when there is no Wi-Fi interface or the interface reports none; the
    // caller then leaves out its row.
    auto interface = manager.networkTriggerService->wifiClient.interface();
    return interface ? interface->ssid() : std::nullopt;
}

}  // namespace

RulesSettingsView::RulesSettingsView() : menuBarManager(MenuBarManager::shared()) {}

// Limits only what is displayed, not what is stored: 9 and 5 give 09:05, while 25 and 70 give
// 23:59.
std::string RulesSettingsView::timeText(std::int64_t hour, std::int64_t minute) {
    return fmt::format("{:02d}:{:02d}", std::clamp<std::int64_t>(hour, 0, 23),
                       std::clamp<std::int64_t>(minute, 0, 59));
}

// ---- List helpers ------------------------------------------------------------------------------

void RulesSettingsView::toggleWeekday(std::int64_t day) const {
    // Adds the day if absent and removes it if present, keeping the list sorted after an addition
    // whatever order the days are clicked in. Toggling 3 in 2, 4 gives 2, 3, 4, and toggling it
    // again gives 2, 4. Removal takes out repeated copies too, so one click always turns the day
    // off.
    menuBarManager->settings.modify([day](TovelinSettings& s) {
        auto& days = s.scheduleWeekdays;
        if (std::find(days.begin(), days.end(), day) != days.end()) {
            std::erase(days, day);
        } else {
            days.push_back(day);
            std::sort(days.begin(), days.end());
        }
    });
}

void RulesSettingsView::addNetwork(const std::string& name) const {
    // The search and the append happen in one modification, so a name already listed is left
    // alone. The comparison is exact, including upper and lower case.
    menuBarManager->settings.modify([&](TovelinSettings& s) {
        if (std::find(s.triggerNetworks.begin(), s.triggerNetworks.end(), name) ==
            s.triggerNetworks.end())
            s.triggerNetworks.push_back(name);
    });
}

void RulesSettingsView::removeNetwork(const std::string& name) const {
    // Erases every equal entry, so removing one of two repeated rows removes both.
    menuBarManager->settings.modify(
        [&](TovelinSettings& s) { std::erase(s.triggerNetworks, name); });
}

void RulesSettingsView::addFocusMode(const std::string& name) const {
    // The same rule as for networks: a name already in the list is not added again, and the order
    // of adding is kept.
    menuBarManager->settings.modify([&](TovelinSettings& s) {
        if (std::find(s.triggerFocusModes.begin(), s.triggerFocusModes.end(), name) ==
            s.triggerFocusModes.end())
            s.triggerFocusModes.push_back(name);
    });
}

void RulesSettingsView::addFocusOffEntry() const {
    // Appends without looking for an existing entry. The body offers the button for it only while
    // the list lacks the entry, and another caller has to make that check itself.
    menuBarManager->settings.modify(
        [](TovelinSettings& s) { s.triggerFocusModes.push_back(kFocusOffEntry); });
}

void RulesSettingsView::removeFocusMode(const std::string& name) const {
    menuBarManager->settings.modify(
        [&](TovelinSettings& s) { std::erase(s.triggerFocusModes, name); });
}

// ---- The Action and Profile picker -------------------------------------------------------------

Node RulesSettingsView::triggerActionPicker(Binding<TriggerAction> action,
                                            Binding<ProfileId> profileId,
                                            const std::vector<TovelinProfile>& savedProfiles) {
    TriggerAction current = action.get();
    // Kept as a copy of the id, not a reference into the list, because the button closure below
    // uses it after this call has returned.
    std::optional<platform::Uuid> firstProfile;
    if (!savedProfiles.empty())
        firstProfile = savedProfiles.front().id;
    // Choosing Show Icons leaves the profile id as it is, so switching back to Apply Profile finds
    // the earlier choice again.
    Node choices =
        HStack(
            view(VellSegmentedChoiceButton{"Show Icons", current == TriggerAction::showIcons,
                                           [action] { action.set(TriggerAction::showIcons); }}),
            view(VellSegmentedChoiceButton{"Apply Profile", current == TriggerAction::applyProfile,
                                           [action, profileId, firstProfile] {
                                               action.set(TriggerAction::applyProfile);
                                               // Fills in a profile only when none was chosen. With
                                               // Work and Home saved and no id stored, the click
                                               // selects Work; with Home stored, Home stays. When
                                               // the list is empty, the id remains unset.
                                               if (!profileId.get() && firstProfile)
                                                   profileId.set(firstProfile);
                                           }}))
            .spacing(6)
            .alignment(Alignment::center())
            .fixedSize(true, false);

    // Stays empty for Show Icons, where a profile has no effect on the choice shown.
    Node profileRow = Empty();
    if (current == TriggerAction::applyProfile) {
        ProfileId chosen = profileId.get();
        // The fallback title also covers a stored id that matches no saved profile: the menu then
        // asks for a choice, or says there are none, and the stored id is left untouched.
        std::string title = savedProfiles.empty() ? "No Profiles" : "Choose Profile";
        for (const auto& profile : savedProfiles) {
            if (chosen && profile.id == *chosen)
                title = profile.name;
        }
        std::vector<Node> items;
        for (const auto& profile : savedProfiles) {
            // Each item carries its own copy of the id, so the choice does not depend on the list
            // still existing when the menu is used.
            items.push_back(
                Button(profile.name, [profileId, id = profile.id] { profileId.set(id); }));
        }
        // An empty menu would open with nothing in it; the disabled item explains why there is no
        // choice.
        if (items.empty())
            items.push_back(Button("No saved profiles", [] {}).disabled());
        profileRow = compactRow("Profile",
                                Menu(title, std::move(items)).buttonStyle(VellActionButtonStyle()));
    }
    return VStack(compactRow("Action", std::move(choices)), std::move(profileRow))
        .alignment(Alignment::leading())
        .spacing(8);
}

// ---- The tab -----------------------------------------------------------------------------------

Node RulesSettingsView::body(Scope& scope) const {
    // Ties the page to the manager: when it announces a change, the body runs again with a fresh
    // snapshot.
    scope.observe(*menuBarManager);
    // Starts empty and is filled by the appear handler at the end, so the first build may show the
    // picker without profiles. Setting the state later brings them in.
    auto savedProfiles = scope.state("savedProfiles", std::vector<TovelinProfile>{});
    // The button closures outlive this call, so they capture this copy of the view instead of the
    // this pointer.
    const RulesSettingsView self = *this;
    // For reading only: a change made to this copy would be lost. Edits go through the bindings or
    // the list helpers.
    const TovelinSettings s = menuBarManager->settings.get();
    Binding<TovelinSettings> settings = bind(menuBarManager->settings);
    const std::vector<TovelinProfile> profiles = *savedProfiles;
    // Member pointers let one function serve five triggers, each with its own action and profile
    // fields. It captures local variables by reference, so it must not be stored in a closure that
    // runs after the body returns.
    auto picker = [&](TriggerAction TovelinSettings::*action, ProfileId TovelinSettings::*profile) {
        return triggerActionPicker(settings.field(action), settings.field(profile), profiles);
    };

    // 1. Low battery.
    Node battery = triggerBlock(
        "Show on Low Battery", "Reveal battery and power icons when battery is low",
        settings.field(&TovelinSettings::showOnLowBattery), [&] {
            Binding<std::int64_t> stored = settings.field(&TovelinSettings::batteryThreshold);
            // The slider works in doubles and the setting is an integer, so this binding converts
            // both ways. Writing drops the fraction, so 22.9 would be stored as 22; the steps of 5
            // normally give whole numbers anyway.
            Binding<double> slider([stored] { return static_cast<double>(stored.get()); },
                                   [stored](double value) {
                                       stored.set(static_cast<std::int64_t>(std::trunc(value)));
                                   });
            // The label prints the stored number without limiting it to the slider's 5 to 50, so a
            // threshold from elsewhere shows as it is.
            Node threshold = HStack(Slider(slider, 5, 50, 5).frame(100, std::nullopt),
                                    Text(std::to_string(s.batteryThreshold) + "%")
                                        .font(VellTypography::bodyMedium())
                                        .frame(36, std::nullopt, Alignment::trailing()))
                                 .spacing(8)
                                 .alignment(Alignment::center());
            return withPicker({compactRow("Threshold", std::move(threshold))},
                              picker(&TovelinSettings::batteryTriggerAction,
                                     &TovelinSettings::batteryTriggerProfileId));
        });

    // 2. Application launch.
    Node launch = triggerBlock(
        "Show when specific apps open", "Reveal icons when certain apps are launched",
        settings.field(&TovelinSettings::showOnAppLaunch), [&] {
            return withPicker(
                {view(CompactDivider{}),
                 view(AppPickerView{settings.field(&TovelinSettings::triggerApps), "Select Apps"})},
                picker(&TovelinSettings::appLaunchTriggerAction,
                       &TovelinSettings::appLaunchTriggerProfileId));
        });

    // 3. Schedule.
    Node schedule = triggerBlock(
        "Show on Schedule", "Reveal icons when local time enters selected day/time window",
        settings.field(&TovelinSettings::showOnSchedule), [&] {
            std::vector<Node> days;
            for (const auto& option : scheduleWeekdayOptions) {
                // Selection comes from the snapshot, while the click changes the live settings,
                // which leads to the rebuild that updates the button.
                bool selected = std::find(s.scheduleWeekdays.begin(), s.scheduleWeekdays.end(),
                                          option.day) != s.scheduleWeekdays.end();
                days.push_back(view(VellSegmentedChoiceButton{
                                        option.label, selected,
                                        [self, day = option.day] { self.toggleWeekday(day); }})
                                   .id(std::to_string(option.day)));
            }
            // Shared by the From and To rows. The stepper changes only the hour; the minute is
            // just displayed, so one step up from 09:30 gives 10:30.
            auto hourRow = [&](std::string label, std::int64_t TovelinSettings::*hour,
                               std::int64_t TovelinSettings::*minute) {
                Binding<std::int64_t> stored = settings.field(hour);
                Binding<double> stepper(
                    [stored] { return static_cast<double>(stored.get()); },
                    [stored](double value) {
                        // Rounds instead of truncating, so a double slightly below a whole hour,
                        // such as 8.9999, still becomes 9. The clamp keeps a stored hour within 0
                        // to 23 whatever the control sends, so stepping past 23 does not wrap
                        // round to 0.
                        stored.set(std::clamp<std::int64_t>(
                            static_cast<std::int64_t>(std::lround(value)), 0, 23));
                    });
                return compactRow(std::move(label),
                                  HStack(Text(timeText(s.*hour, s.*minute))
                                             .frame(52, std::nullopt, Alignment::trailing()),
                                         Stepper("", stepper, 0, 23, 1).labelsHidden())
                                      .spacing(8)
                                      .alignment(Alignment::center()));
            };
            return withPicker(
                {compactRow("Days", HStack(std::move(days))
                                        .spacing(6)
                                        .alignment(Alignment::center())
                                        .fixedSize(true, false)),
                 hourRow("From", &TovelinSettings::scheduleStartHour,
                         &TovelinSettings::scheduleStartMinute),
                 hourRow("To", &TovelinSettings::scheduleEndHour,
                         &TovelinSettings::scheduleEndMinute),
                 view(VellInlineHelp{"Set the same start/end time for all-day schedule."})},
                picker(&TovelinSettings::scheduleTriggerAction,
                       &TovelinSettings::scheduleTriggerProfileId));
        });

    // 4. Wi-Fi.
    Node wifi = triggerBlock(
        "Show on Wi-Fi Change", "Reveal icons when connecting to specific Wi-Fi networks",
        settings.field(&TovelinSettings::showOnNetworkChange), [&] {
            std::vector<Node> rows;
            // Asked again on each build while this trigger is on, because the details are not
            // drawn otherwise.
            auto network = currentNetworkName(*menuBarManager);
            // The builder dereferences the name, so it may run only when the condition holds. The
            // button keeps a copy and adds the network named on its label, even if the connection
            // has changed by the time of the click.
            rows.push_back(when(network.has_value(), [&] {
                return compactRow("Current network",
                                  actionButton("Add " + *network,
                                               [self, name = *network] { self.addNetwork(name); }));
            }));
            // Shows the stored list, including networks that are out of reach now, so they can be
            // removed at any time.
            rows.push_back(
                Group(listRows(s.triggerNetworks, "Remove this network",
                               [self](const std::string& n) { self.removeNetwork(n); })));
            return withPicker(std::move(rows), picker(&TovelinSettings::networkTriggerAction,
                                                      &TovelinSettings::networkTriggerProfileId));
        });

    // 5. Focus modes.
    Node focus = triggerBlock(
        "Show on Focus Mode Change", "Reveal icons when entering or exiting specific Focus Modes",
        settings.field(&TovelinSettings::showOnFocusModeChange), [&] {
            std::vector<Node> rows;
            // Works like the current network above: a missing name drops the row, and the button
            // adds the name it displays.
            auto current = menuBarManager->focusModeService->currentFocusModeName();
            rows.push_back(when(current.has_value(), [&] {
                return compactRow("Current Focus",
                                  actionButton("Add " + *current, [self, name = *current] {
                                      self.addFocusMode(name);
                                  }));
            }));
            const auto& listed = s.triggerFocusModes;
            // Focus being off is stored as an ordinary entry among the mode names, so it needs no
            // setting of its own. It appears in the list below with a remove button, and removing
            // it brings this Add row back.
            bool offListed =
                std::find(listed.begin(), listed.end(), kFocusOffEntry) != listed.end();
            rows.push_back(when(!offListed, [&] {
                return compactRow("When Focus is off",
                                  actionButton("Add", [self] { self.addFocusOffEntry(); }));
            }));
            rows.push_back(
                Group(listRows(listed, "Remove this Focus Mode",
                               [self](const std::string& n) { self.removeFocusMode(n); })));
            // Depends on the whole list, so the hint also disappears once only the entry for Focus
            // being off is there.
            rows.push_back(when(listed.empty(), [] {
                return view(VellInlineHelp{
                    "No Focus Modes configured. Enable a Focus Mode in System Settings to add it "
                    "here."});
            }));
            return withPicker(std::move(rows), picker(&TovelinSettings::focusTriggerAction,
                                                      &TovelinSettings::focusTriggerProfileId));
        });

    // 6. The script.
    Node script = triggerBlock("Let a script control visibility",
                               "Run a script every few seconds. Exit 0 shows icons; any other exit "
                               "code hides them.",
                               settings.field(&TovelinSettings::scriptTriggerEnabled),
                               [] { return view(ScriptTriggerSettingsView{}); });

    // The appear handler gets its own shared pointer, which keeps the manager alive until the
    // handler is released.
    std::shared_ptr<MenuBarManager> manager = menuBarManager;
    return view(VellSettingsPage{{view(CompactSection{
                    "Automatic Triggers",
                    std::nullopt,
                    Color::white(),
                    {std::move(battery), view(CompactDivider{}), std::move(launch),
                     view(CompactDivider{}), std::move(schedule), view(CompactDivider{}),
                     std::move(wifi), view(CompactDivider{}), std::move(focus),
                     view(CompactDivider{}), std::move(script)}})}})
        .onAppear([manager, savedProfiles] {
            // Loading here instead of in the body avoids listing the profiles on every redraw. It
            // also means that a profile saved or deleted while the page stays open shows up in the
            // pickers only after the page appears again.
            savedProfiles.set(manager->profileWorkflow().listProfiles());
        });
}

}  // namespace tovelin
