#include "menubar/move/MenuBarFailedMoveRestore.h"

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityInteractionPolicy.h"
#include "menubar/move/AccessibilityMenuBarDragService.h"
#include "menubar/move/MenuBarMoveTargetResolver.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemSetupWorkflow.h"
#include "platform/appkit/StatusBarButton.h"
#include "platform/appkit/StatusItem.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"

namespace tovelin {

namespace {

const platform::Logger kMenuBarFailedMoveRestoreLog{"com.tovelin.app", "MenuBarFailedMoveRestore"};

using Zone = MenuBarFailedMoveRestore::Zone;
using Lane = AccessibilityMenuBarDragService::Lane;

/// Our separators' live edges, read once for every icon a reading classifies.
struct Dividers {
    double sectionEdgeX = 0;  // where Hidden meets Visible
    std::optional<double> alwaysHiddenBoundaryX;
    bool operator==(const Dividers&) const = default;
};

/// How often a reading of the sections is taken again because the bar moved while it was read.
constexpr int kReadings = 3;
/// How long our separators must stand still around a reading, however fast the icons answer: a
/// separator just made (or moved by a change elsewhere on the bar) slides to its slot, and two
/// looks at it in the same instant agree wherever on its way it is.
constexpr double kStillFor = 0.05;

std::optional<Dividers> dividersNow(MenuBarManager& manager) {
    MenuBarGeometryResolver& geometry = manager.geometryResolver();
    std::optional<double> edge = geometry.sectionEdgeX();
    if (!edge)
        return std::nullopt;
    Dividers dividers{*edge, std::nullopt};
    if (manager.alwaysHiddenSeparatorItem()) {
        dividers.alwaysHiddenBoundaryX = geometry.alwaysHiddenSectionEdgeX(*edge);
        if (!dividers.alwaysHiddenBoundaryX)
            return std::nullopt;
    }
    return dividers;
}

Zone zoneOf(const Dividers& dividers, double midX) {
    if (midX > dividers.sectionEdgeX)
        return Zone::visible;
    if (dividers.alwaysHiddenBoundaryX && midX < *dividers.alwaysHiddenBoundaryX)
        return Zone::alwaysHidden;
    return Zone::hidden;
}

const StatusItemPositionFollower& followerOf(MenuBarManager& manager) {
    return manager.statusItemSetupWorkflow().positionFollower;
}

/// The window of one of our separators, -1 when it is not made.
std::int64_t separatorWindowOf(const std::shared_ptr<platform::appkit::StatusItem>& item) {
    auto button = item ? item->button() : nullptr;
    auto window = button ? button->window() : nullptr;
    return window ? static_cast<std::int64_t>(window->windowNumber()) : -1;
}

/// Every press the menu bar saw between the readings was one of our drags: no other hand pressed.
bool onlyOurPresses(const MenuBarFailedMoveRestore::Sections& before,
                    const MenuBarFailedMoveRestore::Sections& after) {
    return before.othersPressesSeen && after.othersPressesSeen &&
           *after.othersPressesSeen == *before.othersPressesSeen;
}

/// Known by its identifier, or the only icon its owner has on the bar: a drag back finds it and
/// no other.
bool exactIn(const MenuBarFailedMoveRestore::Sections& sections, const MenuBarItemPosition& item) {
    if (item.app.menuExtraIdentifier)
        return true;
    auto it = sections.iconsOfOwner.find(item.app.bundleId);
    return it != sections.iconsOfOwner.end() && it->second == 1;
}

/// How far clear of the camera housing an icon slid out from under it stands.
constexpr double kClearOfTheHousing = 0.5;

/// Our main icon, shortened for a drag back, and the length it gets back after it.
struct ShortenedMain {
    std::shared_ptr<platform::appkit::StatusItem> item;
    double length = 0;
};

std::optional<platform::Rect> iconFrameOf(const MenuBarFailedMoveRestore::Icon& icon) {
    return AccessibilityService::shared()->getMenuBarIconFrame(icon.bundleID, icon.menuExtraId,
                                                               icon.statusItemIndex, std::nullopt);
}

/// Waits until the icon stops sliding (at most a second, read every 0.05 s).
platform::Async<void> awaitIconSettled(MenuBarFailedMoveRestore::Icon icon) {
    std::optional<platform::Rect> last = iconFrameOf(icon);
    for (int slice = 0; slice < 20; ++slice) {
        (void)co_await platform::sleep(platform::seconds(0.05));
        std::optional<platform::Rect> now = iconFrameOf(icon);
        if (now == last)
            co_return;
        last = now;
    }
}

/// A drop let go a slot off past our separator can leave the icon in Visible under the camera
/// housing, where no press picks it up, and nothing left of it can shift it (the separator's
/// length moves only the icons left of the separator); the road out of Hidden can leave one at the
/// Hidden lane's right end still a little under it. Our main icon stands right of both: shortened
/// for the drag back, it slides every icon left of it (the separator too, changing no icon's order
/// or section) right by the room it gives, which takes the icon out from under the housing. None
/// when the icon stands clear, or reaches further under than the main icon is wide.
std::optional<ShortenedMain> slideOutRightFromUnder(MenuBarManager& manager,
                                                    const MenuBarFailedMoveRestore::Icon& icon) {
    using Policy = AccessibilityInteractionPolicy;
    const std::optional<platform::Rect> frame = iconFrameOf(icon);
    if (!frame)
        return std::nullopt;
    const std::vector<ScreenGeometry> screens = ScreenSnapshot::current().screens;
    if (Policy::housingStand(icon.referenceScreenFrame, screens, *frame) !=
        Policy::HousingStand::under)
        return std::nullopt;
    const auto span = Policy::cameraHousingSpan(frame->midX(), icon.referenceScreenFrame, screens);
    std::shared_ptr<platform::appkit::StatusItem> main = manager.mainStatusItem();
    auto button = main ? main->button() : nullptr;
    auto window = button ? button->window() : nullptr;
    if (!span || !window)
        return std::nullopt;
    const platform::Rect mainFrame = window->frame();
    const double slide = span->second - frame->minX() + kClearOfTheHousing;
    if (mainFrame.minX() < frame->maxX() || slide >= mainFrame.width()) {
        kMenuBarFailedMoveRestoreLog.error(
            "Failed move left %{private}s under the camera housing, further than our main icon "
            "can slide it out",
            icon.bundleID);
        return std::nullopt;
    }
    kMenuBarFailedMoveRestoreLog.info(
        "Failed move left %{private}s under the camera housing right of the separator; "
        "shortening the main icon by %{public}f to slide it out",
        icon.bundleID, slide);
    ShortenedMain shortened{main, main->length()};
    main->setLength(mainFrame.width() - slide);
    return shortened;
}

/// A move that showed only the Hidden section leaves Always Hidden off every screen, where no
/// press picks an icon up: one its drop let go there (one that came back to the bar by an old key,
/// beyond the always-hidden separator's new one) is dragged back with every section shown. Only
/// while the hidden icons are shown anyway: a move of hidden icons shows every section itself.
bool showAlwaysHiddenForTheDragBack(MenuBarManager& manager,
                                    const MenuBarFailedMoveRestore::Icon& icon) {
    if (manager.hidingService->state.get() != HidingState::expanded ||
        manager.hidingService->isShowingAll())
        return false;
    const std::optional<platform::Rect> frame = iconFrameOf(icon);
    if (!frame || AccessibilityInteractionPolicy::isPointOnScreen(
                      frame->center(), ScreenSnapshot::current(), icon.referenceScreenFrame))
        return false;
    kMenuBarFailedMoveRestoreLog.info(
        "Failed move left %{private}s in the Always Hidden section off the screen; showing every "
        "section for the drag back",
        icon.bundleID);
    return true;
}

/// The drag that takes the icon back into `from`, to the place its section's targets give.
platform::Async<bool> dragBackInto(MenuBarManager& manager, MenuBarFailedMoveRestore::Icon icon,
                                   Zone from, AccessibilityMenuBarDragService::IconMove move) {
    if (from == Zone::alwaysHidden) {
        // Left of the always-hidden separator as it stands now.
        std::optional<double> boundary =
            manager.geometryResolver().liveAlwaysHiddenSeparatorBoundaryX(false);
        if (!boundary) {
            kMenuBarFailedMoveRestoreLog.error(
                "Could not put %{private}s back: no live always-hidden boundary", icon.bundleID);
            co_return false;
        }
        move.separatorX = *boundary;
        move.toHidden = true;
        move.targetLane = Lane::alwaysHidden;
    } else {
        const bool toHidden = from == Zone::hidden;
        MenuBarMoveTargetResolver::SourceIdentity source{icon.bundleID, icon.menuExtraId,
                                                         icon.statusItemIndex, std::nullopt};
        MenuBarMoveTargetResolver::StandardMoveTargets targets =
            co_await manager.moveTargetResolver().resolveStandardMoveTargets(toHidden, source,
                                                                             std::nullopt, 10);
        if (!targets.separatorX) {
            kMenuBarFailedMoveRestoreLog.error(
                "Could not put %{private}s back: no separator position", icon.bundleID);
            co_return false;
        }
        move.separatorX = *targets.separatorX;
        move.visibleBoundaryX = targets.boundaryX;
        move.toHidden = toHidden;
        move.targetLane = toHidden ? Lane::hidden : Lane::visible;
    }
    platform::Task<bool> dragging = AccessibilityMenuBarDragService::moveInBackground(move);
    bool back = co_await dragging;
    kMenuBarFailedMoveRestoreLog.info(
        "Putting %{private}s back in %{public}s returned: %{bool,public}d", icon.bundleID,
        MenuBarFailedMoveRestore::zoneText(from), back);
    co_return back;
}

}  // namespace

std::optional<Zone> MenuBarFailedMoveRestore::zoneNow(MenuBarManager& manager, const Icon& icon) {
    std::optional<platform::Rect> frame = AccessibilityService::shared()->getMenuBarIconFrame(
        icon.bundleID, icon.menuExtraId, icon.statusItemIndex, std::nullopt);
    if (!frame)
        return std::nullopt;
    std::optional<Dividers> dividers = dividersNow(manager);
    if (!dividers)
        return std::nullopt;
    return zoneOf(*dividers, frame->midX());
}

platform::Async<MenuBarFailedMoveRestore::Sections> MenuBarFailedMoveRestore::sectionsNow(
    MenuBarManager& manager, std::vector<RunningApp> owners) {
    Sections sections;
    std::shared_ptr<AccessibilityService> accessibility = AccessibilityService::shared();
    if (owners.empty())
        owners = co_await accessibility->listMenuBarOwners();
    if (owners.empty())
        co_return sections;
    // The icons are read owner by owner, as long as the slowest owner takes to answer, and our
    // separators after them: an icon launched meanwhile (or a slide still under way) moves every
    // icon and the separators, and an icon read before that, judged against where the separator
    // stood after it, lands in the wrong section. A reading counts only when our separators stood
    // still around it, long enough to see one on its way to its slot; one that never does reads
    // nothing (and nothing is taken back).
    std::vector<MenuBarItemPosition> items;
    std::optional<Dividers> dividers;
    for (int reading = 0; reading < kReadings && !dividers; ++reading) {
        if (reading > 0)
            (void)co_await platform::sleep(platform::seconds(0.05));
        const platform::Instant started = platform::now();
        const std::optional<Dividers> first = dividersNow(manager);
        items = co_await accessibility->scopedMenuBarItemsWithPositions(owners);
        const platform::Duration took = platform::now() - started;
        if (took < platform::seconds(kStillFor))
            (void)co_await platform::sleep(platform::seconds(kStillFor) - took);
        const std::optional<Dividers> last = dividersNow(manager);
        if (items.empty() || !first || !last)
            co_return sections;
        if (*first == *last)
            dividers = last;
    }
    if (!dividers)
        co_return sections;
    sections.read = true;
    sections.owners = std::move(owners);
    sections.othersPressesSeen = followerOf(manager).othersCommandPressesSeen();
    sections.pressesPosted = AccessibilityMenuBarDragService::pressesPosted();
    sections.separatorWindows = {separatorWindowOf(manager.separatorItem()),
                                 separatorWindowOf(manager.alwaysHiddenSeparatorItem())};
    for (MenuBarItemPosition& item : items) {
        ++sections.iconsOfOwner[item.app.bundleId];
        const Zone zone = zoneOf(*dividers, item.x + item.width / 2);
        std::string key = item.app.uniqueId();
        sections.icons.insert_or_assign(std::move(key), Sections::Entry{std::move(item), zone});
    }
    co_return sections;
}

std::vector<MenuBarFailedMoveRestore::Sections::Entry> MenuBarFailedMoveRestore::carriedIcons(
    const Sections& before, const Sections& after, const std::string& movedBundleID) {
    std::vector<Sections::Entry> carried;
    // A move whose drags pressed nothing carried nothing: an icon read in another section then
    // moved for another reason (a launch, a spacer added), or was read while the bar slid.
    // Nor did a separator of ours made or taken away in between (the Always Hidden section
    // switched on or off, an item made again): every icon it passed was judged against another
    // edge in each reading, and no drag took it there.
    if (!before.read || !after.read || after.pressesPosted == before.pressesPosted ||
        !onlyOurPresses(before, after) || before.separatorWindows != after.separatorWindows)
        return carried;
    for (const auto& [key, was] : before.icons) {
        auto now = after.icons.find(key);
        if (now == after.icons.end() || now->second.zone == was.zone)
            continue;
        const RunningApp& app = was.item.app;
        if (app.bundleId == movedBundleID || app.isUnmovableSystemItem() ||
            !exactIn(before, was.item) || !exactIn(after, now->second.item))
            continue;
        carried.push_back(was);
    }
    return carried;
}

bool MenuBarFailedMoveRestore::anotherHandPressedAfterOurDrags(MenuBarManager& manager,
                                                               const Sections& before) {
    const StatusItemPositionFollower& follower = followerOf(manager);
    const std::optional<std::uint64_t> now = follower.othersCommandPressesSeen();
    return before.othersPressesSeen && now && *now != *before.othersPressesSeen &&
           *now != follower.othersCommandPressesAtOurLastPress();
}

platform::Async<void> MenuBarFailedMoveRestore::putBackCarried(MenuBarManager& manager, Icon moved,
                                                               Sections before) {
    if (!before.read || platform::isCancelled())
        co_return;
    Sections after = co_await sectionsNow(manager, before.owners);
    if (after.read && !onlyOurPresses(before, after)) {
        kMenuBarFailedMoveRestoreLog.info(
            "Failed move of %{private}s: the menu bar saw Command presses that were not the "
            "move's own, so no other icon is taken back",
            moved.bundleID);
        co_return;
    }
    for (const Sections::Entry& was : carriedIcons(before, after, moved.bundleID)) {
        if (platform::isCancelled())
            co_return;
        const RunningApp& app = was.item.app;
        const Zone now = after.icons.at(app.uniqueId()).zone;
        kMenuBarFailedMoveRestoreLog.error(
            "Failed move of %{private}s carried %{private}s from %{public}s into %{public}s; "
            "taking it back",
            moved.bundleID, app.uniqueId(), zoneText(was.zone), zoneText(now));
        Icon other = moved;
        other.bundleID = app.bundleId;
        other.menuExtraId = app.menuExtraIdentifier;
        other.statusItemIndex = app.menuExtraIdentifier ? std::nullopt : app.statusItemIndex;
        (void)co_await putBack(manager, std::move(other), was.zone, true);
    }
}

double MenuBarFailedMoveRestore::mainSlideRoom(MenuBarManager& manager) {
    std::shared_ptr<platform::appkit::StatusItem> main = manager.mainStatusItem();
    auto button = main ? main->button() : nullptr;
    auto window = button ? button->window() : nullptr;
    return window ? std::max(window->frame().width() - 1, 0.0) : 0;
}

const char* MenuBarFailedMoveRestore::zoneText(Zone zone) {
    switch (zone) {
        case Zone::visible:
            return "visible";
        case Zone::hidden:
            return "hidden";
        case Zone::alwaysHidden:
            return "alwaysHidden";
    }
    return "visible";
}

platform::Async<bool> MenuBarFailedMoveRestore::putBack(MenuBarManager& manager, Icon icon,
                                                        Zone from, bool exactIdentity,
                                                        std::optional<double> dropX) {
    std::optional<Zone> now = zoneNow(manager, icon);
    if (!now || *now == from)
        co_return true;
    if (!exactIdentity) {
        kMenuBarFailedMoveRestoreLog.error(
            "Failed move left %{private}s in %{public}s, not %{public}s; its identity is not "
            "exact, so it is not dragged again",
            icon.bundleID, zoneText(*now), zoneText(from));
        co_return false;
    }
    kMenuBarFailedMoveRestoreLog.error(
        "Failed move left %{private}s in %{public}s; putting it back in %{public}s", icon.bundleID,
        zoneText(*now), zoneText(from));

    AccessibilityMenuBarDragService::IconMove move;
    move.bundleID = icon.bundleID;
    move.menuExtraId = icon.menuExtraId;
    move.statusItemIndex = icon.statusItemIndex;
    move.pointerPosition = icon.pointerPosition;
    move.physicalMoveOrigin = icon.physicalMoveOrigin;
    move.screenFrame = icon.referenceScreenFrame;
    move.tap = AccessibilityMenuBarDragService::Tap::hid;
    move.takesBack = true;
    move.dropX = dropX;
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    const std::optional<ShortenedMain> shortened =
        *now != Zone::alwaysHidden ? slideOutRightFromUnder(manager, icon) : std::nullopt;
    if (shortened)
        co_await awaitIconSettled(icon);
    const bool shownForTheDrag =
        *now == Zone::alwaysHidden && showAlwaysHiddenForTheDragBack(manager, icon);
    if (shownForTheDrag) {
        co_await manager.hidingService->showAll();
        co_await awaitIconSettled(icon);
    }
    bool back = co_await dragBackInto(manager, icon, from, std::move(move));
    if (shownForTheDrag)
        co_await manager.hidingService->restoreFromShowAll();
    if (shortened) {
        shortened->item->setLength(shortened->length);
        co_await awaitIconSettled(icon);
        // The drop re-keyed our items' slots while the main icon was short: their stored
        // positions follow now that it has its length back.
        if (std::shared_ptr<MenuBarManager> owner = weak.lock())
            (void)owner->statusItemSetupWorkflow().positionFollower.writeCurrentPositions();
    }
    co_return back;
}

}  // namespace tovelin
