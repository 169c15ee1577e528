#pragma once
// The square tile that stands for one menu-bar icon in the second menu bar's rows: the icon's
// image on a rounded background that lights up under the pointer, a click that opens the icon,
// and a context menu with the two kinds of click, copying the icon's identity string, the zone
// it is in now and the moves its owner offers. The tile decides nothing: every action is a
// closure of its owner, and the menu shows exactly the moves whose closures it was given.
//
// `IconZone` names the zone of a row, and `locateDraggedIcon` turns the identity string a dragged
// tile carries back into the icon and the row it stands in. Main thread; the tile keeps only its
// hover flag and starts nothing.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browse/BrowseDuplicates.h"
#include "browse/BrowsePanelModel.h"
#include "menubar/scan/RunningApp.h"
#include "platform/ui/Node.h"

namespace tovelin {

enum class IconZone { visible, hidden, alwaysHidden };

/// The browse panel's zone of the same name.
BrowseAppZone browseAppZone(IconZone zone);

/// The first icon whose identity string is `key`, looking through the visible, then the hidden,
/// then the always-hidden list, with the zone of its list; none when no icon has it.
std::optional<std::pair<RunningApp, IconZone>> locateDraggedIcon(
    const std::string& key, const std::vector<RunningApp>& visible,
    const std::vector<RunningApp>& hidden, const std::vector<RunningApp>& alwaysHidden);

struct PanelIconTile {
    RunningApp app;
    IconZone zone = IconZone::hidden;
    platform::ui::ColorScheme colorScheme = platform::ui::ColorScheme::dark;
    std::optional<BrowseDuplicateMarker> duplicateMarker;
    std::function<void()> onInteraction;
    std::function<void(bool isRightClick)> onActivate;
    std::function<void()> onMoveToVisible;
    std::function<void()> onMoveToHidden;
    std::function<void()> onMoveToAlwaysHidden;
    double tileSize = 32;

    /// The name, with "2 of 3" when several icons share the identity.
    std::string displayName() const;
    /// "Currently: Visible", "Currently: Hidden", "Currently: Always Hidden".
    static std::string currentZoneTitle(IconZone zone);
    platform::ui::Node body(platform::ui::Scope& scope) const;
};

}  // namespace tovelin
