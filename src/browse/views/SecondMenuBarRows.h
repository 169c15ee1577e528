#pragma once
// What the second menu bar does with the icons it is given, apart from drawing them: the rows'
// lists (the host's lists without the clock and Control Center, the Visible and Always Hidden
// rows only while the settings show them), the two chips that switch those rows, and what a
// click, a tile's menu or a drop turns into. A drop between rows becomes a zone move for the move
// queue, a drop onto another tile of the same row a reorder next to it (after it when the dragged
// icon stood left of it); a key is looked up in the rows' lists only, so an icon of a row that is
// switched off, or a fixed system item, is refused. A row the user had switched off comes back
// when a move into it was verified.
//
// A plain value: `SecondMenuBarView` is one (with what it draws besides), and tests make one
// without a view. The handlers answer at once; the moves run in main-thread tasks that start with
// a yield, so a drop or menu action has returned before the move engine is asked, and they work
// on a copy of the value taken when they started. The move engine's one move at a time is the
// only serialization. Settings are read from the manager each time and written through its
// published settings, which applies and saves them. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/BrowseDuplicates.h"
#include "browse/views/BrowseTileNotice.h"
#include "browse/views/PanelIconTile.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/scan/RunningApp.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

struct SecondMenuBarRows {
    std::vector<RunningApp> visibleApps;
    std::vector<RunningApp> apps;  // the Hidden zone
    std::vector<RunningApp> alwaysHiddenApps;
    std::function<void(const RunningApp&, bool isRightClick)> onActivate;
    /// What the tile of the last click that reached nothing says, and its two answers.
    std::optional<BrowseTileNotice> notice;
    std::function<void()> onDismissNotice;
    std::function<void()> onMoveNoticedToVisible;
    /// After a move or reorder started here succeeded.
    std::function<void()> onIconMoved;
    std::shared_ptr<MenuBarManager> menuBarManager;

    // ---- Lists ----------------------------------------------------------------------------------
    /// The clock and Control Center, which no row shows.
    static bool isFixedSystemItem(const RunningApp& app);
    std::vector<RunningApp> filteredVisibleApps() const;
    std::vector<RunningApp> filteredHiddenApps() const;
    std::vector<RunningApp> filteredAlwaysHiddenApps() const;
    bool showsVisibleRow() const;
    bool showsAlwaysHiddenRow() const;
    std::vector<RunningApp> visibleRowApps() const;
    std::vector<RunningApp> alwaysHiddenRowApps() const;
    /// Some row has an icon to show.
    bool hasRowApps() const;
    /// Over the host's three full lists, so twins in different rows are numbered together.
    BrowseDuplicateMarkers duplicateMarkers() const;

    // ---- Actions --------------------------------------------------------------------------------
    /// Restarts the browse window's idle close while it shows the second menu bar.
    void noteInteraction() const;
    void activate(const RunningApp& app, bool isRightClick) const;
    void toggleVisibleRow() const;
    void toggleAlwaysHiddenRow() const;
    std::optional<MenuBarZoneMoveRequest> zoneMoveRequest(IconZone from, IconZone to) const;
    /// True when a move was started.
    bool handleRowDrop(const std::vector<std::string>& items, IconZone targetZone) const;
    /// True when a move or reorder was started.
    bool handleTileDrop(const std::vector<std::string>& items, const RunningApp& target,
                        IconZone targetZone) const;
    bool reorderWithinRow(const std::vector<std::string>& items, const RunningApp& target) const;
    /// A move from a tile's menu.
    bool requestZoneMove(const RunningApp& app, IconZone from, IconZone to) const;
    /// The row a drag is over after it entered (`isTargeted`) or left `zone`'s row: leaving
    /// clears it only while it still names that row, whichever comes first of one row's leave and
    /// the next one's enter.
    static std::optional<IconZone> updateDropTarget(std::optional<IconZone> current,
                                                    bool isTargeted, IconZone zone);
    /// Turns the target row on after a verified move into it, then reports the move.
    void revealRowAfterMove(IconZone zone) const;

    static platform::Async<void> runZoneMove(SecondMenuBarRows rows, RunningApp app,
                                             MenuBarZoneMoveRequest request, IconZone targetZone);
    static platform::Async<void> runReorder(SecondMenuBarRows rows, RunningApp source,
                                            RunningApp target, bool placeAfterTarget);

  private:
    /// The dragged icon, looked up in the rows' lists.
    std::optional<std::pair<RunningApp, IconZone>> locate(
        const std::vector<std::string>& items) const;
    bool startZoneMove(const RunningApp& app, IconZone from, IconZone to) const;
};

}  // namespace tovelin
