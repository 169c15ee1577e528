/*
 * Finds the on-screen frame of a menu-bar icon, judges whether an icon is identified well enough
 * to be moved, and keeps the owner and item caches free of applications that have quit. Frame
 * lookup and move check both start from a fresh `readExtrasChildren` and stop unless the child
 * list is complete and not empty. The lookup then lets `AccessibilityMenuExtraService` pick the
 * element, while the move check repeats that selection with stricter rules and refuses where the
 * lookup would guess. The caches play no part in either; they are pruned by the quit observer and
 * summarised in the diagnostics text.
 */
#include "menubar/scan/AccessibilityService.h"

#include <fmt/format.h>
#include <cmath>

#include "browse/BoundedChildren.h"
#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/scan/AccessibilityMenuExtraService.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/ax/Accessibility.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Registry.h"
#include "platform/runtime/Threads.h"
#include "platform/system/Workspace.h"

namespace tovelin {

namespace ax = platform::ax;
using platform::Rect;

namespace {

const platform::Logger kServiceLog{"com.tovelin.app", "AccessibilityService"};
// Shares its category with the element lookup, so the messages of `getMenuBarIconFrame` and of the
// selection it calls appear together.
const platform::Logger kExtraLog{"com.tovelin.app", "AccessibilityMenuExtraService"};
const platform::Logger kFrameLog{"com.tovelin.app", "AccessibilityMenuExtraFrameResolver"};

/// The owner's status-item elements, or why there are none.
struct ExtrasChildren {
    // Only `ok` promises a complete, non-empty list. `partial` still carries the children that
    // were read, so callers must check the outcome before using them.
    enum class Outcome { ok, appNotFound, noExtrasMenuBar, notAnElement, partial, empty };
    Outcome outcome = Outcome::ok;
    // Set only when reading the attribute failed. It stays 0 when the read worked but returned a
    // null element, although both cases report `noExtrasMenuBar`.
    int errorCode = 0;
    std::vector<ax::Element> children;
};

ExtrasChildren readExtrasChildren(const std::string& bundleID) {
    ExtrasChildren result;
    auto apps = platform::appkit::RunningApplication::runningApplications(bundleID);
    if (apps.empty()) {
        result.outcome = ExtrasChildren::Outcome::appNotFound;
        return result;
    }
    // If several instances of the bundle are running, only the first one listed is asked.
    const ax::Element application = ax::Element::application(apps.front().processIdentifier());
    auto value = application.copyAttributeValue(ax::attribute::extrasMenuBar);
    if (!value) {
        result.outcome = ExtrasChildren::Outcome::noExtrasMenuBar;
        result.errorCode = ax::code(value.error());
        return result;
    }
    auto extras = value->asElement();
    if (!extras) {
        result.outcome = ExtrasChildren::Outcome::notAnElement;
        return result;
    }
    if (extras->isNull()) {
        result.outcome = ExtrasChildren::Outcome::noExtrasMenuBar;
        return result;
    }
    auto children = boundedChildren(*extras, AccessibilityMenuExtraService::kChildrenLimit);
    // Truncation is tested before emptiness, so an incomplete read is never reported as an owner
    // without items. It matters because the wanted icon may be among the children not read, and a
    // nearest match could then pick a sibling.
    if (children.truncated) {
        result.outcome = ExtrasChildren::Outcome::partial;
    } else if (children.children.empty()) {
        result.outcome = ExtrasChildren::Outcome::empty;
    }
    result.children = std::move(children.children);
    return result;
}

std::string ageText(platform::Date date) {
    // The distant-past date stands for a cache that holds no valid time; printing its age would
    // give a meaninglessly large number. Other dates print like "12.3s".
    if (date == AccessibilityService::kDistantPast)
        return "stale";
    return fmt::format("{:.1f}s", platform::wallNow().timeIntervalSince(date));
}

}  // namespace

AccessibilityService::AccessibilityService() {
    // Gives `isGranted` its starting value from the current trust state, so it is meaningful
    // before any monitoring runs.
    isGranted.set(ax::isProcessTrusted());
}

AccessibilityService::~AccessibilityService() {
    // Both tasks are cancelled before the streams are finished, and finishing each stream lets its
    // reader's loop end instead of waiting for a value that will not come.
    if (permissionMonitorTask)
        permissionMonitorTask->cancel();
    if (permissionPollingTask)
        permissionPollingTask->cancel();
    for (auto& [id, stream] : streamContinuations)
        stream.finish();
}

void AccessibilityService::startForgettingQuitOwners() {
    // The observer holds only a weak reference, so it does not keep the service alive. This needs
    // an object already owned by a `shared_ptr`: called from the constructor, `weak_from_this`
    // would be empty and the handler would never prune anything.
    std::weak_ptr<AccessibilityService> weak = weak_from_this();
    quitObserver_ = platform::system::Workspace::shared().notificationCenter().addObserver(
        platform::system::Workspace::didTerminateApplicationNotification, nullptr,
        platform::NotificationQueue::main, [weak](const platform::Notification& note) {
            // Locking keeps the service alive for the length of the handler. A process can lack a
            // bundle identifier; such a quit is ignored, as the caches are matched by bundle
            // identifier.
            auto self = weak.lock();
            auto application = platform::system::Workspace::applicationFrom(note);
            if (self && application && application->bundleIdentifier())
                self->forgetQuitOwner(*application->bundleIdentifier());
        });
}

void AccessibilityService::forgetQuitOwner(const std::string& bundleId) {
    // Another instance of the same bundle may still be running. The entries are matched by bundle
    // and not by process, so erasing them now would drop that instance's icons too.
    if (!platform::appkit::RunningApplication::runningApplications(bundleId).empty())
        return;
    // Only entries are removed; the cache times stay as they are, because pruning is not a refresh
    // and must not make the remaining entries look newer.
    std::erase_if(menuBarItemCache,
                  [&](const MenuBarItemPosition& item) { return item.app.bundleId == bundleId; });
    std::erase_if(menuBarOwnersCache,
                  [&](const RunningApp& owner) { return owner.bundleId == bundleId; });
}

std::shared_ptr<AccessibilityService> AccessibilityService::shared() {
    return platform::Registry::instance<AccessibilityService>([] { return make(); });
}

// The cases cover the listed reasons without a `default`, which lets a compiler warn when a new
// reason is added; the final return serves values outside the list.
double AccessibilityService::warmupDelay(CacheWarmupReason reason) {
    switch (reason) {
        case CacheWarmupReason::launch:
            return 0;
        case CacheWarmupReason::reveal:
            return 0.2;
        case CacheWarmupReason::conceal:
            return 0.1;
        case CacheWarmupReason::structuralChange:
            return 0.25;
    }
    return 0;
}

// Ranks the reasons as the delays do: launch, conceal, reveal, structuralChange. The four numbers
// are distinct, so two different reasons never tie; keep that when adding one.
int AccessibilityService::warmupPriority(CacheWarmupReason reason) {
    switch (reason) {
        case CacheWarmupReason::launch:
            return 0;
        case CacheWarmupReason::reveal:
            return 2;
        case CacheWarmupReason::conceal:
            return 1;
        case CacheWarmupReason::structuralChange:
            return 3;
    }
    return 0;
}

std::optional<Rect> AccessibilityService::getMenuBarIconFrame(
    const std::string& bundleID, const std::optional<std::string>& menuExtraId,
    std::optional<std::int64_t> statusItemIndex, std::optional<double> preferredCenterX) {
    using Outcome = ExtrasChildren::Outcome;
    // Read anew on each call, so the result reflects where the icon is now. This costs several
    // Accessibility requests and can block.
    ExtrasChildren extras = readExtrasChildren(bundleID);
    switch (extras.outcome) {
        case Outcome::appNotFound:
            kExtraLog.error("🔧 getMenuBarIconFrame: App not found for bundleID: %{private}s",
                            bundleID);
            return std::nullopt;
        case Outcome::noExtrasMenuBar:
            kExtraLog.error(
                "🔧 getMenuBarIconFrame: App %{private}s has no AXExtrasMenuBar (Error: %d)",
                bundleID, extras.errorCode);
            return std::nullopt;
        case Outcome::notAnElement:
            return std::nullopt;
        // Refused although some children are at hand: the identifier could miss, and the position
        // could then settle on the wrong sibling.
        case Outcome::partial:
            kExtraLog.error(
                "🔧 getMenuBarIconFrame: refusing partial AXExtrasMenuBar child list for "
                "%{private}s",
                bundleID);
            return std::nullopt;
        case Outcome::empty:
            kExtraLog.error(
                "🔧 getMenuBarIconFrame: No items found in AXExtrasMenuBar for %{private}s",
                bundleID);
            return std::nullopt;
        case Outcome::ok:
            break;
    }
    // This step may guess: after an identifier miss it can return the sole or nearest item.
    // Callers who need certainty about the icon use `actionableMoveResolutionSafety`.
    auto element = AccessibilityMenuExtraService::findStatusItemElement(
        extras.children, bundleID, menuExtraId, statusItemIndex, preferredCenterX);
    if (!element)
        return std::nullopt;
    // Reads the position once more, so none is possible even though an element was found, for
    // example when it vanished in between.
    return AccessibilityMenuExtraService::elementFrame(*element);
}

std::optional<Rect> AccessibilityService::getMenuBarIconFrameOnScreen(
    const std::string& bundleID, const std::optional<std::string>& menuExtraId,
    std::optional<std::int64_t> statusItemIndex, std::optional<double> preferredCenterX,
    double delay, int attempts) {
    // At least one attempt is made even for 0 or a negative count. The sleeps block the calling
    // thread: 3 attempts with a delay of 0.1 on an icon that stays off-screen take 0.3 s on top of
    // the lookups.
    for (int attempt = 1; attempt <= std::max(attempts, 1); ++attempt) {
        auto frame = getMenuBarIconFrame(bundleID, menuExtraId, statusItemIndex, preferredCenterX);
        // A failed lookup ends the wait at once; only an icon that was found but is off-screen or
        // still moving is worth another attempt.
        if (!frame)
            return std::nullopt;
        if (AccessibilityInteractionPolicy::isPointOnScreen(frame->center())) {
            // The icon may be sliding as the bar rearranges. A second lookup after a short pause
            // shows whether it has come to rest, since one reading cannot tell a resting icon from
            // a passing one.
            platform::blockingSleep(platform::seconds(0.08));
            auto settled =
                getMenuBarIconFrame(bundleID, menuExtraId, statusItemIndex, preferredCenterX);
            // Only horizontal movement is compared, and the later frame is returned as the more
            // recent one. From 1200 to 1201.5 counts as settled; from 1200 to 1190 does not and
            // leads straight to the next attempt. A second lookup that fails is treated as
            // unstable too.
            if (settled && std::abs(settled->origin.x - frame->origin.x) < 2)
                return settled;
            kFrameLog.debug("getMenuBarIconFrameOnScreen: position unstable (attempt %ld)",
                            static_cast<long>(attempt));
            continue;
        }
        kFrameLog.debug(
            "getMenuBarIconFrameOnScreen: frame off-screen (attempt %ld, x=%{public}f, "
            "y=%{public}f)",
            static_cast<long>(attempt), frame->origin.x, frame->origin.y);
        platform::blockingSleep(platform::seconds(delay));
    }
    return std::nullopt;
}

// Tells whether the hints name one child reliably enough to move it. The first flag of the result
// allows the move; the second is set only for a sole child or an identifier match, not when index
// or position decided. Refusals clear both.
AccessibilityService::MoveResolutionSafety AccessibilityService::actionableMoveResolutionSafety(
    const std::string& bundleID, const std::optional<std::string>& menuExtraId,
    std::optional<std::int64_t> statusItemIndex, std::optional<double> preferredCenterX) {
    using Outcome = ExtrasChildren::Outcome;
    const MoveResolutionSafety refused{false, false};
    ExtrasChildren extras = readExtrasChildren(bundleID);
    switch (extras.outcome) {
        case Outcome::appNotFound:
            kServiceLog.error(
                "🔧 actionableMoveResolutionSafety: App not found for bundleID: %{private}s",
                bundleID);
            return refused;
        case Outcome::noExtrasMenuBar:
            kServiceLog.error(
                "🔧 actionableMoveResolutionSafety: App %{private}s has no AXExtrasMenuBar (Error: "
                "%d)",
                bundleID, extras.errorCode);
            return refused;
        case Outcome::notAnElement:
            return refused;
        case Outcome::partial:
            kServiceLog.error(
                "🔧 actionableMoveResolutionSafety: refusing partial AXExtrasMenuBar child list for "
                "%{private}s",
                bundleID);
            return refused;
        case Outcome::empty:
            kServiceLog.error(
                "🔧 actionableMoveResolutionSafety: No items found in AXExtrasMenuBar for "
                "%{private}s",
                bundleID);
            return refused;
        case Outcome::ok:
            break;
    }
    const std::vector<ax::Element>& children = extras.children;
    // The outcome already excludes an empty list, so this is exactly one child. No sibling could
    // be moved by mistake, and the identifier is therefore not compared.
    if (children.size() < 2)
        return {true, true};

    if (menuExtraId) {
        for (const ax::Element& child : children) {
            auto metadata = AccessibilityMenuExtraService::statusItemMetadata(child);
            // Same arguments as in the element lookup, so an identifier accepted here is also the
            // one `findStatusItemElement` matches. Changing one without the other would approve
            // moves for icons the lookup cannot find.
            auto identity = AccessibilityMenuExtraService::menuExtraIdentifier(
                bundleID, metadata.rawIdentifier, metadata.rawLabel, false, metadata.width);
            if (identity == *menuExtraId)
                return {true, true};
        }
        kServiceLog.error(
            "🔧 actionableMoveResolutionSafety: refusing identifier-miss fallback for multi-item "
            "bundle %{private}s",
            bundleID);
    } else if (statusItemIndex && static_cast<std::uint64_t>(*statusItemIndex) < children.size()) {
        // A valid index suffices only when no identifier was requested. After an identifier miss
        // this branch is skipped and the positional check has to confirm the index. Negative
        // values become huge in the unsigned cast and do not get in.
        return {true, false};
    }

    // Positional check: both hints must point at the same child.
    if (!statusItemIndex || !preferredCenterX) {
        kServiceLog.error(
            "🔧 actionableMoveResolutionSafety: refusing ambiguous move for multi-item bundle "
            "%{private}s without both statusItemIndex and preferredCenterX",
            bundleID);
        return refused;
    }
    // Uses the same margin as the lookup, so a centre rejected there is rejected here as well. A
    // position beyond every screen usually belongs to a hidden or outdated layout and cannot back
    // up the index.
    auto center = AccessibilityMenuExtraService::onScreenPreferredCenterX(
        preferredCenterX, ScreenSnapshot::current().frames(),
        AccessibilityMenuExtraService::kScreenMargin);
    if (!center) {
        kServiceLog.error(
            "🔧 actionableMoveResolutionSafety: refusing ambiguous move for %{private}s because "
            "preferredCenterX is off-screen",
            bundleID);
        return refused;
    }
    // Keeps the child's own place beside its centre, because children without a readable frame are
    // left out of the list.
    struct Candidate {
        std::size_t position;
        double midX;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (auto frame = AccessibilityMenuExtraService::elementFrame(children[i]))
            candidates.push_back({i, frame->midX()});
    }
    // Stricter than the lookup, which returns the first item in this case: a wrong frame can be
    // asked for again, but a wrong move changes the user's menu bar.
    if (candidates.empty()) {
        kServiceLog.error(
            "🔧 actionableMoveResolutionSafety: refusing ambiguous move for %{private}s because no "
            "candidate frames were readable",
            bundleID);
        return refused;
    }
    std::optional<std::size_t> chosen;
    const std::int64_t index = *statusItemIndex;
    // Mirrors the selection in `findStatusItemElement`, including the tolerance, so this check
    // foresees which child the lookup will settle on. Change both together.
    if (index >= 0 && static_cast<std::size_t>(index) < candidates.size() &&
        std::abs(candidates[static_cast<std::size_t>(index)].midX - *center) <=
            AccessibilityMenuExtraService::kHintTolerance) {
        chosen = static_cast<std::size_t>(index);
    } else {
        std::vector<double> mids;
        for (const auto& candidate : candidates)
            mids.push_back(candidate.midX);
        chosen = AccessibilityMenuExtraService::nearestCandidateIndex(mids, center);
    }
    if (!chosen) {
        kServiceLog.error(
            "🔧 actionableMoveResolutionSafety: refusing ambiguous move for %{private}s because "
            "positional resolution failed",
            bundleID);
        return refused;
    }
    const std::size_t resolved = candidates[*chosen].position;
    // The move is allowed only if the position leads back to the hinted child. With centres 1000,
    // 1030 and 1060 and index 1, a preferred centre of 1040 is 10 points from the hint and passes;
    // one of 1058 is 28 points off, resolves to child 2 and is refused. An index outside the list
    // can never equal `resolved`.
    if (index >= 0 && resolved == static_cast<std::size_t>(index))
        return {true, false};
    kServiceLog.error(
        "🔧 actionableMoveResolutionSafety: refusing ambiguous move for %{private}s because hinted "
        "index %{public}ld resolved to sibling %{public}ld",
        bundleID, static_cast<long>(index), static_cast<long>(resolved));
    return refused;
}

std::string AccessibilityService::diagnosticsText() const {
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    const KnownOwnerRefreshDiagnostics& d = knownOwnerRefreshDiagnostics;
    std::string bundles = "none";
    if (!bundlesWithoutExtrasMenuBar.empty()) {
        bundles.clear();
        std::size_t shown = 0;
        for (const std::string& bundle : bundlesWithoutExtrasMenuBar) {
            // Checked before appending, so the ellipsis appears only when a seventh name exists:
            // six bundles print in full, eight print six names and the mark. The count line still
            // gives the full number.
            if (shown == 6) {
                bundles += ", \u2026";
                break;
            }
            if (shown > 0)
                bundles += ", ";
            bundles += bundle;
            ++shown;
        }
    }
    // A snapshot at the time of the call: ages are measured against the current time, and an
    // in-flight flag only says that the matching task is set. Lines are indented under the
    // heading, so the text can stand beside other sections.
    std::vector<std::string> lines = {
        "accessibility:",
        fmt::format("  granted: {}", flag(isGranted.get())),
        fmt::format("  ownersCacheCount: {}", menuBarOwnersCache.size()),
        fmt::format("  ownersCacheAge: {}", ageText(menuBarOwnersCacheTime)),
        fmt::format("  itemsCacheCount: {}", menuBarItemCache.size()),
        fmt::format("  itemsCacheAge: {}", ageText(menuBarItemCacheTime)),
        fmt::format("  ownersRefreshInFlight: {}", flag(menuBarOwnersRefreshTask.has_value())),
        fmt::format("  itemsRefreshInFlight: {}", flag(menuBarItemsRefreshTask.has_value())),
        fmt::format("  cacheWarmupInFlight: {}", flag(menuBarCacheWarmupTask.has_value())),
        fmt::format("  cacheWarmupSuppressionDepth: {}", menuBarCacheWarmupSuppressionDepth),
        fmt::format("  deferredCacheWarmupReason: {}",
                    deferredMenuBarCacheWarmupReason ? rawValue(*deferredMenuBarCacheWarmupReason)
                                                     : std::string_view("none")),
        fmt::format("  knownOwnerRefreshAttempts: {}", d.attemptCount),
        fmt::format("  knownOwnerRefreshAccepted: {}", d.acceptedCount),
        fmt::format("  knownOwnerRefreshFullFallbacks: {}", d.fullFallbackCount),
        fmt::format("  knownOwnerRefreshLastOutcome: {}", d.lastOutcome),
        fmt::format("  knownOwnerRefreshLastSeededItems: {}", d.lastSeededItemCount),
        fmt::format("  knownOwnerRefreshLastSeededOwners: {}", d.lastSeededOwnerCount),
        fmt::format("  knownOwnerRefreshLastFirstResult: {}", d.lastFirstResultCount),
        fmt::format("  knownOwnerRefreshLastFirstCoverage: {:.2f}", d.lastFirstCoverage),
        fmt::format("  knownOwnerRefreshLastRetryOwners: {}", d.lastRetryOwnerCount),
        fmt::format("  knownOwnerRefreshLastRetryResult: {}", d.lastRetryResultCount),
        fmt::format("  knownOwnerRefreshLastRetryCoverage: {:.2f}", d.lastRetryCoverage),
        fmt::format("  bundlesWithoutExtrasMenuBarCount: {}", bundlesWithoutExtrasMenuBar.size()),
        fmt::format("  bundlesWithoutExtrasMenuBar: {}", bundles),
    };
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The newline goes before each line but the first, so the text ends without one.
        if (i > 0)
            text += "\n";
        text += lines[i];
    }
    return text;
}

}  // namespace tovelin
