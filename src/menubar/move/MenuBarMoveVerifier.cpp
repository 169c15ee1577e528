/*
 * Answers where an owner's icons stand in the menu bar, by measuring them and sorting them against
 * the separators. A zone check gathers the owner's icons, scans their positions, classifies them
 * with the separator positions and hiding state read at that moment, then looks for the identity
 * in the requested list. The scans suspend, so the coroutines hold the manager weakly and lock it
 * again after each scan before classifying. Nothing is stored here between calls: caches belong to
 * the accessibility service and geometry to the manager's resolver.
 */
#include "menubar/move/MenuBarMoveVerifier.h"

#include <cmath>
#include <set>

#include "app/MenuBarManager.h"
#include "browse/SearchService.h"
#include "browse/SearchWindowController.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/ZoneClassification.h"
#include "menubar/statusitems/HidingService.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kLog{"com.tovelin.app", "SearchService"};

// Keeps the input order. An empty result is what the callers take as a miss and the reason to try
// the next source.
std::vector<RunningApp> ofBundle(const std::vector<RunningApp>& apps, const std::string& bundle) {
    std::vector<RunningApp> out;
    for (const auto& app : apps) {
        if (app.bundleId == bundle)
            out.push_back(app);
    }
    return out;
}

// The boundary must lie more than 8 left of the separator: with the separator at 1000, 991 passes
// and 992 does not. An absent or non-finite value fails too.
bool acceptableBoundary(const std::optional<double>& boundary, double separatorX) {
    return boundary && std::isfinite(*boundary) && *boundary < separatorX - 8;
}

}  // namespace

// Each source is filtered by bundle before it is judged, so a cache filled with other owners'
// icons still counts as a miss. The owner refresh is awaited only when both caches lack the
// bundle.
platform::Async<std::vector<RunningApp>> MenuBarMoveVerifier::cachedItemsForBundle(
    std::string bundleID) {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    std::vector<RunningApp> owners = ofBundle(service->menuBarOwnersCache, bundleID);
    if (!owners.empty())
        co_return owners;
    std::vector<RunningApp> cached;
    for (const auto& item : service->menuBarItemCache)
        cached.push_back(item.app);
    cached = ofBundle(cached, bundleID);
    if (!cached.empty())
        co_return cached;
    std::vector<RunningApp> refreshed = co_await service->refreshMenuBarOwners();
    co_return ofBundle(refreshed, bundleID);
}

// Parts the identity leaves out match anything, so an identity with only a bundle fits every icon
// of that owner.
bool MenuBarMoveVerifier::matches(const RunningApp& app, const Identity& identity) {
    if (app.bundleId != identity.bundleID)
        return false;
    // An app without an identifier compares unequal to one that is set, so it is refused rather
    // than taken as unknown.
    if (identity.menuExtraId && app.menuExtraIdentifier != identity.menuExtraId)
        return false;
    return !identity.statusItemIndex || app.statusItemIndex == identity.statusItemIndex;
}

bool MenuBarMoveVerifier::isInZoneList(const SearchClassifiedApps& apps, const Identity& identity,
                                       Zone zone) {
    const std::vector<RunningApp>& list = zone == Zone::visible  ? apps.visible
                                          : zone == Zone::hidden ? apps.hidden
                                                                 : apps.alwaysHidden;
    for (const auto& app : list) {
        if (matches(app, identity))
            return true;
    }
    return false;
}

// The separator's right edge is preferred and its origin stands in when the edge is unknown. A
// pair with an empty second value means the always-hidden boundary is missing or could not be
// trusted, while the separator itself is still usable.
std::optional<std::pair<double, std::optional<double>>> MenuBarMoveVerifier::separatorPositions(
    MenuBarManager& manager, bool allowEstimatedFallback) {
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    std::optional<double> separator = geometry.getSeparatorRightEdgeX(allowEstimatedFallback);
    if (!separator)
        separator = geometry.getSeparatorOriginX(allowEstimatedFallback);
    if (!separator)
        return std::nullopt;
    const double s = *separator;
    if (!manager.alwaysHiddenSeparatorItem())
        return std::pair{s, std::optional<double>{}};
    const bool hidden = manager.hidingService->state.get() == HidingState::hidden;
    // While the icons are hidden or a browse session is active, a boundary that cannot be read
    // ends the search here, so no estimate is made from the origin.
    if ((hidden || SearchWindowController::shared()->isBrowseSessionActive) &&
        !geometry.getAlwaysHiddenSeparatorBoundaryX())
        return std::pair{s, std::optional<double>{}};
    std::optional<double> origin = geometry.getAlwaysHiddenSeparatorOriginX();
    std::optional<double> boundary = geometry.getAlwaysHiddenSeparatorBoundaryX();
    if (boundary) {
        if (acceptableBoundary(boundary, s))
            return std::pair{s, boundary};
        // A refused boundary does not end the search: control goes on to the estimate from the
        // origin.
        kLog.error(
            "Dropping stale always-hidden boundary candidate (%{public}f) with "
            "separator=%{public}f",
            *boundary, s);
    } else if (!origin) {
        return std::pair{s, std::optional<double>{}};
    }
    std::optional<double> estimate;
    // With the separator at 1000, an origin of 900 gives 920. An origin of 975 would give 995,
    // which is too close, so the boundary stays empty.
    if (origin && acceptableBoundary(*origin + 20, s))
        estimate = *origin + 20;
    return std::pair{s, estimate};
}

SearchClassifiedApps MenuBarMoveVerifier::classifyApps(
    MenuBarManager& manager, const std::vector<MenuBarItemPosition>& positions,
    bool allowEstimatedFallback, bool promotePinnedAlwaysHidden) {
    SearchMenuBarZoneClassificationContext context;
    // Without a separator position the context keeps its positions unset, and classification still
    // runs.
    if (auto found = separatorPositions(manager, allowEstimatedFallback))
        context.positions =
            SearchMenuBarZoneClassificationContext::Positions{found->first, found->second};
    context.allowEstimatedFallback = allowEstimatedFallback;
    context.promotePinnedAlwaysHidden = promotePinnedAlwaysHidden;
    if (auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                       manager.separatorItem()))
        context.screenFrame = screen->frame();
    context.hidingState = manager.hidingService->state.get();
    context.hasAlwaysHiddenSeparator = manager.alwaysHiddenSeparatorItem() != nullptr;
    const auto& pins = manager.settings.peek().alwaysHiddenPinnedItemIds;
    context.pinnedIds = std::set<std::string>(pins.begin(), pins.end());
    if (promotePinnedAlwaysHidden && !pins.empty()) {
        std::vector<RunningApp> among;
        for (const auto& item : filterItemsForZoneClassification(positions))
            among.push_back(item.app);
        for (const auto& app : among) {
            // Each icon is judged against the whole filtered list, not alone, so the list must be
            // complete before this loop starts.
            if (SearchService::isPinnedAlwaysHidden(app, among, context.pinnedIds))
                context.pinnedApps.push_back(app);
        }
    }
    return classifyItems(positions, context);
}

platform::Async<SearchClassifiedApps> MenuBarMoveVerifier::refreshKnownOwnersAndClassify(
    std::weak_ptr<MenuBarManager> weak) {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    std::vector<MenuBarItemPosition> positions = co_await service->refreshKnownOwnerPositions();
    // The manager may have gone during the scan; the result is then empty lists, which a caller
    // cannot tell from a bar without icons.
    auto manager = weak.lock();
    if (!manager)
        co_return SearchClassifiedApps{};
    co_return classifyApps(*manager, positions, true, true);
}

// False means the icon was not confirmed, not that it stands elsewhere: it is also the answer when
// the manager has gone.
platform::Async<bool> MenuBarMoveVerifier::confirmZone(std::weak_ptr<MenuBarManager> weak,
                                                       Identity identity, Zone zone) {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    for (int attempt = 1; attempt <= 4; ++attempt) {
        std::vector<RunningApp> items = co_await cachedItemsForBundle(identity.bundleID);
        if (!items.empty()) {
            std::vector<MenuBarItemPosition> positions =
                co_await service->scopedMenuBarItemsWithPositions(items);
            // This strong reference ends with the block, before the sleep below, so the wait does
            // not keep the manager alive.
            auto manager = weak.lock();
            if (!manager)
                co_return false;
            if (!positions.empty() &&
                isInZoneList(classifyApps(*manager, positions, false, false), identity, zone))
                co_return true;
        }
        // The fourth look is not followed by a wait, so the pauses add up to about 0.45 s at most.
        if (attempt < 4) {
            bool slept = co_await platform::sleep(platform::seconds(0.15));
            (void)slept;  // a cancelled wait counts the same
        }
    }
    // This scan does not depend on the owner's cached icons, so it can still find the icon when
    // the earlier lookups came back empty.
    std::vector<MenuBarItemPosition> positions = co_await service->refreshMenuBarItems();
    auto manager = weak.lock();
    if (!manager)
        co_return false;
    co_return isInZoneList(classifyApps(*manager, positions, false, false), identity, zone);
}

}  // namespace tovelin
