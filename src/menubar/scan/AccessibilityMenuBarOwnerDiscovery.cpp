// Menu-bar owner discovery: which running applications own status items at all.
#include <algorithm>

#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/ax/Accessibility.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Text.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/TaskGroup.h"

namespace tovelin {

namespace ax = platform::ax;
using Scanning = AccessibilityMenuBarScanningService;
using platform::Async;
using platform::isCancelled;
using platform::appkit::RunningApplication;

namespace {

const platform::Logger kLog{"com.tovelin.app", "AccessibilityMenuBarScanningService"};

/// Keys of the entries already added: identity strings, the first entry of a key wins.
struct OwnerList {
    std::set<std::string> keys;
    std::vector<RunningApp> entries;

    void addWhole(const RunningApp& app) {
        if (keys.insert(app.bundleId).second)
            entries.push_back(app);
    }
    void addExtras(const std::vector<MenuBarItemPosition>& items) {
        for (const auto& item : items)
            if (keys.insert(item.app.uniqueId()).second)
                entries.push_back(item.app);
    }
};

/// The pid of the first running application of a bundle, when one runs.
std::optional<int> firstProcess(std::string_view bundle) {
    auto running = RunningApplication::runningApplications(std::string(bundle));
    if (running.empty())
        return std::nullopt;
    return running.front().processIdentifier();
}

}  // namespace

Async<std::vector<RunningApp>> Scanning::listMenuBarOwners() {
    AccessibilityService& service = accessibilityService;
    if (!ax::isProcessTrusted() || isCancelled())
        co_return std::vector<RunningApp>{};

    // 1. The cache answers while it is young and not empty.
    const platform::Date start = platform::wallNow();
    if (start.timeIntervalSince(service.menuBarOwnersCacheTime) <
            service.menuBarOwnersCacheValiditySeconds &&
        !service.menuBarOwnersCache.empty()) {
        kLog.debug("Returning cached menu bar owners (%ld apps)",
                   static_cast<long>(service.menuBarOwnersCache.size()));
        co_return service.menuBarOwnersCache;
    }

    // 2. Probe every candidate for an extras menu bar, all at once.
    const std::vector<RunningApplication> candidates = candidateApps();
    kLog.debug("Scanning %ld apps for menu bar owners", static_cast<long>(candidates.size()));
    std::set<int> accessibilityOwners;
    {
        platform::TaskGroup<std::optional<int>> group;
        for (const RunningApplication& candidate : candidates) {
            const int pid = candidate.processIdentifier();
            group.addBackground([pid]() -> std::optional<int> {
                if (isCancelled())
                    return std::nullopt;
                if (ax::Element::application(pid).copyAttributeValue(ax::attribute::extrasMenuBar))
                    return pid;
                return std::nullopt;
            });
        }
        for (;;) {
            std::optional<std::optional<int>> probed = co_await group.next();
            if (!probed)
                break;
            if (isCancelled()) {
                co_await group.cancelAndDrain();
                break;
            }
            if (*probed)
                accessibilityOwners.insert(**probed);
        }
    }
    if (isCancelled())
        co_return std::vector<RunningApp>{};

    // 3. Window-server evidence: compact windows and top-bar hosts.
    std::set<int> candidatePIDs;
    for (const auto& candidate : candidates)
        candidatePIDs.insert(candidate.processIdentifier());
    std::vector<WindowBackedStatusItem> windowItems;
    std::set<int> topBarHosts;
    if (!candidatePIDs.empty()) {
        const std::optional<platform::PropertyList> windowList = readWindowList();
        windowItems = windowBackedStatusItems(windowList, candidatePIDs);
        topBarHosts = topBarHostCandidatePIDs(windowList, candidatePIDs);
    }
    std::set<int> compactOwners;
    for (const auto& item : windowItems)
        compactOwners.insert(item.pid);
    const std::map<int, platform::Rect> rightmost = rightmostWindowFrames(windowItems);
    if (!compactOwners.empty() || !topBarHosts.empty())
        kLog.debug(
            "WindowServer fallback found %ld compact owner candidate(s), %ld top-bar host "
            "candidate(s)",
            static_cast<long>(compactOwners.size()), static_cast<long>(topBarHosts.size()));
    if (isCancelled())
        co_return std::vector<RunningApp>{};

    // 4. Owners proper.
    OwnerList owners;
    std::optional<int> controlCenter;
    std::optional<int> systemUIServer;
    std::set<int> proper = accessibilityOwners;
    proper.insert(compactOwners.begin(), compactOwners.end());
    for (int pid : proper) {
        if (isCancelled())
            co_return std::vector<RunningApp>{};
        auto application = RunningApplication::withProcessIdentifier(pid);
        if (!application)
            continue;
        auto bundle = ownerBundleIdentifier(*application);
        if (!bundle)
            continue;
        if (compactOwners.contains(pid) && !accessibilityOwners.contains(pid))
            service.bundlesWithoutExtrasMenuBar.insert(*bundle);
        if (*bundle == kControlCenterBundle) {
            controlCenter = pid;
            continue;
        }
        if (*bundle == kSystemUIServerBundle) {
            systemUIServer = pid;
            continue;
        }
        std::optional<double> x;
        std::optional<double> width;
        if (auto frame = rightmost.find(pid); frame != rightmost.end()) {
            x = frame->second.minX();
            width = frame->second.width();
        }
        owners.addWhole(entry(*application, *bundle, x, width));
    }

    // 5. Top-bar hosts that are no owners yet: their precise items, else the known agents whole.
    for (int pid : topBarHosts) {
        if (proper.contains(pid))
            continue;
        if (isCancelled())
            co_return std::vector<RunningApp>{};
        auto application = RunningApplication::withProcessIdentifier(pid);
        if (!application)
            continue;
        auto bundle = ownerBundleIdentifier(*application);
        if (!bundle)
            continue;
        auto items = AccessibilityMenuExtraService::enumerateMenuExtraItems(pid, *bundle, true);
        if (!items.empty()) {
            kLog.info(
                "Top-bar host owner fallback accepted precise items bundle=%{public}s "
                "pid=%{public}d items=%{public}ld",
                *bundle, pid, static_cast<long>(items.size()));
            owners.addExtras(items);
        } else if (isKnownTopBarHostBundle(*bundle)) {
            kLog.info("Top-bar host owner fallback candidate bundle=%{public}s pid=%{public}d",
                      *bundle, pid);
            owners.addWhole(entry(*application, *bundle));
        }
    }

    // 6. The two system hosts, one entry per menu extra, in every discovery.
    struct Host {
        std::optional<int> pid;
        std::string_view bundle;
        const char* message;
    };
    const Host hosts[] = {
        {controlCenter ? controlCenter : firstProcess(kControlCenterBundle), kControlCenterBundle,
         "Expanded Control Center into %ld individual owners"},
        {systemUIServer ? systemUIServer : firstProcess(kSystemUIServerBundle),
         kSystemUIServerBundle, "Expanded SystemUIServer into %ld individual owners"},
    };
    for (const Host& host : hosts) {
        if (!host.pid || isCancelled())
            continue;
        auto items = AccessibilityMenuExtraService::enumerateMenuExtraItems(
            *host.pid, std::string(host.bundle), false);
        kLog.debug(host.message, static_cast<long>(items.size()));
        if (isCancelled())
            co_return std::vector<RunningApp>{};
        owners.addExtras(items);
    }

    // 7. Sorted by name; stored with the start date unless cancelled.
    std::vector<RunningApp> sorted = std::move(owners.entries);
    std::stable_sort(sorted.begin(), sorted.end(), [](const RunningApp& a, const RunningApp& b) {
        return platform::localizedCompare(a.name, b.name) < 0;
    });
    if (isCancelled())
        co_return std::vector<RunningApp>{};
    service.menuBarOwnersCache = sorted;
    service.menuBarOwnersCacheTime = start;
    kLog.debug("Cached %ld menu bar owners", static_cast<long>(sorted.size()));
    co_return sorted;
}

}  // namespace tovelin
