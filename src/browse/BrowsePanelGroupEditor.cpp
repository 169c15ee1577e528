/*
 * Changes the custom icon groups by copying the current settings, editing the copy, then
 * publishing it with `set` and saving it. A refusal returns before `set`, so the published value
 * and the saved one stay as they were. The prompt hands its text to `createGroup`, which holds the
 * checks; adding and removing a member share `editGroup`. The remaining functions translate
 * between a listed icon and the member string a group stores.
 */
#include "browse/BrowsePanelGroupEditor.h"

#include <algorithm>

#include "app/MenuBarManager.h"
#include "platform/appkit/Alert.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

using Group = TovelinSettings::IconGroup;

/// Edits the first group with the id and saves; false (nothing saved) when there is none.
template <class Edit>
bool editGroup(MenuBarManager& manager, platform::Uuid id, Edit edit) {
    TovelinSettings settings = manager.settings.peek();
    auto group = std::find_if(settings.iconGroups.begin(), settings.iconGroups.end(),
                              [&](const Group& g) { return g.id == id; });
    // Checked before the edit runs, because `end()` must not be dereferenced. The edit's own false
    // means "no change": the save is skipped, yet the result is still true because the group was
    // found.
    if (group == settings.iconGroups.end())
        return false;
    if (!edit(*group))
        return true;
    manager.settings.set(std::move(settings));
    manager.saveSettings();
    return true;
}

}  // namespace

void BrowsePanelGroupEditor::promptForNewGroup(MenuBarManager& manager, Created onCreated) {
    platform::appkit::Alert alert;
    alert.messageText = "New Custom Group";
    alert.informativeText = "Name this group.";
    alert.addButton("Create");
    alert.addButton("Cancel");
    alert.accessoryTextField = platform::appkit::AlertTextField{{220, 24}, "Group name", ""};
    if (alert.runModal() != platform::appkit::ModalResponse::alertFirstButtonReturn)
        return;
    createGroup(alert.accessoryTextField->stringValue, manager, std::move(onCreated));
}

void BrowsePanelGroupEditor::createGroup(const std::string& name, MenuBarManager& manager,
                                         Created onCreated) {
    // Trimming comes before the blank test, so a name of spaces alone is refused, and "  Work " is
    // stored as "Work".
    std::string trimmed = platform::trimmed(name);
    if (trimmed.empty())
        return;
    TovelinSettings settings = manager.settings.peek();
    // With 49 groups one more is accepted; with 50 the call returns without running `onCreated`.
    if (settings.iconGroups.size() >= kMaximumGroups)
        return;
    Group group;
    group.id = platform::Uuid::random();
    group.name = std::move(trimmed);
    // Copied out now because `group` is moved from on the next line. The callback gets the id only
    // after the save, so it can already find the group in the settings.
    const platform::Uuid id = group.id;
    settings.iconGroups.push_back(std::move(group));
    manager.settings.set(std::move(settings));
    manager.saveSettings();
    if (onCreated)
        onCreated(id);
}

void BrowsePanelGroupEditor::addApp(const std::string& member, platform::Uuid group,
                                    MenuBarManager& manager) {
    editGroup(manager, group, [&](Group& g) {
        // Keeps a member at most once per group; a repeat drop causes no save.
        if (std::find(g.appBundleIds.begin(), g.appBundleIds.end(), member) != g.appBundleIds.end())
            return false;
        g.appBundleIds.push_back(member);
        return true;
    });
}

void BrowsePanelGroupEditor::removeApp(const std::string& member, platform::Uuid group,
                                       MenuBarManager& manager) {
    editGroup(manager, group, [&](Group& g) {
        std::erase(g.appBundleIds, member);
        return true;  // saved also when nothing was removed
    });
}

std::optional<platform::Uuid> BrowsePanelGroupEditor::deleteGroup(
    platform::Uuid group, std::optional<platform::Uuid> selectedGroupId, MenuBarManager& manager) {
    TovelinSettings settings = manager.settings.peek();
    // Unlike `editGroup`, this takes out every group with the id, not just the first.
    const auto removed =
        std::erase_if(settings.iconGroups, [&](const Group& g) { return g.id == group; });
    if (removed == 0)
        return selectedGroupId;
    manager.settings.set(std::move(settings));
    manager.saveSettings();
    if (selectedGroupId == group)
        return std::nullopt;
    return selectedGroupId;
}

std::string BrowsePanelGroupEditor::memberOf(const std::string& identity) {
    const auto separator = identity.find("::");
    // "com.example.app::x" gives "com.example.app"; text without a separator is returned whole.
    return separator == std::string::npos ? identity : identity.substr(0, separator);
}

std::string BrowsePanelGroupEditor::memberOf(const RunningApp& app) {
    return memberOf(app.uniqueId());
}

bool BrowsePanelGroupEditor::isMember(const RunningApp& app,
                                      const std::vector<std::string>& members) {
    return std::any_of(members.begin(), members.end(), [&](const std::string& m) {
        return m == app.bundleId || (app.menuExtraIdentifier && m == *app.menuExtraIdentifier);
    });
}

}  // namespace tovelin
