#pragma once
// The one process-wide object through which the system reads other applications' menu-bar icons
// with the Accessibility interface. It holds whether the process is trusted (`isGranted`), the
// owner and item caches with their in-flight refresh tasks and warm-up state, the applications
// that show icons without a usable extras menu bar, the counters of the known-owner refresh and
// the automatic-move budget of the move engine. Scans, cache operations and the permission
// tracking are operations on it; the per-call scanning and cache-store objects keep their state
// here.
//
// Main thread: every member except the move gate (which brings its own lock). The frame lookups
// block the calling thread on Accessibility messages (and, for the on-screen poll, on the sleeps
// between attempts). One instance, `AccessibilityService::shared()`, created on first use; a test
// may install its own. Nothing here is persisted.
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
#include "platform/desktop/Geometry.h"
#include "platform/foundation/Uuid.h"
#include "platform/runtime/Published.h"
#include "platform/runtime/Stream.h"
#include "platform/runtime/Task.h"
#include "platform/runtime/Time.h"
#include "settings/EnumTexts.h"

namespace tovelin {

class AccessibilityService : public platform::ObservableObject {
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

    AccessibilityService();
    ~AccessibilityService() override;

    /// The one instance, created on first use.
    static std::shared_ptr<AccessibilityService> shared();
    /// Replaces the instance (tests); null forgets it, so the next use creates a fresh one.
    static void installShared(std::shared_ptr<AccessibilityService> service);

    /// Warm-up delay in seconds, and the priority by which deferred reasons are merged.
    static double warmupDelay(CacheWarmupReason reason);
    static int warmupPriority(CacheWarmupReason reason);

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

    // ---- State (read and written by the scans, caches and permission tracking) ---------------
    MenuBarAutomaticMoveGate automaticMoveGate;
    platform::Published<bool> isGranted{this, false};
    std::optional<platform::Task<void>> permissionMonitorTask;
    std::optional<platform::Task<void>> permissionPollingTask;
    std::map<platform::Uuid, platform::Stream<bool>> streamContinuations;
    std::vector<MenuBarItemPosition> menuBarItemCache;
    platform::Date menuBarItemCacheTime = kDistantPast;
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
