#include "menubar/move/MenuBarMoveSteps.h"

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MenuBarMoveRecord.h"
#include "menubar/move/MenuBarMoveTargetResolver.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/RunningApp.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/foundation/Logger.h"

namespace tovelin::MenuBarMoveSteps {

namespace {

const platform::Logger kMenuBarMoveStepsLog{"com.tovelin.app", "MenuBarMoveSteps"};

/// How long the bar takes to give the room of the front application's menus back.
constexpr double kMenusSettle = 0.3;

std::string identityOf(const Icon& icon) {
    return menuBarItemIdentity(icon.bundleID, icon.menuExtraId, icon.statusItemIndex);
}

/// The icons that stand in another section now than before the first drag, as the move's drags
/// can carry them (see MenuBarFailedMoveRestore::carriedIcons); none when the sections could not
/// be read.
platform::Async<std::vector<std::string>> carriedNow(MenuBarManager& manager,
                                                     const Before& before) {
    std::vector<std::string> carried;
    MenuBarFailedMoveRestore::Sections after =
        co_await MenuBarFailedMoveRestore::sectionsNow(manager, before.sections.owners);
    for (const auto& entry :
         MenuBarFailedMoveRestore::carriedIcons(before.sections, after, before.icon.bundleID))
        carried.push_back(entry.item.app.uniqueId());
    co_return carried;
}

/// The road past the camera housing for `icon`, which stands in `now` (Hidden or Always Hidden):
/// out from under the housing, and on to the Hidden lane's right end, clear of it, when the icon
/// is on its way to Visible. Every drag of it takes back what a move did, and the drag back to
/// Visible after it (MenuBarFailedMoveRestore::putBack) slides an icon still under the housing
/// out to the right.
platform::Async<void> clearTheHousingFrom(MenuBarManager& manager, const Icon& icon, Zone now,
                                          bool toVisible) {
    MenuBarHousingRoad::IconMove hop;
    hop.bundleID = icon.bundleID;
    hop.menuExtraId = icon.menuExtraId;
    hop.statusItemIndex = icon.statusItemIndex;
    hop.pointerPosition = icon.pointerPosition;
    hop.physicalMoveOrigin = icon.physicalMoveOrigin;
    hop.screenFrame = icon.referenceScreenFrame;
    hop.takesBack = true;
    if (now == Zone::alwaysHidden) {
        auto lane = manager.alwaysHiddenIconMoveWorkflow().liveAlwaysHiddenToHiddenTargets();
        if (!lane)
            co_return;
        hop.targetLane = MenuBarHousingRoad::Lane::hiddenFromAlwaysHidden;
        hop.separatorX = lane->mainSepOrigin;
        hop.visibleBoundaryX = lane->ahRight;
    } else {
        MenuBarMoveTargetResolver& resolver = manager.moveTargetResolver();
        const std::optional<double> edge = resolver.hiddenTargetFromRightEdge(std::nullopt);
        if (!edge)
            co_return;
        hop.targetLane = MenuBarHousingRoad::Lane::hidden;
        hop.separatorX = *edge;
        hop.visibleBoundaryX = resolver.alwaysHiddenBoundaryForHiddenTarget(*edge, std::nullopt);
    }
    // The lane's right end may stand under the housing by less than our main icon is wide: the
    // drag back slides the icon the rest of the way out with it.
    const double underBy = toVisible ? MenuBarFailedMoveRestore::mainSlideRoom(manager) : 0;
    MenuBarHousingRoad::Road road =
        co_await MenuBarHousingRoad::clear(manager, hop, toVisible, underBy);
    (void)road;  // where the icon stands now decides the way back
}

/// A drag that let go of a Visible icon left of the camera housing (one slot off, beside a
/// separator that stands there) leaves it where no drag back to Visible may start: it takes the
/// road through the Hidden lane first, from the section it stands in now.
platform::Async<void> crossBackToVisible(MenuBarManager& manager, const Before& before) {
    const std::optional<Zone> now = MenuBarFailedMoveRestore::zoneNow(manager, before.icon);
    if (!now || *now == Zone::visible)
        co_return;
    co_await clearTheHousingFrom(manager, before.icon, *now, true);
}

/// The icon of the section `zone` that stands right of the icon at `frame`, when a drag finds it
/// and no other: the way back of a move cut short lets go left of it.
std::optional<MenuBarMoveRecord::Icon> rightNeighbourOf(
    const MenuBarFailedMoveRestore::Sections& sections, const platform::Rect& frame, Zone zone) {
    const MenuBarFailedMoveRestore::Sections::Entry* nearest = nullptr;
    for (const auto& [key, entry] : sections.icons) {
        if (entry.zone != zone || entry.item.x <= frame.minX() + 1)
            continue;
        if (!nearest || entry.item.x < nearest->item.x)
            nearest = &entry;
    }
    if (!nearest)
        return std::nullopt;
    const RunningApp& app = nearest->item.app;
    const bool identified = app.menuExtraIdentifier && !app.menuExtraIdentifier->empty();
    auto owned = sections.iconsOfOwner.find(app.bundleId);
    if (!identified && (owned == sections.iconsOfOwner.end() || owned->second != 1))
        return std::nullopt;
    return MenuBarMoveRecord::Icon{app.bundleId, app.menuExtraIdentifier,
                                   identified ? std::nullopt : app.statusItemIndex};
}

/// The room the reveal's overlap check leaves between the front application's menus and an icon.
constexpr double kMenusMargin = 2;

/// A drop that let go a slot off, on a bar so crowded that the front application's menus reach
/// past the always-hidden separator while every section is shown, can leave the icon under those
/// menus, where no drag picks it up: the way back takes the menus off the bar for its drags (as
/// an inline reveal does, by making us the active application). True when it did, and the menus
/// are to be given back.
platform::Async<bool> uncoverFromTheMenus(MenuBarManager& manager, const Icon& icon) {
    if (manager.isAppMenuSuppressed)
        co_return false;
    const std::optional<platform::Rect> frame = AccessibilityService::shared()->getMenuBarIconFrame(
        icon.bundleID, icon.menuExtraId, icon.statusItemIndex, std::nullopt);
    const std::optional<platform::Rect> menus =
        manager.visibilityWorkflow().frontmostApplicationMenuFrame();
    if (!frame || !menus || frame->minX() > menus->maxX() + kMenusMargin ||
        frame->maxX() < menus->minX())
        co_return false;
    kMenuBarMoveStepsLog.info(
        "Failed move left %{private}s under the front application's menus; taking them off the "
        "menu bar for the way back",
        icon.bundleID);
    manager.appMenusHeldOffForMove = true;
    manager.visibilityWorkflow().suppressApplicationMenus();
    if (!manager.isAppMenuSuppressed) {
        manager.appMenusHeldOffForMove = false;
        co_return false;
    }
    co_await pause(kMenusSettle);
    co_return true;
}

/// The front application's menus back on the bar once the way back's drags are done, when it had
/// taken them off.
void giveTheMenusBack(MenuBarManager& manager, bool uncovered) {
    if (!uncovered)
        return;
    manager.appMenusHeldOffForMove = false;
    manager.visibilityWorkflow().restoreApplicationMenus("moveWayBack");
}

/// Everything a failed move's drags changed, taken back: the road's drag past the housing, the
/// icon's section, and every other icon a drag carried.
platform::Async<void> takeBackTheDrags(MenuBarManager& manager, const Before& before, bool exact) {
    if (before.road.crossedCenterX && before.zone && *before.zone != Zone::visible) {
        const bool fromAlwaysHidden = *before.zone == Zone::alwaysHidden;
        const std::optional<double> edge =
            fromAlwaysHidden ? manager.geometryResolver().liveAlwaysHiddenSeparatorBoundaryX(false)
                             : manager.moveTargetResolver().hiddenTargetFromRightEdge(std::nullopt);
        if (edge)
            co_await MenuBarHousingRoad::goBack(manager, before.hop, before.road,
                                                fromAlwaysHidden
                                                    ? MenuBarHousingRoad::Lane::alwaysHidden
                                                    : MenuBarHousingRoad::Lane::hidden,
                                                *edge);
    }
    if (before.zone == Zone::visible && !platform::isCancelled())
        co_await crossBackToVisible(manager, before);
    if (before.zone && !platform::isCancelled())
        (void)co_await MenuBarFailedMoveRestore::putBack(manager, before.icon, *before.zone, exact);
    if (!platform::isCancelled())
        co_await MenuBarFailedMoveRestore::putBackCarried(manager, before.icon, before.sections);
}

/// The way back, with the front application's menus off the bar while it drags an icon they
/// cover. Not once another hand pressed in the menu bar after the move's last drag: the person has
/// arranged the bar since (a drag of our separator may have put the icon where it stands), and
/// taking the icon back would undo that.
platform::Async<void> wayBack(MenuBarManager& manager, const Before& before, bool exact) {
    if (MenuBarFailedMoveRestore::anotherHandPressedAfterOurDrags(manager, before.sections)) {
        kMenuBarMoveStepsLog.info(
            "Failed move of %{private}s: another hand pressed in the menu bar after the move's "
            "last drag, so the icon stays where it stands",
            before.icon.bundleID);
        co_return;
    }
    const bool uncovered = co_await uncoverFromTheMenus(manager, before.icon);
    co_await takeBackTheDrags(manager, before, exact);
    giveTheMenusBack(manager, uncovered);
}

/// Why the move failed, unless one of its steps already said: where the icon stands.
void recordFailure(const Before& before, std::optional<Zone> now, Zone target,
                   const std::vector<std::string>& carried) {
    auto store = AccessibilityMenuBarMoveFailureStore::shared();
    std::string reason;
    if (!carried.empty()) {
        reason = identityOf(before.icon) + " was moved, but its drag carried ";
        for (std::size_t i = 0; i < carried.size(); ++i)
            reason += (i == 0 ? "" : ", ") + carried[i];
        reason += " into another section, which could not be taken back; the move was undone";
    } else if (auto earlier = store->consume()) {
        reason = std::move(*earlier);
    } else {
        reason = identityOf(before.icon) + " did not reach the " + sectionName(target) +
                 " section" +
                 (now ? std::string(": it stands in the ") + sectionName(*now) + " section"
                      : std::string(": its place on the menu bar could not be read"));
    }
    kMenuBarMoveStepsLog.error("Move failed: %{public}s", reason);
    store->recordFailureOf(identityOf(before.icon), reason);
    store->record(std::move(reason));
}

}  // namespace

const char* sectionName(Zone zone) {
    switch (zone) {
        case Zone::visible:
            return "Visible";
        case Zone::hidden:
            return "Hidden";
        case Zone::alwaysHidden:
            return "Always Hidden";
    }
    return "Visible";
}

AccessibilityService::MoveResolutionSafety proveIdentity(const Icon& icon,
                                                         std::optional<double> preferredCenterX,
                                                         const platform::Logger& log,
                                                         const char* refusal) {
    const AccessibilityService::MoveResolutionSafety safety =
        AccessibilityService::shared()->actionableMoveResolutionSafety(
            icon.bundleID, icon.menuExtraId, icon.statusItemIndex, preferredCenterX);
    if (!safety.safe)
        log.error(refusal, icon.bundleID);
    return safety;
}

void explainFailure(const Icon& icon, Zone target) {
    auto store = AccessibilityMenuBarMoveFailureStore::shared();
    std::string reason = store->consume().value_or(
        identityOf(icon) + " could not be moved to the " + sectionName(target) + " section");
    store->recordFailureOf(identityOf(icon), reason);
    store->record(std::move(reason));
}

platform::Async<Before> readBefore(MenuBarManager& manager, Icon icon, Zone target) {
    // What an earlier move of the icon left unread says nothing of this one.
    auto store = AccessibilityMenuBarMoveFailureStore::shared();
    (void)store->consumeFailureOf(identityOf(icon));
    (void)store->consumeLandingOf(identityOf(icon));
    Before before;
    before.zone = MenuBarFailedMoveRestore::zoneNow(manager, icon);
    MenuBarFailedMoveRestore::Sections sections =
        co_await MenuBarFailedMoveRestore::sectionsNow(manager);
    before.sections = std::move(sections);
    before.icon = std::move(icon);
    // Written before the first drag: a kill between two of the move's drags leaves it for the
    // next start, which takes the icon back.
    const std::optional<platform::Rect> frame = AccessibilityService::shared()->getMenuBarIconFrame(
        before.icon.bundleID, before.icon.menuExtraId, before.icon.statusItemIndex, std::nullopt);
    if (before.zone && *before.zone != target && frame) {
        MenuBarMoveRecord::Record record;
        record.icon = {before.icon.bundleID, before.icon.menuExtraId, before.icon.statusItemIndex};
        record.from = *before.zone;
        record.to = target;
        record.rightNeighbour = rightNeighbourOf(before.sections, *frame, *before.zone);
        before.recordRefused = !MenuBarMoveRecord::write(manager, record);
        before.record = std::move(record);
    } else {
        MenuBarMoveRecord::clear(manager);
    }
    co_return before;
}

platform::Async<bool> takeBackCutShort(MenuBarManager& manager, Icon icon, Zone from,
                                       std::optional<double> dropX, bool exact) {
    const std::optional<Zone> now = MenuBarFailedMoveRestore::zoneNow(manager, icon);
    if (!now || *now == from)
        co_return true;
    // A drop a slot off beside the always-hidden separator of a crowded bar leaves the icon under
    // the front application's menus as surely after a reorder as after a move.
    const bool uncovered = co_await uncoverFromTheMenus(manager, icon);
    bool back = false;
    if (*now != Zone::visible && exact) {
        co_await clearTheHousingFrom(manager, icon, *now, from == Zone::visible);
        // The road may have taken it where it stood (out from under the housing, into Hidden).
        back = MenuBarFailedMoveRestore::zoneNow(manager, icon) == from;
    }
    if (!back)
        back = co_await MenuBarFailedMoveRestore::putBack(manager, std::move(icon), from, exact,
                                                          dropX);
    giveTheMenusBack(manager, uncovered);
    co_return back;
}

namespace {

/// The desktop's word on the move, and the way back when it failed.
platform::Async<bool> judge(MenuBarManager& manager, const Before& before, Zone target, bool exact,
                            bool dragged) {
    // Where the icon stands decides, not what the drags reported (they judge against the
    // separators as they stood before the drop); a frame nobody can read leaves the drags' word.
    std::optional<Zone> now = MenuBarFailedMoveRestore::zoneNow(manager, before.icon);
    bool moved = now ? *now == target : dragged;
    if (dragged && !moved)
        kMenuBarMoveStepsLog.error(
            "Move of %{private}s let go in the %{public}s section, not the %{public}s section; "
            "counted as failed",
            before.icon.bundleID, sectionName(*now), sectionName(target));
    std::vector<std::string> carried;
    if (moved) {
        std::vector<std::string> found = co_await carriedNow(manager, before);
        if (!found.empty() && !platform::isCancelled()) {
            co_await MenuBarFailedMoveRestore::putBackCarried(manager, before.icon,
                                                              before.sections);
            std::vector<std::string> left = co_await carriedNow(manager, before);
            carried = std::move(left);
            moved = carried.empty();
        }
    }
    if (!moved && !platform::isCancelled()) {
        co_await wayBack(manager, before, exact);
        now = MenuBarFailedMoveRestore::zoneNow(manager, before.icon);
    }
    if (!moved) {
        recordFailure(before, now, target, carried);
        if (now)
            manager.moveTaskCoordinator().noteWhereTheIconStands(identityOf(before.icon), *now);
        co_return false;
    }
    // The drop moved our items' slots: their stored positions follow now, not a moment later,
    // so that a relaunch at any time after the answer puts every icon back where it stands.
    if (before.sections.read &&
        AccessibilityMenuBarDragService::pressesPosted() > before.sections.pressesPosted)
        (void)manager.statusItemSetupWorkflow().positionFollower.writeCurrentPositions();
    AccessibilityMenuBarMoveFailureStore::shared()->recordLandingOf(identityOf(before.icon),
                                                                    sectionName(target));
    co_return true;
}

/// A move cancelled after its drags began: its drop (or the road's past the camera housing) may
/// have let the icon go in a section nobody asked for. The cancel stops its drags, not the way
/// back: the desktop's word and the way back run in a task of their own, whose waits the cancel
/// does not cut short, once the last drop has settled.
platform::Async<bool> judgeAfterCancel(std::weak_ptr<MenuBarManager> weak, Before before,
                                       Zone target, bool exact, bool dragged) {
    std::shared_ptr<MenuBarManager> manager = weak.lock();
    if (!manager)
        co_return dragged;
    (void)co_await platform::sleep(platform::seconds(0.15));
    bool moved = co_await judge(*manager, before, target, exact, dragged);
    co_return moved;
}

/// The desktop's word, and the way back, as `settle` gives them.
platform::Async<bool> judgeOrTakeBack(MenuBarManager& manager, const Before& before, Zone target,
                                      bool exact, bool dragged) {
    if (!platform::isCancelled()) {
        bool moved = co_await judge(manager, before, target, exact, dragged);
        co_return moved;
    }
    // A cancelled move that pressed nothing moved nothing.
    if (before.sections.read &&
        AccessibilityMenuBarDragService::pressesPosted() == before.sections.pressesPosted)
        co_return dragged;
    platform::Task<bool> judging =
        platform::spawn(judgeAfterCancel, manager.weak_from_this(), before, target, exact, dragged);
    bool moved = co_await judging;
    co_return moved;
}

}  // namespace

platform::Async<bool> settle(MenuBarManager& manager, const Before& before, Zone target, bool exact,
                             bool dragged) {
    bool moved = co_await judgeOrTakeBack(manager, before, target, exact, dragged);
    // Its drags pressed, and nobody can tell where the icon stands now: the record stays until it
    // answers (or for the next start).
    if (!moved && before.record && before.sections.read &&
        AccessibilityMenuBarDragService::pressesPosted() > before.sections.pressesPosted &&
        !MenuBarFailedMoveRestore::anotherHandPressedAfterOurDrags(manager, before.sections) &&
        !MenuBarFailedMoveRestore::zoneNow(manager, before.icon)) {
        MenuBarMoveRecord::takeBackOnceItAnswers(manager, *before.record);
        co_return moved;
    }
    // Done, or taken back: nothing of the move is left for a next start to take back.
    MenuBarMoveRecord::clear(manager);
    co_return moved;
}

platform::Async<void> snapshotGeometry(MenuBarManager& manager) {
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    co_await geometry.warmSeparatorCache(16);
    const bool alwaysHidden = manager.moveTargetResolver().isAlwaysHiddenSeparatorActive();
    if (alwaysHidden)
        co_await geometry.warmAlwaysHiddenSeparatorCache(16);
    (void)geometry.getSeparatorOriginX(true);
    (void)geometry.getSeparatorRightEdgeX(true);
    if (alwaysHidden) {
        (void)geometry.getAlwaysHiddenSeparatorOriginX();
        (void)geometry.getAlwaysHiddenSeparatorBoundaryX();
    }
}

platform::Async<void> pause(double seconds) {
    bool slept = co_await platform::sleep(platform::seconds(seconds));
    (void)slept;
}

}  // namespace tovelin::MenuBarMoveSteps
