#pragma once
// The Icon Panel's icons as a scrolling grid of tiles, sized to the space it has by the grid
// sizing rule. It marks the selected, the moving and the failed icon and attaches the duplicate
// markers; its tiles report drag starts and take drops (a reorder next to them). A value compared
// field by field: it is evaluated again only when the list, the selection, the move markers, the
// mode or the group changed.
#include <memory>
#include <optional>

#include "browse/BrowsePanelModel.h"
#include "browse/views/MenuBarSearchModel.h"
#include "platform/ui/Node.h"

namespace tovelin {

struct BrowseAppGridView {
    std::shared_ptr<const MenuBarSearchModel::Derived> list;
    std::optional<platform::Uuid> selectedGroupId;
    std::optional<int> selectedAppIndex;
    std::optional<std::string> movingAppId;
    /// The icon whose last move failed or was refused.
    std::optional<std::string> failedAppId;
    /// What the tile of the last click that reached nothing says.
    std::optional<BrowseTileNotice> notice;
    BrowsePanelMode mode = BrowsePanelMode::all;
    bool isAlwaysHiddenEnabled = false;
    std::weak_ptr<MenuBarSearchModel> model;

    platform::ui::Node body(platform::ui::Scope&) const;
    bool operator==(const BrowseAppGridView& other) const;
};

}  // namespace tovelin
