// What the pin workflow does over time: the audit of the pinned icons and its scheduling, the
// repair of a misordered always-hidden separator with its follow-up, and the reconciliation of the
// pins with the person's own Command-drags.
#include <cmath>

#include "app/MenuBarManager.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarMoveTaskCoordinator.h"
#include "menubar/scan/AccessibilityService.h"
#include "menubar/scan/IdentityText.h"
#include "menubar/scan/MenuBarGeometryResolver.h"
#include "menubar/statusitems/HidingService.h"
#include "menubar/statusitems/StatusBarController.h"
#include "platform/ax/Accessibility.h"
#include "platform/foundation/Logger.h"
#include "platform/runtime/Clock.h"

namespace tovelin {

namespace {

// Compares pinned icons with the live always-hidden boundary, rebuilds the separator when it
// stands on the wrong side of the main one, and rewrites the pins to match where the icons stand.
// Audits run directly or through one delayed task, and they report misplaced icons without moving
// them. A separator repair starts a follow-up task that measures again, applies a harder recovery
// if needed and then schedules an audit. The task handles, the repair generation and the time of
// the last manual move live in the manager, so the code checks them again after suspensions.
const platform::Logger kMenuBarAlwaysHiddenPinEnforcementLog{"com.tovelin.app",
                                                             "MenuBarAlwaysHiddenPinWorkflow"};

using Pin = TovelinAlwaysHiddenPin;
using PinWorkflow = MenuBarAlwaysHiddenPinWorkflow;

// Least time between two separator repairs, in seconds. It keeps a separator that stays misordered
// from being rebuilt on each call.
constexpr double kRepairRateLimit = 5;
constexpr double kRepairFollowUpPause = 0.35;
constexpr double kReconcilePause = 0.4;
// Width of the dead band right of the boundary. With the boundary at 900, a pinned icon whose
// centre is at 915 keeps its pin and one at 921 loses it, so small shifts near the separator do
// not switch a pin on and off.
constexpr double kUnpinDistance = 20;

// False until a first manual move has settled, since there is no time to compare with.
bool withinSettleWindow(const MenuBarManager& manager) {
    return manager.lastManualZoneMoveSettledAt &&
           platform::wallNow().timeIntervalSince(*manager.lastManualZoneMoveSettledAt) <
               PinWorkflow::kManualMoveSettleWindow;
}

/// The icon's centre as the inside test measures it.
double centreOf(const MenuBarItemPosition& item) {
    // An item at 900 without a width counts as 22 wide and has its centre at 911. A reported width
    // below 1 is raised to 1, which keeps the centre right of the left edge.
    const double width = item.app.width ? std::max(*item.app.width, 1.0) : 22.0;
    return item.x + width / 2;
}

/// What the audit may leave out: pins of another owner than the launched one, and pins the
/// hide-all-other allow-list keeps visible.
std::vector<Pin> candidates(const std::vector<Pin>& pins,
                            const std::optional<std::string>& bundleID,
                            const TovelinSettings& settings) {
    std::set<std::string> allowList(settings.hideAllOtherVisibleItemIds.begin(),
                                    settings.hideAllOtherVisibleItemIds.end());
    std::vector<Pin> kept;
    for (const Pin& pin : pins) {
        // Pins of kind menuExtra are matched by identifier, not by bundle, so an audit for one
        // launched application leaves them all out.
        if (bundleID && (pin.kind() == Pin::Kind::menuExtra || pin.bundleId() != *bundleID))
            continue;
        // The allow-list counts only while hide-all-other is switched on; with it off, its stored
        // entries excuse no pin.
        if (settings.hideAllOtherMenuBarItems && PinWorkflow::isNamedByAllowList(pin, allowList))
            continue;
        kept.push_back(pin);
    }
    return kept;
}

/// The enforcement task's body: waits (a cancelled wait ends early and goes on) and audits.
platform::Async<void> runScheduledPinEnforcement(std::weak_ptr<MenuBarManager> weakManager,
                                                 std::string reason,
                                                 std::optional<std::string> bundleID,
                                                 double delay) {
    // The task holds the manager weakly, so a waiting audit does not keep it alive.
    if (weakManager.expired())
        co_return;
    bool slept = co_await platform::sleep(platform::seconds(delay));
    (void)slept;
    // Locked only after the wait: a manager released meanwhile ends the task here, and one still
    // alive is held until the audit is done.
    auto manager = weakManager.lock();
    if (!manager)
        co_return;
    bool held =
        co_await manager->alwaysHiddenPinWorkflow().enforceAlwaysHiddenPinsFor(reason, bundleID);
    (void)held;
}

}  // namespace

// ---- Pure rules ---------------------------------------------------------------------------------

bool MenuBarAlwaysHiddenPinWorkflow::isNamedByAllowList(const TovelinAlwaysHiddenPin& pin,
                                                        const std::set<std::string>& allowList) {
    // A menu extra is matched by its identifier alone and a bundle pin by its bundle. A pin on a
    // single icon matches in two ways: an entry for the bundle covers all icons of that
    // application, while an entry equal to the pin's own format covers just this one.
    switch (pin.kind()) {
        case Pin::Kind::menuExtra:
            return allowList.contains(pin.identifier());
        case Pin::Kind::bundleId:
            return allowList.contains(pin.bundleId());
        case Pin::Kind::axId:
        case Pin::Kind::statusItem:
            return allowList.contains(pin.bundleId()) || allowList.contains(pin.format());
    }
    return false;
}

// Values that are not finite count as not wrong, so an unreadable position never sets off a
// rebuild. Touching counts as wrong: with the always-hidden right edge at 900, a main separator at
// 900 is misordered and one at 901 is not. This agrees with the move to Hidden, which also needs
// room between the two.
bool MenuBarAlwaysHiddenPinWorkflow::isSeparatorOrderWrong(double separatorX,
                                                           double alwaysHiddenRight) {
    if (!std::isfinite(separatorX) || !std::isfinite(alwaysHiddenRight))
        return false;
    return separatorX <= alwaysHiddenRight;
}

// ---- Enforcement and audit ----------------------------------------------------------------------

void MenuBarAlwaysHiddenPinWorkflow::scheduleAlwaysHiddenPinEnforcement(
    std::string reason, std::optional<std::string> bundleID, double delay) {
    // The policy and the settle window are tested here and again when the task runs, because
    // either can change during the delay.
    if (manager.shouldSkipHideForExternalMonitor()) {
        kMenuBarAlwaysHiddenPinEnforcementLog.info(
            "Always-hidden pin enforcement skipped by external monitor policy (%{public}s)",
            reason);
        return;
    }
    if (withinSettleWindow(manager)) {
        kMenuBarAlwaysHiddenPinEnforcementLog.debug(
            "Always-hidden pin enforcement skipped during post-move settle window (%{public}s)",
            reason);
        return;
    }
    // One handle serves all requests, so a new request replaces the waiting one together with its
    // reason, bundle and delay.
    manager.alwaysHiddenPinEnforcementTask.cancel();
    manager.alwaysHiddenPinEnforcementTask = platform::spawn(
        runScheduledPinEnforcement, manager.weak_from_this(), reason, bundleID, delay);
}

platform::Async<bool> MenuBarAlwaysHiddenPinWorkflow::enforceAlwaysHiddenPins(
    std::string reason, std::optional<MenuBarPhysicalMoveOrigin> origin) {
    // Pins are audited, never moved: a pinned icon goes back only by a move someone asks for.
    (void)origin;
    // Without a bundle the audit covers the pins of all owners, less those the allow-list excuses.
    bool held = co_await enforceAlwaysHiddenPinsFor(std::move(reason), std::nullopt);
    co_return held;
}

// True means no pin was found outside, or there was nothing to check: policy off, no pins, none in
// scope. False means that a pin is outside or that the audit could not be made, so it does not by
// itself prove a misplaced icon.
platform::Async<bool> MenuBarAlwaysHiddenPinWorkflow::enforceAlwaysHiddenPinsFor(
    std::string reason, std::optional<std::string> bundleID) {
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    // During a move icons are in transit and the sections are opened, so positions read now would
    // say nothing about where the pins belong.
    if (owner->moveTaskCoordinator().isMoveRunning()) {
        kMenuBarAlwaysHiddenPinEnforcementLog.debug(
            "Always-hidden pin enforcement skipped while icon move is in progress "
            "(%{public}s)",
            reason);
        co_return false;
    }
    if (withinSettleWindow(*owner)) {
        kMenuBarAlwaysHiddenPinEnforcementLog.debug(
            "Always-hidden pin enforcement skipped during post-move settle window (%{public}s)",
            reason);
        co_return false;
    }
    // Unlike the gates above, the policy answers true: with hiding switched off for this monitor,
    // there is nothing for the pins to hold to.
    if (owner->shouldSkipHideForExternalMonitor()) {
        kMenuBarAlwaysHiddenPinEnforcementLog.info(
            "Always-hidden pin enforcement skipped by external monitor policy (%{public}s)",
            reason);
        co_return true;
    }
    if (!owner->canEnforceVisibilityIntent(reason))
        co_return false;
    if (!owner->alwaysHiddenSeparatorItem())
        co_return false;
    // A copy, because the clean-up below replaces the list in the settings.
    const std::vector<std::string> stored = owner->settings.peek().alwaysHiddenPinnedItemIds;
    if (stored.empty())
        co_return true;
    // Without the permission other applications' icons cannot be measured. The test comes before
    // the parsing, so the stored pins stay untouched in that case.
    if (!platform::ax::isProcessTrusted()) {
        kMenuBarAlwaysHiddenPinEnforcementLog.debug(
            "Always-hidden pin enforcement skipped (no Accessibility permission)");
        co_return false;
    }
    std::vector<Pin> pins;
    std::vector<std::string> parseable;
    for (const std::string& id : stored) {
        if (auto pin = parsePinID(id)) {
            pins.push_back(*pin);
            parseable.push_back(id);
        }
    }
    // The parseable IDs are a part of the stored ones in the same order, so a smaller count alone
    // shows that some were dropped. Five stored and four parseable rewrites the list with four.
    // This happens even when the audit is for one bundle.
    if (parseable.size() < stored.size()) {
        kMenuBarAlwaysHiddenPinEnforcementLog.info(
            "Removing %ld unparseable pin IDs",
            static_cast<long>(stored.size() - parseable.size()));
        owner->settings.modify(
            [&](TovelinSettings& s) { s.alwaysHiddenPinnedItemIds = parseable; });
        owner->saveSettings();
    }
    // Read from the settings anew, after the clean-up may have changed them.
    std::vector<Pin> scoped = candidates(pins, bundleID, owner->settings.peek());
    if (scoped.empty())
        co_return true;
    bool held = co_await auditAlwaysHiddenPins(std::move(scoped), reason, bundleID);
    co_return held;
}

platform::Async<bool> MenuBarAlwaysHiddenPinWorkflow::auditAlwaysHiddenPins(
    std::vector<TovelinAlwaysHiddenPin> pins, std::string reason,
    std::optional<std::string> bundleID) {
    (void)bundleID;  // the candidates are scoped already
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    std::optional<double> boundary =
        owner->geometryResolver().liveAlwaysHiddenSeparatorBoundaryX(false);
    // With no live boundary there is nothing to compare with, so the result is false and no icon
    // is counted.
    if (!boundary) {
        kMenuBarAlwaysHiddenPinEnforcementLog.error(
            "Always-hidden pin audit (%{public}s): live separator boundary unavailable", reason);
        co_return false;
    }
    std::vector<MenuBarItemPosition> items =
        co_await AccessibilityService::shared()->refreshMenuBarItems();
    // Two indexes over the same list, because a pin may name one icon or a whole bundle; liveItem
    // is given both to find the match.
    const auto byIdentity = itemsByIdentity(items);
    const auto byBundle = itemsByBundle(items);
    long outside = 0;
    // A pin without a live item is passed over: an application that is not running has no
    // misplaced icon. Of three pins, one without an item, one inside and one outside, the count is
    // 1 and the audit returns false.
    for (const Pin& pin : pins) {
        if (auto live = liveItem(pin, byIdentity, byBundle);
            live && !isInsideAlwaysHidden(*live, *boundary))
            ++outside;
    }
    if (outside == 0) {
        kMenuBarAlwaysHiddenPinEnforcementLog.info(
            "Always-hidden pin enforcement audited without physical moves (%{public}s); explicit "
            "user or automation move required for cursor-moving repair",
            reason);
        co_return true;
    }
    kMenuBarAlwaysHiddenPinEnforcementLog.error(
        "Always-hidden pin audit found %{public}ld pinned item(s) outside Always Hidden "
        "without moving the cursor (%{public}s)",
        outside, reason);
    co_return false;
}

// ---- The always-hidden separator's order --------------------------------------------------------

namespace {

// Both edges and the screen from one reading, so that the comparison, the log and the hard
// recovery all work with the same values.
struct OrderReading {
    double separatorX = 0;
    double alwaysHiddenRight = 0;
    std::optional<platform::appkit::Screen> screen;
};

/// Both live frames, the always-hidden item and finite values; none otherwise.
std::optional<OrderReading> readOrder(MenuBarManager& manager) {
    auto separator = manager.geometryResolver().liveSeparatorFrame();
    auto alwaysHidden = manager.geometryResolver().liveAlwaysHiddenSeparatorFrame();
    if (!separator || !alwaysHidden || !manager.alwaysHiddenSeparatorItem())
        return std::nullopt;
    // The always-hidden item is measured at its right edge and the main separator at its left. An
    // item at 880 with width 20 ends at 900, and a main separator at 960 is then in order.
    OrderReading reading{separator->minX(), alwaysHidden->minX() + alwaysHidden->width(),
                         manager.statusItemScreenResolver().resolveScreen(manager.mainStatusItem(),
                                                                          manager.separatorItem())};
    if (!std::isfinite(reading.separatorX) || !std::isfinite(reading.alwaysHiddenRight))
        return std::nullopt;
    return reading;
}

/// The follow-up's gate: false when the follow-up must stop (it clears its own handle only while
/// its generation is current).
bool followUpMayGoOn(MenuBarManager& manager, std::int64_t generation) {
    // The generation is tested before the cancellation. A newer repair has already stored its own
    // task in the handle, and an outdated follow-up that cleared it would drop that task.
    if (manager.alwaysHiddenSeparatorRepairGeneration != generation)
        return false;
    if (platform::isCancelled()) {
        manager.alwaysHiddenSeparatorRepairFollowUpTask = {};
        return false;
    }
    return true;
}

// Every finished follow-up ends in a scheduled audit, which still has to pass the scheduler's
// gates. The prefix tells in the log whether a plain repair or a hard recovery came before it.
void finishFollowUp(MenuBarManager& manager, std::int64_t generation, const std::string& prefix,
                    const std::string& reason) {
    manager.alwaysHiddenPinWorkflow().scheduleAlwaysHiddenPinEnforcement(prefix + reason,
                                                                         std::nullopt, 0.5);
    // Cleared only by the current generation, for the same reason as in the gate.
    if (manager.alwaysHiddenSeparatorRepairGeneration == generation)
        manager.alwaysHiddenSeparatorRepairFollowUpTask = {};
}

// Second stage of a repair: wait for the rebuilt item, warm both caches, measure, and go on to the
// hard recovery only if the order is still wrong. The gate is asked after each suspension, because
// a newer repair or a cancellation can arrive during any of them. The parameters are taken by
// value, as the task outlives its caller.
platform::Async<void> repairFollowUp(std::weak_ptr<MenuBarManager> weak, std::int64_t generation,
                                     std::string reason, bool preserveExplicitPositions) {
    if (weak.expired())
        co_return;
    bool slept = co_await platform::sleep(platform::seconds(kRepairFollowUpPause));
    (void)slept;  // an interrupted wait is the gate's to judge
    auto manager = weak.lock();
    if (!manager || !followUpMayGoOn(*manager, generation))
        co_return;
    co_await manager->geometryResolver().warmSeparatorCache(16);
    if (!followUpMayGoOn(*manager, generation))
        co_return;
    co_await manager->geometryResolver().warmAlwaysHiddenSeparatorCache(16);
    if (!followUpMayGoOn(*manager, generation))
        co_return;
    auto reading = readOrder(*manager);
    // An unreadable order ends like a correct one. The hard recovery touches positions, so it
    // needs a measured misorder, not a missing frame.
    if (!reading ||
        !PinWorkflow::isSeparatorOrderWrong(reading->separatorX, reading->alwaysHiddenRight)) {
        finishFollowUp(*manager, generation, "post-repair-", reason);
        co_return;
    }
    kMenuBarAlwaysHiddenPinEnforcementLog.error(
        "Always-hidden separator still misordered after repair (ahRight=%{public}f, "
        "sep=%{public}f) - applying hard position recovery",
        reading->alwaysHiddenRight, reading->separatorX);
    // The positions are recovered before the item is rebuilt, because the rebuild looks up the
    // separator's usable position. In the other order the new item would start from the position
    // that had just failed. This is the one place where preserveExplicitPositions has an effect.
    StatusBarController::applyStartupPositionRecovery(true, reading->screen,
                                                      preserveExplicitPositions);
    // Rebuilt at its seed for the status items' screen, as a move's geometry repair rebuilds it.
    manager->alwaysHiddenIconMoveWorkflow().recreateAlwaysHiddenSeparator();
    // The order is not measured a third time: after the hard recovery the caches are warmed and
    // the audit takes over, so one repair cannot loop.
    co_await manager->geometryResolver().warmSeparatorCache(16);
    if (!followUpMayGoOn(*manager, generation))
        co_return;
    co_await manager->geometryResolver().warmAlwaysHiddenSeparatorCache(16);
    if (!followUpMayGoOn(*manager, generation))
        co_return;
    // Item positions may have been cached again while the warming was suspended, and the audit
    // that follows must not start from them.
    AccessibilityService::shared()->invalidateMenuBarItemCaches(std::nullopt);
    finishFollowUp(*manager, generation, "post-hard-recovery-", reason);
}

}  // namespace

// First stage of a repair, made only for an order measured as wrong. It rebuilds the separator at
// once and leaves checking the result to the follow-up task. It has no suspension of its own, so
// the state tested at the top still holds at the rebuild.
platform::Async<void> MenuBarAlwaysHiddenPinWorkflow::repairAlwaysHiddenSeparatorOrder(
    std::string reason, bool preserveExplicitPositions) {
    if (!manager.settings.peek().alwaysHiddenSectionEnabled ||
        manager.isRepairingAlwaysHiddenSeparator)
        co_return;
    if (SearchWindowController::shared()->isMoveInProgress) {
        kMenuBarAlwaysHiddenPinEnforcementLog.debug(
            "Always-hidden separator repair skipped while icon move is in progress "
            "(%{public}s)",
            reason);
        co_return;
    }
    // readOrder would refuse missing frames as well; testing them here gives that case its own log
    // line, while a correct order returns silently.
    if (!manager.geometryResolver().liveSeparatorFrame() ||
        !manager.geometryResolver().liveAlwaysHiddenSeparatorFrame()) {
        kMenuBarAlwaysHiddenPinEnforcementLog.debug(
            "Always-hidden repair skipped until live separator geometry is available "
            "(%{public}s)",
            reason);
        co_return;
    }
    auto reading = readOrder(manager);
    if (!reading || !manager.statusBarControllerStorage ||
        !isSeparatorOrderWrong(reading->separatorX, reading->alwaysHiddenRight))
        co_return;
    const platform::Date now = platform::wallNow();
    // Tested after the order, so only real repairs use up the interval. After a repair at second
    // 10, a call at 14 returns and one at 15 may repair again.
    if (manager.lastAlwaysHiddenRepairAt &&
        now.timeIntervalSince(*manager.lastAlwaysHiddenRepairAt) < kRepairRateLimit)
        co_return;
    manager.lastAlwaysHiddenRepairAt = now;
    // Raised around the rebuild so that a call back into this method from inside it returns at the
    // top.
    manager.isRepairingAlwaysHiddenSeparator = true;
    kMenuBarAlwaysHiddenPinEnforcementLog.error(
        "Always-hidden separator misordered (ahRight=%{public}f, sep=%{public}f) - "
        "repairing (%{public}s)",
        reading->alwaysHiddenRight, reading->separatorX, reason);
    manager.alwaysHiddenIconMoveWorkflow().recreateAlwaysHiddenSeparator();
    // Raised before the new task is stored. When the cancelled follow-up resumes, it finds itself
    // outdated and leaves the handle alone.
    const std::int64_t generation = ++manager.alwaysHiddenSeparatorRepairGeneration;
    manager.alwaysHiddenSeparatorRepairFollowUpTask.cancel();
    manager.alwaysHiddenSeparatorRepairFollowUpTask = platform::spawn(
        repairFollowUp, manager.weak_from_this(), generation, reason, preserveExplicitPositions);
    manager.isRepairingAlwaysHiddenSeparator = false;
}

// ---- Reconciliation with the person's own drags -------------------------------------------------

platform::Async<void> MenuBarAlwaysHiddenPinWorkflow::reconcilePins() {
    // Makes the pins follow the icons: one standing inside Always Hidden gains a pin, and one
    // clearly right of the boundary loses its pin. The list is written once at the end, and only
    // if it changed.
    std::shared_ptr<MenuBarManager> owner = manager.shared_from_this();
    if (!owner->settings.peek().alwaysHiddenSectionEnabled || !owner->alwaysHiddenSeparatorItem() ||
        !platform::ax::isProcessTrusted())
        co_return;
    if (owner->moveTaskCoordinator().isMoveRunning()) {
        kMenuBarAlwaysHiddenPinEnforcementLog.debug(
            "reconcilePins: skipped while icon move is in progress");
        co_return;
    }
    if (withinSettleWindow(*owner)) {
        kMenuBarAlwaysHiddenPinEnforcementLog.debug(
            "reconcilePins: skipped during post-move settle window");
        co_return;
    }
    bool slept = co_await platform::sleep(platform::seconds(kReconcilePause));
    (void)slept;  // an interrupted wait does not end the reconciliation
    // Tested after the pause, since the status items may have changed during it. The boundary is
    // read after the pause for the same reason.
    if (!owner->canEnforceVisibilityIntent("reconcilePins")) {
        kMenuBarAlwaysHiddenPinEnforcementLog.debug(
            "reconcilePins: skipped until status-item anchors are healthy");
        co_return;
    }
    std::optional<double> boundary =
        owner->geometryResolver().liveAlwaysHiddenSeparatorBoundaryX(false);
    if (!boundary) {
        kMenuBarAlwaysHiddenPinEnforcementLog.debug(
            "reconcilePins: live AH separator boundary not found - skipping");
        co_return;
    }
    // The drag that just ended moved icons a cached list still holds at their old places (and
    // would pin what stands where the dragged icon was): measure anew.
    std::shared_ptr<AccessibilityService> service = AccessibilityService::shared();
    service->invalidateMenuBarItemPositionCache();
    std::vector<MenuBarItemPosition> items = co_await service->refreshMenuBarItems();
    // A reference into the settings, which the modify below rewrites; the set built from it is the
    // lasting record of the old pins.
    const std::vector<std::string>& stored = owner->settings.peek().alwaysHiddenPinnedItemIds;
    const std::set<std::string> before(stored.begin(), stored.end());
    // Starting from the old pins means that one whose icon is not in the list, such as that of an
    // application not running, is kept.
    std::set<std::string> pins = before;
    for (const MenuBarItemPosition& item : items) {
        // The person cannot drag such an item, so its place says nothing about what they want.
        if (item.app.isUnmovableSystemItem())
            continue;
        auto identity = storablePinID(item.app.uniqueId());
        if (!identity)
            continue;
        const bool inside = isInsideAlwaysHidden(item, *boundary);
        // The insertion succeeds only for a new pin, so an icon already pinned is not logged
        // again. Outside, the centre must also clear the unpin distance; an icon between the
        // boundary and that line keeps whatever state it had.
        if (inside && pins.insert(*identity).second) {
            kMenuBarAlwaysHiddenPinEnforcementLog.info("reconcilePins: auto-pinned %{private}s",
                                                       *identity);
        } else if (!inside && pins.contains(*identity) &&
                   centreOf(item) > *boundary + kUnpinDistance) {
            pins.erase(*identity);
            kMenuBarAlwaysHiddenPinEnforcementLog.info("reconcilePins: auto-unpinned %{private}s",
                                                       *identity);
        }
    }
    if (pins == before)
        co_return;
    // The two differences between old and new. From a and b to b and c, one is pinned and one
    // unpinned, although the total stays at two.
    long pinned = 0;
    long unpinned = 0;
    for (const auto& id : pins)
        pinned += before.contains(id) ? 0 : 1;
    for (const auto& id : before)
        unpinned += pins.contains(id) ? 0 : 1;
    // Written from a set, so the stored list comes out sorted and without duplicates.
    owner->settings.modify(
        [&](TovelinSettings& s) { s.alwaysHiddenPinnedItemIds.assign(pins.begin(), pins.end()); });
    owner->saveSettings();
    kMenuBarAlwaysHiddenPinEnforcementLog.info("reconcilePins: %ld pinned, %ld unpinned", pinned,
                                               unpinned);
    service->invalidateMenuBarItemCaches(std::nullopt);
}

}  // namespace tovelin
