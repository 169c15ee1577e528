/*
 * Answers requests for the menu bar's owners and icons from the service's caches, or from scans
 * run as spawned tasks whose handles are stored in the service. A plain refresh tries the valid
 * cache, then a task already running, then a new scan; the item scans write the item cache
 * themselves, so the refreshes here only pass results on. The known-owner refresh skips the age
 * check, scans at once and judges the result by how many icons were cached before. Invalidation
 * ages the caches and cancels the stored tasks, and can start a warm-up or, while suppression is
 * on, leave its reason for the last matching end call.
 */
#include "menubar/scan/AccessibilityMenuBarCacheStore.h"

#include <fmt/format.h>

#include <set>

#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "platform/ax/Accessibility.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"

namespace tovelin {

namespace ax = platform::ax;
using platform::Async;
using platform::Task;
using Store = AccessibilityMenuBarCacheStore;
using Positions = std::vector<MenuBarItemPosition>;
using Owners = std::vector<RunningApp>;

namespace {

const platform::Logger kAccessibilityMenuBarCacheStoreLog{"com.tovelin.app",
                                                          "AccessibilityMenuBarCacheStore"};

// An empty list is never valid however recent its time, so a scan that found nothing does not stop
// the next caller from scanning again.
bool isValid(platform::Date time, double lifetime, bool empty) {
    return !empty && platform::wallNow().timeIntervalSince(time) < lifetime;
}

/// The scans a refresh task runs, each over the service it keeps alive until it ends.
Async<Owners> discoverOwners(std::shared_ptr<AccessibilityService> service) {
    AccessibilityMenuBarScanningService scanning(*service);
    Owners owners = co_await scanning.listMenuBarOwners();
    co_return owners;
}

// The scan stores its result in the item cache before it returns. When cancelled it stores nothing
// and returns an empty list, which is then what everyone awaiting the task receives.
Async<Positions> scanAllItems(std::shared_ptr<AccessibilityService> service) {
    AccessibilityMenuBarScanningService scanning(*service);
    Positions positions = co_await scanning.listMenuBarItemsWithPositions();
    co_return positions;
}

// Unlike the full scan, this one does not look at the cache's age first and leaves out the
// system-wide hit tests. Unless cancelled, it replaces the whole item cache with what these owners
// gave, even when that is less than before.
Async<Positions> scanKnownItems(std::shared_ptr<AccessibilityService> service, Owners owners) {
    AccessibilityMenuBarScanningService scanning(*service);
    Positions positions = co_await scanning.listKnownMenuBarItemsWithPositions(std::move(owners));
    co_return positions;
}

/// Forgets the handle once its task is over, unless an invalidation already replaced it.
template <class T>
void clearIfHolding(std::optional<Task<T>>& field, const Task<T>& task) {
    // The awaiting caller may resume after an invalidation dropped task A and another caller
    // stored task B. Comparing the handles keeps B in place, so later callers can still join it.
    if (field && *field == task)
        field.reset();
}

/// Waits out a warm-up reason's delay, then refreshes what the reason asks for.
Async<void> warmUp(std::weak_ptr<AccessibilityService> weak,
                   AccessibilityService::CacheWarmupReason reason, std::uint64_t generation) {
    using Reason = AccessibilityService::CacheWarmupReason;
    // A newer warm-up raises the generation before it stores its own handle, so an older one that
    // ends late sees a different number and leaves that handle alone.
    const auto finish = [&weak, generation] {
        if (auto service = weak.lock())
            if (service->menuBarCacheWarmupGeneration == generation)
                service->menuBarCacheWarmupTask.reset();
    };
    if (weak.expired())
        co_return;
    const double delay = AccessibilityService::warmupDelay(reason);
    if (delay > 0) {
        // The delay is cut to whole milliseconds: 0.2509 s becomes 250 and sleeps 0.25 s.
        const auto milliseconds = static_cast<long long>(delay * 1000);
        co_await platform::sleep(platform::seconds(static_cast<double>(milliseconds) / 1000));
    }
    if (platform::isCancelled()) {
        finish();
        co_return;
    }
    // The strong reference is taken only after the sleep, so a warm-up that is still waiting does
    // not keep the service alive. From here on it is held, because the refreshes work on a plain
    // reference to the service.
    auto service = weak.lock();
    if (!service)
        co_return;
    const std::string name(rawValue(reason));
    kAccessibilityMenuBarCacheStoreLog.info("Pre-warming menu bar cache (%{public}s)...", name);
    const platform::Instant started = platform::now();
    // At launch the owners are discovered first and the items scanned after them. Other reasons go
    // through the known-owner refresh, which starts from the lists already cached. Both are run
    // for the caches they fill, and the returned lists are dropped.
    if (reason == Reason::launch) {
        Owners owners = co_await service->refreshMenuBarOwners();
        Positions positions = co_await service->refreshMenuBarItems();
        (void)owners;
        (void)positions;
    } else {
        Positions positions = co_await service->refreshKnownOwnerPositions();
        (void)positions;
    }
    const std::string elapsed = fmt::format("{:.2f}", (platform::now() - started).count());
    kAccessibilityMenuBarCacheStoreLog.info("Menu bar cache pre-warmed (%{public}s) in %{public}ss",
                                            name, elapsed);
    // Released before `finish`, which locks the weak pointer again: if this was the last
    // reference, the service ends here and `finish` has nothing left to clear.
    service.reset();
    finish();
}

}  // namespace

// Finding nothing counts as 0 even when nothing was cached, and finding something without a cache
// counts as 1. The ratio is not capped: 12 found against 10 cached gives 1.2.
double Store::coverage(std::size_t found, std::size_t seeded) {
    if (found == 0)
        return 0;
    if (seeded == 0)
        return 1;
    return static_cast<double>(found) / static_cast<double>(seeded);
}

// With 10 icons cached, 7 found are accepted and 6 are not; with 3 cached, 2 give about 0.67 and
// are refused. With none cached, a single icon is enough.
bool Store::isAccepted(std::size_t found, std::size_t seeded) {
    return found > 0 && (seeded == 0 || coverage(found, seeded) >= 0.7);
}

Async<Owners> Store::refreshMenuBarOwners() {
    AccessibilityService& service = accessibilityService;
    if (!ax::isProcessTrusted())
        co_return Owners{};
    if (isValid(service.menuBarOwnersCacheTime, service.menuBarOwnersCacheValiditySeconds,
                service.menuBarOwnersCache.empty()))
        co_return service.menuBarOwnersCache;
    if (service.menuBarOwnersRefreshTask) {
        // The handle is copied before the wait because an invalidation can reset or replace the
        // field while this caller is suspended.
        Task<Owners> joined = *service.menuBarOwnersRefreshTask;
        Owners owners = co_await joined;
        co_return owners;
    }
    Task<Owners> task = platform::spawn(discoverOwners, service.retained());
    // Nothing suspends between the check for a running task and this store, so a second caller on
    // the main thread finds the handle and joins instead of starting another discovery.
    service.menuBarOwnersRefreshTask = task;
    Owners owners = co_await task;
    clearIfHolding(service.menuBarOwnersRefreshTask, task);
    co_return owners;
}

Async<Positions> Store::refreshMenuBarItems() {
    AccessibilityService& service = accessibilityService;
    if (!ax::isProcessTrusted())
        co_return Positions{};
    if (isValid(service.menuBarItemCacheTime, service.menuBarItemCacheValiditySeconds,
                service.menuBarItemCache.empty()))
        co_return service.menuBarItemCache;
    if (service.menuBarItemsRefreshTask) {
        Task<Positions> joined = *service.menuBarItemsRefreshTask;
        Positions positions = co_await joined;
        co_return positions;
    }
    Task<Positions> task = platform::spawn(scanAllItems, service.retained());
    service.menuBarItemsRefreshTask = task;
    Positions positions = co_await task;
    clearIfHolding(service.menuBarItemsRefreshTask, task);
    co_return positions;
}

Async<Positions> Store::refreshKnownOwnerPositions() {
    AccessibilityService& service = accessibilityService;
    auto& counters = service.knownOwnerRefreshDiagnostics;
    if (!ax::isProcessTrusted())
        co_return Positions{};

    // 1. The owners to scan first: the owner cache, else the owners of the cached items, else
    // a discovery.
    const std::size_t seeded = service.menuBarItemCache.size();
    // The list is used whatever its age, since invalidation changes only the cache times. The item
    // count above has to be read before any scan, because the scans overwrite the item cache they
    // are measured against.
    Owners owners = service.menuBarOwnersCache;
    if (owners.empty()) {
        // One owner per bundle, the first met in the cached items, so an application with three
        // icons is listed once.
        std::set<std::string> bundles;
        for (const auto& item : service.menuBarItemCache)
            if (bundles.insert(item.app.bundleId).second)
                owners.push_back(item.app);
    }
    if (owners.empty()) {
        Owners discovered = co_await refreshMenuBarOwners();
        owners = std::move(discovered);
    }

    // The `last…` values are cleared on each attempt, so a stage that is not reached reads 0
    // instead of an earlier attempt's number.
    counters.attemptCount += 1;
    counters.lastSeededItemCount = static_cast<int>(seeded);
    counters.lastSeededOwnerCount = static_cast<int>(owners.size());
    counters.lastFirstResultCount = 0;
    counters.lastFirstCoverage = 0;
    counters.lastRetryOwnerCount = 0;
    counters.lastRetryResultCount = 0;
    counters.lastRetryCoverage = 0;
    counters.lastOutcome = "started";

    if (owners.empty()) {
        counters.fullFallbackCount += 1;
        counters.lastOutcome = "fallback.noOwners";
        kAccessibilityMenuBarCacheStoreLog.debug(
            "Known-owner position refresh could not discover any owners; falling back to "
            "full refresh");
        Positions all = co_await refreshMenuBarItems();
        co_return all;
    }

    // 2. The first scan, shared with callers arriving meanwhile.
    if (service.menuBarKnownItemsRefreshTask) {
        // A joining caller gets the first scan's list as it is. The coverage check, the retry and
        // the recorded outcome belong to the call that started the scan.
        Task<Positions> joined = *service.menuBarKnownItemsRefreshTask;
        Positions positions = co_await joined;
        co_return positions;
    }
    Task<Positions> task = platform::spawn(scanKnownItems, service.retained(), owners);
    service.menuBarKnownItemsRefreshTask = task;
    Positions first = co_await task;
    clearIfHolding(service.menuBarKnownItemsRefreshTask, task);
    counters.lastFirstResultCount = static_cast<int>(first.size());
    counters.lastFirstCoverage = coverage(first.size(), seeded);
    if (isAccepted(first.size(), seeded)) {
        counters.acceptedCount += 1;
        counters.lastOutcome = "accepted.initial";
        co_return first;
    }

    // 3. Too little: refresh the owners and scan them once more, in this task.
    Owners refreshed = co_await refreshMenuBarOwners();
    counters.lastRetryOwnerCount = static_cast<int>(refreshed.size());
    if (refreshed.empty()) {
        counters.fullFallbackCount += 1;
        counters.lastOutcome = "fallback.ownerRefreshEmpty";
        kAccessibilityMenuBarCacheStoreLog.info(
            "Known-owner position refresh coverage too low and owner refresh returned no "
            "owners (seeded=%{public}ld refreshed=%{public}ld); falling back to full refresh",
            static_cast<long>(seeded), static_cast<long>(first.size()));
        Positions all = co_await refreshMenuBarItems();
        co_return all;
    }
    // No handle is stored for this second scan, so `cancelRefreshTasks` reaches it only through
    // the task it runs in, such as a warm-up. Its result is still measured against the count taken
    // before the first scan.
    AccessibilityMenuBarScanningService scanning(service);
    Positions retry = co_await scanning.listKnownMenuBarItemsWithPositions(refreshed);
    counters.lastRetryResultCount = static_cast<int>(retry.size());
    counters.lastRetryCoverage = coverage(retry.size(), seeded);
    if (isAccepted(retry.size(), seeded)) {
        counters.acceptedCount += 1;
        counters.lastOutcome = "accepted.afterOwnerRefresh";
        co_return retry;
    }
    counters.fullFallbackCount += 1;
    counters.lastOutcome = "fallback.lowCoverageAfterOwnerRefresh";
    kAccessibilityMenuBarCacheStoreLog.info(
        "Known-owner position refresh stayed below coverage after owner refresh "
        "(seeded=%{public}ld first=%{public}ld retry=%{public}ld); falling back to full "
        "refresh",
        static_cast<long>(seeded), static_cast<long>(first.size()),
        static_cast<long>(retry.size()));
    Positions all = co_await refreshMenuBarItems();
    co_return all;
}

// Without Accessibility permission it returns before touching a pending warm-up. It does not look
// at the suppression depth; that check is made in `invalidateMenuBarItemCaches`.
void Store::warmUpMenuBarCache(CacheWarmupReason reason) {
    AccessibilityService& service = accessibilityService;
    if (!ax::isProcessTrusted()) {
        kAccessibilityMenuBarCacheStoreLog.debug(
            "Skipping cache warmup (%{public}s) - accessibility not granted",
            std::string(rawValue(reason)));
        return;
    }
    if (service.menuBarCacheWarmupTask)
        service.menuBarCacheWarmupTask->cancel();
    const std::uint64_t generation = ++service.menuBarCacheWarmupGeneration;
    // The task gets a weak pointer because the service stores the task's handle; a strong one
    // would have the two hold each other for the whole delay.
    service.menuBarCacheWarmupTask =
        platform::spawn(warmUp, service.weak_from_this(), reason, generation);
}

// Calls nest, and each needs its own end call. A warm-up pending at this point is cancelled
// without being noted as deferred.
void Store::beginCacheWarmupSuppression() {
    AccessibilityService& service = accessibilityService;
    service.menuBarCacheWarmupSuppressionDepth += 1;
    if (service.menuBarCacheWarmupTask)
        service.menuBarCacheWarmupTask->cancel();
    service.menuBarCacheWarmupTask.reset();
}

void Store::endCacheWarmupSuppression(bool runDeferred) {
    AccessibilityService& service = accessibilityService;
    // An end without a matching begin is ignored, so the depth cannot go below zero.
    if (service.menuBarCacheWarmupSuppressionDepth < 1)
        return;
    service.menuBarCacheWarmupSuppressionDepth -= 1;
    if (service.menuBarCacheWarmupSuppressionDepth > 0)
        return;
    // Only the outermost end gets here, so its `runDeferred` decides and the inner ones have no
    // effect. The reason is taken out either way: with false it is dropped, not kept for the next
    // suppression.
    auto deferred = std::exchange(service.deferredMenuBarCacheWarmupReason, std::nullopt);
    if (runDeferred && deferred)
        warmUpMenuBarCache(*deferred);
}

void Store::cancelRefreshTasks(bool owners) {
    AccessibilityService& service = accessibilityService;
    const auto cancel = [](auto& field) {
        if (field)
            field->cancel();
        // Dropping the handle as well as cancelling makes the next refresh start a new scan
        // instead of joining one that is ending empty.
        field.reset();
    };
    if (owners)
        cancel(service.menuBarOwnersRefreshTask);
    cancel(service.menuBarItemsRefreshTask);
    cancel(service.menuBarKnownItemsRefreshTask);
    cancel(service.menuBarCacheWarmupTask);
}

void Store::invalidateMenuBarItemCaches(std::optional<CacheWarmupReason> warmUpReason) {
    AccessibilityService& service = accessibilityService;
    service.menuBarItemCacheTime = AccessibilityService::kDistantPast;
    service.menuBarOwnersCacheTime = AccessibilityService::kDistantPast;
    // This has to come before the warm-up below, because it cancels the stored warm-up too and
    // would stop the new one.
    cancelRefreshTasks(true);
    kAccessibilityMenuBarCacheStoreLog.debug("Menu bar item caches invalidated");
    if (!warmUpReason)
        return;
    if (service.menuBarCacheWarmupSuppressionDepth < 1) {
        warmUpMenuBarCache(*warmUpReason);
        return;
    }
    // One reason is kept for the whole suppression, the one with the highest priority, and on a
    // tie the latest. With priority 2 waiting, a 1 is ignored while a 2 or 3 replaces it.
    const auto& deferred = service.deferredMenuBarCacheWarmupReason;
    if (!deferred || AccessibilityService::warmupPriority(*deferred) <=
                         AccessibilityService::warmupPriority(*warmUpReason))
        service.deferredMenuBarCacheWarmupReason = warmUpReason;
}

// The owner cache and a running owner discovery are left alone, so the next scan can still start
// from the owners already known.
void Store::invalidateMenuBarItemPositionCache() {
    AccessibilityService& service = accessibilityService;
    service.menuBarItemCacheTime = AccessibilityService::kDistantPast;
    cancelRefreshTasks(false);
    kAccessibilityMenuBarCacheStoreLog.debug("Menu bar item position cache invalidated");
}

void Store::preserveFreshPositionCacheAfterManualMove() {
    AccessibilityService& service = accessibilityService;
    if (service.menuBarItemCache.empty())
        return;
    // The list itself is not changed, only dated now, so it counts as valid for a full lifetime
    // from this moment. The running scans are cancelled next, since a scan begun earlier could
    // otherwise overwrite it with its own reading; a cancelled scan does not write the cache.
    service.menuBarItemCacheTime = platform::wallNow();
    cancelRefreshTasks(false);
    // A warm-up left over from the suppression would scan again, so its reason is dropped and the
    // closing end call finds nothing to run.
    service.deferredMenuBarCacheWarmupReason.reset();
    kAccessibilityMenuBarCacheStoreLog.debug(
        "Preserved fresh menu bar item position cache after manual move");
}

}  // namespace tovelin
