#pragma once
// The value types and small functions that icon listing, icon activation, click-target resolution
// and the browse window share: the record of the last activation and its report text, the text
// forms of times, icons and points, a screen test for points, the list builders of the browse
// lists, and the helper families.
//
// A helper family is a set of processes of one application that each put an icon into the menu
// bar under a bundle identifier of their own (the five processes of one firewall application);
// the browse lists show such an application once, and a click finds whichever of its processes
// owns the live icon.
//
// Pure functions of their arguments (and, for `isOnAnyScreen`, the screen list), on the main
// thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menubar/scan/RunningApp.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Time.h"

namespace tovelin {

class SearchServiceSupport {
  public:
    SearchServiceSupport() = delete;

    /// Where an activation request comes from: a click in the browse window passes
    /// `browsePanel`, script commands choose their own.
    enum class ActivationOrigin { direct, browsePanel, automation };
    /// "direct", "browsePanel" or "automation".
    static std::string_view originText(ActivationOrigin origin);

    /// Why an activation clicked nothing, where a person can do something about it: the owner
    /// quit, the icon stands under the camera housing, or the front application's menus cover it
    /// (and cannot be sent away while the Dock icon shows).
    enum class ActivationProblem { ownerNotRunning, underCameraHousing, coveredByMenus };
    /// "app not running", "icon under the camera housing", "icon under the application menus".
    static std::string_view problemText(ActivationProblem problem);

    struct ActivationDiagnostics {
        std::string startedAt = "never";
        std::string requestedApp = "none";
        std::string origin = "direct";
        bool didReveal = false;
        bool preferHardwareFirst = false;
        std::string initialResolution = "not-run";
        std::string initialTarget = "none";
        std::string waitOutcome = "not-run";
        std::string firstAttempt = "not-run";
        std::string retryAttempt = "not-run";
        std::string finalOutcome = "not-run";

        /// Twelve lines, "lastActivation:" first, without a final line feed.
        std::string reportText() const;
        bool operator==(const ActivationDiagnostics&) const = default;
    };

    /// "2026-01-02T03:04:05.678" in UTC, without a zone designator.
    static std::string isoTimestamp(platform::Date date);
    /// "id=… bundle=… menuExtra=… statusItemIndex=… x=… width=…", "nil" for missing values.
    static std::string appDescription(const RunningApp& app);
    /// "x=1.0 y=2.0", or "nil".
    static std::string pointText(const std::optional<platform::Point>& point);
    /// True when a screen frame widened by 2 points contains the point. `point` is in the
    /// Accessibility and event convention (top-left origin); the screens are converted to it.
    static bool isOnAnyScreen(const std::optional<platform::Point>& point,
                              const std::vector<platform::Rect>& appKitScreenFrames,
                              double primaryMaxY);
    /// The same against the platform's current screens.
    static bool isOnAnyScreen(const std::optional<platform::Point>& point);
    /// The primary (first) screen's top edge, the reference of the top-left convention; none
    /// without screens.
    static std::optional<double> primaryScreenMaxY();

    /// "little-snitch" for the five bundle identifiers of the firewall family (any case).
    static std::optional<std::string> helperFamilyToken(const RunningApp& app);
    /// The token, "::" and the icon's name as a lower-case slug; none without token or name.
    static std::optional<std::string> helperFamilyKey(const RunningApp& app);
    /// 0 to 4 for the family's processes in order of preference, 10 for any other.
    static int helperFamilyRank(const std::string& bundleId);
    /// The candidate of the requested icon's family that best stands in for it.
    static std::optional<RunningApp> helperFamilyMatch(const RunningApp& requested,
                                                       const std::vector<RunningApp>& candidates);
    /// The icon that stands for a family group in the browse lists.
    static std::optional<RunningApp> preferredRepresentative(const std::vector<RunningApp>& group);

    /// Positioned icons, then the owners that are not represented by one, families collapsed,
    /// sorted by position.
    static std::vector<RunningApp> mergingOwnerApps(const std::vector<RunningApp>& positioned,
                                                    const std::vector<RunningApp>& owners);
    /// One icon per helper family (its representative), after every icon without a family.
    static std::vector<RunningApp> collapseHelperFamilies(const std::vector<RunningApp>& apps);
    /// Stable sort: by x (a missing x last), equal x by the names' localized order.
    static void sortByPosition(std::vector<RunningApp>& apps);
    static bool isOrderedBeforeByPosition(const RunningApp& a, const RunningApp& b);
};

}  // namespace tovelin
