// The import run: the profile's behaviour settings and hide-all-other rule, then its icons moved
// zone by zone through the move engine, one move at a time.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/MenuBarManager.h"
#include "import/BartenderImportService.h"
#include "import/SummaryText.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Text.h"
#include "platform/system/Workspace.h"

namespace tovelin {

namespace {

using Service = BartenderImportService;
using Summary = Service::ImportSummary;
using Lookup = Service::MenuBarItemLookup;
using KnownBundles = std::set<std::string, std::less<>>;

constexpr std::string_view kAllOtherItems = "special.AllOtherItems";
constexpr std::string_view kOwnItemsPrefix = "com.surteesstudios.Bartender";

platform::Logger logger() {
    return platform::Logger{"com.tovelin.app", "BartenderImport"};
}

/// Trimmed and emptied strings dropped, then a string already taken by this or an earlier list
/// dropped and counted as a duplicate.
std::vector<std::string> takeUnique(const std::vector<std::string>& items,
                                    std::set<std::string>& taken, Summary& summary) {
    std::vector<std::string> kept;
    for (const std::string& item : items) {
        std::string text = platform::trimmed(item);
        if (text.empty())
            continue;
        if (!taken.insert(text).second) {
            ++summary.skippedDuplicates;
            continue;
        }
        kept.push_back(std::move(text));
    }
    return kept;
}

KnownBundles runningBundleIdentifiers() {
    KnownBundles bundles;
    for (const auto& application : platform::system::Workspace::shared().runningApplications())
        if (std::optional<std::string> bundle = application.bundleIdentifier())
            bundles.insert(*bundle);
    return bundles;
}

/// What the passes share: the manager (held weakly across every suspension), the lookup, the
/// running owners and the identity keys already handed to a move.
struct Run {
    std::weak_ptr<MenuBarManager> manager;
    Lookup lookup;
    KnownBundles running;
    std::set<std::string> movedKeys;
    Summary summary;

    /// False (and counted) when the icon was already handed to a move.
    bool claim(const Service::ResolvedItem& item) {
        if (movedKeys.insert(Service::matchKey(item)).second)
            return true;
        ++summary.skippedDuplicates;
        return false;
    }
};

platform::Async<bool> standardMove(std::weak_ptr<MenuBarManager> weak, Service::ResolvedItem item,
                                   bool toHidden) {
    std::shared_ptr<MenuBarManager> manager = weak.lock();
    if (!manager)
        co_return false;
    MenuBarStandardIconMoveWorkflow::Request request;
    request.bundleID = item.bundleId;
    request.menuExtraId = item.menuExtraId;
    request.statusItemIndex = item.statusItemIndex;
    request.toHidden = toHidden;
    request.clearAlwaysHiddenPinAfterMove = true;
    request.physicalMoveOrigin = MenuBarPhysicalMoveOrigin::explicitUserAction;
    bool moved = co_await manager->moveQueueWorkflow().moveAfterActiveMove(std::move(request));
    co_return moved;
}

platform::Async<bool> alwaysHiddenMove(std::weak_ptr<MenuBarManager> weak,
                                       Service::ResolvedItem item) {
    std::shared_ptr<MenuBarManager> manager = weak.lock();
    if (!manager)
        co_return false;
    MenuBarAlwaysHiddenIconMoveWorkflow::Request request;
    request.bundleID = item.bundleId;
    request.menuExtraId = item.menuExtraId;
    request.statusItemIndex = item.statusItemIndex;
    request.physicalMoveOrigin = MenuBarPhysicalMoveOrigin::explicitUserAction;
    bool moved =
        co_await manager->moveQueueWorkflow().moveAfterActiveMove(std::move(request), true);
    co_return moved;
}

/// An icon the scan did not report, of an owner that runs: dragged by its status-item window.
/// The move that is running (whoever asked for it) ends first, so the drags never overlap.
platform::Async<void> windowFrameDecision(Run& run, std::string item, bool toHidden) {
    if (item.starts_with(kOwnItemsPrefix))
        co_return;
    std::optional<Service::OwnerSplit> split = Service::splitOwner(item, run.running);
    if (!split || !split->ownerIsKnown)
        co_return;
    if (auto owned = run.lookup.byBundle.find(split->owner);
        owned != run.lookup.byBundle.end() && !owned->second.empty())
        co_return;
    if (run.summary.skippedNotRunning > 0)
        --run.summary.skippedNotRunning;
    std::optional<platform::Rect> frame = Service::windowFrame(split->owner);
    if (!frame) {
        ++run.summary.failedMoves;
        co_return;
    }
    std::shared_ptr<MenuBarManager> manager = run.manager.lock();
    if (!manager) {
        ++run.summary.failedMoves;
        co_return;
    }
    if (platform::Task<bool> active = manager->activeMoveTask; active.valid()) {
        bool ignored = co_await active;
        (void)ignored;
    }
    bool moved = co_await Service::moveByWindowFrame(
        *manager, toHidden, MenuBarPhysicalMoveOrigin::explicitUserAction, *frame);
    if (!moved) {
        ++run.summary.failedMoves;
        co_return;
    }
    ++(toHidden ? run.summary.movedHidden : run.summary.movedVisible);
    ++run.summary.movedViaWindowFallback;
}

/// A reveal lengthens our separator; the frames follow a moment later, and the move gate refuses
/// every move until they have (at most 1 s, in 0.05 s slices).
platform::Async<void> untilStatusItemsSettle(std::weak_ptr<MenuBarManager> weak) {
    for (int slice = 0; slice < 20; ++slice) {
        std::shared_ptr<MenuBarManager> manager = weak.lock();
        if (!manager)
            co_return;
        StatusItemHealthSnapshot snapshot =
            manager->statusItemRecoveryWorkflow().statusItemHealthSnapshot(false);
        if (snapshot.structure == StatusItemStructure::ready &&
            snapshot.hidingPhase != StatusItemHidingPhase::transitioning)
            co_return;
        manager.reset();
        bool slept = co_await platform::sleep(platform::seconds(0.05));
        (void)slept;
    }
}

void count(Summary& summary, std::int64_t& moved, bool ok) {
    ++(ok ? moved : summary.failedMoves);
}

/// Hide into Hidden, or Show into Visible: a resolved icon through the move engine, an
/// unresolved one perhaps by its window.
platform::Async<void> visibilityPass(Run& run, std::vector<std::string> items, bool toHidden) {
    Summary& summary = run.summary;
    for (const std::string& item : items) {
        std::optional<Service::ResolvedItem> resolved =
            Service::resolveItem(item, run.lookup, summary);
        if (!resolved) {
            co_await windowFrameDecision(run, item, toHidden);
            continue;
        }
        if (!run.claim(*resolved))
            continue;
        bool moved = co_await standardMove(run.manager, *resolved, toHidden);
        count(summary, toHidden ? summary.movedHidden : summary.movedVisible, moved);
    }
}

platform::Async<void> movePasses(Run& run, std::vector<Service::ResolvedItem> others,
                                 std::vector<std::string> hide, std::vector<std::string> alwaysHide,
                                 std::vector<std::string> show) {
    Summary& summary = run.summary;
    for (const Service::ResolvedItem& other : others) {
        if (!run.claim(other))
            continue;
        bool moved = co_await standardMove(run.manager, other, true);
        count(summary, summary.movedHidden, moved);
    }
    co_await visibilityPass(run, std::move(hide), true);
    for (const std::string& item : alwaysHide) {
        std::optional<Service::ResolvedItem> resolved =
            Service::resolveItem(item, run.lookup, summary);
        if (!resolved || !run.claim(*resolved))
            continue;
        bool moved = co_await alwaysHiddenMove(run.manager, *resolved);
        count(summary, summary.movedAlwaysHidden, moved);
    }
    co_await visibilityPass(run, std::move(show), false);
}

/// The hide-all-other rule follows the profile on every run: off, with an empty allow-list,
/// unless the Hide list names every other item.
void applyHideAllOther(MenuBarManager& manager, bool hidesAllOthers,
                       const std::vector<std::string>& show, const Lookup& lookup) {
    TovelinSettings settings = manager.settings.get();
    settings.hideAllOtherMenuBarItems = hidesAllOthers;
    std::vector<std::string> ids;
    if (hidesAllOthers) {
        ids = Service::resolvedIconIds(show, lookup);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    settings.hideAllOtherVisibleItemIds = std::move(ids);
    manager.settings = std::move(settings);
    manager.saveSettings();
}

}  // namespace

std::string Service::description(const Failure& failure) {
    if (const ImportError* own = std::get_if<ImportError>(&failure))
        return errorDescription(*own);
    return std::get<platform::Error>(failure).message;
}

platform::Async<platform::Result<Summary, Service::Failure>> Service::importSettings(
    std::string path, MenuBarManager& managerRef) {
    using Outcome = platform::Result<Summary, Failure>;
    logger().notice("🍸 Importing Bartender settings from %{public}s", lastPathComponent(path));
    if (!AccessibilityService::shared()->requestAccessibility(false))
        co_return Outcome(platform::fail(Failure(ImportError::accessibilityRequired)));
    platform::Result<std::string> bytes = platform::FileSystem::current()->readFile(path);
    if (!bytes)
        co_return Outcome(platform::fail(Failure(bytes.error())));
    platform::Result<Profile> profile = parseProfile(*bytes);
    if (!profile)
        co_return Outcome(platform::fail(Failure(profile.error())));

    Run run;
    run.manager = managerRef.weak_from_this();
    applyBehavioralSettings(profile->topLevel, managerRef, run.summary);
    if (profile->hide.empty() && profile->alwaysHide.empty() && profile->show.empty() &&
        run.summary.behavioralSettings.empty())
        co_return Outcome(platform::fail(Failure(ImportError::emptyProfile)));

    std::set<std::string> taken;
    std::vector<std::string> hide = takeUnique(profile->hide, taken, run.summary);
    std::vector<std::string> alwaysHide = takeUnique(profile->alwaysHide, taken, run.summary);
    std::vector<std::string> show = takeUnique(profile->show, taken, run.summary);

    run.lookup = co_await makeItemLookup();
    std::shared_ptr<MenuBarManager> manager = run.manager.lock();
    if (!manager)
        co_return Outcome(run.summary);

    const bool hidesAllOthers = std::erase(hide, std::string(kAllOtherItems)) > 0;
    std::vector<ResolvedItem> others;
    if (hidesAllOthers)
        others = otherItemsOutsideShowList(run.lookup, show);
    applyHideAllOther(*manager, hidesAllOthers, show, run.lookup);
    run.running = runningBundleIdentifiers();

    const bool wasHidden = manager->hidingService->state.get() == HidingState::hidden;
    if (wasHidden) {
        bool shown = co_await manager->visibilityWorkflow().showHiddenItemsNow(
            MenuBarRevealTrigger::settingsButton);
        if (!shown && manager->hidingService->state.get() == HidingState::hidden)
            co_return Outcome(platform::fail(Failure(ImportError::authRequired)));
        co_await untilStatusItemsSettle(run.manager);
        manager = run.manager.lock();
        if (!manager)
            co_return Outcome(run.summary);
    }
    // The manager is held weakly from here on: the moves may outlast it.
    manager.reset();

    co_await movePasses(run, std::move(others), std::move(hide), std::move(alwaysHide),
                        std::move(show));

    if (std::shared_ptr<MenuBarManager> still = run.manager.lock(); still && wasHidden)
        still->visibilityWorkflow().hideHiddenItems();
    const Summary& s = run.summary;
    logger().notice("🍸 Bartender import complete. %ld moved. Not running: %ld",
                    static_cast<long>(s.movedHidden + s.movedAlwaysHidden + s.movedVisible),
                    static_cast<long>(s.skippedNotRunning));
    co_return Outcome(std::move(run.summary));
}

}  // namespace tovelin
