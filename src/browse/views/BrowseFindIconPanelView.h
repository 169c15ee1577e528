#pragma once
// The whole face of the Icon Panel: a fixed 420 x 520 point panel that stacks the mode strip, the
// group tabs, the optional filter field, a divider, one content area and a footer, and floats the
// crowded-menu-bar hint over its bottom edge. The content area is exactly one of: the
// Accessibility prompt, the scanning state, the current mode's empty state, the no-match state,
// or the icon grid, in that order of precedence. The panel holds no state: the root view's model
// owns every value and operation, and the panel lays them out. The small views it uses are here
// with their texts. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "browse/BrowsePanelModel.h"
#include "browse/views/MenuBarSearchModel.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"

namespace tovelin {

// The search field and the footer carry a copy of what their bindings held when they were made
// and the panel they belong to, and compare by those, so that a render skips them unchanged.
struct BrowseSearchField {
    platform::ui::Binding<std::string> text;
    platform::ui::Binding<bool> isFocused;
    std::string textShown;
    bool focusedShown = false;
    const void* owner = nullptr;
    platform::ui::Node body(platform::ui::Scope&) const;
    bool operator==(const BrowseSearchField& o) const {
        return owner == o.owner && textShown == o.textShown && focusedShown == o.focusedShown;
    }
};

struct BrowseFooter {
    bool isRefreshing = false;
    int filteredCount = 0;
    BrowsePanelMode mode = BrowsePanelMode::all;
    platform::ui::Binding<bool> showingHelp;
    bool helpShown = false;
    const void* owner = nullptr;
    platform::ui::Node body(platform::ui::Scope&) const;
    bool operator==(const BrowseFooter& o) const {
        return owner == o.owner && isRefreshing == o.isRefreshing &&
               filteredCount == o.filteredCount && mode == o.mode && helpShown == o.helpShown;
    }
};

struct BrowseHelpPopover {
    platform::ui::Node body(platform::ui::Scope&) const;
};

struct BrowseAccessibilityPrompt {
    platform::ui::Color accentHighlight;
    std::function<void()> openSettings;
    std::function<void()> retry;
    platform::ui::Node body(platform::ui::Scope&) const;
};

struct BrowseScanningState {
    platform::ui::Node body(platform::ui::Scope&) const;
};

struct BrowseEmptyState {
    BrowsePanelMode mode = BrowsePanelMode::all;
    platform::ui::Color accentHighlight;
    platform::ui::Node body(platform::ui::Scope&) const;
    /// The title and message of a mode's empty state.
    static std::pair<std::string, std::string> texts(BrowsePanelMode mode);
};

struct BrowseNoMatchState {
    std::string searchText;
    platform::ui::Node body(platform::ui::Scope&) const;
};

struct BrowseCrowdedVisibleHintToast {
    platform::ui::Color accentHighlight;
    std::function<void()> dismiss;
    std::function<void()> enableSecondMenuBar;
    platform::ui::Node body(platform::ui::Scope&) const;
};

/// The panel, built from the root view's model.
struct BrowseFindIconPanelView {
    std::shared_ptr<MenuBarSearchModel> model;
    platform::ui::Node body(platform::ui::Scope&) const;
};

/// "hidden", "visible", "always hidden", "icons".
std::string footerWord(BrowsePanelMode mode);

}  // namespace tovelin
