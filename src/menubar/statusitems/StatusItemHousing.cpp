// The camera housing and the own status items: finding what it covers, and moving the separator
// right of it when an icon that should be in sight rests under it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "app/MenuBarManager.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarStatusItemRecoveryWorkflow.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/appkit/RunningApplication.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "platform/system/WindowList.h"

namespace tovelin {

namespace {

const platform::Logger kStatusItemHousingLog{"com.tovelin.app",
                                             "MenuBarStatusItemRecoveryWorkflow"};

using platform::Rect;
using ItemPointer = std::shared_ptr<platform::appkit::StatusItem>;

std::optional<Rect> windowFrame(const ItemPointer& item) {
    auto button = item ? item->button() : nullptr;
    auto window = button ? button->window() : nullptr;
    return window ? std::optional<Rect>(window->frame()) : std::nullopt;
}

/// The camera housing's part of the screen's menu bar (between its two auxiliary areas, global x).
struct Housing {
    double minX = 0, maxX = 0;
    bool overlaps(double left, double right) const { return right > minX && left < maxX; }
};

std::optional<Housing> housingOf(const std::optional<platform::appkit::Screen>& screen) {
    if (!screen)
        return std::nullopt;
    auto left = screen->auxiliaryTopLeftArea();
    auto right = screen->auxiliaryTopRightArea();
    if (!left || !right || !(left->maxX() < right->minX()))
        return std::nullopt;
    return Housing{left->maxX(), right->minX()};
}

/// The number of a window-list entry's key, when it holds one.
std::optional<double> number(const platform::PropertyList::Dictionary& entry, const char* key) {
    auto it = entry.find(key);
    return it == entry.end() ? std::nullopt : it->second.asDouble();
}

std::optional<Rect> bounds(const platform::PropertyList::Dictionary& entry) {
    auto it = entry.find(platform::system::WindowKey::bounds);
    const platform::PropertyList::Dictionary* found =
        it == entry.end() ? nullptr : it->second.ifDictionary();
    if (!found)
        return std::nullopt;
    const auto& b = *found;
    auto x = number(b, "X"), y = number(b, "Y"), w = number(b, "Width"), h = number(b, "Height");
    if (!x || !y || !w || !h)
        return std::nullopt;
    return Rect{*x, *y, *w, *h};
}

/// The room the menu bar leaves between two items.
constexpr double kItemGap = 8;
/// How far our separator may reach into either edge of the housing: the margin the health rules
/// give the main icon at the housing's right edge.
constexpr double kHousingEdgeMargin = 8;
/// A second of reads 50 ms apart: how long the bar must stand still before the housing is judged
/// after an icon arrived or left.
constexpr int kQuietReads = 20;

/// Another application's status item in this screen's menu bar: its window and frame (global x).
struct OtherIcon {
    std::uint32_t window = 0;
    Rect frame;
    std::string owner;
};

std::vector<OtherIcon> otherIcons(const platform::appkit::Screen& screen) {
    std::vector<OtherIcon> icons;
    auto list = platform::system::copyWindowInfo(platform::system::WindowListOption::all);
    const platform::PropertyList::Array* windows = list ? list->ifArray() : nullptr;
    if (!windows)
        return icons;
    const int self = platform::appkit::RunningApplication::current().processIdentifier();
    const double screenTop = screen.frame().maxY();
    auto primaries = platform::appkit::Screen::screens();
    const double primaryTop = primaries.empty() ? screenTop : primaries.front().frame().maxY();
    for (const auto& window : *windows) {
        const platform::PropertyList::Dictionary* found = window.ifDictionary();
        if (!found)
            continue;
        const auto& entry = *found;
        auto layer = number(entry, platform::system::WindowKey::layer);
        auto owner = number(entry, platform::system::WindowKey::ownerPID);
        auto frame = bounds(entry);
        auto windowNumber = number(entry, platform::system::WindowKey::number);
        if (!layer || *layer != 25 || !owner || static_cast<int>(*owner) == self || !frame ||
            !windowNumber)
            continue;
        // A status item's window in this screen's menu bar band (the list's bounds have their
        // origin at the top left); a top-bar host's full-width bar is no icon.
        const double top = primaryTop - frame->minY();
        if (std::abs(top - screenTop) > 50 || frame->height() > 50 || frame->width() > 400)
            continue;
        auto name = entry.find(platform::system::WindowKey::ownerName);
        const std::string* ownerName = name == entry.end() ? nullptr : name->second.ifString();
        icons.push_back({static_cast<std::uint32_t>(*windowNumber), *frame,
                         ownerName ? *ownerName : std::string()});
    }
    return icons;
}

std::vector<Rect> otherIconFrames(const platform::appkit::Screen& screen) {
    std::vector<Rect> frames;
    for (const OtherIcon& icon : otherIcons(screen))
        frames.push_back(icon.frame);
    return frames;
}

/// The other icons in sight in this screen's menu bar (those the hiding separator pushed out of
/// sight are left out).
std::vector<Rect> otherIconsInSight(const platform::appkit::Screen& screen) {
    const Rect bar = screen.frame();
    std::vector<Rect> frames = otherIconFrames(screen);
    std::erase_if(frames,
                  [&](const Rect& f) { return f.minX() < bar.minX() || f.maxX() > bar.maxX(); });
    return frames;
}

/// Whether the separator could not stand right next to an icon whose left end is at `left`
/// without reaching into the housing (it shows `reach` points left of its right end). It may reach
/// the housing's edge margin, as the judgement of the housing lets it: an icon it can stand next
/// to within that margin stays in sight, and treating it as crowding would carry it into Hidden.
bool crowdsHousing(double left, const Housing& housing, double reach) {
    return left - kItemGap - reach < housing.maxX - kHousingEdgeMargin;
}

/// Where the separator's right end should come to rest: right of the right-most icon in sight
/// that it could not stand right next to without reaching into the housing, halfway to the next
/// item (an icon, or the main icon). None when no icon holds it back.
std::optional<double> housingClearSpot(const platform::appkit::Screen& screen,
                                       const Housing& housing, double reach, double mainLeft) {
    std::optional<Rect> boundary;
    const auto icons = otherIconsInSight(screen);
    for (const Rect& frame : icons)
        if (crowdsHousing(frame.minX(), housing, reach) && frame.maxX() < mainLeft &&
            (!boundary || frame.maxX() > boundary->maxX()))
            boundary = frame;
    if (!boundary)
        return std::nullopt;
    double next = mainLeft;
    for (const Rect& frame : icons)
        if (frame.minX() > boundary->maxX() && frame.minX() < next)
            next = frame.minX();
    return (boundary->maxX() + next) / 2;
}

/// Waits until our items and the other icons of their screen's bar stop moving: `agreeing`
/// further reads 50 ms apart find every frame where the first of them did, at most `reads` reads.
/// By default two reads agree, at most 1.5 s: a hide, a show or a drop slides every icon to its
/// slot, and hidden icons on their way out of sight pass under the housing.
platform::Async<void> awaitBarSettled(std::weak_ptr<MenuBarManager> weak, int agreeing = 1,
                                      int reads = 30) {
    std::optional<std::vector<std::optional<Rect>>> last;
    int agreed = 0;
    for (int step = 0; step < reads; ++step) {
        auto manager = weak.lock();
        if (!manager)
            co_return;
        std::vector<std::optional<Rect>> now{windowFrame(manager->mainStatusItem()),
                                             windowFrame(manager->separatorItem())};
        if (auto screen = manager->statusItemScreenResolver().resolveScreen(
                manager->mainStatusItem(), manager->separatorItem()))
            for (const Rect& frame : otherIconFrames(*screen))
                now.emplace_back(frame);
        agreed = last && *last == now ? agreed + 1 : 0;
        if (agreed >= agreeing)
            co_return;
        last = std::move(now);
        manager.reset();
        (void)co_await platform::sleep(platform::seconds(0.05));
    }
}

/// What one try of the separator at a stored position did to the bar: whether nothing that should
/// be in sight rests under the housing any more, and the icons to keep that it carried out of the
/// Visible section (their owners' names). Neither: still covered, too far left.
struct HousingTry {
    bool clears = false;
    std::vector<std::string> taken;
};

/// The icons a housing repair must leave in the Visible section: those in sight right of the
/// separator that it can stand left of without reaching into the housing. `shift` is how far left
/// the main icon's move to its anchor pushes them.
std::vector<std::uint32_t> iconsToKeepVisible(const platform::appkit::Screen& screen,
                                              const Housing& housing, double separatorRight,
                                              double reach, double shift) {
    std::vector<std::uint32_t> keep;
    const Rect bar = screen.frame();
    for (const OtherIcon& icon : otherIcons(screen))
        if (icon.frame.minX() >= bar.minX() && icon.frame.maxX() <= bar.maxX() &&
            icon.frame.minX() >= separatorRight - 1 &&
            !crowdsHousing(icon.frame.minX() - shift, housing, reach))
            keep.push_back(icon.window);
    return keep;
}

/// The owners of those of `keep` that left the Visible section: out of sight, or left of the
/// separator. An icon whose owner quit meanwhile is no longer the repair's to keep.
std::vector<std::string> visibleIconsTaken(const platform::appkit::Screen& screen,
                                           double separatorRight,
                                           const std::vector<std::uint32_t>& keep) {
    std::vector<std::string> taken;
    const Rect bar = screen.frame();
    for (const OtherIcon& icon : otherIcons(screen))
        if (std::find(keep.begin(), keep.end(), icon.window) != keep.end() &&
            (icon.frame.minX() < bar.minX() || icon.frame.maxX() > bar.maxX() ||
             icon.frame.minX() < separatorRight - 1))
            taken.push_back(icon.owner);
    return taken;
}

/// One try: the items recreated with the separator at this stored position, judged once our
/// items settled.
platform::Async<HousingTry> tryHousingRepairPosition(std::weak_ptr<MenuBarManager> owner,
                                                     double position,
                                                     std::vector<std::uint32_t> keep) {
    auto m = owner.lock();
    if (!m)
        co_return HousingTry{};
    StatusBarController::setPreferredPosition(position,
                                              StatusBarController::separatorAutosaveName());
    m->isExecutingStatusItemRecovery = true;
    m->recreateStatusItemsFromPersistedLayout("camera-housing-repair", nullptr, false);
    m->isExecutingStatusItemRecovery = false;
    m.reset();
    co_await MenuBarStatusItemRecoveryWorkflow::awaitOwnItemsSettled(owner);
    m = owner.lock();
    if (!m)
        co_return HousingTry{};
    auto separator = windowFrame(m->separatorItem());
    auto screen =
        m->statusItemScreenResolver().resolveScreen(m->mainStatusItem(), m->separatorItem());
    HousingTry outcome;
    if (separator && screen)
        outcome.taken = visibleIconsTaken(*screen, separator->maxX(), keep);
    outcome.clears = !m->statusItemRecoveryWorkflow().housingOverflowNow();
    kStatusItemHousingLog.debug(
        "Camera housing repair tried separator=%{public}f: %{public}s%{public}s", position,
        outcome.clears ? "clear" : "still covered",
        outcome.taken.empty() ? "" : ", takes a Visible icon");
    co_return outcome;
}

/// What the search for the separator's place knows before its first try.
struct HousingSearch {
    std::weak_ptr<MenuBarManager> owner;
    platform::appkit::Screen screen;
    Housing housing;
    double low = 0;   // the main icon's stored position: right of it nothing can be covered
    double high = 0;  // where the separator stood: still covered
    bool mainMoves = false;
};

/// Where a repair put the separator: its stored position, and the owners of the icons in sight
/// that the housing forced into Hidden with the ones it covers (none when only those went).
struct HousingPlace {
    double position = 0;
    std::vector<std::string> forced;
};

/// How many places one repair tries at most: while hidden it comes towards an icon in sight by a
/// quarter of the gap left at a time.
constexpr int kHousingTries = 24;

/// The stored position, between `low` and `high`, that puts the separator right of every icon
/// that crowds the housing and left of every other icon in sight (the least change: only the
/// covered icons go into Hidden). A stored position only orders the items, and the other icons'
/// positions are theirs, not ours to read, so each guess is tried on the bar. While hidden a try
/// too far right would slide a Visible icon a person sees out of sight, and one too far left
/// changes nothing in sight: the search then comes from the left, a part of an icon's slot at a
/// time, and bisects only once a try went too far. Two owners may have stored one position: where
/// the tries close in on a point with the housing still covered on its left and an icon in sight
/// taken on its right, no place parts them, and the housing forces the left-most try that cleared
/// it. None when no try found a place.
platform::Async<std::optional<HousingPlace>> searchClearPosition(HousingSearch search) {
    auto m = search.owner.lock();
    if (!m)
        co_return std::nullopt;
    const bool hidden = m->hidingService->state.get() == HidingState::hidden;
    auto separatorFrame = windowFrame(m->separatorItem());
    auto mainFrame = windowFrame(m->mainStatusItem());
    if (!separatorFrame || !mainFrame)
        co_return std::nullopt;
    const double reach =
        hidden ? HidingService::kAlwaysHiddenDottedLength : separatorFrame->width();
    const double shift = search.mainMoves ? mainFrame->width() + kItemGap : 0;
    const std::vector<std::uint32_t> keep =
        iconsToKeepVisible(search.screen, search.housing, separatorFrame->maxX(), reach, shift);
    m.reset();

    // Stored positions taken as spread evenly between the main icon's and the separator's.
    const double span = mainFrame->maxX() - separatorFrame->maxX();
    const double perPoint = span > 0 ? (search.high - search.low) / span : 0;
    auto positionAt = [&](double x) {
        const double share = span > 0 ? (mainFrame->maxX() - x) / span : 1;
        return search.low + (search.high - search.low) * std::clamp(share, 0.0, 1.0);
    };
    std::optional<double> guess;
    double slot = kItemGap + 24;
    if (mainFrame->maxX() > separatorFrame->maxX())
        if (auto spot = housingClearSpot(search.screen, search.housing, reach, mainFrame->minX());
            spot && *spot > separatorFrame->maxX()) {
            guess = positionAt(*spot);
            slot = std::max(slot, 2 * (*spot - separatorFrame->maxX()));
        }
    // Nothing crowds the housing but our own main icon: its move alone may clear it.
    if (!guess && search.mainMoves)
        guess = search.high;
    const double step = std::max(0.5, perPoint * slot / 2);

    double covered = search.high;
    std::optional<double> tooFar;        // a try that carried an icon to keep into Hidden
    std::optional<HousingPlace> forced;  // the left-most such try that cleared the housing
    std::optional<double> next = guess;
    std::optional<double> lastTried;
    bool closedIn = false;
    for (int tries = 0; tries < kHousingTries; ++tries) {
        if (tooFar && covered - *tooFar < 1) {
            closedIn = true;
            break;
        }
        if (!next) {
            // While hidden, every try too far right slides an icon a person sees out of sight
            // and back: after one, the next comes nearer the covered side.
            if (tooFar)
                next = *tooFar + (covered - *tooFar) * (hidden ? 0.75 : 0.5);
            else if (hidden && !keep.empty())
                next = covered - step;
            else
                next = (search.low + covered) / 2;
        }
        const double position = std::max(*next, search.low + 0.5);
        next.reset();
        if (position > covered || (tooFar && position <= *tooFar) ||
            (!tooFar && covered - search.low < 1))
            break;
        const HousingTry outcome = co_await tryHousingRepairPosition(search.owner, position, keep);
        if (!search.owner.lock())
            co_return std::nullopt;
        lastTried = position;
        if (outcome.clears && outcome.taken.empty())
            co_return HousingPlace{position, {}};
        if (outcome.taken.empty()) {
            covered = position;
        } else {
            tooFar = position;
            if (outcome.clears)
                forced = HousingPlace{position, outcome.taken};
        }
        if (position <= search.low + 0.5 && outcome.taken.empty())
            break;
    }
    closedIn = closedIn || (tooFar && covered - *tooFar < 1);
    if (!closedIn || !forced)
        co_return std::nullopt;
    if (lastTried != forced->position) {
        const HousingTry outcome =
            co_await tryHousingRepairPosition(search.owner, forced->position, keep);
        if (!search.owner.lock() || !outcome.clears)
            co_return std::nullopt;
        forced->forced = outcome.taken;
    }
    co_return forced;
}

}  // namespace

bool MenuBarStatusItemRecoveryWorkflow::housingOverflowNow() {
    auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                   manager.separatorItem());
    auto housing = housingOf(screen);
    if (!housing)
        return false;
    const bool hidden = manager.hidingService->state.get() == HidingState::hidden;
    auto main = windowFrame(manager.mainStatusItem());
    auto separator = windowFrame(manager.separatorItem());
    if (main && housing->overlaps(main->minX(), main->maxX()))
        return true;
    // A hiding separator reaches far left; where it stands is its right end. Our separator may
    // reach a few points into the housing's edges, as the health rules let the main icon do
    // (its look stands centred in a longer item): moving it right for that would carry a Visible
    // icon into Hidden.
    if (separator) {
        const double right = separator->maxX();
        const double left =
            hidden ? right - HidingService::kAlwaysHiddenDottedLength : separator->minX();
        const Housing inner{housing->minX + kHousingEdgeMargin, housing->maxX - kHousingEdgeMargin};
        if (inner.overlaps(left, right))
            return true;
    }
    for (const Rect& frame : otherIconFrames(*screen)) {
        if (!housing->overlaps(frame.minX(), frame.maxX()))
            continue;
        // While the icons are shown only those right of the separator are the Visible section's;
        // while hidden, the others are pushed off the screen and cover nothing.
        if (hidden || !separator || frame.minX() >= separator->maxX() - 1)
            return true;
    }
    return false;
}

platform::Async<void> MenuBarStatusItemRecoveryWorkflow::awaitOwnItemsSettled(
    std::weak_ptr<MenuBarManager> weak) {
    std::optional<std::pair<std::optional<Rect>, std::optional<Rect>>> last;
    for (int step = 0; step < 30; ++step) {
        auto manager = weak.lock();
        if (!manager)
            co_return;
        auto now = std::pair{windowFrame(manager->mainStatusItem()),
                             windowFrame(manager->separatorItem())};
        if (last && *last == now)
            co_return;
        last = now;
        manager.reset();
        (void)co_await platform::sleep(platform::seconds(0.05));
    }
}

namespace {

/// The body of `scheduleHousingCheck`: a second's wait for the bar to take the change, then the
/// housing judged once the bar has been quiet for a second (at most ten more), put off (up to a
/// minute) while a move or a recovery runs. An icon whose owner shows and hides it again and again
/// lets the icons left of it slide right and back: read while it is away, the bar looks clear of
/// the housing that covers an icon as soon as it is back, and nothing else judges it again.
platform::Async<void> judgeHousingAfterChange(std::weak_ptr<MenuBarManager> weak,
                                              std::uint64_t generation, std::string reason) {
    (void)co_await platform::sleep(platform::seconds(1));
    // A screen without a housing has nothing to judge: the bar is not watched for it.
    if (auto manager = weak.lock();
        !manager || !housingOf(manager->statusItemScreenResolver().resolveScreen(
                        manager->mainStatusItem(), manager->separatorItem())))
        co_return;
    co_await awaitBarSettled(weak, kQuietReads, kQuietReads * 10);
    for (int waited = 0; waited < 60; ++waited) {
        auto manager = weak.lock();
        if (!manager)
            co_return;
        MenuBarStatusItemRecoveryWorkflow& recovery = manager->statusItemRecoveryWorkflow();
        if (recovery.housingCheckGeneration != generation)
            co_return;
        if (!manager->moveTaskCoordinator().isMoveRunning() &&
            !manager->isExecutingStatusItemRecovery && manager->statusBarControllerStorage) {
            if (recovery.housingOverflowNow())
                (void)co_await recovery.clearCameraHousing(reason);
            co_return;
        }
        manager.reset();
        (void)co_await platform::sleep(platform::seconds(1));
    }
}

}  // namespace

void MenuBarStatusItemRecoveryWorkflow::scheduleHousingCheck(std::string reason) {
    platform::spawn(judgeHousingAfterChange, manager.weak_from_this(), ++housingCheckGeneration,
                    std::move(reason));
}

platform::Async<bool> MenuBarStatusItemRecoveryWorkflow::clearCameraHousing(std::string reason) {
    std::weak_ptr<MenuBarManager> weak = manager.weak_from_this();
    if (!housingOverflowNow())
        co_return true;
    // Judged on the settled bar only: read the moment a hide began, the hidden icons still stand
    // in sight under the housing, and moving the separator for them would carry Visible icons
    // into Hidden.
    co_await awaitBarSettled(weak);
    if (!weak.lock())
        co_return false;
    if (!housingOverflowNow())
        co_return true;
    if (manager.isExecutingStatusItemRecovery || !manager.statusBarControllerStorage)
        co_return false;
    // A move that began meanwhile shows every section and drags an icon across the bar: what
    // stands under the housing now is not the layout, and the next validation judges it.
    if (manager.moveTaskCoordinator().isMoveRunning()) {
        kStatusItemHousingLog.info("Camera housing left unjudged while a move runs (%{public}s)",
                                   reason);
        co_return false;
    }
    auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                   manager.separatorItem());
    auto housing = housingOf(screen);
    if (!housing)
        co_return false;
    kStatusItemHousingLog.error(
        "The camera housing covers status items or icons that should be in sight - moving the "
        "separator right of it (%{public}s)",
        reason);
    const double width = screen->frame().width();
    const std::string mainName = StatusBarController::mainAutosaveName();
    const std::string separatorName = StatusBarController::separatorAutosaveName();
    auto main = windowFrame(manager.mainStatusItem());
    // Icons right of the main icon that reach into the housing stay there wherever the separator
    // stands (only moving those icons would help): nothing is tried.
    if (main) {
        for (const Rect& frame : otherIconsInSight(*screen))
            if (frame.minX() >= main->maxX() && housing->overlaps(frame.minX(), frame.maxX())) {
                kStatusItemHousingLog.error(
                    "Could not clear the camera housing (%{public}s): icons right of the main "
                    "icon reach into it",
                    reason);
                co_return false;
            }
        // A main icon just right of the housing leaves the separator no clear place left of it
        // (right next to it, the separator reaches into the housing): recreating the items
        // would only try places that cannot work, at every validation.
        auto separator = windowFrame(manager.separatorItem());
        const bool hidden = manager.hidingService->state.get() == HidingState::hidden;
        const double reach =
            hidden || !separator ? HidingService::kAlwaysHiddenDottedLength : separator->width();
        if (main->minX() >= housing->maxX && crowdsHousing(main->minX(), *housing, reach)) {
            kStatusItemHousingLog.error(
                "Could not clear the camera housing (%{public}s): no room for the separator "
                "between it and the main icon",
                reason);
            co_return false;
        }
        // Only our separator under the housing, and an icon in sight right next to the housing:
        // the separator could only clear it right of that icon, which would carry the person's
        // Visible icon into Hidden. The icons stay where the person put them.
        bool iconCovered = housing->overlaps(main->minX(), main->maxX());
        for (const Rect& frame : otherIconFrames(*screen))
            if (housing->overlaps(frame.minX(), frame.maxX()) &&
                (hidden || !separator || frame.minX() >= separator->maxX() - 1))
                iconCovered = true;
        std::optional<Rect> nearest;
        for (const Rect& frame : otherIconsInSight(*screen))
            if (frame.minX() >= housing->maxX && frame.maxX() < main->minX() &&
                (!nearest || frame.minX() < nearest->minX()))
                nearest = frame;
        if (!iconCovered && nearest && crowdsHousing(nearest->minX(), *housing, reach)) {
            kStatusItemHousingLog.error(
                "Could not clear the camera housing (%{public}s): only the separator reaches "
                "into it, and moving it right would carry a Visible icon into Hidden",
                reason);
            co_return false;
        }
    }
    const std::optional<double> originalSeparator =
        StatusBarController::storedPosition(separatorName);
    const bool mainMoves = main && main->minX() < housing->maxX;
    if (mainMoves)
        StatusBarController::setPreferredPosition(StatusBarController::anchorLimit(true, width),
                                                  mainName);
    const double low = StatusBarController::storedPosition(mainName).value_or(0);
    double high = originalSeparator.value_or(width - 24);
    if (!(high > low))
        high = width - 24;
    HousingSearch search{weak, *screen, *housing, low, high, mainMoves};
    const std::optional<HousingPlace> found = co_await searchClearPosition(std::move(search));
    if (!weak.lock())
        co_return false;
    if (!found) {
        // No place found that clears it without carrying an icon that stands clear of the
        // housing into Hidden, nor one the housing forces: the separator goes back where it
        // stood, and no icon changes its section.
        kStatusItemHousingLog.error(
            "Could not clear the camera housing (%{public}s) without carrying a Visible icon "
            "clear of it into Hidden: the separator stays where it stood",
            reason);
        if (originalSeparator &&
            StatusBarController::storedPosition(separatorName) != originalSeparator)
            (void)co_await tryHousingRepairPosition(weak, *originalSeparator, {});
        co_return false;
    }
    if (found->forced.empty()) {
        kStatusItemHousingLog.info(
            "Moved the separator right of the camera housing (separator=%{public}f)",
            found->position);
        co_return true;
    }
    std::string forcedNames;
    for (const std::string& name : found->forced)
        forcedNames += (forcedNames.empty() ? "" : ", ") + name;
    kStatusItemHousingLog.error(
        "Moved the separator right of the camera housing (separator=%{public}f) (%{public}s): no "
        "place stands between the icons it covers and %{public}s, which the housing forces into "
        "Hidden with them",
        found->position, reason, forcedNames);
    co_return true;
}

}  // namespace tovelin
