#pragma once
// One cell of the Icon Panel's grid: an icon's image on a rounded square with its name under it.
// Pressing it clicks the icon on the user's behalf; its context menu offers left and right
// click, a per-icon hotkey, copying the identity string, the zone moves its owner offers and
// removal from the selected custom group; dragging it carries the icon's identity string as one
// plain-text item, and another tile dropped on it is placed next to it. A badge numbers icons
// that cannot be told apart by application and name; a warning mark shows that the icon's last
// move failed.
//
// The tile is a value compared field by field, so a grid render evaluates only the tiles that
// changed: the icon is read from the panel's shared, immutable list snapshot, and its actions go
// to the panel's model (which performs the closures the tile's owner would supply).
#include <memory>
#include <optional>

#include "browse/BrowseDuplicates.h"
#include "browse/BrowsePanelModel.h"
#include "browse/views/MenuBarSearchModel.h"
#include "platform/ui/Node.h"

namespace tovelin {

struct BrowseDuplicateBadge {
    BrowseDuplicateMarker marker;
    bool compact = false;
    platform::ui::Node body(platform::ui::Scope&) const;
    bool operator==(const BrowseDuplicateBadge&) const = default;
};

struct MenuBarAppTile {
    /// The list snapshot the icon is read from, and its place in it.
    std::shared_ptr<const MenuBarSearchModel::Derived> list;
    std::size_t index = 0;
    double iconSize = 52;
    double tileSize = 84;
    bool isHidden = false;
    /// The zone the tile reports when a drag of it begins.
    BrowseAppZone zone = BrowseAppZone::visible;
    /// Which optional actions the owner offers.
    bool offersToggleHidden = true;
    bool offersMoveToAlwaysHidden = false;
    bool offersMoveToHidden = false;
    /// The selected custom group, which "Remove from Group" edits; none outside one.
    std::optional<platform::Uuid> removeFromGroup;
    bool showName = true;
    bool isMoving = false;
    /// Its last move failed or was refused: a warning mark in the corner.
    bool moveFailed = false;
    bool isSelected = false;
    std::optional<BrowseDuplicateMarker> duplicateMarker;
    /// Its last click reached nothing: why, on a popover.
    std::optional<BrowseTileNotice> notice;
    /// Performs the actions; compared by identity.
    std::weak_ptr<MenuBarSearchModel> model;

    const RunningApp& app() const { return list->filteredApps[index]; }
    platform::ui::Node body(platform::ui::Scope&) const;
    bool operator==(const MenuBarAppTile& other) const;
};

}  // namespace tovelin
