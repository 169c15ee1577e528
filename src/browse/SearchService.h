#pragma once
// The search service: the list of menu-bar icons with their owners, their split into the
// Visible, Hidden and Always Hidden zones for browsing, and the activation (click) of one icon on
// the user's behalf, even while it is hidden or under the camera housing.
//
// One instance, `SearchService::shared()`, made on first use; main thread. Listing reads the
// Accessibility service's caches and scans (it never scans in `cachedMenuBarApps`, which views may
// call while they draw); classification hands the measured icons, the positions of the program's
// own separators and a few facts of state to the zone classifier. Activation reveals the icon's
// zone, lets the menu bar settle, waits until the icon is really on screen, finds the live item
// afresh, has the click service click it (in a race against a time-out), retries once, falls back
// to activating the owner, and arranges the rehide. The activation gate keeps activations apart
// across their suspensions; every activation leaves its diagnostics record. The service holds no
// task of its own: an activation runs in its caller's task.
//
// The browse window's root view holds the service through `SearchServiceProtocol`; everyone
// else uses the shared instance directly. The pure rules (pins, promotion, sanitizing a measured
// boundary, the separator positions over their readings, the fallback centre) are static.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "browse/SearchActivationGate.h"
#include "browse/SearchClassifiedApps.h"
#include "browse/SearchClickAttempt.h"
#include "browse/SearchServiceSupport.h"
#include "menubar/scan/MenuBarItemPosition.h"
#include "menubar/scan/RunningApp.h"
#include "platform/foundation/Logger.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"

namespace tovelin {

/// What the browse window's root view needs of the search service.
class SearchServiceProtocol {
  public:
    using ActivationOrigin = SearchServiceSupport::ActivationOrigin;

    virtual ~SearchServiceProtocol() = default;
    virtual std::vector<RunningApp> cachedMenuBarApps() = 0;
    virtual platform::Async<std::vector<RunningApp>> refreshMenuBarApps() = 0;
    virtual SearchClassifiedApps classifyApps(const std::vector<MenuBarItemPosition>& items,
                                              bool allowEstimatedFallback,
                                              bool promotePinnedAlwaysHidden) = 0;
    virtual platform::Async<SearchClassifiedApps> refreshClassifiedAppsFromKnownOwners() = 0;
    /// The zones as the script listing names them, which every count a window shows follows.
    virtual SearchClassifiedApps alwaysHiddenToldApartWhileHidden(
        SearchClassifiedApps classified) = 0;
    /// Clicks the icon; answers why nothing could be clicked when a person can see to it.
    virtual platform::Async<std::optional<SearchServiceSupport::ActivationProblem>> activate(
        RunningApp app, bool isRightClick, ActivationOrigin origin) = 0;
};

class SearchService : public SearchServiceProtocol,
                      public std::enable_shared_from_this<SearchService> {
  public:
    using ActivationDiagnostics = SearchServiceSupport::ActivationDiagnostics;

    /// The separator x and, when known, the always-hidden boundary x.
    using SeparatorPositions = std::pair<double, std::optional<double>>;

    /// Where the separator positions come from; the service reads the live geometry, tests
    /// give their own.
    struct SeparatorReadings {
        std::function<std::optional<double>(bool allowEstimatedFallback)> separatorRightEdgeX;
        std::function<std::optional<double>(bool allowEstimatedFallback)> separatorOriginX;
        std::function<bool()> hasAlwaysHiddenSeparator;
        /// The icons are hidden, or a browse session runs: no estimate of the boundary then.
        std::function<bool()> boundaryMustBeMeasured;
        std::function<std::optional<double>()> alwaysHiddenOriginX;
        std::function<std::optional<double>()> alwaysHiddenBoundaryX;
        /// Asks the pin workflow to put the always-hidden separator back in order.
        std::function<void()> repairOrder;
    };

    static std::shared_ptr<SearchService> shared();

    SearchService();

    // ---- Listing and classification --------------------------------------------------------
    /// What the caches hold now, owners without a measured icon included; never scans.
    std::vector<RunningApp> cachedMenuBarApps() override;
    /// Rescans the known owners first.
    platform::Async<std::vector<RunningApp>> refreshMenuBarApps() override;
    SearchClassifiedApps classifyApps(const std::vector<MenuBarItemPosition>& items,
                                      bool allowEstimatedFallback,
                                      bool promotePinnedAlwaysHidden) override;
    /// Refreshed item positions (the 5 s cache), classified with both flags.
    platform::Async<SearchClassifiedApps> refreshClassifiedApps();
    /// The known owners rescanned, classified with both flags.
    platform::Async<SearchClassifiedApps> refreshClassifiedAppsFromKnownOwners() override;
    std::optional<SeparatorPositions> separatorPositions(bool allowEstimatedFallback);
    /// The same over explicit readings; logs and rate-limits the overlap warning like the
    /// service.
    std::optional<SeparatorPositions> separatorPositions(bool allowEstimatedFallback,
                                                         const SeparatorReadings& readings);
    std::vector<RunningApp> pinnedAlwaysHiddenApps(const std::vector<RunningApp>& among);
    /// While the icons are hidden the classification places an icon in Always Hidden by its pin
    /// alone (the boundary it knows was measured with every section shown, not in the layout a
    /// scan of the hidden bar sees), so an icon the section holds without a pin (taken in when
    /// the section was switched on, or unpinned where it stood) is listed as Hidden. This tells
    /// the two apart by where each icon was measured: past the screen's left edge (the hiding
    /// layout) against the always-hidden separator's window as it stands now, on the screen
    /// (positions a move kept from its last look with every section shown) against the boundary
    /// measured then. In any other state the classification is left as it is. The script
    /// commands' zones go by it: a move to Hidden must not be believed done for such an icon.
    SearchClassifiedApps alwaysHiddenToldApartWhileHidden(SearchClassifiedApps classified) override;
    /// While the icons are hidden, the always-hidden separator's right edge as its window stands
    /// now, in the hiding layout: past the left edge of the status items' screen. None in any
    /// other layout.
    std::optional<double> alwaysHiddenBoundaryInHidingLayout();
    /// The always-hidden boundaries of the two layouts an icon position of the hidden state may
    /// come from: the hiding layout (`hiding`, every such icon past `screenMinX`, the left edge
    /// of the status items' screen) and one with every section shown (`shown`).
    struct HiddenStateBoundaries {
        double screenMinX = 0;
        std::optional<double> hiding;
        std::optional<double> shown;
    };
    /// Moves every Hidden icon whose centre lies more than 6 points left of the boundary of its
    /// position's layout to the end of the Always Hidden list, in order.
    static SearchClassifiedApps separateAlwaysHiddenWhileHidden(
        SearchClassifiedApps classified, const HiddenStateBoundaries& boundaries);
    /// The frame (AppKit) of the screen that shows the main icon's window, else the main
    /// screen's; none without screens.
    std::optional<platform::Rect> mainStatusItemScreenFrame();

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

    // ---- Activation ------------------------------------------------------------------------
    /// Clicks `app` as its caller listed it; the outcome is `lastActivationDiagnostics`. An icon
    /// whose owner no longer runs is neither revealed nor clicked, nor is one that stands under
    /// the camera housing once revealed (no click reaches it there); one the front application's
    /// menus cover is clicked once they have left the bar. Either answer says why.
    platform::Async<std::optional<SearchServiceSupport::ActivationProblem>> activate(
        RunningApp app, bool isRightClick, ActivationOrigin origin) override;
    /// Releases the gate for `app`.
    void finishActivation(const RunningApp& app);
    /// Authentication is required and the icons are hidden.
    bool requiresAuthenticationBeforeReveal();

    /// The rules of one activation, pure.
    /// A synthesized click first: a right click, a click from the browse panel, an icon without
    /// a menu-extra identifier of its own or one of Apple's.
    static bool preferHardwareFirst(const RunningApp& app, bool isRightClick,
                                    ActivationOrigin origin);
    /// During a reveal or from the browse window only a verified success counts.
    static bool acceptsAttempt(const SearchClickAttemptResult& attempt, bool revealOrBrowseFlow);
    /// Why a failed first attempt gets no forced-refresh retry ("AXExtrasMenuBar unavailable",
    /// "first attempt timed out", "first attempt already slow"); none when it gets one.
    static std::optional<std::string> retrySkipReason(bool ownerWithoutExtrasBar, bool timedOut,
                                                      double durationSeconds);

    // ---- Target resolution and the timed attempt --------------------------------------------
    /// Polls the icon's live frame every 50 ms until it lies on a screen and has stopped moving;
    /// answers what it found ("stable after …ms at x=…", "skipped (…)", "timed out after …ms").
    platform::Async<std::string> waitForIconOnScreen(RunningApp app, int timeoutMs);
    /// The live item that stands for `app` in a fresh list, with the resolution text
    /// ("forceRefresh=… items=… method=…").
    platform::Async<std::pair<RunningApp, std::string>> resolveClickTarget(RunningApp app,
                                                                           bool forceRefresh);
    /// The point to click when the Accessibility path cannot be used (top-left coordinates): on
    /// the menu bar of `screenFrame` (AppKit; the status items' screen), whose top lies
    /// `primaryMaxY` - its top below the primary screen's, 15 points below that top.
    static std::optional<platform::Point> spatialFallbackCenter(
        const RunningApp& target, const std::optional<RunningApp>& original,
        const std::optional<platform::Rect>& screenFrame,
        std::optional<double> primaryMaxY = std::nullopt);
    /// One click through the click service, raced against the time-out; awaits both.
    platform::Async<SearchClickAttemptResult> performTimedClickAttempt(
        SearchClickAttemptRequest request, int timeoutMs);
    /// The choice among a fresh item list (pure): the chosen app, the method text
    /// (" method=…") and the log line and level that go with it.
    struct TargetChoice {
        RunningApp app;
        std::string method;
    };
    static TargetChoice chooseClickTarget(const RunningApp& requested,
                                          const std::vector<MenuBarItemPosition>& items);

    /// How one attempt is made: the timed attempt by default; tests stand in for the clicks.
    using ClickAttempt = std::function<platform::Async<SearchClickAttemptResult>(
        SearchClickAttemptRequest request, int timeoutMs)>;
    ClickAttempt clickAttempt;

    // ---- State -------------------------------------------------------------------------------
    std::optional<platform::Date> lastAlwaysHiddenOrderWarningAt;
    SearchActivationGate activationGate{0.45};
    int clickAttemptTimeoutMs = 900;
    ActivationDiagnostics lastActivationDiagnostics;
    const platform::Logger logger{"com.tovelin.app", "SearchService"};

  private:
    /// What every click request of one activation is made from.
    struct ClickContext {
        RunningApp requested;
        bool isRightClick = false;
        ActivationOrigin origin = ActivationOrigin::direct;
        bool revealOrBrowseFlow = false;
    };
    SearchClickAttemptRequest clickRequest(const ClickContext& context, const RunningApp& target,
                                           bool retry);
    /// The first attempt and, when it gets one, the forced-refresh retry; true when one counted.
    platform::Async<bool> clickWithRetry(ClickContext context,
                                         std::pair<RunningApp, std::string> resolved,
                                         ActivationDiagnostics& record);
    /// Why the revealed target cannot take a click where it stands; none when it can (the front
    /// application's menus over it are sent away first).
    std::optional<SearchServiceSupport::ActivationProblem> clearWayToTarget(
        const RunningApp& target);
    /// No click counted: the browse panel stays as it is, other origins activate the owner.
    void failActivation(const RunningApp& app, bool isRightClick, ActivationOrigin origin,
                        ActivationDiagnostics& record);
    SeparatorReadings liveSeparatorReadings();
    /// Ends an activation: records the diagnostics, releases the gate, tells the browse window.
    void endActivation(const RunningApp& app, ActivationDiagnostics diagnostics,
                       ActivationOrigin origin, bool releaseGate);
};

}  // namespace tovelin
