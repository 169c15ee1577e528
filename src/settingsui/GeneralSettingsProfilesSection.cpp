/*
 * Lists the saved profiles and carries out saving, loading and deleting them. Buttons call the
 * page's operations, which go to the manager's file store or profile workflow and then read the
 * list again through `loadProfiles`. The shared state is `savedProfiles`, from which the rows are
 * built, and the name and flag behind the save alert.
 */
#include "settingsui/GeneralSettingsProfilesSection.h"

#include <iostream>

#include "app/MenuBarManager.h"
#include "app/MenuBarProfileWorkflow.h"
#include "platform/foundation/Locale.h"
#include "settings/PersistenceService.h"
#include "uikit/VellButtons.h"
#include "uikit/VellColors.h"
#include "uikit/settings/CompactRows.h"

namespace tovelin {

using namespace platform::ui;
using Page = GeneralSettingsView::Page;

namespace {

void printFailure(const char* what, const platform::Error& error) {
    std::cout << "[Tovelin] Failed to " << what << ": " << error.description() << std::endl;
}

}  // namespace

// ---- Operations ----------------------------------------------------------------------------

void Page::loadProfiles() const {
    // A failed read returns before the state is written, so the rows keep showing the last list
    // that loaded.
    auto profiles = manager->fileStore()->loadProfiles();
    if (!profiles) {
        printFailure("load profiles", profiles.error());
        return;
    }
    savedProfiles.set(std::move(*profiles));
}

void Page::beginSaveProfile() const {
    // The proposal is worked out from the list as last loaded, not from a fresh read of the store.
    std::vector<std::string> names;
    for (const auto& profile : *savedProfiles)
        names.push_back(profile.name);
    newProfileName.set(TovelinProfile::nextDefaultName(names));
    // The name is set before the alert is shown, so its text field opens with the proposal already
    // in it.
    showingSaveProfileAlert.set(true);
}

void Page::saveNewProfile() const {
    // The name is kept as typed: names need not be unique, nor trimmed.
    std::string name = *newProfileName;
    // Only an empty name stops here; a name made of blanks passes and is saved as such.
    if (name.empty())
        return;
    auto saved = manager->profileWorkflow().saveCurrentAsProfile(name);
    if (!saved) {
        printFailure("save profile", saved.error());
        return;
    }
    // Reading the list back, rather than appending to it, keeps the rows in the store's own order.
    loadProfiles();
}

void Page::loadProfile(const TovelinProfile& profile) const {
    // The profile's trigger rules replace the current ones, but the authentication requirement
    // stays as it is: turning it off has its own prompt in the Security section.
    manager->profileWorkflow().applyProfile(profile, /*keepTriggerRules=*/false,
                                            /*keepAuthRequirement=*/true, "settings");
    loadProfiles();
}

void Page::removeProfile(const TovelinProfile& profile) const {
    // Deletion goes by id because two profiles may share a name.
    auto removed = manager->fileStore()->deleteProfile(profile.id);
    if (!removed) {
        printFailure("delete profile", removed.error());
        return;
    }
    loadProfiles();
}

// ---- The section -------------------------------------------------------------------------------

std::string GeneralSettingsProfilesSection::modifiedText(platform::Date date) {
    return platform::formatDate(date, platform::DateFormatStyle::mediumStyle,
                                platform::DateFormatStyle::shortStyle);
}

// "Save" holds a copy of the page's handles and reads the name when pressed, so it sees what was
// typed. "Cancel" leaves the typed name in the state; `beginSaveProfile` overwrites it next time.
std::vector<Node> GeneralSettingsProfilesSection::saveProfileAlertActions(const Page& page) {
    return {TextField("Name", page.newProfileName.binding()),
            Button("Save", [page] { page.saveNewProfile(); }),
            Button("Cancel", [] {}).role(ButtonRole::cancel)};
}

Node GeneralSettingsProfilesSection::body(Scope&) const {
    const Page p = page;
    std::vector<Node> rows;
    const std::vector<TovelinProfile>& profiles = *p.savedProfiles;
    if (profiles.empty()) {
        rows.push_back(compactRow(
            "Saved", Text("No saved profiles").foreground(Color::white().opacity(0.92))));
    }
    // The button actions below capture the profile by value. Both operations end by replacing the
    // list this reference points into, so a captured reference would dangle.
    for (const TovelinProfile& profile : profiles) {
        Node content = HStack(Text(modifiedText(profile.modifiedAt))
                                  .font(VellTypography::bodyMedium())
                                  .foreground(Color::white().opacity(0.92)),
                              Button("Load", [p, profile] { p.loadProfile(profile); })
                                  .buttonStyle(VellActionButtonStyle()),
                              Button(Symbol("trash").foreground(Color::white().opacity(0.9)),
                                     [p, profile] { p.removeProfile(profile); })
                                  .buttonStyle(ButtonStyle::plain()))
                           .alignment(Alignment::center());
        // The id, not the name, identifies the row, which keeps rows with equal names apart.
        rows.push_back(Group(compactRow(profile.name, std::move(content)), view(CompactDivider{}))
                           .id(profile.id.uuidString()));
    }
    rows.push_back(
        compactRow("Current Settings",
                   Button("Save as Profile…", [p] { p.beginSaveProfile(); })
                       .buttonStyle(VellActionButtonStyle())
                       .help("Save your current settings, layout, and custom icon as a named "
                             "profile")));
    return view(CompactSection{"Saved Profiles", std::nullopt, Color::white(), std::move(rows)});
}

}  // namespace tovelin
