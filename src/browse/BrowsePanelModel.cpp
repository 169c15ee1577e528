/*
 * Decides which zone an icon is in and carries out the moves asked for between zones. A drag goes
 * from `locateDraggedApp`, which gives the source zone, through `zoneMoveRequest` to
 * `performZoneMove`; a reorder goes through `performReorder`. Both kinds of move end in
 * `watchMove`, which waits for the result in a task of its own and reports only failure. The
 * markers are the state they share, reached through the context's callbacks.
 */
#include "browse/BrowsePanelModel.h"

#include <cmath>

#include "app/MenuBarManager.h"
#include "browse/SearchService.h"
#include "menubar/move/MenuBarIconReorderWorkflow.h"

namespace tovelin {

namespace {

/// An always-hidden edge must lie this far left of the separator to be believed.
constexpr double kBoundaryMargin = 8;
/// An icon's centre must lie this far left of a boundary to count as beyond it.
constexpr double kCentreMargin = 6;

bool containsIdentity(const std::vector<RunningApp>& apps, const std::string& identity) {
    for (const auto& a : apps)
        if (a.uniqueId() == identity)
            return true;
    return false;
}

// Takes its arguments by value, because the coroutine outlives the function that spawned it. A
// successful move leaves the moving marker as it is.
platform::Async<void> watchMove(BrowsePanelMoveContext context, platform::Task<bool> move,
                                std::string identity) {
    bool moved = co_await move;
    if (!moved) {
        context.setMovingAppID(std::nullopt);
        // Written after the moving marker, so that nothing that marker's setter does can erase the
        // failure.
        context.recordFailedMove(identity);
    }
}

}  // namespace

std::string_view rawValue(BrowsePanelMode mode) {
    switch (mode) {
        case BrowsePanelMode::hidden:
            return "hidden";
        case BrowsePanelMode::visible:
            return "visible";
        case BrowsePanelMode::alwaysHidden:
            return "alwaysHidden";
        case BrowsePanelMode::all:
            return "all";
    }
    return "all";
}

std::string_view tabTitle(BrowsePanelMode mode) {
    switch (mode) {
        case BrowsePanelMode::hidden:
            return "Hidden";
        case BrowsePanelMode::visible:
            return "Visible";
        case BrowsePanelMode::alwaysHidden:
            return "Always Hidden";
        case BrowsePanelMode::all:
            return "All";
    }
    return "All";
}

// Searches through `rawValue` instead of a second table, so the two directions cannot drift apart.
std::optional<BrowsePanelMode> browsePanelMode(std::string_view raw) {
    for (BrowsePanelMode mode : kBrowsePanelModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

BrowsePanelMode modeOf(BrowseAppZone zone) {
    switch (zone) {
        case BrowseAppZone::visible:
            return BrowsePanelMode::visible;
        case BrowseAppZone::hidden:
            return BrowsePanelMode::hidden;
        case BrowseAppZone::alwaysHidden:
            return BrowsePanelMode::alwaysHidden;
    }
    return BrowsePanelMode::all;
}

std::optional<BrowseAppZone> zoneOf(BrowsePanelMode mode) {
    switch (mode) {
        case BrowsePanelMode::hidden:
            return BrowseAppZone::hidden;
        case BrowsePanelMode::visible:
            return BrowseAppZone::visible;
        case BrowsePanelMode::alwaysHidden:
            return BrowseAppZone::alwaysHidden;
        case BrowsePanelMode::all:
            return std::nullopt;
    }
    return std::nullopt;
}

// ---- The All tab's zones ----------------------------------------------------------------------

std::optional<double> BrowsePanelZoneClassifier::alwaysHiddenBoundary(
    std::optional<double> separatorX, std::optional<double> alwaysHiddenBoundaryX,
    std::optional<double> alwaysHiddenOriginX) {
    if (!separatorX)
        return std::nullopt;
    const double s = *separatorX;
    // With the separator at 500 the edge must be below 492: 480 is taken, while 495 is rejected
    // and the origin is tried instead.
    if (alwaysHiddenBoundaryX && std::isfinite(*alwaysHiddenBoundaryX) && std::isfinite(s) &&
        *alwaysHiddenBoundaryX < s - kBoundaryMargin)
        return alwaysHiddenBoundaryX;
    if (alwaysHiddenOriginX && *alwaysHiddenOriginX > 0) {
        const double b = *alwaysHiddenOriginX + 20;
        // An origin of 460 gives 480, which passes against a separator at 500; an origin of 475
        // gives 495, which does not, and the answer is none. The finite checks keep NaN and
        // infinity from becoming a boundary.
        if (std::isfinite(b) && std::isfinite(s))
            return b < s - kBoundaryMargin ? std::optional<double>(b) : std::nullopt;
    }
    return std::nullopt;
}

BrowseAppZone BrowsePanelZoneClassifier::allTabZone(const RunningApp& app,
                                                    const AllTabContext& context) {
    const std::string identity = app.uniqueId();
    // The lists are asked before any geometry, and always-hidden first, so an icon found in two
    // lists gets the more hidden zone.
    if (containsIdentity(context.classified.alwaysHidden, identity))
        return BrowseAppZone::alwaysHidden;
    if (containsIdentity(context.classified.hidden, identity))
        return BrowseAppZone::hidden;
    if (containsIdentity(context.classified.visible, identity))
        return BrowseAppZone::visible;
    if (SearchService::isPinnedAlwaysHidden(app, context.allApps, context.pinnedIds))
        return BrowseAppZone::alwaysHidden;
    // Without a position, or below without a separator, there is nothing to compare, and the icon
    // counts as visible.
    if (!app.xPosition)
        return BrowseAppZone::visible;
    std::optional<double> separator;
    // A coordinate of zero or less is treated as not measured, so the origin can stand in for a
    // missing right edge.
    if (context.separatorRightEdgeX && *context.separatorRightEdgeX > 0)
        separator = context.separatorRightEdgeX;
    else if (context.separatorOriginX && *context.separatorOriginX > 0)
        separator = context.separatorOriginX;
    if (!separator)
        return BrowseAppZone::visible;
    const auto boundary =
        alwaysHiddenBoundary(separator, context.alwaysHiddenBoundaryX, context.alwaysHiddenOriginX);
    // Half the width is added to the left edge, or 11 when the width is unknown. With the
    // separator at 500, an icon at 470 and 22 wide has its centre at 481, below 494, so it is
    // hidden; one at 485 has 496 and is visible.
    const double centre = *app.xPosition + (app.width ? *app.width / 2 : 11);
    // Tested before the separator, because an icon beyond this boundary is left of the separator
    // too and would otherwise be called hidden.
    if (boundary && *boundary > 0 && *boundary < *separator && centre < *boundary - kCentreMargin)
        return BrowseAppZone::alwaysHidden;
    if (centre < *separator - kCentreMargin)
        return BrowseAppZone::hidden;
    return BrowseAppZone::visible;
}

std::optional<std::pair<RunningApp, BrowseAppZone>> BrowsePanelZoneClassifier::locateDraggedApp(
    const std::string& identity, const SearchClassifiedApps& classified,
    const std::vector<RunningApp>& allApps, BrowsePanelMode mode,
    const std::function<BrowseAppZone(const RunningApp&)>& allTabZone) {
    // Pointers, so the lists are searched without copying them; only the icon found is copied.
    const std::pair<const std::vector<RunningApp>*, BrowseAppZone> lists[] = {
        {&classified.visible, BrowseAppZone::visible},
        {&classified.hidden, BrowseAppZone::hidden},
        {&classified.alwaysHidden, BrowseAppZone::alwaysHidden},
    };
    for (const auto& [list, zone] : lists)
        for (const auto& app : *list)
            if (app.uniqueId() == identity)
                return std::pair{app, zone};
    for (const auto& app : allApps) {
        if (app.uniqueId() != identity)
            continue;
        // A single-zone tab implies the zone of what it shows. The All tab has none, so the
        // classifier is asked, and an empty function gives visible.
        if (auto zone = zoneOf(mode))
            return std::pair{app, *zone};
        return std::pair{app, allTabZone ? allTabZone(app) : BrowseAppZone::visible};
    }
    return std::nullopt;
}

// ---- Moves ------------------------------------------------------------------------------------

std::optional<MenuBarZoneMoveRequest> BrowsePanelMoveContext::zoneMoveRequest(
    BrowseAppZone from, BrowseAppZone to, bool isAlwaysHiddenEnabled) {
    using Z = BrowseAppZone;
    using R = MenuBarZoneMoveRequest;
    if (from == Z::visible && to == Z::hidden)
        return R::visibleToHidden;
    if (from == Z::hidden && to == Z::visible)
        return R::hiddenToVisible;
    // The flag guards only the two moves into Always Hidden; without it they fall through to none.
    if (from == Z::visible && to == Z::alwaysHidden && isAlwaysHiddenEnabled)
        return R::visibleToAlwaysHidden;
    if (from == Z::hidden && to == Z::alwaysHidden && isAlwaysHiddenEnabled)
        return R::hiddenToAlwaysHidden;
    if (from == Z::alwaysHidden && to == Z::visible)
        return R::alwaysHiddenToVisible;
    if (from == Z::alwaysHidden && to == Z::hidden)
        return R::alwaysHiddenToHidden;
    return std::nullopt;
}

platform::Async<void> BrowsePanelMoveContext::performZoneMove(BrowsePanelMoveContext context,
                                                              RunningApp app,
                                                              MenuBarZoneMoveRequest request) {
    co_await platform::yield();
    const std::string identity = app.uniqueId();
    // Two results are layered here: no task means the queue refused the move, while a task still
    // has to tell whether the move worked.
    std::optional<platform::Task<bool>> move =
        co_await context.manager->moveQueueWorkflow().enqueueZoneMove(
            app, request, MenuBarPhysicalMoveOrigin::explicitUserAction);
    if (!move) {
        context.setMovingAppID(std::nullopt);
        context.recordFailedMove(identity);
        co_return;
    }
    // Spawned, not awaited, so this coroutine ends once the move is queued. It never sets an
    // identity as moving, only clears the marker on refusal.
    platform::spawn(watchMove, context, *move, identity);
}

MenuBarIconReorderWorkflow::Request BrowsePanelMoveContext::reorderRequest(
    const RunningApp& source, const RunningApp& target) {
    // The third argument is true when the source is left of the target: 300 against 500 gives
    // true, 500 against 300 false. A missing position counts as 0, and equal positions give false.
    return MenuBarIconReorderWorkflow::Request::between(
        source, target, source.xPosition.value_or(0) < target.xPosition.value_or(0),
        MenuBarPhysicalMoveOrigin::explicitUserAction);
}

platform::Async<bool> BrowsePanelMoveContext::performReorder(BrowsePanelMoveContext context,
                                                             RunningApp source, RunningApp target) {
    co_await platform::yield();
    if (!context.manager->iconReorderWorkflow().reorderIcon(reorderRequest(source, target)))
        co_return false;
    // Read straight after the workflow accepts, with no suspension between, so other main-thread
    // work cannot replace the task first.
    platform::Task<bool> move = context.manager->activeMoveTask;
    if (!move.valid())
        co_return false;
    const std::string identity = source.uniqueId();
    // Set only once a valid task exists, so the early exits leave no marker behind, and before the
    // watcher starts, so its clearing comes later.
    context.setMovingAppID(identity);
    platform::spawn(watchMove, context, move, identity);
    co_return true;
}

}  // namespace tovelin
