#pragma once
// Which zone each icon of one scan sits in: Visible (right of the separator), Hidden (between the
// always-hidden separator and the separator) or Always Hidden (left of the always-hidden
// separator), from the positions of the program's own separators. Before it classifies, the scan
// is filtered so the zoned views show each icon once. Without separator positions it refuses
// (three empty lists) or, when the caller allows it, guesses from the screen bounds alone.
//
// Pure apart from logging; the search service gathers the context and calls it on the main thread.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browse/SearchClassifiedApps.h"
#include "menubar/scan/MenuBarItemPosition.h"
#include "menubar/statusitems/HidingState.h"
#include "platform/foundation/Logger.h"
#include "platform/geometry/Geometry.h"

namespace tovelin {

struct SearchMenuBarZoneClassificationContext {
    struct Positions {
        double separatorX = 0;
        std::optional<double> alwaysHiddenSeparatorX;
    };

    std::optional<Positions> positions;
    bool allowEstimatedFallback = false;
    bool promotePinnedAlwaysHidden = false;
    /// The screen that shows the status items (fallback only), in the x convention of the items.
    std::optional<platform::Rect> screenFrame;
    HidingState hidingState = HidingState::expanded;
    bool hasAlwaysHiddenSeparator = false;
    std::set<std::string> pinnedIds;
    std::vector<RunningApp> pinnedApps;
    platform::Logger logger{"com.tovelin.app", "SearchService"};
};

/// Drops the boring-notch helper, whole-application entries of owners whose icons are known
/// individually, and all but one icon of each helper family.
std::vector<MenuBarItemPosition> filterItemsForZoneClassification(
    const std::vector<MenuBarItemPosition>& items);

SearchClassifiedApps classifyItems(const std::vector<MenuBarItemPosition>& items,
                                   const SearchMenuBarZoneClassificationContext& context);

}  // namespace tovelin
