// The browse session's end (hover resumed, the rehide and its forced fallback), the idle close
// with its generations and deferrals, and the tracking of activations started from the second
// menu bar.
#include <algorithm>

#include "app/MenuBarManager.h"
#include "browse/SearchServiceSupport.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/MenuBarVisibilityWorkflow.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Registry.h"
#include "triggers/HoverService.h"

namespace tovelin {

namespace {

using Mode = SearchWindowMode;

const platform::Logger kSearchWindowControllerSessionLog{"com.tovelin.app",
                                                         "SearchWindowController"};

// These are seconds, except kMenuBarBand, which is a distance on the screen. kMinimumRehideDelay
// is the floor both for the rehide of a session end and for the base of the forced fallback's
// wait.
constexpr double kIconPanelIdleDelay = 10;
constexpr double kSecondMenuBarIdleDelay = 20;
constexpr double kActivationGrace = 4;
constexpr double kMinimumRehideDelay = 1;
constexpr double kQuickRehideAfterIdleClose = 0.2;
constexpr double kPointerRecheckDelay = 0.16;
constexpr double kMenuBarBand = 24;

/// The hover service's in-menu-bar flag from where the pointer is now.
void refreshPointerInMenuBar(MenuBarManager& manager) {
    if (!manager.hoverService)
        return;
    std::vector<platform::Rect> screens;
    for (const auto& screen : platform::appkit::Screen::screens())
        screens.push_back(screen.frame());
    manager.hoverService->isMouseInMenuBar = HoverService::isPointInMenuBarStrip(
        platform::appkit::Event::mouseLocation(), screens, kMenuBarBand);
}

// Reads the pointer once more shortly after the dismissal. The sleep's result makes no difference
// here, but a session begun meanwhile does: hover is suspended again and its flag is left alone.
platform::Async<void> recheckPointer(std::weak_ptr<SearchWindowController> weak) {
    bool slept = co_await platform::sleep(platform::seconds(kPointerRecheckDelay));
    (void)slept;
    auto self = weak.lock();
    if (!self || self->isBrowseSessionActive)
        co_return;
    if (auto manager = platform::Registry::find<MenuBarManager>())
        refreshPointerInMenuBar(*manager);
}

platform::Async<void> forcedRehide(std::weak_ptr<SearchWindowController> weak, std::string reason,
                                   double wait) {
    if (!weak.lock())
        co_return;
    // The fallback ends what the session left shown. Once the icons were hidden after the session
    // end, a later reveal (a gesture, a hotkey) is the person's own and keeps its own rehide:
    // hiding it here would take it back the moment it showed.
    // A move's shield teardown hides for the move, not for the person, and does not count while
    // the moves may still show the icons again. A hide of theirs counts once it stands after them:
    // a reveal from the hidden state with no move under way (a hotkey's, once a series put the
    // icons back hidden) finds the icons hidden after the session end.
    auto hiddenMeanwhile = std::make_shared<bool>(false);
    // Lives in the coroutine, so the state is watched through both the sleep and the wait for
    // moves below.
    platform::Subscription watch;
    std::weak_ptr<MenuBarManager> weakManager = platform::Registry::find<MenuBarManager>();
    if (auto manager = weakManager.lock())
        watch = manager->hidingService->state.subscribe(
            [hiddenMeanwhile, weakManager,
             before = manager->hidingService->state.get()](const HidingState& now) mutable {
                auto owner = weakManager.lock();
                const bool moving = owner && owner->moveTaskCoordinator().areMovesUnderWay();
                if (!moving && (now == HidingState::hidden || before == HidingState::hidden))
                    *hiddenMeanwhile = true;
                // Updated during moves as well: when a move hid the icons, this holds hidden, and
                // the next reveal with no move under way counts as one from the hidden state.
                before = now;
            });
    bool slept = co_await platform::sleep(platform::seconds(wait));
    if (!slept || platform::isCancelled() || *hiddenMeanwhile)
        co_return;
    // A move, or a series of moves, puts back at its end what its shield found: hidden under it,
    // the icons would show again with the put-back, and stay shown. The fallback comes after.
    co_await MenuBarVisibilityWorkflow::waitForRunningMoves(weakManager, "Forced rehide");
    // Asked again because the wait for moves suspends too, and a cancel or a hide may have come in
    // the meantime.
    if (platform::isCancelled() || *hiddenMeanwhile)
        co_return;
    auto self = weak.lock();
    auto manager = platform::Registry::find<MenuBarManager>();
    if (!self || !manager)
        co_return;
    // The state is judged at the last moment, and one condition that speaks against hiding drops
    // this fallback for good: it does not retry.
    if (self->isWindowVisible() || self->isMoveInProgress ||
        manager->hidingService->state.get() != HidingState::expanded ||
        manager->shouldSkipHideForExternalMonitor() || manager->isMenuOpen.get())
        co_return;
    kSearchWindowControllerSessionLog.info(
        "%{public}s forced rehide after %{public}fs fallback window", reason, wait);
    co_await manager->hidingService->hide();
}

platform::Async<void> idleClose(std::weak_ptr<SearchWindowController> weak, Mode mode,
                                std::int64_t generation, double delay) {
    bool slept = co_await platform::sleep(platform::seconds(delay));
    if (!slept || platform::isCancelled())
        co_return;
    if (auto self = weak.lock())
        self->handlePanelIdleTimeout(mode, generation, delay);
}

}  // namespace

// Ends the session in a fixed order: stop its timers, write the record, give hover back, then
// schedule the rehide and its fallback. currentMode must still name the dismissed mode, since the
// record, the activation grace and the fallback's wait are taken from it.
void SearchWindowController::scheduleRehideAfterDismiss(const std::string& reason) {
    cancelTask(panelIdleCloseTask);
    cancelTask(postDismissForceHideTask);
    cancelTask(secondMenuBarRelayoutTask);
    // Cleared before the pointer recheck is spawned, which does nothing while a session is active.
    isBrowseSessionActive = false;

    const platform::Date now = platform::mainLoop().wallNow();
    lastSecondMenuBarDiagnostics.currentMode = std::string(searchWindowModeText(currentMode));
    lastSecondMenuBarDiagnostics.windowVisible = false;
    lastSecondMenuBarDiagnostics.windowFrame = windowFrameText();
    lastSecondMenuBarDiagnostics.lastRelayoutAt = SearchServiceSupport::isoTimestamp(now);
    lastSecondMenuBarDiagnostics.lastRelayoutReason = reason;

    auto manager = MenuBarManager::shared();
    if (manager->hoverService) {
        manager->hoverService->setSuspended(false);
        refreshPointerInMenuBar(*manager);
    }
    platform::spawn(recheckPointer, weak_from_this());

    if (manager->hidingService->state.get() == HidingState::expanded &&
        !manager->shouldSkipHideForExternalMonitor()) {
        // With a setting of 5 s in the Icon Panel the rehide waits 5 s and the fallback 8 s, both
        // counted from here.
        const double delay = sessionEndRehideDelay(manager->settings.peek().rehideDelay,
                                                   rehideGraceInterval(currentMode, now));
        manager->hidingService->scheduleRehide(delay);
        kSearchWindowControllerSessionLog.info("%{public}s scheduled rehide after %{public}fs",
                                               reason, delay);
        scheduleForcedRehide(currentMode, reason, delay);
    }
    kSearchWindowControllerSessionLog.info("%{public}s completed (window hidden, cache retained)",
                                           reason);
}

// Seconds left of the activation grace, 0 outside the second menu bar. A running activation has
// the full 4 s, one that finished 1.5 s ago leaves 2.5 s, and one 6 s ago leaves 0.
double SearchWindowController::rehideGraceInterval(std::optional<Mode> mode,
                                                   platform::Date now) const {
    if (mode != Mode::secondMenuBar)
        return 0;
    if (browseActivationInFlightCount > 0)
        return kActivationGrace;
    if (!lastBrowseActivationFinishedAt)
        return 0;
    return std::max(0.0, kActivationGrace - now.timeIntervalSince(*lastBrowseActivationFinishedAt));
}

// The longest of the three wins: a setting of 0.5 with no grace gives 1, a setting of 3 with a
// grace of 4 gives 4.
double SearchWindowController::sessionEndRehideDelay(double rehideDelay, double grace) {
    return std::max(grace, std::max(rehideDelay, kMinimumRehideDelay));
}

// Adds a margin to the delay and holds the sum within the mode's limits. For the second menu bar 5
// gives 9, raised to 12, and 10 gives 14; for the Icon Panel, or no mode, 5 gives 7, raised to 8,
// and 15 gives 17, cut to 12.
double SearchWindowController::forcedRehideWait(std::optional<Mode> mode, double delay) {
    const double d = std::max(delay, kMinimumRehideDelay);
    return mode == Mode::secondMenuBar ? std::clamp(d + 4, 12.0, 20.0)
                                       : std::clamp(d + 2, 8.0, 12.0);
}

// Makes no cancel call of its own: scheduleRehideAfterDismiss has cancelled the earlier fallback
// before it comes here, and another caller has to do the same.
void SearchWindowController::scheduleForcedRehide(std::optional<Mode> mode,
                                                  const std::string& reason, double delay) {
    postDismissForceHideTask =
        platform::spawn(forcedRehide, weak_from_this(), reason, forcedRehideWait(mode, delay));
}

void SearchWindowController::schedulePanelIdleClose(Mode mode) {
    // Cancelled before the settings are looked at, so that an earlier timer does not live on when
    // auto-rehide is off or the external monitor rule applies.
    cancelTask(panelIdleCloseTask);
    auto manager = MenuBarManager::shared();
    if (!manager->settings.peek().autoRehide || manager->shouldSkipHideForExternalMonitor())
        return;
    // A timer that already got past its cancel check still carries an older number and is turned
    // away in handlePanelIdleTimeout.
    const std::int64_t generation = ++panelIdleCloseGeneration;
    const double delay =
        mode == Mode::secondMenuBar ? kSecondMenuBarIdleDelay : kIconPanelIdleDelay;
    panelIdleCloseTask = platform::spawn(idleClose, weak_from_this(), mode, generation, delay);
}

void SearchWindowController::handlePanelIdleTimeout(Mode mode, std::int64_t generation,
                                                    double delay) {
    if (generation != panelIdleCloseGeneration || !isWindowVisible() || currentMode != mode ||
        isMoveInProgress)
        return;
    const platform::Date now = platform::mainLoop().wallNow();
    std::optional<std::string> deferral;
    if (platform::mouseInRect(platform::appkit::Event::mouseLocation(), window->frame()))
        deferral = "pointer still in panel";
    else if (mode == Mode::secondMenuBar && browseActivationInFlightCount > 0)
        deferral = "browse activation still in flight";
    else if (mode == Mode::secondMenuBar && lastBrowseActivationFinishedAt &&
             now.timeIntervalSince(*lastBrowseActivationFinishedAt) < kActivationGrace)
        deferral = "recent second menu bar activation";
    if (deferral) {
        kSearchWindowControllerSessionLog.debug(
            "panel idle timeout deferred (%{public}fs): %{public}s", delay, *deferral);
        // Starts a full new delay under a new generation: a second menu bar found under the
        // pointer at 20 s is looked at again at about 40 s.
        schedulePanelIdleClose(mode);
        return;
    }
    kSearchWindowControllerSessionLog.info("panel idle timeout fired (%{public}fs): closing panel",
                                           delay);
    close(false);
    auto manager = MenuBarManager::shared();
    if (manager->hidingService->state.get() == HidingState::expanded &&
        !manager->shouldSkipHideForExternalMonitor()) {
        // Asked for after the close, whose session end schedules a rehide of its own with a delay
        // of at least 1 s.
        manager->hidingService->scheduleRehide(kQuickRehideAfterIdleClose);
        kSearchWindowControllerSessionLog.info("panel idle timeout forced quick rehide");
    }
}

// Starts are counted, not flagged, because activations can overlap: after two starts and one
// finish, one is still in flight. While the window shows, a start also begins the idle delay anew.
void SearchWindowController::noteBrowseActivationStarted() {
    if (currentMode != Mode::secondMenuBar)
        return;
    ++browseActivationInFlightCount;
    if (isWindowVisible())
        schedulePanelIdleClose(Mode::secondMenuBar);
}

// In the second menu bar a finish without a counted start still stamps the time. In another mode
// it matters only while starts are still open, as after a change of mode. Neither branch lets the
// count go below zero.
void SearchWindowController::noteBrowseActivationFinished() {
    if (currentMode == Mode::secondMenuBar) {
        if (browseActivationInFlightCount > 0)
            --browseActivationInFlightCount;
    } else {
        if (browseActivationInFlightCount == 0)
            return;
        --browseActivationInFlightCount;
    }
    lastBrowseActivationFinishedAt = platform::mainLoop().wallNow();
    if (isWindowVisible() && currentMode == Mode::secondMenuBar)
        schedulePanelIdleClose(Mode::secondMenuBar);
}

// Applies the same activation limits as the idle close's deferrals. A finish 3.9 s ago is recent,
// one exactly 4 s ago is not, and a hidden window has no recent activation whatever the count.
bool SearchWindowController::hasRecentSecondMenuBarActivation(platform::Date now) const {
    if (currentMode != Mode::secondMenuBar || !isWindowVisible())
        return false;
    return browseActivationInFlightCount > 0 ||
           (lastBrowseActivationFinishedAt &&
            now.timeIntervalSince(*lastBrowseActivationFinishedAt) < kActivationGrace);
}

}  // namespace tovelin
