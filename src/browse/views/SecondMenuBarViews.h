#pragma once
// The second menu bar's content. `BrowseSecondMenuBarPanelView` narrows the Visible and Always
// Hidden rows to the search text (the Hidden row comes narrowed by the root view) and builds the
// row view, `SecondMenuBarView`: a header with the search field, settings, help and close, and
// the Visible (when the settings show it), Hidden and Always Hidden rows of small tiles. A click
// on a tile activates the icon from the browse window; dragging a tile onto another row asks the
// move queue for the zone move the browse panel's table gives, with the setting
// `alwaysHiddenSectionEnabled` as the Always Hidden flag; every interaction re-arms the browse
// window's idle close. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menubar/scan/RunningApp.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"

namespace tovelin {

class MenuBarManager;

struct SecondMenuBarView {
    std::vector<RunningApp> visibleApps;
    std::vector<RunningApp> apps;
    std::vector<RunningApp> alwaysHiddenApps;
    bool hasAccessibility = false;
    bool isRefreshing = false;
    std::function<void()> onDismiss;
    std::function<void(const RunningApp&, bool)> onActivate;
    std::function<void()> onRetry;
    std::function<void()> onIconMoved;
    platform::ui::Binding<std::string> searchText;
    std::shared_ptr<MenuBarManager> menuBarManager;
    platform::ui::Color textPrimary, textSecondary, textMuted, accentStart, accentHighlight;

    platform::ui::Node body(platform::ui::Scope& scope) const;
};

struct BrowseSecondMenuBarPanelView {
    std::vector<RunningApp> visibleApps;
    std::vector<RunningApp> hiddenApps;
    std::vector<RunningApp> alwaysHiddenApps;
    std::string searchText;
    bool hasAccessibility = false;
    bool isRefreshing = false;
    std::function<void()> onDismiss;
    std::function<void(const RunningApp&, bool)> onActivate;
    std::function<void()> onRetry;
    platform::ui::Binding<std::string> searchTextBinding;

    platform::ui::Node body(platform::ui::Scope& scope) const;
    /// The icons whose name holds the text, ignoring case in the user's locale; all for "".
    static std::vector<RunningApp> filtered(const std::vector<RunningApp>& apps,
                                            const std::string& searchText);
};

}  // namespace tovelin
