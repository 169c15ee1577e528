#pragma once
// The last resort of the item scan for owners whose icons their own Accessibility tree does not
// show: sample the menu-bar line of every screen with system-wide hit tests, keep the hits that
// belong to the wanted owners and are status items, join neighbouring hits of one item into runs,
// and turn each run into a measured position.
//
// Stateless and silent: nothing is logged or kept between calls. `scanMenuBarItems` runs
// synchronously in the calling task (one cross-process hit test per sampled column, each bounded
// by the messaging time-out) and looks at that task's cancellation before every hit test.
//
// The first hit test that waits out the whole time-out ends the sampling, and the hits gathered so
// far are what the scan finds. A process that does not answer answers for all of the line it
// covers, and a hung frontmost application covers every gap between the status items with its
// menu bar: each further column there would wait out the time-out again, and the calling task
// (the main thread's, for a full scan) would stand still for minutes.
//
// Each screen's line is taken `lineYOffset` points below the top of that screen's menu bar and
// converted to event coordinates through the platform's conversion pair, so every screen's menu
// bar is sampled, not only the primary's. Hits and runs record the line in AppKit coordinates:
// runs are ordered by line, then x, and where one identity was seen on several lines the first
// wins, so of two screens stacked one above the other the lower one's sample is kept.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "menubar/scan/MenuBarItemPosition.h"
#include "platform/geometry/Geometry.h"

namespace tovelin {

class AccessibilitySystemWideMenuBarScanner {
  public:
    AccessibilitySystemWideMenuBarScanner() = delete;

    /// One accepted hit.
    struct SystemWideHitSample {
        int pid = 0;
        std::string bundleID;
        std::string appName;
        /// The sampled line, in AppKit coordinates (the hit test was made at its event form).
        double lineY = 0;
        /// The sampled column (a whole number).
        double x = 0;
        std::string role;
        std::string subrole;
        std::optional<std::string> rawIdentifier;
        std::optional<std::string> rawTitle;
        std::optional<std::string> rawDescription;

        bool operator==(const SystemWideHitSample&) const = default;
    };

    /// One run of adjoining hits of one item.
    struct SystemWideMenuBarSegment {
        int pid = 0;
        std::string bundleID;
        std::string appName;
        double lineY = 0;
        double startX = 0;
        double endX = 0;
        std::optional<std::string> rawIdentifier;
        std::optional<std::string> rawTitle;
        std::optional<std::string> rawDescription;

        bool operator==(const SystemWideMenuBarSegment&) const = default;
    };

    /// Samples every screen's menu-bar line every `step` points for the status items of
    /// `ownerPIDs`; ordered by x. A column whose sample point lies in one of `unansweredFrames`
    /// (event coordinates: windows of processes that just failed to answer within the time-out)
    /// is not hit-tested, since that process would only make the scan wait out the time-out
    /// again for nothing.
    static std::vector<MenuBarItemPosition> scanMenuBarItems(
        const std::set<int>& ownerPIDs, double step, double lineYOffset,
        const std::vector<platform::Rect>& unansweredFrames = {});

    /// Joins hits of the same item on the same line that lie at most one step apart.
    static std::vector<SystemWideMenuBarSegment> mergeSegments(
        std::vector<SystemWideHitSample> hits, double step);

    /// One position per segment identity (the first in merged order wins), ordered by x.
    static std::vector<MenuBarItemPosition> makeItemPositions(
        const std::vector<SystemWideMenuBarSegment>& segments, double step);
};

}  // namespace tovelin
