#pragma once
// The one process-wide object through which the system reads other applications' menu-bar icons
// with the Accessibility interface. It holds whether the process is trusted (`isGranted`), the
// owner and item caches with their in-flight refresh tasks and warm-up state, the applications
// that show icons without a usable extras menu bar, the counters of the known-owner refresh and
// the automatic-move budget of the move engine. Scans (AccessibilityMenuBarScanningService) and
// cache operations (AccessibilityMenuBarCacheStore) are carried out by per-call objects that keep
// their state here; the service offers them to its callers.
//
// Main thread: every member except the move gate (which brings its own lock). The frame lookups
// block the calling thread on Accessibility messages (and, for the on-screen poll, on the sleeps
// between attempts). One instance, `AccessibilityService::shared()`, made on first use through the
// registry by `make()`, which also starts the permission tracking: a monitor of the system's trust
// notification (re-checked 0.25 s after each) and, when untrusted at creation, a poll every 0.5 s
// for 10 s and every 2 s after that, until trusted or after 300 s. Both tasks hold the service
// weakly. A service made by its constructor alone tracks nothing (tests of the lookups). Every
// scan, refresh and warm-up asks for the trust itself when it starts. Nothing here is persisted.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "menubar/move/MenuBarAutomaticMoveGate.h"
#include "menubar/scan/MenuBarItemPosition.h"
#include "menubar/scan/RunningApp.h"
#include "platform/foundation/Uuid.h"
#include "platform/geometry/Geometry.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Published.h"
#include "platform/runtime/Stream.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"
#include "settings/EnumTexts.h"

namespace tovelin {

class AccessibilityService : public platform::ObservableObject,
                             public std::enable_shared_from_this<AccessibilityService> {
  public:
    using MenuBarItemPosition = tovelin::MenuBarItemPosition;

    /// Why a cache warm-up is asked for; each reason fixes a delay and a merge priority.
    enum class CacheWarmupReason { launch, reveal, conceal, structuralChange };

    /// Counters and last outcome of the known-owner position refresh.
    struct KnownOwnerRefreshDiagnostics {
        int attemptCount = 0;
        int acceptedCount = 0;
        int fullFallbackCount = 0;
        std::string lastOutcome = "idle";
        int lastSeededItemCount = 0;
        int lastSeededOwnerCount = 0;
        int lastFirstResultCount = 0;
        double lastFirstCoverage = 0.0;
        int lastRetryOwnerCount = 0;
        int lastRetryResultCount = 0;
        double lastRetryCoverage = 0.0;

        bool operator==(const KnownOwnerRefreshDiagnostics&) const = default;
    };

    /// The two answers of the move-target safety check; `exact` is never true without `safe`.
    struct MoveResolutionSafety {
        bool safe = false;
        bool exact = false;
        bool operator==(const MoveResolutionSafety&) const = default;
    };

    /// The system's notification that some process's Accessibility trust changed.
    static constexpr const char* accessibilityTrustNotification = "com.apple.accessibility.api";
    /// Posted in-process after icons were moved.
    static constexpr const char* menuBarIconsDidChangeNotification =
        "com.tovelin.menuBarIconsDidChange";
    /// The date of a cache that was never filled or was invalidated.
    static constexpr platform::Date kDistantPast{-63114076800.0};

    /// The URL of the Accessibility privacy pane of System Settings.
    static constexpr const char* accessibilitySettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

    AccessibilityService();
    ~AccessibilityService() override;

    /// A service with its permission tracking started (needs a main loop).
    static std::shared_ptr<AccessibilityService> make();
    /// The one instance, made by `make()` on first use (tests install theirs in the registry).
    static std::shared_ptr<AccessibilityService> shared();

    /// A reference that keeps the service alive for the length of a call: shared ownership
    /// when it has an owner, else a non-owning one (a service on the stack outlives its calls).
    std::shared_ptr<AccessibilityService> retained();

    /// Warm-up delay in seconds, and the priority by which deferred reasons are merged.
    static double warmupDelay(CacheWarmupReason reason);
    static int warmupPriority(CacheWarmupReason reason);

    // ---- Permission ----------------------------------------------------------------------
    /// A stream of trust changes (unbounded buffer); with `includeCurrent` the current value
    /// comes first. It leaves `streamContinuations` when its consumer stops or it finishes.
    platform::Stream<bool> permissionChanges(bool includeCurrent);
    /// Whether the process is trusted now; with `prompt` the system's prompt may appear. Only
    /// ever turns `isGranted` to true.
    bool requestAccessibility(bool prompt);
    /// Whether the Accessibility privacy pane could be opened.
    bool openAccessibilitySettings();

    // ---- Caches, refreshes and warm-up (AccessibilityMenuBarCacheStore) ----------------------
    platform::Async<std::vector<RunningApp>> refreshMenuBarOwners();
    platform::Async<std::vector<MenuBarItemPosition>> refreshMenuBarItems();
    platform::Async<std::vector<MenuBarItemPosition>> refreshKnownOwnerPositions();
    /// The warm-up task holds the service weakly: a service without shared ownership skips it.
    void warmUpMenuBarCache(CacheWarmupReason reason);
    /// Every begin is followed by exactly one end.
    void beginCacheWarmupSuppression();
    void endCacheWarmupSuppression(bool runDeferred);
    void invalidateMenuBarItemCaches(std::optional<CacheWarmupReason> warmUpReason = std::nullopt);
    void invalidateMenuBarItemPositionCache();
    void preserveFreshPositionCacheAfterManualMove();

    // ---- Scans (AccessibilityMenuBarScanningService) ------------------------------------------
    platform::Async<std::vector<RunningApp>> listMenuBarOwners();
    platform::Async<std::vector<MenuBarItemPosition>> listMenuBarItemsWithPositions();
    platform::Async<std::vector<MenuBarItemPosition>> listKnownMenuBarItemsWithPositions(
        std::vector<RunningApp> owners);
    platform::Async<std::vector<MenuBarItemPosition>> scopedMenuBarItemsWithPositions(
        std::vector<RunningApp> owners);

    // ---- Lookups of one icon -----------------------------------------------------------------
    /// The frame (Accessibility coordinates) of the owner's status item that the identity parts
    /// select; none when the owner, its extras menu bar or a readable item cannot be found, or
    /// its child list is partial.
    std::optional<platform::Rect> getMenuBarIconFrame(const std::string& bundleID,
                                                      const std::optional<std::string>& menuExtraId,
                                                      std::optional<std::int64_t> statusItemIndex,
                                                      std::optional<double> preferredCenterX);

    /// Polls the frame until its centre is on a screen and it held still for 0.08 s, at most
    /// `attempts` times (at least 1); an off-screen frame waits `delay` before the next attempt.
    /// Blocks the calling thread.
    std::optional<platform::Rect> getMenuBarIconFrameOnScreen(
        const std::string& bundleID, const std::optional<std::string>& menuExtraId,
        std::optional<std::int64_t> statusItemIndex, std::optional<double> preferredCenterX,
        double delay, int attempts);

    /// Whether a move may drag the icon the identity names: safe only when it names exactly one
    /// live icon.
    MoveResolutionSafety actionableMoveResolutionSafety(
        const std::string& bundleID, const std::optional<std::string>& menuExtraId,
        std::optional<std::int64_t> statusItemIndex, std::optional<double> preferredCenterX);

    /// The state of the layer in a few lines for support reports; no trailing newline.
    std::string diagnosticsText() const;

    /// Forgets the icons and the owner entry of an application that quit, unless another process
    /// of its bundle still runs: the caches must not offer an icon whose place a neighbour has
    /// taken. `make()` calls it for every application that quits.
    void forgetQuitOwner(const std::string& bundleId);

    // ---- State (read and written by the scans, caches and permission tracking) ---------------
    MenuBarAutomaticMoveGate automaticMoveGate;
    platform::Published<bool> isGranted{this, false};
    std::optional<platform::Task<void>> permissionMonitorTask;
    std::optional<platform::Task<void>> permissionPollingTask;
    std::map<platform::Uuid, platform::Stream<bool>> streamContinuations;
    std::vector<MenuBarItemPosition> menuBarItemCache;
    platform::Date menuBarItemCacheTime = kDistantPast;
    /// Counts the changes of our separators' lengths, each of which moves the icons left of
    /// them: the hidden icons shown or hidden, a separator lengthened for a moment.
    std::uint64_t barLayoutGeneration = 0;
    /// `barLayoutGeneration` when the positions in `menuBarItemCache` began to be read.
    std::uint64_t menuBarItemCacheLayoutGeneration = 0;
    double menuBarItemCacheValiditySeconds = 5.0;
    std::vector<RunningApp> menuBarOwnersCache;
    platform::Date menuBarOwnersCacheTime = kDistantPast;
    double menuBarOwnersCacheValiditySeconds = 10.0;
    std::optional<platform::Task<std::vector<RunningApp>>> menuBarOwnersRefreshTask;
    std::optional<platform::Task<std::vector<MenuBarItemPosition>>> menuBarItemsRefreshTask;
    std::optional<platform::Task<std::vector<MenuBarItemPosition>>> menuBarKnownItemsRefreshTask;
    std::optional<platform::Task<void>> menuBarCacheWarmupTask;
    int menuBarCacheWarmupSuppressionDepth = 0;
    std::optional<CacheWarmupReason> deferredMenuBarCacheWarmupReason;
    std::set<std::string> bundlesWithoutExtrasMenuBar;
    KnownOwnerRefreshDiagnostics knownOwnerRefreshDiagnostics;
    /// Which warm-up `menuBarCacheWarmupTask` holds: a warm-up that ends clears the handle only
    /// while it still holds that warm-up, so a newer one stays cancellable.
    std::uint64_t menuBarCacheWarmupGeneration = 0;

  private:
    void startPermissionTracking();
    void startForgettingQuitOwners();
    platform::ObserverToken quitObserver_;
    /// Sets `isGranted` and tells every open stream.
    void publishTrust(bool trusted);
    static platform::Async<void> monitorPermission(
        std::weak_ptr<AccessibilityService> weak,
        platform::Stream<platform::Notification> notifications);
    static platform::Async<void> pollPermission(std::weak_ptr<AccessibilityService> weak);
    static platform::Async<void> forgetStream(std::weak_ptr<AccessibilityService> weak,
                                              platform::Uuid id);
};

template <>
struct EnumTexts<AccessibilityService::CacheWarmupReason> {
    using Reason = AccessibilityService::CacheWarmupReason;
    static constexpr std::string_view typeName = "CacheWarmupReason";
    static constexpr std::array<std::pair<Reason, std::string_view>, 4> cases{{
        {Reason::launch, "launch"},
        {Reason::reveal, "reveal"},
        {Reason::conceal, "conceal"},
        {Reason::structuralChange, "structuralChange"},
    }};
};

}  // namespace tovelin
