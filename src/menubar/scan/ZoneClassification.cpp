/*
 * Sorts measured menu bar icons into visible, hidden and always-hidden lists. Items are first
 * filtered, so that an owner or helper family is not listed by its less exact entries too. The
 * centre of each remaining item is then compared with the separator positions in the context, and
 * pinned icons may be promoted afterwards. Without separator positions the result is either a
 * rough split by screen edges or empty, as the context allows.
 */
#include "menubar/scan/ZoneClassification.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "browse/SearchService.h"
#include "browse/SearchServiceSupport.h"
#include "platform/foundation/Text.h"

namespace tovelin {

namespace {

// Slack in points on the left of a boundary: with a separator at 900, a centre of 894 still counts
// as right of it, and 893 does not.
constexpr double kBoundaryTolerance = 6;
constexpr double kDefaultHalfWidth = 11;
constexpr double kMinimumWidth = 1;

bool isPrecise(const RunningApp& app) {
    return app.menuExtraIdentifier.has_value() || app.statusItemIndex.has_value();
}

// Reads the width stored in the app, not the item's own. At x 100, no width gives 111, a width of
// 24 gives 112, and a zero or negative width is raised to 1 and gives 100.5.
double itemCenter(const MenuBarItemPosition& item) {
    if (!item.app.width)
        return item.x + kDefaultHalfWidth;
    return item.x + std::max(*item.app.width, kMinimumWidth) / 2;
}

std::vector<RunningApp> appsOf(const std::vector<MenuBarItemPosition>& items) {
    std::vector<RunningApp> apps;
    apps.reserve(items.size());
    for (const auto& item : items)
        apps.push_back(item.app);
    return apps;
}

// Splits by the left edge alone, not the centre. Pinned apps come from the context's own list, so
// they are reported as always hidden even when no scanned item matches them.
SearchClassifiedApps screenFallback(const std::vector<MenuBarItemPosition>& items,
                                    const SearchMenuBarZoneClassificationContext& context) {
    context.logger.debug(
        "classifyItems: no separator, using screen-based fallback for %{public}ld items",
        static_cast<long>(items.size()));
    // With promotion off this stays empty: pinned icons are then sorted by position like the rest,
    // and the always-hidden list is empty.
    std::vector<RunningApp> pinned;
    if (context.promotePinnedAlwaysHidden)
        pinned = context.pinnedApps;
    std::set<std::string> pinnedIds;
    for (const auto& app : pinned)
        pinnedIds.insert(app.uniqueId());

    std::set<std::string> hiddenIds;
    SearchClassifiedApps result;
    for (const auto& item : items) {
        // For a screen from 0 to 1440, x of -6 is still on screen while -7 and 1447 are off.
        // Without a frame there is no slack, and any negative x is off screen.
        bool offScreen = context.screenFrame
                             ? (item.x < context.screenFrame->minX() - kBoundaryTolerance ||
                                item.x > context.screenFrame->maxX() + kBoundaryTolerance)
                             : item.x < 0;
        std::string id = item.app.uniqueId();
        if (offScreen && !pinnedIds.contains(id)) {
            result.hidden.push_back(item.app);
            hiddenIds.insert(id);
        }
    }
    // A second pass, because the hidden ids must be complete first: an identity measured both on
    // and off screen is then listed as hidden only, whichever came first.
    for (const auto& item : items) {
        std::string id = item.app.uniqueId();
        if (!pinnedIds.contains(id) && !hiddenIds.contains(id))
            result.visible.push_back(item.app);
    }
    result.alwaysHidden = pinned;
    context.logger.debug(
        "classifyItems(fallback): visible=%{public}ld hidden=%{public}ld alwaysHidden=%{public}ld",
        static_cast<long>(result.visible.size()), static_cast<long>(result.hidden.size()),
        static_cast<long>(result.alwaysHidden.size()));
    return result;
}

}  // namespace

// Removes items in three steps, each working on the survivors of the one before. Plain items keep
// their order; family representatives follow them, sorted by family key.
std::vector<MenuBarItemPosition> filterItemsForZoneClassification(
    const std::vector<MenuBarItemPosition>& items) {
    std::vector<MenuBarItemPosition> kept;
    for (const auto& item : items) {
        if (platform::lowercased(item.app.bundleId) != "theboringteam.boringnotch")
            kept.push_back(item);
    }

    // Collected in full before anything is dropped, since a precise item may come after the coarse
    // one. Given "com.a" and "com.a::statusItem:0", only the second is kept; a bundle with coarse
    // items alone keeps them.
    std::set<std::string> preciseBundles;
    for (const auto& item : kept) {
        if (isPrecise(item.app))
            preciseBundles.insert(item.app.bundleId);
    }
    std::vector<MenuBarItemPosition> withoutCoarse;
    for (const auto& item : kept) {
        if (!isPrecise(item.app) && preciseBundles.contains(item.app.bundleId))
            continue;
        withoutCoarse.push_back(item);
    }

    std::vector<MenuBarItemPosition> result;
    std::map<std::string, std::vector<MenuBarItemPosition>> families;
    for (const auto& item : withoutCoarse) {
        if (auto key = SearchServiceSupport::helperFamilyKey(item.app))
            families[*key].push_back(item);
        else
            result.push_back(item);
    }
    // Each family shrinks to at most one item, and to none when no representative is chosen.
    for (const auto& [key, group] : families) {
        auto representative = SearchServiceSupport::preferredRepresentative(appsOf(group));
        if (!representative)
            continue;
        std::string id = representative->uniqueId();
        // The choice was made among bare apps, so the identity leads back to the measured item.
        // The first match wins among duplicates.
        auto match = std::find_if(group.begin(), group.end(),
                                  [&](const auto& item) { return item.app.uniqueId() == id; });
        if (match != group.end())
            result.push_back(*match);
    }
    return result;
}

SearchClassifiedApps classifyItems(const std::vector<MenuBarItemPosition>& items,
                                   const SearchMenuBarZoneClassificationContext& context) {
    std::vector<MenuBarItemPosition> filtered = filterItemsForZoneClassification(items);
    // Filtering never adds items, so the unsigned subtraction below cannot wrap.
    if (filtered.size() < items.size()) {
        context.logger.info(
            "classifyItems: filtered %{public}ld coarse fallback item(s) from zoned views",
            static_cast<long>(items.size() - filtered.size()));
    }

    if (!context.positions) {
        if (context.allowEstimatedFallback) {
            context.logger.error(
                "classifyItems: separator geometry unavailable; using read-only screen fallback");
            return screenFallback(filtered, context);
        }
        context.logger.error(
            "classifyItems: separator geometry unavailable; strict classification failed closed");
        // Callers get the same empty result as for a bar without icons; only the log tells them
        // apart.
        return {};
    }

    const double separatorX = context.positions->separatorX;
    // A non-finite always-hidden boundary counts as absent.
    const double alwaysHiddenX = context.positions->alwaysHiddenSeparatorX.value_or(
        std::numeric_limits<double>::quiet_NaN());
    const bool hasAlwaysHiddenX = std::isfinite(alwaysHiddenX);

    SearchClassifiedApps result;
    for (const auto& item : filtered) {
        double center = itemCenter(item);
        // The always-hidden test must come first, as such an item usually passes the next test
        // too. With boundaries at 500 and 900, a centre of 490 is always hidden when expanded but
        // merely hidden in other states; 495 is hidden and 895 visible.
        if (context.hidingState == HidingState::expanded && hasAlwaysHiddenX &&
            center < alwaysHiddenX - kBoundaryTolerance) {
            result.alwaysHidden.push_back(item.app);
        } else if (center < separatorX - kBoundaryTolerance) {
            result.hidden.push_back(item.app);
        } else {
            result.visible.push_back(item.app);
        }
    }

    // Outside the expanded state the always-hidden list is still empty here, so this step alone
    // can fill it. The visible list is not touched.
    if (context.promotePinnedAlwaysHidden) {
        // Taken before the hidden list is replaced; the drop in its size is the number logged as
        // moved.
        std::size_t before = result.hidden.size();
        auto [hidden, alwaysHidden] = SearchService::promotePinnedApps(
            result.hidden, result.alwaysHidden, context.pinnedIds, appsOf(filtered));
        std::size_t moved = before - hidden.size();
        result.hidden = std::move(hidden);
        result.alwaysHidden = std::move(alwaysHidden);
        if (moved > 0) {
            if (!hasAlwaysHiddenX && context.hasAlwaysHiddenSeparator)
                context.logger.debug(
                    "classifyItems: post-pass moved %{public}ld pinned apps to alwaysHidden "
                    "(fallback)",
                    static_cast<long>(moved));
            else
                context.logger.debug(
                    "classifyItems: post-pass kept %{public}ld pinned hidden apps in alwaysHidden",
                    static_cast<long>(moved));
        }
    }

    context.logger.debug(
        "classifyItems: visible=%{public}ld hidden=%{public}ld alwaysHidden=%{public}ld",
        static_cast<long>(result.visible.size()), static_cast<long>(result.hidden.size()),
        static_cast<long>(result.alwaysHidden.size()));
    return result;
}

}  // namespace tovelin
