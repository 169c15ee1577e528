// The per-application status-item scan and its fallbacks, ending in one position per identity.
#include <algorithm>
#include <iterator>

#include "browse/BoundedChildren.h"
#include "menubar/scan/AccessibilityMenuBarScanningService.h"
#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/AccessibilitySystemWideMenuBarScanner.h"
#include "menubar/scan/IdentityText.h"
#include "platform/ax/Accessibility.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/TaskGroup.h"

namespace tovelin {

namespace ax = platform::ax;
using Scanning = AccessibilityMenuBarScanningService;
using platform::Async;
using platform::isCancelled;
using platform::appkit::RunningApplication;
using Positions = std::vector<MenuBarItemPosition>;

namespace {

const platform::Logger kAccessibilityMenuBarItemScanLog{"com.tovelin.app",
                                                        "AccessibilityMenuBarScanningService"};

/// What one application's child task brings back.
struct ExtrasScan {
    int pid = 0;
    std::vector<Scanning::ScannedStatusItem> items;
    /// The application did not answer within the messaging time-out: its read failed only after
    /// waiting the whole time-out out. An error that comes back sooner is an ordinary failure.
    bool unanswered = false;
};

/// Whether a failed read took the messaging time-out (nobody sets another one on these elements).
/// A millisecond is allowed for the rounding of clock readings.
bool tookTheTimeOut(ax::AXError error, platform::Instant start) {
    const double waited = std::chrono::duration<double>(platform::now() - start).count();
    return error == ax::AXError::cannotComplete && waited >= ax::kDefaultMessagingTimeout - 0.001;
}

std::optional<std::string> trimmedText(const ax::Element& element, const char* attribute) {
    auto value = element.copyAttributeValue(attribute);
    if (!value)
        return std::nullopt;
    auto text = value->asString();
    if (!text)
        return std::nullopt;
    return trimmedIdentityText(*text);
}

ExtrasScan scanExtras(const RunningApplication& application) {
    ExtrasScan result;
    const int pid = application.processIdentifier();
    result.pid = pid;
    if (isCancelled())
        return result;
    const platform::Instant start = platform::now();
    auto value = ax::Element::application(pid).copyAttributeValue(ax::attribute::extrasMenuBar);
    if (!value) {
        result.unanswered = tookTheTimeOut(value.error(), start);
        return result;
    }
    auto extras = value->asElement();
    if (!extras || extras->isNull())
        return result;
    BoundedChildrenResult children =
        boundedChildren(*extras, AccessibilityMenuExtraService::kChildrenLimit);
    if (children.truncated) {
        kAccessibilityMenuBarItemScanLog.error(
            "Skipping PID %{public}d AXExtrasMenuBar scan because child enumeration was "
            "incomplete",
            pid);
        return result;
    }
    if (children.children.empty())
        return result;

    std::vector<std::optional<std::string>> rawIdentifiers;
    for (const ax::Element& child : children.children) {
        if (isCancelled())
            return {pid, {}, false};
        rawIdentifiers.push_back(trimmedText(child, ax::attribute::identifier));
    }
    const auto identifiers = Scanning::usableIdentifiers(rawIdentifiers);
    const std::optional<double> top = Scanning::primaryTop();

    for (std::size_t i = 0; i < children.children.size(); ++i) {
        if (isCancelled())
            return {pid, {}, false};
        const ax::Element& child = children.children[i];
        Scanning::ScannedStatusItem item;
        item.pid = pid;
        item.rawTitle = trimmedText(child, ax::attribute::title);
        item.rawDescription = trimmedText(child, ax::attribute::description);
        platform::Rect frame;
        if (auto position = child.copyAttributeValue(ax::attribute::position))
            if (auto point = position->asPoint()) {
                item.x = point->x;
                frame.origin = *point;
            }
        if (auto size = child.copyAttributeValue(ax::attribute::size))
            if (auto extent = size->asSize()) {
                item.width = extent->width;
                frame.size = *extent;
            }
        // Its index stays its place among the children, so its neighbours keep their identity.
        if (top && Scanning::parkedOffTheBar(frame, *top))
            continue;
        item.axIdentifier = identifiers[i];
        if (!item.axIdentifier)
            item.itemIndex = static_cast<std::int64_t>(i);
        result.items.push_back(std::move(item));
    }
    return result;
}

/// Per process, looked up once per scan: the running application, its owner bundle and the facts
/// its entries are made of.
class Owners {
  public:
    struct Owner {
        RunningApplication application;
        std::optional<std::string> bundle;
        RunningApp::ApplicationFacts facts;
    };
    const Owner* find(int pid) {
        auto [it, inserted] = owners_.try_emplace(pid);
        if (inserted)
            if (auto application = RunningApplication::withProcessIdentifier(pid))
                it->second.emplace(Owner{*application,
                                         Scanning::ownerBundleIdentifier(*application),
                                         RunningApp::facts(*application)});
        return it->second ? &*it->second : nullptr;
    }

  private:
    std::map<int, std::optional<Owner>> owners_;
};

/// The running process of a system host: the one met by an earlier stage, else the first one.
std::optional<int> hostProcess(std::optional<int> remembered, std::string_view bundle) {
    if (remembered)
        return remembered;
    auto running = RunningApplication::runningApplications(std::string(bundle));
    if (running.empty())
        return std::nullopt;
    return running.front().processIdentifier();
}

void store(std::map<std::string, MenuBarItemPosition>& positions, MenuBarItemPosition position) {
    std::string key = position.app.uniqueId();
    positions.insert_or_assign(std::move(key), std::move(position));
}

/// What a scan gathers before it merges: every candidate's Accessibility items, and for the
/// candidates that gave none, the window server's and the system-wide hit tests' evidence.
struct Evidence {
    std::vector<Scanning::ScannedStatusItem> scanned;
    /// Candidates whose read waited out the whole messaging time-out.
    std::set<int> unanswered;
    std::set<int> scannedOwners;
    std::vector<Scanning::WindowBackedStatusItem> windowItems;
    std::set<int> topBarHosts;
    Positions systemWideItems;
};

/// Every candidate's own extras menu bar, in parallel; lists joined in finishing order. None when
/// cancelled.
Async<std::optional<Evidence>> scanEveryExtrasMenuBar(
    const std::vector<RunningApplication>& candidates) {
    Evidence evidence;
    platform::TaskGroup<ExtrasScan> group;
    for (const RunningApplication& candidate : candidates)
        group.addBackground([candidate] { return scanExtras(candidate); });
    for (;;) {
        std::optional<ExtrasScan> result = co_await group.next();
        if (!result)
            break;
        if (isCancelled()) {
            co_await group.cancelAndDrain();
            co_return std::nullopt;
        }
        if (result->unanswered)
            evidence.unanswered.insert(result->pid);
        evidence.scanned.insert(evidence.scanned.end(),
                                std::make_move_iterator(result->items.begin()),
                                std::make_move_iterator(result->items.end()));
    }
    for (const auto& item : evidence.scanned)
        evidence.scannedOwners.insert(item.pid);
    co_return evidence;
}

/// The window-server evidence, from one reading of the window list: only that of the candidates
/// that gave no Accessibility items is ever used (every later stage passes over the others). Then
/// the system-wide hit tests for the owners still missing (full scans only). A process that just
/// let its read wait out the whole time-out is neither looked for nor hit-tested over its
/// windows: every hit there would cost another time-out for nothing. One whose read failed sooner
/// stays among the owners to find.
void gatherWindowEvidence(Evidence& evidence, const std::vector<RunningApplication>& candidates,
                          bool systemWideFallback,
                          const std::set<std::string>& bundlesWithoutExtrasMenuBar) {
    std::set<int> candidatePIDs;
    std::set<int> knownWindowBacked;
    for (const auto& candidate : candidates) {
        const int pid = candidate.processIdentifier();
        candidatePIDs.insert(pid);
        if (auto bundle = Scanning::ownerBundleIdentifier(candidate);
            bundle && bundlesWithoutExtrasMenuBar.contains(*bundle))
            knownWindowBacked.insert(pid);
    }
    std::vector<int> unscanned;  // ascending, as both sets
    std::set_difference(candidatePIDs.begin(), candidatePIDs.end(), evidence.scannedOwners.begin(),
                        evidence.scannedOwners.end(), std::back_inserter(unscanned));
    std::optional<Scanning::WindowList> windowList;
    if (!unscanned.empty())
        windowList = Scanning::readWindowList();
    evidence.windowItems = Scanning::windowBackedStatusItems(windowList, unscanned);
    evidence.topBarHosts = Scanning::topBarHostCandidatePIDs(windowList, unscanned);
    if (!systemWideFallback)
        return;

    std::set<int> toFind = knownWindowBacked;
    std::vector<platform::Rect> unansweredFrames;
    for (const auto& item : evidence.windowItems) {
        toFind.insert(item.pid);
        if (evidence.unanswered.contains(item.pid))
            unansweredFrames.push_back(item.frame);
    }
    toFind.insert(evidence.topBarHosts.begin(), evidence.topBarHosts.end());
    for (int pid : evidence.scannedOwners)
        toFind.erase(pid);
    for (int pid : evidence.unanswered)
        toFind.erase(pid);
    if (toFind.empty())
        return;
    const Scanning::SystemWideParameters parameters = Scanning::systemWideParameters();
    evidence.systemWideItems = AccessibilitySystemWideMenuBarScanner::scanMenuBarItems(
        toFind, parameters.step, parameters.lineYOffset, unansweredFrames);
}

/// The merge of a scan's evidence into one position per identity, stage by stage; each stage
/// answers false when the scan was cancelled meanwhile. The system hosts met on the way are kept
/// for the last stage, which expands them into their menu extras.
class Merge {
  public:
    explicit Merge(std::set<std::string>& bundlesWithoutExtrasMenuBar)
        : bundlesWithoutExtrasMenuBar_(bundlesWithoutExtrasMenuBar) {}

    /// Accessibility items, merged by identity.
    bool accessibilityItems(const std::vector<Scanning::ScannedStatusItem>& scanned) {
        for (const Scanning::ScannedStatusItem& item : scanned) {
            if (isCancelled())
                return false;
            const Owners::Owner* owner = owners_.find(item.pid);
            if (!owner)
                continue;
            std::optional<std::string> bundle = owner->bundle;
            if (!bundle)
                bundle = Scanning::bundleIdentifier(item.axIdentifier);
            if (!bundle || rememberHost(*bundle, item.pid))
                continue;
            Scanning::ItemIdentity id = Scanning::identity(item, *bundle, item.width);
            RunningApp app = Scanning::entry(owner->facts, *bundle, item.x, item.width,
                                             id.menuExtraIdentifier, id.statusItemIndex);
            const std::string key = app.uniqueId();
            auto stored = positions_.find(key);
            if (stored == positions_.end()) {
                positions_.emplace(key, MenuBarItemPosition{std::move(app), item.x, item.width});
                continue;
            }
            const double x = std::min(stored->second.x, item.x);
            const double width = std::max(stored->second.width, item.width);
            Scanning::ItemIdentity merged = Scanning::identity(item, *bundle, width);
            stored->second = {Scanning::entry(owner->facts, *bundle, x, width,
                                              merged.menuExtraIdentifier, merged.statusItemIndex),
                              x, width};
        }
        return true;
    }

    /// Top-bar hosts that gave no items of their own: their "AXMenuBar".
    bool topBarHosts(const Evidence& evidence) {
        for (int pid : evidence.topBarHosts) {
            if (evidence.scannedOwners.contains(pid))
                continue;
            if (isCancelled())
                return false;
            const Owners::Owner* owner = owners_.find(pid);
            if (!owner || !owner->bundle || rememberHost(*owner->bundle, pid))
                continue;
            auto items =
                AccessibilityMenuExtraService::enumerateMenuExtraItems(pid, *owner->bundle, true);
            kAccessibilityMenuBarItemScanLog.debug(
                "Top-bar host AXMenuBar fallback bundle=%{public}s pid=%{public}d "
                "items=%{public}ld",
                *owner->bundle, pid, static_cast<long>(items.size()));
            if (items.empty()) {
                if (Scanning::isKnownTopBarHostBundle(*owner->bundle))
                    bundlesWithoutExtrasMenuBar_.insert(*owner->bundle);
                continue;
            }
            for (auto& item : items)
                store(positions_, std::move(item));
        }
        return true;
    }

    /// Compact windows of the owners that gave no Accessibility items.
    bool windowBackedItems(const Evidence& evidence) {
        const std::optional<double> top = Scanning::primaryTop();
        for (const Scanning::WindowBackedStatusItem& window : evidence.windowItems) {
            if (evidence.scannedOwners.contains(window.pid))
                continue;
            if (isCancelled())
                return false;
            const Owners::Owner* owner = owners_.find(window.pid);
            if (!owner || !owner->bundle || rememberHost(*owner->bundle, window.pid))
                continue;
            bundlesWithoutExtrasMenuBar_.insert(*owner->bundle);
            // Counted in its owner's window order all the same, so its neighbours keep theirs.
            if (top && Scanning::parkedOffTheBar(window.frame, *top))
                continue;
            const double x = window.frame.minX();
            const double width = window.frame.width();
            store(positions_, {Scanning::entry(owner->facts, *owner->bundle, x, width, std::nullopt,
                                               window.fallbackIndex),
                               x, width});
        }
        return true;
    }

    /// System-wide hits fill gaps only.
    bool systemWideItems(const Evidence& evidence) {
        for (const MenuBarItemPosition& item : evidence.systemWideItems) {
            if (isCancelled())
                return false;
            Scanning::mergeSystemWideItem(item, positions_);
        }
        return true;
    }

    /// Control Center, then SystemUIServer, into their menu extras, in every scan.
    bool systemHosts() {
        struct Host {
            std::optional<int> pid;
            std::string_view bundle;
            const char* message;
        };
        const Host hosts[] = {
            {hostProcess(controlCenter_, Scanning::kControlCenterBundle),
             Scanning::kControlCenterBundle, "Expanded Control Center into %ld individual items"},
            {hostProcess(systemUIServer_, Scanning::kSystemUIServerBundle),
             Scanning::kSystemUIServerBundle, "Expanded SystemUIServer into %ld individual items"},
        };
        for (const Host& host : hosts) {
            if (isCancelled())
                return false;
            if (!host.pid)
                continue;
            auto items = AccessibilityMenuExtraService::enumerateMenuExtraItems(
                *host.pid, std::string(host.bundle), false);
            kAccessibilityMenuBarItemScanLog.debug(host.message, static_cast<long>(items.size()));
            for (auto& item : items)
                store(positions_, std::move(item));
        }
        return true;
    }

    /// Left to right (ordered by reference, then each position moved once).
    Positions leftToRight() {
        std::vector<MenuBarItemPosition*> ordered;
        ordered.reserve(positions_.size());
        for (auto& [key, position] : positions_)
            ordered.push_back(&position);
        std::stable_sort(
            ordered.begin(), ordered.end(),
            [](const MenuBarItemPosition* a, const MenuBarItemPosition* b) { return a->x < b->x; });
        Positions result;
        result.reserve(ordered.size());
        for (MenuBarItemPosition* position : ordered)
            result.push_back(std::move(*position));
        return result;
    }

  private:
    /// A system host's process, kept for the last stage instead of being listed itself.
    bool rememberHost(std::string_view bundle, int pid) {
        if (bundle == Scanning::kControlCenterBundle) {
            controlCenter_ = pid;
            return true;
        }
        if (bundle == Scanning::kSystemUIServerBundle) {
            systemUIServer_ = pid;
            return true;
        }
        return false;
    }

    std::set<std::string>& bundlesWithoutExtrasMenuBar_;
    Owners owners_;
    std::map<std::string, MenuBarItemPosition> positions_;
    std::optional<int> controlCenter_;
    std::optional<int> systemUIServer_;
};

}  // namespace

std::vector<Scanning::ScannedStatusItem> Scanning::scanExtrasMenuBar(
    const RunningApplication& application) {
    return scanExtras(application).items;
}

Async<Positions> Scanning::listMenuBarItemsWithPositions() {
    AccessibilityService& service = accessibilityService;
    if (!ax::isProcessTrusted()) {
        kAccessibilityMenuBarItemScanLog.error(
            "listMenuBarItemsWithPositions: Not trusted for Accessibility");
        co_return Positions{};
    }
    if (isCancelled())
        co_return Positions{};
    const platform::Date start = platform::wallNow();
    const std::uint64_t layout = service.barLayoutGeneration;
    if (start.timeIntervalSince(service.menuBarItemCacheTime) <
            service.menuBarItemCacheValiditySeconds &&
        !service.menuBarItemCache.empty()) {
        kAccessibilityMenuBarItemScanLog.debug("Returning cached menu bar items (%ld items)",
                                               static_cast<long>(service.menuBarItemCache.size()));
        co_return service.menuBarItemCache;
    }
    Positions positions = co_await scanCandidateApps(candidateApps(), true);
    if (isCancelled())
        co_return Positions{};
    service.menuBarItemCache = positions;
    service.menuBarItemCacheTime = start;
    service.menuBarItemCacheLayoutGeneration = layout;
    co_return positions;
}

Async<Positions> Scanning::listKnownMenuBarItemsWithPositions(std::vector<RunningApp> owners) {
    AccessibilityService& service = accessibilityService;
    if (!ax::isProcessTrusted()) {
        kAccessibilityMenuBarItemScanLog.error(
            "listKnownMenuBarItemsWithPositions: Not trusted for Accessibility");
        co_return Positions{};
    }
    if (isCancelled())
        co_return Positions{};
    const platform::Date start = platform::wallNow();
    const std::uint64_t layout = service.barLayoutGeneration;
    Positions positions = co_await scanCandidateApps(candidateApps(owners), false);
    if (isCancelled())
        co_return Positions{};
    service.menuBarItemCache = positions;
    service.menuBarItemCacheTime = start;
    service.menuBarItemCacheLayoutGeneration = layout;
    co_return positions;
}

Async<Positions> Scanning::scopedMenuBarItemsWithPositions(std::vector<RunningApp> owners) {
    if (!ax::isProcessTrusted()) {
        kAccessibilityMenuBarItemScanLog.error(
            "scopedMenuBarItemsWithPositions: Not trusted for Accessibility");
        co_return Positions{};
    }
    if (isCancelled())
        co_return Positions{};
    Positions positions = co_await scanCandidateApps(candidateApps(owners), false);
    co_return positions;
}

Async<Positions> Scanning::scanCandidateApps(std::vector<RunningApplication> candidates,
                                             bool systemWideFallback) {
    AccessibilityService& service = accessibilityService;
    if (candidates.empty()) {
        kAccessibilityMenuBarItemScanLog.debug(
            "No candidate apps available for menu bar item scan");
        co_return Positions{};
    }
    if (isCancelled())
        co_return Positions{};
    kAccessibilityMenuBarItemScanLog.debug(
        "Scanning %ld candidate apps for menu bar positions "
        "(systemWideFallback=%{bool,public}d)",
        static_cast<long>(candidates.size()), systemWideFallback);

    std::optional<Evidence> evidence = co_await scanEveryExtrasMenuBar(candidates);
    if (!evidence || isCancelled())
        co_return Positions{};
    gatherWindowEvidence(*evidence, candidates, systemWideFallback,
                         service.bundlesWithoutExtrasMenuBar);
    if (isCancelled())
        co_return Positions{};
    kAccessibilityMenuBarItemScanLog.debug(
        "Scanned candidate apps in parallel, found %ld menu bar items",
        static_cast<long>(evidence->scanned.size()));

    Merge merge{service.bundlesWithoutExtrasMenuBar};
    if (!merge.accessibilityItems(evidence->scanned) || !merge.topBarHosts(*evidence) ||
        !merge.windowBackedItems(*evidence) || !merge.systemWideItems(*evidence) ||
        !merge.systemHosts())
        co_return Positions{};
    Positions result = merge.leftToRight();
    if (isCancelled())
        co_return Positions{};
    const auto hidden = std::count_if(result.begin(), result.end(),
                                      [](const MenuBarItemPosition& p) { return p.x < 0; });
    kAccessibilityMenuBarItemScanLog.debug("Found %ld apps with menu bar items (%ld hidden)",
                                           static_cast<long>(result.size()),
                                           static_cast<long>(hidden));
    co_return result;
}

}  // namespace tovelin
