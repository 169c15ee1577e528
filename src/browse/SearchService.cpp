#include "browse/SearchService.h"

#include <cmath>

namespace tovelin {

namespace {

bool hasPreciseIdentity(const RunningApp& app) {
    return app.menuExtraIdentifier.has_value() || app.statusItemIndex.has_value();
}

}  // namespace

bool SearchService::isPinnedAlwaysHidden(const RunningApp& app,
                                         const std::vector<RunningApp>& among,
                                         const std::set<std::string>& pinnedIds) {
    if (pinnedIds.contains(app.uniqueId()))
        return true;
    if (!pinnedIds.contains(app.bundleId))
        return false;
    if (!hasPreciseIdentity(app))
        return true;
    int precise = 0;
    for (const RunningApp& other : among) {
        if (other.bundleId == app.bundleId && hasPreciseIdentity(other))
            ++precise;
    }
    return precise < 2;
}

std::pair<std::vector<RunningApp>, std::vector<RunningApp>> SearchService::promotePinnedApps(
    const std::vector<RunningApp>& hidden, const std::vector<RunningApp>& alwaysHidden,
    const std::set<std::string>& pinnedIds,
    const std::optional<std::vector<RunningApp>>& pinnedApps) {
    if (pinnedIds.empty())
        return {hidden, alwaysHidden};
    std::vector<RunningApp> comparison;
    if (pinnedApps) {
        comparison = *pinnedApps;
    } else {
        comparison = hidden;
        comparison.insert(comparison.end(), alwaysHidden.begin(), alwaysHidden.end());
    }
    std::vector<RunningApp> promoted;
    std::set<std::string> promotedIds;
    for (const RunningApp& app : hidden) {
        if (isPinnedAlwaysHidden(app, comparison, pinnedIds)) {
            promoted.push_back(app);
            promotedIds.insert(app.uniqueId());
        }
    }
    if (promoted.empty())
        return {hidden, alwaysHidden};

    std::vector<RunningApp> newHidden;
    for (const RunningApp& app : hidden) {
        if (!promotedIds.contains(app.uniqueId()))
            newHidden.push_back(app);
    }
    std::vector<RunningApp> newAlwaysHidden = alwaysHidden;
    std::set<std::string> present;
    for (const RunningApp& app : alwaysHidden)
        present.insert(app.uniqueId());
    for (const RunningApp& app : promoted) {
        if (present.insert(app.uniqueId()).second)
            newAlwaysHidden.push_back(app);
    }
    return {std::move(newHidden), std::move(newAlwaysHidden)};
}

std::optional<double> SearchService::sanitizedAlwaysHiddenBoundary(std::optional<double> boundary,
                                                                   double separatorX,
                                                                   double separatorWidth) {
    if (!boundary || !std::isfinite(*boundary) || !std::isfinite(separatorX))
        return std::nullopt;
    double width = (std::isnan(separatorWidth) || separatorWidth < 1) ? 1 : separatorWidth;
    if (*boundary < separatorX - width)
        return boundary;
    return std::nullopt;
}

}  // namespace tovelin
