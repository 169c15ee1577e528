#pragma once
// The small model the Icon Panel's views share, and the rules by which a gesture in the panel
// becomes work for the move engine:
// - the panel's modes (`BrowsePanelMode`, its four tabs) and the zone of an icon as the panel sees
//   it (`BrowseAppZone`);
// - the All tab's zone classifier (`BrowsePanelZoneClassifier`): the last classification's lists,
//   then the always-hidden pins, then the icon's position against the separators;
// - the move context (`BrowsePanelMoveContext`): the table from (source zone, target zone) to a
//   zone move request, and the tasks that hand a zone move to the move queue or a reorder to the
//   reorder workflow and watch how it ends, setting the panel's moving and failed markers.
// The same request table serves the second menu bar's rows. Main thread; the moves run in the
// move engine, one at a time.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browse/SearchClassifiedApps.h"
#include "menubar/move/MenuBarIconReorderWorkflow.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/scan/RunningApp.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class MenuBarManager;

enum class BrowsePanelMode { hidden, visible, alwaysHidden, all };
/// The tabs in their order.
inline constexpr std::array<BrowsePanelMode, 4> kBrowsePanelModes{
    BrowsePanelMode::hidden, BrowsePanelMode::visible, BrowsePanelMode::alwaysHidden,
    BrowsePanelMode::all};
/// "hidden", "visible", "alwaysHidden", "all".
std::string_view rawValue(BrowsePanelMode mode);
/// "Hidden", "Visible", "Always Hidden", "All".
std::string_view tabTitle(BrowsePanelMode mode);
/// Exactly one of the four raw values (case-sensitive); none for any other text.
std::optional<BrowsePanelMode> browsePanelMode(std::string_view raw);

enum class BrowseAppZone { visible, hidden, alwaysHidden };
/// The mode of a zone's tab; the zone of a mode (none for all).
BrowsePanelMode modeOf(BrowseAppZone zone);
std::optional<BrowseAppZone> zoneOf(BrowsePanelMode mode);

class BrowsePanelZoneClassifier {
  public:
    BrowsePanelZoneClassifier() = delete;

    struct AllTabContext {
        SearchClassifiedApps classified;
        std::set<std::string> pinnedIds;
        std::vector<RunningApp> allApps;
        std::optional<double> separatorRightEdgeX;
        std::optional<double> separatorOriginX;
        std::optional<double> alwaysHiddenBoundaryX;
        std::optional<double> alwaysHiddenOriginX;
    };

    /// The zone of an icon on the All tab.
    static BrowseAppZone allTabZone(const RunningApp& app, const AllTabContext& context);
    /// The always-hidden boundary to judge positions by: a measured right edge well left of the
    /// separator, else the origin + 20 when that is; none otherwise.
    static std::optional<double> alwaysHiddenBoundary(std::optional<double> separatorX,
                                                      std::optional<double> alwaysHiddenBoundaryX,
                                                      std::optional<double> alwaysHiddenOriginX);
    /// The dragged icon and the zone it is in now: from the classification's lists, else from
    /// all icons with the zone of the mode (on the All tab, `allTabZone`'s answer).
    static std::optional<std::pair<RunningApp, BrowseAppZone>> locateDraggedApp(
        const std::string& identity, const SearchClassifiedApps& classified,
        const std::vector<RunningApp>& allApps, BrowsePanelMode mode,
        const std::function<BrowseAppZone(const RunningApp&)>& allTabZone = {});
};

/// What a move asked for from the panel needs: whether Always Hidden exists, the manager, and the
/// panel's markers.
struct BrowsePanelMoveContext {
    bool isAlwaysHiddenEnabled = false;
    std::shared_ptr<MenuBarManager> manager;
    /// Sets the moving marker (an identity, or none); setting one clears the failed marker.
    std::function<void(std::optional<std::string>)> setMovingAppID;
    /// Sets the failed marker.
    std::function<void(std::optional<std::string>)> recordFailedMove;

    /// The request for a move between two zones; none for the same zone, or into Always Hidden
    /// while it does not exist. Moves out of Always Hidden never depend on it.
    static std::optional<MenuBarZoneMoveRequest> zoneMoveRequest(BrowseAppZone from,
                                                                 BrowseAppZone to,
                                                                 bool isAlwaysHiddenEnabled);
    /// Hands the move to the queue and watches it; a refusal or a failed move marks the icon
    /// failed and not moving.
    static platform::Async<void> performZoneMove(BrowsePanelMoveContext context, RunningApp app,
                                                 MenuBarZoneMoveRequest request);
    /// Asks the reorder workflow to place `source` next to `target` (after it when the source
    /// stands left of it); true when a move started. A refused reorder is silent.
    static platform::Async<bool> performReorder(BrowsePanelMoveContext context, RunningApp source,
                                                RunningApp target);
    /// The reorder request for two icons.
    static MenuBarIconReorderWorkflow::Request reorderRequest(const RunningApp& source,
                                                              const RunningApp& target);
};

}  // namespace tovelin
