#pragma once
// The five edits of the user's custom icon groups (the settings' `iconGroups`, in creation
// order): asking for a new group's name, creating it (at most 50 groups; the name trimmed, a blank
// one refused), adding one member, removing one, deleting a group. A member is an owner's bundle
// identifier, or a system item's menu-extra identifier. Every edit writes the manager's published
// settings and saves them; every refusal is silent. Main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menubar/scan/RunningApp.h"
#include "platform/foundation/Uuid.h"

namespace tovelin {

class MenuBarManager;

class BrowsePanelGroupEditor {
  public:
    BrowsePanelGroupEditor() = delete;

    static constexpr std::size_t kMaximumGroups = 50;
    using Created = std::function<void(std::optional<platform::Uuid>)>;

    /// "New Custom Group" with a name field; "Create" creates the group.
    static void promptForNewGroup(MenuBarManager& manager, Created onCreated);
    static void createGroup(const std::string& name, MenuBarManager& manager, Created onCreated);
    static void addApp(const std::string& member, platform::Uuid group, MenuBarManager& manager);
    static void removeApp(const std::string& member, platform::Uuid group, MenuBarManager& manager);
    /// The selection after the deletion: none when the selected group went.
    static std::optional<platform::Uuid> deleteGroup(platform::Uuid group,
                                                     std::optional<platform::Uuid> selectedGroupId,
                                                     MenuBarManager& manager);
    /// The member a dragged identity adds to a group: the text before the first "::" (a system
    /// item's "com.apple.menuextra." identity stays whole).
    static std::string memberOf(const std::string& identity);
    /// The member a listed icon stands for in a group, the same key a drop of it adds: its
    /// menu-extra identifier for the system's own items, else its bundle identifier.
    static std::string memberOf(const RunningApp& app);
    /// Whether an icon belongs to a group: a member names its bundle identifier or its menu-extra
    /// identifier.
    static bool isMember(const RunningApp& app, const std::vector<std::string>& members);
};

}  // namespace tovelin
