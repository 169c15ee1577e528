// The import run: the profile's behaviour settings and hide-all-other rule, then its icons moved
// zone by zone through the move engine, one move at a time, and one look at the menu bar at the
// end that says which of them stand where the profile puts them.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/MenuBarManager.h"
#include "browse/SearchService.h"
#include "import/BartenderImportService.h"
#include "import/SummaryText.h"
#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/move/MenuBarMoveQueueWorkflow.h"
#include "menubar/move/MenuBarMoveSteps.h"
#include "menubar/move/MenuBarMoveVerifier.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "menubar/statusitems/StatusItemHealthSnapshot.h"
#include "platform/appkit/RunningApplication.h"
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
using Zone = MenuBarMoveVerifier::Zone;

platform::Logger bartenderImportRunLog() {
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

/// An icon handed to a move, and what the look after the last move must find: a scanned icon by
/// its identity, one the scan did not report by its owner's status-item window.
struct Placement {
    std::string name;
    Zone zone = Zone::hidden;
    std::optional<MenuBarMoveVerifier::Identity> identity;
    std::optional<std::string> windowOwner;
    /// What the move answered, and the move engine's reason when it refused or failed.
    bool moveSucceeded = false;
    std::optional<std::string> reason;
};

/// What the passes share: the manager (held weakly across every suspension), the lookup, the
/// running owners, the identity keys already handed to a move and every icon handed to one.
struct Run {
    std::weak_ptr<MenuBarManager> manager;
    Lookup lookup;
    KnownBundles running;
    std::set<std::string> movedKeys;
    Summary summary;
    std::vector<Placement> placements;

    /// False (and counted) when the icon was already handed to a move.
    bool claim(const Service::ResolvedItem& item) {
        if (movedKeys.insert(Service::matchKey(item)).second)
            return true;
        ++summary.skippedDuplicates;
        return false;
    }

    /// The icon's name as the scan read it, else its owner's first icon's, else the owner's
    /// identifier.
    std::string nameOf(const Service::ResolvedItem& item) const {
        const MenuBarMoveVerifier::Identity identity{item.bundleId, item.menuExtraId,
                                                     item.statusItemIndex};
        for (const MenuBarItemPosition& position : lookup.items) {
            if (MenuBarMoveVerifier::matches(position.app, identity) && !position.app.name.empty())
                return position.app.name;
        }
        if (auto owned = lookup.byBundle.find(item.bundleId);
            owned != lookup.byBundle.end() && !owned->second.empty() &&
            !owned->second.front().app.name.empty())
            return owned->second.front().app.name;
        return item.bundleId;
    }
};

/// The owner's name as the workspace knows it, else its identifier.
std::string applicationName(const std::string& bundleId) {
    auto instances = platform::appkit::RunningApplication::runningApplications(bundleId);
    if (!instances.empty()) {
        if (std::optional<std::string> name = instances.front().localizedName())
            return *name;
    }
    return bundleId;
}

/// The move the Icon Panel asks the engine for to take an icon from the section it stands in to
/// `to`; none when it stands there already.
std::optional<MenuBarZoneMoveRequest> zoneMoveRequest(Zone from, Zone to) {
    using R = MenuBarZoneMoveRequest;
    switch (to) {
        case Zone::visible:
            return from == Zone::hidden         ? std::optional(R::hiddenToVisible)
                   : from == Zone::alwaysHidden ? std::optional(R::alwaysHiddenToVisible)
                                                : std::nullopt;
        case Zone::hidden:
            return from == Zone::visible        ? std::optional(R::visibleToHidden)
                   : from == Zone::alwaysHidden ? std::optional(R::alwaysHiddenToHidden)
                                                : std::nullopt;
        case Zone::alwaysHidden:
            return from == Zone::visible  ? std::optional(R::visibleToAlwaysHidden)
                   : from == Zone::hidden ? std::optional(R::hiddenToAlwaysHidden)
                                          : std::nullopt;
    }
    return std::nullopt;
}

/// The zone move through the move queue once the move that is running (whoever asked for it)
/// has ended; false when the engine did not start it.
platform::Async<bool> zoneMoveAfterActiveMove(std::weak_ptr<MenuBarManager> weak, RunningApp app,
                                              MenuBarZoneMoveRequest request) {
    // A move of the program's own may start between the end of one move and the start of the
    // next: the queue refuses then, and the import waits for that one too.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::shared_ptr<MenuBarManager> manager = weak.lock();
        if (!manager)
            co_return false;
        if (platform::Task<bool> active = manager->activeMoveTask;
            active.valid() && !active.isDone()) {
            manager.reset();
            bool earlier = co_await active;
            (void)earlier;
            continue;
        }
        std::optional<platform::Task<bool>> move =
            co_await manager->moveQueueWorkflow().enqueueZoneMove(
                app, request, MenuBarPhysicalMoveOrigin::explicitUserAction);
        if (move) {
            manager.reset();
            bool moved = co_await *move;
            co_return moved;
        }
        if (!manager->activeMoveTask.valid() || manager->activeMoveTask.isDone())
            co_return false;
    }
    co_return false;
}

/// One move of the engine for a scanned icon, the one the Icon Panel asks for from the section
/// the icon stands in; its answer (and the engine's reason, when it gives one) goes on the
/// icon's placement. An icon that already stands there is not moved.
platform::Async<void> placeScanned(Run& run, Service::ResolvedItem item, Zone zone) {
    Placement placement;
    placement.name = run.nameOf(item);
    placement.zone = zone;
    placement.identity =
        MenuBarMoveVerifier::Identity{item.bundleId, item.menuExtraId, item.statusItemIndex};
    auto failures = AccessibilityMenuBarMoveFailureStore::shared();
    failures->clear();
    bool moved = false;
    if (std::shared_ptr<MenuBarManager> manager = run.manager.lock()) {
        RunningApp app;
        app.bundleId = item.bundleId;
        app.menuExtraIdentifier = item.menuExtraId;
        app.statusItemIndex = item.statusItemIndex;
        MenuBarFailedMoveRestore::Icon icon;
        icon.bundleID = item.bundleId;
        icon.menuExtraId = item.menuExtraId;
        icon.statusItemIndex = item.statusItemIndex;
        const std::optional<Zone> from = MenuBarFailedMoveRestore::zoneNow(*manager, icon);
        manager.reset();
        // A section that cannot be read now is left to the engine's own look: from Visible to
        // Hidden, else from Hidden.
        const std::optional<MenuBarZoneMoveRequest> request = zoneMoveRequest(
            from.value_or(zone == Zone::hidden ? Zone::visible : Zone::hidden), zone);
        if (!request)
            moved = true;
        else
            moved = co_await zoneMoveAfterActiveMove(run.manager, std::move(app), *request);
    }
    placement.moveSucceeded = moved;
    if (!moved)
        placement.reason = failures->consume();
    run.placements.push_back(std::move(placement));
}

/// An icon the scan did not report, of an owner that runs: dragged by its status-item window.
/// The move that is running (whoever asked for it) ends first, so the drags never overlap.
platform::Async<void> windowFrameDecision(Run& run, std::string item, bool toHidden) {
    if (item.starts_with(Service::ownItemsKeyPrefix))
        co_return;
    std::optional<Service::OwnerSplit> split = Service::splitOwner(item, run.running);
    if (!split || !split->ownerIsKnown)
        co_return;
    if (auto owned = run.lookup.byBundle.find(split->owner);
        owned != run.lookup.byBundle.end() && !owned->second.empty())
        co_return;
    if (run.summary.skippedNotRunning > 0)
        --run.summary.skippedNotRunning;
    Placement placement;
    placement.name = applicationName(split->owner);
    placement.zone = toHidden ? Zone::hidden : Zone::visible;
    placement.windowOwner = split->owner;
    std::optional<platform::Rect> frame = Service::windowFrame(split->owner);
    std::shared_ptr<MenuBarManager> manager = run.manager.lock();
    if (frame && manager) {
        if (platform::Task<bool> active = manager->activeMoveTask; active.valid()) {
            bool ignored = co_await active;
            (void)ignored;
        }
        placement.moveSucceeded = co_await Service::moveByWindowFrame(
            *manager, toHidden, MenuBarPhysicalMoveOrigin::explicitUserAction, *frame);
    }
    run.placements.push_back(std::move(placement));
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

/// Hide into Hidden, or Show into Visible: a resolved icon through the move engine, an
/// unresolved one perhaps by its window.
platform::Async<void> visibilityPass(Run& run, std::vector<std::string> items, bool toHidden) {
    for (const std::string& item : items) {
        std::optional<Service::ResolvedItem> resolved =
            Service::resolveItem(item, run.lookup, run.summary);
        if (!resolved) {
            co_await windowFrameDecision(run, item, toHidden);
            continue;
        }
        if (run.claim(*resolved))
            co_await placeScanned(run, *resolved, toHidden ? Zone::hidden : Zone::visible);
    }
}

platform::Async<void> movePasses(Run& run, std::vector<Service::ResolvedItem> others,
                                 std::vector<std::string> hide, std::vector<std::string> alwaysHide,
                                 std::vector<std::string> show) {
    for (const Service::ResolvedItem& other : others) {
        if (run.claim(other))
            co_await placeScanned(run, other, Zone::hidden);
    }
    co_await visibilityPass(run, std::move(hide), true);
    for (const std::string& item : alwaysHide) {
        std::optional<Service::ResolvedItem> resolved =
            Service::resolveItem(item, run.lookup, run.summary);
        if (resolved && run.claim(*resolved))
            co_await placeScanned(run, *resolved, Zone::alwaysHidden);
    }
    co_await visibilityPass(run, std::move(show), false);
}

/// The scanned icon the identity names, found as the move engine finds it: by its identifier,
/// else (an "Item-<n>" entry) the owner's item at that index, matched to the scan by its frame.
const MenuBarItemPosition* locate(const MenuBarMoveVerifier::Identity& identity,
                                  const std::vector<MenuBarItemPosition>& positions) {
    for (const MenuBarItemPosition& position : positions) {
        if (MenuBarMoveVerifier::matches(position.app, identity))
            return &position;
    }
    if (identity.menuExtraId || !identity.statusItemIndex)
        return nullptr;
    std::optional<platform::Rect> frame = AccessibilityService::shared()->getMenuBarIconFrame(
        identity.bundleID, std::nullopt, identity.statusItemIndex, std::nullopt);
    if (!frame)
        return nullptr;
    for (const MenuBarItemPosition& position : positions) {
        if (position.app.bundleId == identity.bundleID &&
            std::abs(position.x - frame->minX()) < 1 &&
            std::abs(position.width - frame->width()) < 1)
            return &position;
    }
    return nullptr;
}

/// Why a scanned icon does not stand where it was sent; none when it does. A Visible icon must
/// also be in sight: the camera housing hides what the bar packs under it.
std::optional<std::string> scannedMisplacement(const Placement& placement,
                                               const std::vector<MenuBarItemPosition>& positions,
                                               const SearchClassifiedApps& sections,
                                               const std::vector<ScreenGeometry>& screens) {
    const MenuBarItemPosition* found = locate(*placement.identity, positions);
    if (found == nullptr)
        return "it is no longer in the menu bar";
    const MenuBarMoveVerifier::Identity exact{found->app.bundleId, found->app.menuExtraIdentifier,
                                              found->app.statusItemIndex};
    if (!MenuBarMoveVerifier::isInZoneList(sections, exact, placement.zone)) {
        if (placement.reason)
            return placement.reason;
        return placement.moveSucceeded ? "it did not stay there" : "the move did not take";
    }
    if (placement.zone == Zone::visible) {
        for (double x : {found->x, found->x + found->width / 2, found->x + found->width}) {
            if (AccessibilityInteractionPolicy::isUnderCameraHousing(x, std::nullopt, screens))
                return "the camera housing covers it";
        }
    }
    return std::nullopt;
}

/// The same for an icon dragged by its window: where that window stands now against our
/// separator (the section is shown while the run lasts, so Hidden icons are on screen).
std::optional<std::string> windowMisplacement(MenuBarManager& manager, const Placement& placement,
                                              const std::vector<ScreenGeometry>& screens) {
    std::optional<platform::Rect> frame = Service::windowFrame(*placement.windowOwner);
    if (!frame)
        return "its window is not in the menu bar";
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    bool inSection = false;
    if (placement.zone == Zone::hidden) {
        std::optional<double> separator = geometry.getSeparatorOriginX(true);
        inSection = separator && frame->maxX() <= *separator + 1;
    } else {
        std::optional<double> separator = geometry.getSeparatorRightEdgeX(true);
        inSection = separator && frame->minX() >= *separator - 1;
        if (inSection && AccessibilityInteractionPolicy::isUnderCameraHousing(
                             frame->midX(), std::nullopt, screens))
            return "the camera housing covers it";
    }
    if (inSection)
        return std::nullopt;
    return placement.moveSucceeded ? "it did not stay there" : "the move did not take";
}

/// One fresh look at the whole menu bar once every move ended: each icon handed to a move
/// counts where it stands, not what its move answered, so a move refused for an icon that
/// already stood there is no failure, and one answered done that did not hold is.
platform::Async<void> judgePlacements(Run& run) {
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    service->invalidateMenuBarItemCaches(std::nullopt);
    std::vector<MenuBarItemPosition> positions = co_await service->refreshMenuBarItems();
    std::shared_ptr<MenuBarManager> manager = run.manager.lock();
    const SearchClassifiedApps sections =
        SearchService::shared()->classifyApps(positions, false, false);
    const std::vector<ScreenGeometry> screens = ScreenSnapshot::current().screens;
    Summary& summary = run.summary;
    for (const Placement& placement : run.placements) {
        std::optional<std::string> misplaced;
        if (!manager)
            misplaced = "Tovelin quit during the import";
        else if (placement.identity)
            misplaced = scannedMisplacement(placement, positions, sections, screens);
        else
            misplaced = windowMisplacement(*manager, placement, screens);
        if (misplaced) {
            ++summary.failedMoves;
            summary.notPlaced.push_back(
                {placement.name, MenuBarMoveSteps::sectionName(placement.zone), *misplaced});
            continue;
        }
        if (placement.windowOwner)
            ++summary.movedViaWindowFallback;
        ++(placement.zone == Zone::visible  ? summary.movedVisible
           : placement.zone == Zone::hidden ? summary.movedHidden
                                            : summary.movedAlwaysHidden);
    }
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
    bartenderImportRunLog().notice("🍸 Importing Bartender settings from %{public}s",
                                   lastPathComponent(path));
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

    const bool hidesAllOthers = std::erase(hide, std::string(Service::allOtherItemsKey)) > 0;
    std::vector<ResolvedItem> others;
    if (hidesAllOthers)
        others = otherItemsOutsideShowList(run.lookup, show);
    applyHideAllOther(*manager, hidesAllOthers, show, run.lookup);
    run.running = runningBundleIdentifiers();

    // A move's shield shows every section until its teardown hides them again: whether the
    // section is hidden is read once the moves under way have ended, so that the run reveals it
    // for its own moves and hides it again at the end.
    manager.reset();
    co_await MenuBarVisibilityWorkflow::waitForRunningMoves(run.manager, "Import reveal");
    manager = run.manager.lock();
    if (!manager)
        co_return Outcome(run.summary);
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
    co_await judgePlacements(run);

    if (std::shared_ptr<MenuBarManager> still = run.manager.lock(); still && wasHidden)
        still->visibilityWorkflow().hideHiddenItems();
    const Summary& s = run.summary;
    bartenderImportRunLog().notice("🍸 Bartender import complete. %ld moved. Not running: %ld",
                                   static_cast<long>(s.movedCount()),
                                   static_cast<long>(s.skippedNotRunning));
    for (const NotPlaced& icon : s.notPlaced)
        bartenderImportRunLog().notice("🍸 Not placed in %{public}s: %{public}s (%{public}s)",
                                       icon.section, icon.name, icon.reason);
    co_return Outcome(std::move(run.summary));
}

}  // namespace tovelin
