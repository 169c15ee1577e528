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

const platform::Logger kLog{"com.tovelin.app", "MenuBarStatusItemRecoveryWorkflow"};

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

/// The frames of the other applications' status items in this screen's menu bar (global x).
std::vector<Rect> otherIconFrames(const platform::appkit::Screen& screen) {
    std::vector<Rect> frames;
    auto list = platform::system::copyWindowInfo(platform::system::WindowListOption::all);
    const platform::PropertyList::Array* windows = list ? list->ifArray() : nullptr;
    if (!windows)
        return frames;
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
        if (!layer || *layer != 25 || !owner || static_cast<int>(*owner) == self || !frame)
            continue;
        // A status item's window in this screen's menu bar band (the list's bounds have their
        // origin at the top left); a top-bar host's full-width bar is no icon.
        const double top = primaryTop - frame->minY();
        if (std::abs(top - screenTop) > 50 || frame->height() > 50 || frame->width() > 400)
            continue;
        frames.push_back(*frame);
    }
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
/// without reaching into the housing (it shows `reach` points left of its right end).
bool crowdsHousing(double left, const Housing& housing, double reach) {
    return left - kItemGap - reach < housing.maxX;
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

/// Waits until our items and the other icons of their screen's bar stop moving (two reads 50 ms
/// apart agree), at most 1.5 s: a hide, a show or a drop slides every icon to its slot, and hidden
/// icons on their way out of sight pass under the housing.
platform::Async<void> awaitBarSettled(std::weak_ptr<MenuBarManager> weak) {
    std::optional<std::vector<std::optional<Rect>>> last;
    for (int step = 0; step < 30; ++step) {
        auto manager = weak.lock();
        if (!manager)
            co_return;
        std::vector<std::optional<Rect>> now{windowFrame(manager->mainStatusItem()),
                                             windowFrame(manager->separatorItem())};
        if (auto screen = manager->statusItemScreenResolver().resolveScreen(
                manager->mainStatusItem(), manager->separatorItem()))
            for (const Rect& frame : otherIconFrames(*screen))
                now.emplace_back(frame);
        if (last && *last == now)
            co_return;
        last = std::move(now);
        manager.reset();
        (void)co_await platform::sleep(platform::seconds(0.05));
    }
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
/// housing judged on the settled bar, put off (up to a minute) while a move or a recovery runs.
platform::Async<void> judgeHousingAfterChange(std::weak_ptr<MenuBarManager> weak,
                                              std::uint64_t generation, std::string reason) {
    (void)co_await platform::sleep(platform::seconds(1));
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
        kLog.info("Camera housing left unjudged while a move runs (%{public}s)", reason);
        co_return false;
    }
    auto screen = manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                   manager.separatorItem());
    auto housing = housingOf(screen);
    if (!housing)
        co_return false;
    kLog.error(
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
                kLog.error(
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
            kLog.error(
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
            kLog.error(
                "Could not clear the camera housing (%{public}s): only the separator reaches "
                "into it, and moving it right would carry a Visible icon into Hidden",
                reason);
            co_return false;
        }
    }
    const std::optional<double> originalMain = StatusBarController::storedPosition(mainName);
    const std::optional<double> originalSeparator =
        StatusBarController::storedPosition(separatorName);
    if (main && main->minX() < housing->maxX)
        StatusBarController::setPreferredPosition(StatusBarController::anchorLimit(true, width),
                                                  mainName);
    const double low = StatusBarController::storedPosition(mainName).value_or(0);
    double high = originalSeparator.value_or(width - 24);
    if (!(high > low))
        high = width - 24;

    // One try: the separator recreated at this stored position, judged once the bar settled.
    auto tryPosition = [](std::weak_ptr<MenuBarManager> owner,
                          double position) -> platform::Async<bool> {
        auto m = owner.lock();
        if (!m)
            co_return false;
        StatusBarController::setPreferredPosition(position,
                                                  StatusBarController::separatorAutosaveName());
        m->isExecutingStatusItemRecovery = true;
        m->recreateStatusItemsFromPersistedLayout("camera-housing-repair", nullptr, false);
        m->isExecutingStatusItemRecovery = false;
        m.reset();
        co_await awaitOwnItemsSettled(owner);
        m = owner.lock();
        co_return m && !m->statusItemRecoveryWorkflow().housingOverflowNow();
    };

    // How far left of its right end the separator shows, and whether where it came to rest is
    // the left-most clear place: right next to an icon it could not stand left of.
    auto reachOf = [](MenuBarManager& m) {
        auto frame = windowFrame(m.separatorItem());
        return m.hidingService->state.get() == HidingState::hidden || !frame
                   ? HidingService::kAlwaysHiddenDottedLength
                   : frame->width();
    };
    auto standsLeftMost = [&](std::weak_ptr<MenuBarManager> owner) {
        auto m = owner.lock();
        auto separator = m ? windowFrame(m->separatorItem()) : std::nullopt;
        if (!separator)
            return false;
        // While hidden, the icons left of the separator are out of sight: the bar cannot tell
        // whether it stands right next to one, and only the search finds the left-most place.
        if (m->hidingService->state.get() == HidingState::hidden)
            return false;
        const double reach = reachOf(*m);
        std::optional<Rect> neighbour;
        for (const Rect& frame : otherIconsInSight(*screen))
            if (frame.maxX() <= separator->maxX() - reach + 1 &&
                (!neighbour || frame.maxX() > neighbour->maxX()))
                neighbour = frame;
        return !neighbour || crowdsHousing(neighbour->minX(), *housing, reach);
    };

    // First the position the frames point to: a stored position only orders the items, so the
    // ones between the main icon and the separator are taken as spread evenly over their stored
    // positions and the place right of the icons that crowd the housing is read off that.
    std::optional<double> best;
    double lastTried = high;
    auto separatorFrame = windowFrame(manager.separatorItem());
    auto mainFrame = windowFrame(manager.mainStatusItem());
    if (separatorFrame && mainFrame && mainFrame->maxX() > separatorFrame->maxX()) {
        const double mainLeft = mainFrame->minX();
        if (auto spot = housingClearSpot(*screen, *housing, reachOf(manager), mainLeft);
            spot && *spot > separatorFrame->maxX()) {
            const double share =
                (mainFrame->maxX() - *spot) / (mainFrame->maxX() - separatorFrame->maxX());
            const double guess = low + (high - low) * std::clamp(share, 0.0, 1.0);
            if (guess > low && guess < high) {
                const bool ok = co_await tryPosition(weak, guess);
                lastTried = guess;
                if (ok && standsLeftMost(weak)) {
                    kLog.info(
                        "Moved the separator right of the camera housing (separator=%{public}f)",
                        guess);
                    co_return true;
                }
                if (ok)
                    best = guess;
                else
                    high = guess;
            }
        }
    }
    // Otherwise the left-most clear position is searched between right after the main icon
    // (where nothing can be covered) and where the separator stood.
    if (!best) {
        const double clear = low + 0.5;
        if (co_await tryPosition(weak, clear))
            best = clear;
        lastTried = clear;
    }
    bool ok = false;
    const bool found = best && lastTried == *best && standsLeftMost(weak);
    for (int step = 0; best && !found && step < 7; ++step) {
        const double middle = (*best + high) / 2;
        if (high - *best < 2)
            break;
        ok = co_await tryPosition(weak, middle);
        lastTried = middle;
        if (ok)
            best = middle;
        else
            high = middle;
        if (ok && standsLeftMost(weak))
            break;
    }
    if (!weak.lock())
        co_return false;
    if (!best) {
        // Nothing cleared it: the items go back where they stood, no icon changes its section.
        kLog.error("Could not clear the camera housing (%{public}s)", reason);
        if (originalMain)
            StatusBarController::setPreferredPosition(*originalMain, mainName);
        if (originalSeparator)
            (void)co_await tryPosition(weak, *originalSeparator);
        co_return false;
    }
    if (lastTried != *best)
        ok = co_await tryPosition(weak, *best);
    if (!weak.lock())
        co_return false;
    kLog.info("Moved the separator right of the camera housing (separator=%{public}f)", *best);
    co_return true;
}

}  // namespace tovelin
