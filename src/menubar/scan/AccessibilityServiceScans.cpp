// The service's doors onto the per-call scanning service and cache store.
#include "menubar/scan/AccessibilityMenuBarCacheStore.h"
#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityService.h"

namespace tovelin {

using platform::Async;
using Positions = std::vector<MenuBarItemPosition>;
using Owners = std::vector<RunningApp>;

std::shared_ptr<AccessibilityService> AccessibilityService::retained() {
    if (auto owned = weak_from_this().lock())
        return owned;
    // The aliasing constructor with an empty owner gives a pointer to this object without a
    // control block. Releasing it deletes nothing, and it cannot extend the object's life, so the
    // caller must keep such a service alive until the coroutine has finished.
    return std::shared_ptr<AccessibilityService>(std::shared_ptr<void>(), this);
}

Async<Owners> AccessibilityService::refreshMenuBarOwners() {
    // `keep` sits in the coroutine frame and so holds a shared service across the suspension,
    // while the store works through a plain reference to it. It is declared before the store and
    // therefore destroyed after it; keep that order.
    auto keep = retained();
    AccessibilityMenuBarCacheStore store(*this);
    Owners owners = co_await store.refreshMenuBarOwners();
    co_return owners;
}

Async<Positions> AccessibilityService::refreshMenuBarItems() {
    auto keep = retained();
    AccessibilityMenuBarCacheStore store(*this);
    Positions positions = co_await store.refreshMenuBarItems();
    co_return positions;
}

Async<Positions> AccessibilityService::refreshKnownOwnerPositions() {
    auto keep = retained();
    AccessibilityMenuBarCacheStore store(*this);
    Positions positions = co_await store.refreshKnownOwnerPositions();
    co_return positions;
}

void AccessibilityService::warmUpMenuBarCache(CacheWarmupReason reason) {
    // The temporary store is gone at the end of this statement, so whatever must outlast the call
    // has to live in the service. Nothing suspends here, hence no `keep`.
    AccessibilityMenuBarCacheStore(*this).warmUpMenuBarCache(reason);
}

void AccessibilityService::beginCacheWarmupSuppression() {
    AccessibilityMenuBarCacheStore(*this).beginCacheWarmupSuppression();
}

void AccessibilityService::endCacheWarmupSuppression(bool runDeferred) {
    AccessibilityMenuBarCacheStore(*this).endCacheWarmupSuppression(runDeferred);
}

void AccessibilityService::invalidateMenuBarItemCaches(
    std::optional<CacheWarmupReason> warmUpReason) {
    // An empty reason is passed on as it is; the store decides what follows from it.
    AccessibilityMenuBarCacheStore(*this).invalidateMenuBarItemCaches(warmUpReason);
}

void AccessibilityService::invalidateMenuBarItemPositionCache() {
    AccessibilityMenuBarCacheStore(*this).invalidateMenuBarItemPositionCache();
}

void AccessibilityService::preserveFreshPositionCacheAfterManualMove() {
    AccessibilityMenuBarCacheStore(*this).preserveFreshPositionCacheAfterManualMove();
}

Async<Owners> AccessibilityService::listMenuBarOwners() {
    // The list functions go straight to a scanning object, whereas the refresh functions go
    // through the cache store. The lifetime rule is the same: the service must outlive the scan
    // that refers to it.
    auto keep = retained();
    AccessibilityMenuBarScanningService scanning(*this);
    Owners owners = co_await scanning.listMenuBarOwners();
    co_return owners;
}

Async<Positions> AccessibilityService::listMenuBarItemsWithPositions() {
    auto keep = retained();
    AccessibilityMenuBarScanningService scanning(*this);
    Positions positions = co_await scanning.listMenuBarItemsWithPositions();
    co_return positions;
}

// The owners are taken by value, so the list lives in the coroutine frame and the caller's own may
// change or vanish while the scan is suspended. A reference parameter could dangle.
Async<Positions> AccessibilityService::listKnownMenuBarItemsWithPositions(Owners owners) {
    auto keep = retained();
    AccessibilityMenuBarScanningService scanning(*this);
    Positions positions = co_await scanning.listKnownMenuBarItemsWithPositions(std::move(owners));
    co_return positions;
}

Async<Positions> AccessibilityService::scopedMenuBarItemsWithPositions(Owners owners) {
    auto keep = retained();
    AccessibilityMenuBarScanningService scanning(*this);
    Positions positions = co_await scanning.scopedMenuBarItemsWithPositions(std::move(owners));
    co_return positions;
}

}  // namespace tovelin
