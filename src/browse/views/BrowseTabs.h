#pragma once
// The two rows of tabs over the Icon Panel's grid. The mode strip: one tab per mode (Hidden,
// Visible, Always Hidden, All), the filter toggle and the refresh button; while a tile is dragged
// the tabs that accept it glow and take the drop, which moves the icon into that zone. The group
// tabs: "All", one per smart category, the user's custom groups (which take dropped icons and
// offer "Delete Group") and "+ Custom". Both are stateless: they show what the root view hands
// them and report every action through their callbacks. Each carries a copy of what it shows
// (the values behind its bindings at the time it was made) and the panel it belongs to, and is
// equal to another made from the same: the panel's render then skips it. Main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browse/BrowsePanelModel.h"
#include "menubar/scan/AppCategory.h"
#include "platform/foundation/Uuid.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"
#include "settings/TovelinSettings.h"

namespace tovelin {

struct BrowseModeStripView {
    std::vector<BrowsePanelMode> availableModes;
    BrowsePanelMode selectedMode = BrowsePanelMode::all;
    platform::ui::Binding<bool> isSearchVisible;
    platform::ui::Binding<std::optional<BrowsePanelMode>> targetedModeDrop;
    bool shouldShowMoveHint = false;
    std::vector<BrowsePanelMode> moveHintModes;
    platform::ui::Color accentHighlight;
    /// The Always Hidden tab is locked (no always-hidden separator).
    bool isAlwaysHiddenLocked = false;
    /// What the two bindings held when the strip was made, and whose strip it is.
    bool searchVisibleShown = true;
    std::optional<BrowsePanelMode> targetedShown;
    const void* owner = nullptr;
    std::function<void()> onSearchHidden;
    std::function<void(BrowsePanelMode)> onModeSelected;
    std::function<void()> onRefresh;
    std::function<bool(const std::vector<std::string>&, BrowsePanelMode)> handleZoneDrop;
    std::function<void()> clearDragState;

    platform::ui::Node body(platform::ui::Scope&) const;
    /// The same panel showing the same: the callbacks are not compared.
    bool operator==(const BrowseModeStripView& other) const;

  private:
    platform::ui::Node tab(BrowsePanelMode mode) const;
    platform::ui::Node circleButton(std::string symbol, std::string tooltip,
                                    std::function<void()> action) const;
};

/// A smart tab ("All", a category, "+ Custom") and a custom group's tab.
struct SmartGroupTab {
    std::string title;
    bool isSelected = false;
    std::function<void()> action;
    platform::ui::Node body(platform::ui::Scope&) const;
};
struct GroupTabButton {
    std::string title;
    bool isSelected = false;
    std::function<void()> action;
    platform::ui::Node body(platform::ui::Scope&) const;
};

struct BrowseGroupTabsView {
    std::vector<AppCategory> availableCategories;
    std::vector<TovelinSettings::IconGroup> iconGroups;
    platform::ui::Binding<std::optional<platform::Uuid>> selectedGroupId;
    platform::ui::Binding<std::optional<AppCategory>> selectedSmartCategory;
    std::function<void(const std::string&, platform::Uuid)> addAppToGroup;
    std::function<void(platform::Uuid)> deleteGroup;
    std::function<void()> createCustomGroup;
    /// What the two bindings held when the tabs were made, and whose tabs they are.
    std::optional<platform::Uuid> selectedGroupShown;
    std::optional<AppCategory> selectedCategoryShown;
    const void* owner = nullptr;

    platform::ui::Node body(platform::ui::Scope&) const;
    bool operator==(const BrowseGroupTabsView& other) const;
};

}  // namespace tovelin
