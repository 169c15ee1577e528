#pragma once
// The scanning service: the object on which owner discovery, the item scans and their fallbacks
// are operations. It is made per call over the shared `AccessibilityService` (it holds the service
// without owning it; all state it reads and writes lives there), so nothing that outlives a call
// may hold it.
//
// Threads: the scans run on the main loop, inside the calling task, and honour its cancellation;
// their per-application Accessibility reads run as one background child per application, all
// started at once, collected by a task group on the main loop. The pure identity and window-list
// rules below are callable from any thread.
//
// Order of evidence in an item scan: each candidate's own "AXExtrasMenuBar" children; then the
// top-bar host "AXMenuBar" fallback and the window server's compact status-item windows for the
// processes that yielded none; in a full scan only, system-wide hit tests for the owners still
// missing; last the expansion of Control Center and SystemUIServer, in every scan. A later stage
// replaces an earlier position of the same identity, except system-wide hits, which only fill gaps.
// A process whose extras-menu-bar read waited out the whole messaging time-out is left out of the
// hit tests, and no column over its windows is hit-tested (each would wait it out again); its
// windows stand in for its icons. A read that failed sooner is an ordinary failure.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "menubar/scan/MenuBarItemPosition.h"
#include "menubar/scan/RunningApp.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/foundation/PropertyList.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"
#include "platform/system/WindowList.h"

namespace tovelin {

class AccessibilityService;

class AccessibilityMenuBarScanningService {
  public:
    using RunningApplication = platform::appkit::RunningApplication;

    /// One child of one application's "AXExtrasMenuBar", as read.
    struct ScannedStatusItem {
        int pid = 0;
        /// The child's position, absent when it has a usable Accessibility identifier.
        std::optional<std::int64_t> itemIndex;
        double x = 0;
        double width = 0;
        std::optional<std::string> axIdentifier;
        std::optional<std::string> rawTitle;
        std::optional<std::string> rawDescription;
    };

    /// The menu-extra identifier and index that make a scanned item's identity.
    struct ItemIdentity {
        std::optional<std::string> menuExtraIdentifier;
        std::optional<std::int64_t> statusItemIndex;
    };

    /// One compact window that stands for a status item.
    struct WindowBackedStatusItem {
        int pid = 0;
        /// The window's bounds as the window list gives them (top-left origin, y down).
        platform::Rect frame;
        /// Its place among its owner's compact windows from the left; absent for a single one.
        std::optional<std::int64_t> fallbackIndex;

        bool operator==(const WindowBackedStatusItem&) const = default;
    };

    /// The step and line offset of the system-wide hit-test scan.
    struct SystemWideParameters {
        double step = 6;
        double lineYOffset = 15;
    };

    static constexpr std::string_view kControlCenterBundle = "com.apple.controlcenter";
    static constexpr std::string_view kSystemUIServerBundle = "com.apple.systemuiserver";

    explicit AccessibilityMenuBarScanningService(AccessibilityService& service)
        : accessibilityService(service) {}

    // ---- Identity ------------------------------------------------------------------------
    /// Trimmed, non-empty, no space, a ".", and only A-Z, a-z, 0-9, ".", "_" and "-".
    static bool looksLikeBundleIdentifier(std::string_view text);

    /// The bundle identifier an Accessibility identifier carries: the text before its last
    /// "-Item-" when that looks like one, else the whole identifier when it does; none for an
    /// absent, empty or "com.apple.menuextra." identifier.
    static std::optional<std::string> bundleIdentifier(
        const std::optional<std::string>& accessibilityIdentifier);

    /// The one rule by which every scanner names a process's owner: its bundle identifier, else
    /// that of the bundle at its bundle location, else that of the nearest enclosing ".app"
    /// folder of its executable; none otherwise (the scanners then ignore the process).
    static std::optional<std::string> ownerBundleIdentifier(const RunningApplication& application);
    /// The same from facts already read of it: only its executable's location is read, and only
    /// when neither its bundle identifier nor its bundle tells.
    static std::optional<std::string> ownerBundleIdentifier(
        const RunningApplication& application, const RunningApp::ApplicationFacts& facts);

    /// The entry a scanner builds for an owner: name, icon and category from the metadata cache,
    /// the policy from the activation policy, the rest as given.
    static RunningApp entry(const RunningApplication& application, const std::string& bundleId,
                            std::optional<double> xPosition = std::nullopt,
                            std::optional<double> width = std::nullopt,
                            std::optional<std::string> menuExtraIdentifier = std::nullopt,
                            std::optional<std::int64_t> statusItemIndex = std::nullopt);
    /// The same from the application's facts read once (a scan reads each owner's once).
    static RunningApp entry(const RunningApp::ApplicationFacts& application, std::string bundleId,
                            std::optional<double> xPosition, std::optional<double> width,
                            std::optional<std::string> menuExtraIdentifier,
                            std::optional<std::int64_t> statusItemIndex);

    /// The identifiers of one application's status items as the scan keeps them: trimmed, an
    /// empty one dropped, and all dropped when two of at least two children share one.
    static std::vector<std::optional<std::string>> usableIdentifiers(
        const std::vector<std::optional<std::string>>& rawIdentifiers);

    /// The identity of a scanned item of `ownerBundleId`, measured `width` wide.
    static ItemIdentity identity(const ScannedStatusItem& item, std::string_view ownerBundleId,
                                 double width);

    // ---- Candidates ----------------------------------------------------------------------
    /// Every running application in workspace order except our own process and any process of
    /// our own bundle identifier.
    static std::vector<RunningApplication> candidateApps();
    /// One application per owner at most: the first running one of its bundle identifier, not
    /// ours, and not already taken by an earlier owner.
    static std::vector<RunningApplication> candidateApps(const std::vector<RunningApp>& owners);

    // ---- Owner discovery -----------------------------------------------------------------
    /// Every menu-bar owner (whole applications and the system hosts' menu extras), sorted by
    /// name; answered from the owner cache while it is valid, else stored there with the start
    /// date. Empty without trust or when cancelled (nothing stored then).
    platform::Async<std::vector<RunningApp>> listMenuBarOwners();

    // ---- Item scans ----------------------------------------------------------------------
    /// Full scan of every candidate with the system-wide fallback; cached for 5 s.
    platform::Async<std::vector<MenuBarItemPosition>> listMenuBarItemsWithPositions();
    /// Scan of the owners' applications without the system-wide fallback; stored, never read
    /// from the cache.
    platform::Async<std::vector<MenuBarItemPosition>> listKnownMenuBarItemsWithPositions(
        std::vector<RunningApp> owners);
    /// Like the known-owner scan, but stores nothing.
    platform::Async<std::vector<MenuBarItemPosition>> scopedMenuBarItemsWithPositions(
        std::vector<RunningApp> owners);
    /// The shared scan; ordered by x.
    platform::Async<std::vector<MenuBarItemPosition>> scanCandidateApps(
        std::vector<RunningApplication> candidates, bool systemWideFallback);

    /// One application's status items, in child order; any thread. Empty when its extras menu
    /// bar is missing, unreadable or has more than 128 children, or when cancelled.
    static std::vector<ScannedStatusItem> scanExtrasMenuBar(const RunningApplication& application);

    // ---- Window-server evidence ----------------------------------------------------------
    /// The window list without desktop elements, read as entries (no dictionary per window: a
    /// scan reads it once, and it grows with every icon of the menu bar); none when the call fails
    /// or is not a list of dictionaries.
    using WindowList = std::vector<platform::system::WindowListEntry>;
    static std::optional<WindowList> readWindowList();
    /// A window list as the window server's dictionaries give it, read as entries; none when it
    /// is none or not a list of dictionaries.
    static std::optional<WindowList> windowListOf(
        const std::optional<platform::PropertyList>& list);
    /// The compact windows (layer 24 or 25, visible, 0 < width <= 500, 0 < height <= 60) of the
    /// owners, by ascending pid and then left to right by midpoint (narrower first on ties).
    /// `ownerPIDs` in ascending order, each once (as every pid list here): a crowd's hundreds are
    /// looked up by a binary search over one block.
    static std::vector<WindowBackedStatusItem> windowBackedStatusItems(
        const std::optional<WindowList>& windowList, const std::vector<int>& ownerPIDs);
    static std::vector<WindowBackedStatusItem> windowBackedStatusItems(
        const std::optional<platform::PropertyList>& windowList,
        const std::vector<int>& ownerPIDs) {
        return windowBackedStatusItems(windowListOf(windowList), ownerPIDs);
    }
    /// Whether an item's frame (top-left origin, y down) is its window parked at the origin, below
    /// the primary screen whose top is `primaryTop`: the system parks the window of an item that
    /// is off the menu bar there (hidden by its application, or held off a full bar). Such an
    /// item stands in no section; read as one, it would stand at the bar's left end.
    static bool parkedOffTheBar(const platform::Rect& frame, double primaryTop);
    /// The top of the primary screen now, in the same coordinates (none without a screen).
    static std::optional<double> primaryTop();
    /// The processes among `pids` that own a window along the top edge, 20 to 40 points high and
    /// at least 70 % as wide as the widest screen. Reads the window list itself.
    static std::set<int> topBarHostCandidatePIDs(const std::vector<int>& pids);
    /// The same in a window list already read (none: no hosts).
    static std::set<int> topBarHostCandidatePIDs(const std::optional<WindowList>& windowList,
                                                 const std::vector<int>& pids);
    static std::set<int> topBarHostPIDs(const std::optional<WindowList>& windowList,
                                        const std::vector<int>& candidatePIDs, double minimumWidth);
    static std::set<int> topBarHostPIDs(const std::optional<platform::PropertyList>& windowList,
                                        const std::vector<int>& candidatePIDs,
                                        double minimumWidth) {
        return topBarHostPIDs(windowListOf(windowList), candidatePIDs, minimumWidth);
    }
    /// One process's frame.
    struct OwnerFrame {
        int pid = 0;
        platform::Rect frame;

        bool operator==(const OwnerFrame&) const = default;
    };
    /// Per process, the frame with the greatest midpoint (the first of equal ones), by ascending
    /// pid: one block, looked up by a binary search.
    static std::vector<OwnerFrame> rightmostWindowFrames(
        const std::vector<WindowBackedStatusItem>& items);
    /// One of the known top-bar host bundles, or a bundle below one of them (after a ".").
    static bool isKnownTopBarHostBundle(std::string_view bundleIdentifier);
    /// Step 8 points when the screens are 3200 points wide together or more, else 6; offset 15.
    static SystemWideParameters systemWideParameters();
    /// Adds a system-wide hit: never over a stored identity; a hit without a menu-extra
    /// identifier only for a bundle not yet present; one with an identifier first drops the
    /// bundle's coarse entries.
    static void mergeSystemWideItem(
        const MenuBarItemPosition& item,
        std::map<std::string, MenuBarItemPosition>& positionsByIdentity);

    AccessibilityService& accessibilityService;
};

}  // namespace tovelin
