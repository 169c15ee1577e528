#pragma once
// The search service: listing the menu-bar icons with their owners, splitting them into zones
// for browsing, and activating (clicking) one icon on the user's behalf. One instance, on the
// main thread.
//
// This header holds the pure rules of the always-hidden pins that the zone classification calls
// back into and the sanitizing of a measured always-hidden boundary. They depend on nothing but
// their arguments. The listing, classification and activation operations join them as the
// service grows.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "menubar/scan/RunningApp.h"

namespace tovelin {

class SearchService {
  public:
    /// True when `pinnedIds` holds the icon's identity, or holds its bundle identifier and the
    /// icon stands for its whole application or is its application's only precisely identified
    /// icon in `among`.
    static bool isPinnedAlwaysHidden(const RunningApp& app, const std::vector<RunningApp>& among,
                                     const std::set<std::string>& pinnedIds);

    /// Moves every pinned Hidden icon to the end of the Always Hidden list (once per identity).
    /// `pinnedApps` is the comparison list of the pinned test; without it, Hidden followed by
    /// Always Hidden. Returns (hidden, alwaysHidden).
    static std::pair<std::vector<RunningApp>, std::vector<RunningApp>> promotePinnedApps(
        const std::vector<RunningApp>& hidden, const std::vector<RunningApp>& alwaysHidden,
        const std::set<std::string>& pinnedIds,
        const std::optional<std::vector<RunningApp>>& pinnedApps = std::nullopt);

    /// The boundary when present, finite and left of the separator by more than the
    /// separator's width (a width below 1 point counts as 1); none otherwise.
    static std::optional<double> sanitizedAlwaysHiddenBoundary(std::optional<double> boundary,
                                                               double separatorX,
                                                               double separatorWidth);
};

}  // namespace tovelin
