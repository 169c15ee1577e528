// Menu-bar owner discovery: which running applications own status items at all.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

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

const platform::Logger kAccessibilityMenuBarOwnerDiscoveryLog{
    "com.tovelin.app", "AccessibilityMenuBarScanningService"};

/// Pids in ascending order, each once: a crowd's hundreds are looked up by a binary search over
/// one block instead of a walk down a tree's nodes.
using PidList = std::vector<int>;

bool hasPid(const PidList& pids, int pid) {
    return std::binary_search(pids.begin(), pids.end(), pid);
}

/// The entries in the order they were added, each with its key (its identity): the first entry of
/// a key wins. The keys are compared once every entry is in, as views of the entries' own texts, so
/// that an owner's key costs no copy.
class OwnerList {
  public:
    void reserve(std::size_t count) {
        entries_.reserve(count);
        extras_.reserve(count);
    }
    void addWhole(RunningApp app) {
        entries_.push_back(std::move(app));
        extras_.push_back(false);
    }
    void addExtras(std::vector<MenuBarItemPosition> items) {
        for (auto& item : items) {
            identities_.push_back(item.app.uniqueId());
            entries_.push_back(std::move(item.app));
            extras_.push_back(true);
        }
    }

    /// The first entry of each key, in their order.
    std::vector<RunningApp> distinct() && {
        // Hashed: the keys share long prefixes, which an ordered set compares over at every level
        // of its tree. Every key is taken before any entry moves (a moved text is no longer there).
        std::unordered_set<std::string_view> seen;
        seen.reserve(entries_.size());
        std::vector<char> kept(entries_.size(), 0);
        std::size_t identity = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::string_view key =
                extras_[i] ? std::string_view(identities_[identity++]) : entries_[i].bundleId;
            kept[i] = seen.insert(key).second;
        }
        std::vector<RunningApp> out;
        out.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (kept[i])
                out.push_back(std::move(entries_[i]));
        return out;
    }

  private:
    std::vector<RunningApp> entries_;
    std::vector<bool> extras_;             // per entry: one of an owner's menu extras
    std::vector<std::string> identities_;  // the extras' identities, in their order
};

/// A running owner as the later steps look it up by pid: its application, its facts and its owner
/// bundle.
struct LiveOwner {
    const RunningApplication* application = nullptr;
    std::optional<RunningApplication> lookedUp;  // when it was no candidate
    RunningApp::ApplicationFacts facts;
    std::string bundle;
};

/// The candidates by pid. A pid's running application is its candidate's handle while the process
/// runs (one look at it gives that and the facts), the workspace's lookup otherwise; none once it
/// quit, or without an owner bundle.
class Candidates {
  public:
    explicit Candidates(const std::vector<RunningApplication>& candidates) {
        byPid_.reserve(candidates.size());
        for (const RunningApplication& candidate : candidates)
            if (!candidate.controlSocket())
                byPid_.push_back({candidate.processIdentifier(), &candidate});
        // Stable: the first candidate of a pid stays the first of its pid.
        std::stable_sort(byPid_.begin(), byPid_.end(),
                         [](const ByPid& a, const ByPid& b) { return a.pid < b.pid; });
    }

    std::optional<LiveOwner> owner(int pid) const {
        LiveOwner owner;
        std::optional<RunningApp::ApplicationFacts> facts;
        if (auto it = std::lower_bound(byPid_.begin(), byPid_.end(), pid,
                                       [](const ByPid& entry, int key) { return entry.pid < key; });
            it != byPid_.end() && it->pid == pid) {
            owner.application = it->application;
            facts = RunningApp::factsWhileRunning(*owner.application);
        } else if ((owner.lookedUp = RunningApplication::withProcessIdentifier(pid))) {
            owner.application = &*owner.lookedUp;
            facts = RunningApp::facts(*owner.application);
        }
        if (!facts)
            return std::nullopt;
        auto bundle = Scanning::ownerBundleIdentifier(*owner.application, *facts);
        if (!bundle)
            return std::nullopt;
        owner.facts = std::move(*facts);
        owner.bundle = std::move(*bundle);
        return owner;
    }

  private:
    /// By ascending pid, in one block: a crowd's hundreds are found by a binary search.
    struct ByPid {
        int pid;
        const RunningApplication* application;
    };
    std::vector<ByPid> byPid_;
};

/// The pid of the first running application of a bundle, when one runs.
std::optional<int> firstProcess(std::string_view bundle) {
    auto running = RunningApplication::runningApplications(std::string(bundle));
    if (running.empty())
        return std::nullopt;
    return running.front().processIdentifier();
}

/// The probes of one discovery, one per candidate: the probe reads the candidate's extras menu
/// bar on a background thread unless the discovery was cancelled, and the candidate is an owner
/// when the read succeeds. The candidates are taken in turn by background runners, so a probe
/// costs a counter instead of a hand-off to a worker and a wake of the main thread: while
/// candidates are left a runner keeps one more runner queued, which the worker pool starts only
/// when the running ones block (a slow or hung owner) or stall. So the owners that do not answer
/// still wait out their time-outs side by side, as one child per candidate would.
class ExtrasMenuBarProbes : public std::enable_shared_from_this<ExtrasMenuBarProbes> {
  public:
    explicit ExtrasMenuBarProbes(std::vector<int> pids)
        : pids_(std::move(pids)), answered_(pids_.size(), 0) {}

    /// The candidates that answer for an extras menu bar; none when cancelled.
    static Async<PidList> probe(std::vector<int> pids) {
        auto probes = std::make_shared<ExtrasMenuBarProbes>(std::move(pids));
        platform::TaskGroup<void> group;
        probes->group_ = &group;
        if (!probes->pids_.empty()) {
            probes->spareQueued_ = true;
            probes->addRunner();
        }
        co_await group.waitAll();
        PidList owners;
        if (isCancelled())
            co_return owners;
        for (std::size_t i = 0; i < probes->pids_.size(); ++i)
            if (probes->answered_[i])
                owners.push_back(probes->pids_[i]);
        std::sort(owners.begin(), owners.end());
        owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
        co_return owners;
    }

  private:
    void addRunner() {
        group_->addBackground([self = shared_from_this()] { self->run(); });
    }
    void run() {
        spareQueued_ = false;  // this runner was the spare
        for (;;) {
            if (isCancelled())
                return;
            const std::size_t i = next_.fetch_add(1);
            if (i >= pids_.size())
                return;
            if (i + 1 < pids_.size() && !spareQueued_.exchange(true))
                addRunner();
            if (ax::Element::application(pids_[i]).copyAttributeValue(ax::attribute::extrasMenuBar))
                answered_[i] = 1;
        }
    }

    const std::vector<int> pids_;
    std::vector<char> answered_;  // one slot per candidate, written by the runner that took it
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> spareQueued_{false};
    platform::TaskGroup<void>* group_ = nullptr;  // outlives every runner (waitAll)
};

/// What the window server shows of the candidates: their compact windows and top-bar hosts, from
/// one reading of the window list.
struct WindowEvidence {
    PidList compactOwners;
    std::set<int> topBarHosts;
    /// Per compact owner, its right-most compact window, by ascending pid.
    std::vector<Scanning::OwnerFrame> rightmost;

    const platform::Rect* rightmostOf(int pid) const {
        auto it = std::lower_bound(
            rightmost.begin(), rightmost.end(), pid,
            [](const Scanning::OwnerFrame& frame, int key) { return frame.pid < key; });
        return it != rightmost.end() && it->pid == pid ? &it->frame : nullptr;
    }
};

WindowEvidence windowEvidence(const std::vector<RunningApplication>& candidates) {
    PidList candidatePIDs;
    candidatePIDs.reserve(candidates.size());
    for (const auto& candidate : candidates)
        candidatePIDs.push_back(candidate.processIdentifier());
    std::sort(candidatePIDs.begin(), candidatePIDs.end());  // mostly in order already
    candidatePIDs.erase(std::unique(candidatePIDs.begin(), candidatePIDs.end()),
                        candidatePIDs.end());
    std::vector<Scanning::WindowBackedStatusItem> windowItems;
    WindowEvidence evidence;
    if (!candidatePIDs.empty()) {
        const std::optional<Scanning::WindowList> windowList = Scanning::readWindowList();
        windowItems = Scanning::windowBackedStatusItems(windowList, candidatePIDs);
        evidence.topBarHosts = Scanning::topBarHostCandidatePIDs(windowList, candidatePIDs);
    }
    for (const auto& item : windowItems)  // by ascending owner
        if (evidence.compactOwners.empty() || evidence.compactOwners.back() != item.pid)
            evidence.compactOwners.push_back(item.pid);
    evidence.rightmost = Scanning::rightmostWindowFrames(windowItems);
    if (!evidence.compactOwners.empty() || !evidence.topBarHosts.empty())
        kAccessibilityMenuBarOwnerDiscoveryLog.debug(
            "WindowServer fallback found %ld compact owner candidate(s), %ld top-bar host "
            "candidate(s)",
            static_cast<long>(evidence.compactOwners.size()),
            static_cast<long>(evidence.topBarHosts.size()));
    return evidence;
}

/// The system hosts met among the owners proper: they are expanded item by item later.
struct SystemHosts {
    std::optional<int> controlCenter;
    std::optional<int> systemUIServer;
};

/// Adds the owners proper (extras menu bar or compact windows), whole, placed at their right-most
/// compact window; remembers the bundles found only by their windows. False when cancelled.
bool addProperOwners(AccessibilityService& service, const Candidates& candidates,
                     const PidList& proper, const PidList& accessibilityOwners,
                     const WindowEvidence& evidence, OwnerList& owners, SystemHosts& hosts) {
    for (int pid : proper) {
        if (isCancelled())
            return false;
        std::optional<LiveOwner> owner = candidates.owner(pid);
        if (!owner)
            continue;
        const std::string& bundle = owner->bundle;
        if (hasPid(evidence.compactOwners, pid) && !hasPid(accessibilityOwners, pid))
            service.bundlesWithoutExtrasMenuBar.insert(bundle);
        if (bundle == Scanning::kControlCenterBundle) {
            hosts.controlCenter = pid;
            continue;
        }
        if (bundle == Scanning::kSystemUIServerBundle) {
            hosts.systemUIServer = pid;
            continue;
        }
        std::optional<double> x;
        std::optional<double> width;
        if (const platform::Rect* frame = evidence.rightmostOf(pid)) {
            x = frame->minX();
            width = frame->width();
        }
        owners.addWhole(
            Scanning::entry(owner->facts, bundle, x, width, std::nullopt, std::nullopt));
    }
    return true;
}

/// Adds the top-bar hosts that are no owners yet: their precise items, else the known agents
/// whole. False when cancelled.
bool addTopBarHosts(const Candidates& candidates, const std::set<int>& topBarHosts,
                    const PidList& proper, OwnerList& owners) {
    for (int pid : topBarHosts) {
        if (hasPid(proper, pid))
            continue;
        if (isCancelled())
            return false;
        std::optional<LiveOwner> owner = candidates.owner(pid);
        if (!owner)
            continue;
        const std::string& bundle = owner->bundle;
        auto items = AccessibilityMenuExtraService::enumerateMenuExtraItems(pid, bundle, true);
        if (!items.empty()) {
            kAccessibilityMenuBarOwnerDiscoveryLog.info(
                "Top-bar host owner fallback accepted precise items bundle=%{public}s "
                "pid=%{public}d items=%{public}ld",
                bundle, pid, static_cast<long>(items.size()));
            owners.addExtras(std::move(items));
        } else if (Scanning::isKnownTopBarHostBundle(bundle)) {
            kAccessibilityMenuBarOwnerDiscoveryLog.info(
                "Top-bar host owner fallback candidate bundle=%{public}s pid=%{public}d", bundle,
                pid);
            owners.addWhole(Scanning::entry(owner->facts, bundle, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt));
        }
    }
    return true;
}

/// Adds the two system hosts, one entry per menu extra, in every discovery. False when cancelled.
bool addSystemHosts(const SystemHosts& found, OwnerList& owners) {
    struct Host {
        std::optional<int> pid;
        std::string_view bundle;
        const char* message;
    };
    const Host hosts[] = {
        {found.controlCenter ? found.controlCenter : firstProcess(Scanning::kControlCenterBundle),
         Scanning::kControlCenterBundle, "Expanded Control Center into %ld individual owners"},
        {found.systemUIServer ? found.systemUIServer
                              : firstProcess(Scanning::kSystemUIServerBundle),
         Scanning::kSystemUIServerBundle, "Expanded SystemUIServer into %ld individual owners"},
    };
    for (const Host& host : hosts) {
        if (!host.pid || isCancelled())
            continue;
        auto items = AccessibilityMenuExtraService::enumerateMenuExtraItems(
            *host.pid, std::string(host.bundle), false);
        kAccessibilityMenuBarOwnerDiscoveryLog.debug(host.message, static_cast<long>(items.size()));
        if (isCancelled())
            return false;
        owners.addExtras(std::move(items));
    }
    return true;
}

/// The entries in the localized order of their names, entries of equal names in their order: each
/// name collated once, not once per comparison.
std::vector<RunningApp> sortedByName(std::vector<RunningApp> entries) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(platform::collationKey(entries[i].name), i);
    std::sort(keys.begin(), keys.end());  // the index breaks ties: stable
    std::vector<RunningApp> sorted;
    sorted.reserve(entries.size());
    for (const auto& [key, index] : keys)
        sorted.push_back(std::move(entries[index]));
    return sorted;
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
        kAccessibilityMenuBarOwnerDiscoveryLog.debug(
            "Returning cached menu bar owners (%ld apps)",
            static_cast<long>(service.menuBarOwnersCache.size()));
        co_return service.menuBarOwnersCache;
    }

    // 2. Probe every candidate for an extras menu bar, side by side.
    const std::vector<RunningApplication> candidates = candidateApps();
    kAccessibilityMenuBarOwnerDiscoveryLog.debug("Scanning %ld apps for menu bar owners",
                                                 static_cast<long>(candidates.size()));
    std::vector<int> pids;
    for (const RunningApplication& candidate : candidates)
        pids.push_back(candidate.processIdentifier());
    const PidList accessibilityOwners = co_await ExtrasMenuBarProbes::probe(std::move(pids));
    if (isCancelled())
        co_return std::vector<RunningApp>{};

    // 3. Window-server evidence: compact windows and top-bar hosts.
    const WindowEvidence evidence = windowEvidence(candidates);
    if (isCancelled())
        co_return std::vector<RunningApp>{};

    // 4. Owners proper; 5. top-bar hosts that are no owners yet; 6. the two system hosts.
    OwnerList owners;
    SystemHosts hosts;
    PidList proper;
    std::set_union(accessibilityOwners.begin(), accessibilityOwners.end(),
                   evidence.compactOwners.begin(), evidence.compactOwners.end(),
                   std::back_inserter(proper));
    owners.reserve(proper.size());  // about one entry per owner proper
    const Candidates byPid(candidates);
    if (!addProperOwners(service, byPid, proper, accessibilityOwners, evidence, owners, hosts) ||
        !addTopBarHosts(byPid, evidence.topBarHosts, proper, owners) ||
        !addSystemHosts(hosts, owners))
        co_return std::vector<RunningApp>{};

    // 7. Sorted by name; stored with the start date unless cancelled.
    std::vector<RunningApp> sorted = sortedByName(std::move(owners).distinct());
    if (isCancelled())
        co_return std::vector<RunningApp>{};
    service.menuBarOwnersCache = sorted;
    service.menuBarOwnersCacheTime = start;
    kAccessibilityMenuBarOwnerDiscoveryLog.debug("Cached %ld menu bar owners",
                                                 static_cast<long>(sorted.size()));
    co_return sorted;
}

}  // namespace tovelin
