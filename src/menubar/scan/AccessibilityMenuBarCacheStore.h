#pragma once
// The cache operations of the Accessibility service: the owner cache (10 s) and the item cache
// (5 s), refreshes that callers arriving at the same time share through stored task handles, the
// known-owner refresh that scans only the owners already known while they still show at least
// 70 % of the icons seen before, the warm-up after the icons were shown, hidden or restructured,
// its suppression during moves, and invalidation.
//
// Made per call over the shared service (a non-owning reference); all state lives in the service,
// so nothing that outlives the call may hold a store. Main thread only. The refreshes suspend;
// other main-loop work, further refreshes and invalidations included, runs meanwhile. An
// invalidation cancels the in-flight tasks and dates the caches in the distant past but keeps the
// lists, so code that reads them directly keeps seeing the last known icons.
#include <vector>

#include "menubar/scan/AccessibilityService.h"
#include "platform/runtime/Task.h"

namespace tovelin {

class AccessibilityMenuBarCacheStore {
  public:
    using CacheWarmupReason = AccessibilityService::CacheWarmupReason;

    explicit AccessibilityMenuBarCacheStore(AccessibilityService& service)
        : accessibilityService(service) {}

    /// The owners: the valid owner cache, else the in-flight discovery, else a new one.
    platform::Async<std::vector<RunningApp>> refreshMenuBarOwners();
    /// Every icon: the valid item cache, else the in-flight full scan, else a new one.
    platform::Async<std::vector<MenuBarItemPosition>> refreshMenuBarItems();
    /// The known owners' icons, or every icon when that covers too little.
    platform::Async<std::vector<MenuBarItemPosition>> refreshKnownOwnerPositions();

    /// Replaces any pending warm-up with one that waits the reason's delay, then refreshes.
    void warmUpMenuBarCache(CacheWarmupReason reason);
    void beginCacheWarmupSuppression();
    void endCacheWarmupSuppression(bool runDeferred);
    void invalidateMenuBarItemCaches(std::optional<CacheWarmupReason> warmUpReason);
    void invalidateMenuBarItemPositionCache();
    void preserveFreshPositionCacheAfterManualMove();

    /// Coverage of a scan that found `found` items against `seeded` cached ones.
    static double coverage(std::size_t found, std::size_t seeded);
    /// Non-empty, and no cache to compare with or at least 70 % of it.
    static bool isAccepted(std::size_t found, std::size_t seeded);

    AccessibilityService& accessibilityService;

  private:
    void cancelRefreshTasks(bool owners);
};

}  // namespace tovelin
