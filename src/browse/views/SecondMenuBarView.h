#pragma once
// The second menu bar's row view: a header (search field, settings, help, close) over the
// Visible, Hidden and Always Hidden rows of icon tiles. The host (BrowseSecondMenuBarPanelView.h)
// builds it on every render with the three zone lists already narrowed to the search text, the
// browse root's callbacks, the shared manager and the strip's colours; the view shows the lists as
// they come and never filters them itself.
//
// What every form of this view keeps:
// - A click on a tile goes out through `onActivate` (true for a right click); the view clicks
//   nothing itself.
// - Every interaction (a click, a drag, the pointer over it) re-arms the browse window's idle close
//   while the second menu bar shows: `noteInteraction()`.
// - An icon dragged from one row onto another asks the move queue for the request the browse
//   panel's table gives (the settings' `alwaysHiddenSectionEnabled` as the Always Hidden flag):
//   `moveIcon(...)`, which also calls `onIconMoved` when the move ends moved.
// - The Visible row shows while the settings' `secondMenuBarShowVisible` is on, the Always Hidden
//   row while the section is enabled; without the Accessibility permission a prompt with
//   `onRetry` stands in place of the rows.
// - Its own view state, fresh with every new window content: the search field's focus
//   ("searchFieldFocused", false), the help popover ("showingUsageHelp", false) and the row a drag
//   hovers over while it is empty ("targetedEmptyZone", none).
//
// Main thread. The tiles, chips and drop highlights of the full strip build on this contract.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browse/BrowsePanelModel.h"
#include "menubar/scan/RunningApp.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"

namespace tovelin {

class MenuBarManager;

struct SecondMenuBarView {
    // ---- What the host hands in ----------------------------------------------------------------
    /// The Visible row.
    std::vector<RunningApp> visibleApps;
    /// The Hidden row.
    std::vector<RunningApp> apps;
    /// The Always Hidden row.
    std::vector<RunningApp> alwaysHiddenApps;
    bool hasAccessibility = false;
    bool isRefreshing = false;
    std::function<void()> onDismiss;
    /// Clicks the icon; true for a right click.
    std::function<void(const RunningApp&, bool)> onActivate;
    /// Checks the permission and scans again.
    std::function<void()> onRetry;
    /// After an icon dragged between rows has moved; none from the browse window.
    std::function<void()> onIconMoved;
    /// The root's editable search text.
    platform::ui::Binding<std::string> searchText;
    /// Observed: a change of its settings renders the view again.
    std::shared_ptr<MenuBarManager> menuBarManager;
    platform::ui::Color textPrimary, textSecondary, textMuted, accentStart, accentHighlight;

    platform::ui::Node body(platform::ui::Scope& scope) const;

    // ---- What its parts share ------------------------------------------------------------------
    /// Keeps the strip open for another idle period while it shows (a click, drag or hover).
    static void noteInteraction();
    /// The icon with this identity string and the row it stands in, looked up Visible, Hidden,
    /// Always Hidden in that order.
    std::optional<std::pair<RunningApp, BrowseAppZone>> locate(const std::string& identity) const;
    /// Asks the move queue to move the icon from one row's zone to another's (the browse panel's
    /// request table, Always Hidden only while the section is enabled); false when no move applies.
    /// The move runs on; `onIconMoved` follows when it ends moved.
    bool moveIcon(const RunningApp& app, BrowseAppZone from, BrowseAppZone to) const;
};

}  // namespace tovelin
