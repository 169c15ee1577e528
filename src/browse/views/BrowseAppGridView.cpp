/*
 * Lays out the filtered apps as a scrolling grid of tiles fitted to the space at hand. The body
 * copies the view into a geometry callback, which asks gridLayout for the sizes, works out the
 * zone of each app and builds a tile with its state and the moves it offers. Tiles share the one
 * list and pick their app by index. The equality operator compares the same inputs the body reads,
 * so the two must change together.
 */
#include "browse/views/BrowseAppGridView.h"

#include <algorithm>

#include "browse/SearchGridSizing.h"
#include "browse/views/MenuBarAppTile.h"

namespace tovelin {

namespace ui = platform::ui;

bool BrowseAppGridView::operator==(const BrowseAppGridView& o) const {
    // The two owner_before tests tell whether both models share one owner, without looking at the
    // object itself.
    return list == o.list && selectedGroupId == o.selectedGroupId &&
           selectedAppIndex == o.selectedAppIndex && movingAppId == o.movingAppId &&
           failedAppId == o.failedAppId && notice == o.notice && mode == o.mode &&
           isAlwaysHiddenEnabled == o.isAlwaysHiddenEnabled && !model.owner_before(o.model) &&
           !o.model.owner_before(model);
}

ui::Node BrowseAppGridView::body(ui::Scope&) const {
    const BrowseAppGridView grid = *this;
    return ui::GeometryReader([grid](ui::Size size) {
               // Takes off the 8 points of padding added on each side below, so 420 wide leaves
               // 404; a space under 16 gives 0, not a negative size.
               const double width = std::max(0.0, size.width - 16);
               const double height = std::max(0.0, size.height - 16);
               const auto& apps = grid.list->filteredApps;
               const SearchGridSizing sizing =
                   gridLayout(static_cast<int>(apps.size()), width, height);
               std::vector<ui::GridColumn> columns(static_cast<std::size_t>(sizing.columns),
                                                   ui::GridColumn{sizing.tileSize, sizing.spacing});
               std::vector<ui::Node> cells;
               cells.reserve(apps.size());
               for (std::size_t i = 0; i < apps.size(); ++i) {
                   // identities runs parallel to filteredApps, so both must have the same length
                   // and order.
                   const std::string& identity = grid.list->identities[i];
                   // A mode that stands for one zone decides it for each tile; otherwise the
                   // list's map is asked, and an app missing there counts as visible.
                   BrowseAppZone zone = BrowseAppZone::visible;
                   if (auto z = zoneOf(grid.mode)) {
                       zone = *z;
                   } else if (auto it = grid.list->zones.find(identity);
                              it != grid.list->zones.end()) {
                       zone = it->second;
                   }
                   MenuBarAppTile tile;
                   tile.list = grid.list;
                   tile.index = i;
                   tile.iconSize = sizing.iconSize;
                   tile.tileSize = sizing.tileSize;
                   tile.isHidden = zone != BrowseAppZone::visible;
                   tile.zone = zone;
                   // The two moves exclude each other. In the mode all, an always hidden app is
                   // offered the move to hidden, and other apps the move to always hidden if that
                   // section is enabled.
                   tile.offersMoveToHidden =
                       grid.mode == BrowsePanelMode::alwaysHidden ||
                       (grid.mode == BrowsePanelMode::all && zone == BrowseAppZone::alwaysHidden);
                   tile.offersMoveToAlwaysHidden =
                       grid.isAlwaysHiddenEnabled && grid.mode != BrowsePanelMode::alwaysHidden &&
                       !(grid.mode == BrowsePanelMode::all && zone == BrowseAppZone::alwaysHidden);
                   tile.removeFromGroup = grid.selectedGroupId;
                   tile.isMoving = grid.movingAppId == identity;
                   tile.moveFailed = grid.failedAppId == identity;
                   tile.isSelected = grid.selectedAppIndex == static_cast<int>(i);
                   if (grid.notice && grid.notice->identity == identity)
                       tile.notice = grid.notice;
                   if (auto m = grid.list->duplicateMarkers.find(identity);
                       m != grid.list->duplicateMarkers.end())
                       tile.duplicateMarker = m->second;
                   tile.model = grid.model;
                   cells.push_back(ui::view(std::move(tile)).id(identity));
               }
               return ui::ScrollView(
                   ui::LazyVGrid(std::move(columns), std::move(cells), sizing.spacing)
                       .padding(8)
                       .maxWidthInfinity(ui::Alignment::topLeading()),
                   ui::Axis::vertical, true);
           })
        .maxWidthInfinity()
        .maxHeightInfinity();
}

}  // namespace tovelin
