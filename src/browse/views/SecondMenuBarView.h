#pragma once
// The second menu bar's row view, a compact strip under the menu bar, which its host
// (BrowseSecondMenuBarPanelView.h) builds with the zone lists already narrowed: a header (search
// field, Settings, Help and Close), two chips that switch the Visible and Always Hidden rows, and
// up to three rows of tiles, one per zone; with no icon to show an empty state, and without the
// Accessibility permission only a prompt. What the rows do with clicks, menus and drops is
// SecondMenuBarRows.h; the tile is PanelIconTile.h.
//
// The view neither scans nor classifies: its host re-creates it whenever an input changes. Its
// own state is the help popover, the row a drag is over and the search field's focus, all cleared
// each time it is created. Every interaction restarts the browse window's idle close. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/views/SecondMenuBarRows.h"
#include "menubar/scan/RunningApp.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Node.h"
#include "platform/ui/State.h"

namespace tovelin {

class MenuBarManager;

/// The colours the host gives the strip.
struct SecondMenuBarPalette {
    platform::ui::Color textPrimary, textSecondary, textMuted, accentStart, accentHighlight;
};

struct SecondMenuBarView : SecondMenuBarRows, SecondMenuBarPalette {
    bool hasAccessibility = false;
    bool isRefreshing = false;
    std::function<void()> onDismiss;
    std::function<void()> onRetry;
    platform::ui::Binding<std::string> searchText;

    platform::ui::Node body(platform::ui::Scope& scope) const;

  private:
    /// The shown rows, their dividers and what a drag over them lights up.
    platform::ui::Node rowsView(platform::ui::State<std::optional<IconZone>> targetedEmptyZone,
                                bool dark) const;
};

/// Scanning, or nothing found: what the strip shows while no row has an icon.
struct SecondMenuBarEmptyState {
    bool isRefreshing = false;
    SecondMenuBarPalette palette;
    platform::ui::Node body(platform::ui::Scope& scope) const;
};

/// The Accessibility permission is missing: Grant opens its settings pane, the refresh button
/// asks the host to check again.
struct SecondMenuBarAccessibilityPrompt {
    std::function<void()> onRetry;
    SecondMenuBarPalette palette;
    platform::ui::Node body(platform::ui::Scope& scope) const;
};

/// The Help button's popover.
struct SecondMenuBarUsageHelp {
    platform::ui::Node body(platform::ui::Scope& scope) const;
};

}  // namespace tovelin
