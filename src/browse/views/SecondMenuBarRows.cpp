/*
 * Supplies the second menu bar with the contents of its rows and carries out what the user does to
 * them. The lists are stripped of fixed system items and gated by the stored settings, and the
 * same gated lists are used to find a dragged icon. A drop or menu move ends either in a zone
 * move, which goes through the move queue, or in a reordering within one row. Both run as spawned
 * coroutines holding their own copy of this value, so handlers return at once, and the follow-up
 * work happens only after the move reports success. User actions on the rows also renew the
 * panel's idle timer.
 */
#include "browse/views/SecondMenuBarRows.h"

#include "app/MenuBarManager.h"
#include "browse/BrowsePanelModel.h"
#include "browse/SearchWindowController.h"
#include "menubar/move/MenuBarIconReorderWorkflow.h"

namespace tovelin {

namespace {

// Keeps the order of the input, which is the order the row shows.
std::vector<RunningApp> withoutFixedSystemItems(const std::vector<RunningApp>& apps) {
    std::vector<RunningApp> out;
    out.reserve(apps.size());
    for (const RunningApp& app : apps)
        if (!SecondMenuBarRows::isFixedSystemItem(app))
            out.push_back(app);
    return out;
}

/// Waits for a move the engine started and runs `then` when it reports success.
platform::Async<void> followMove(platform::Task<bool> move, std::function<void()> then) {
    // Both parameters are taken by value, so the coroutine's frame owns the task and the callback
    // for as long as it waits.
    bool moved = co_await move;
    if (moved && then)
        then();
}

}  // namespace

// ---- Lists --------------------------------------------------------------------------------------

bool SecondMenuBarRows::isFixedSystemItem(const RunningApp& app) {
    return app.isUnmovableSystemItem();
}

std::vector<RunningApp> SecondMenuBarRows::filteredVisibleApps() const {
    return withoutFixedSystemItems(visibleApps);
}

// `apps` is the hidden list. Unlike the other two rows this one has no setting that switches it
// off.
std::vector<RunningApp> SecondMenuBarRows::filteredHiddenApps() const {
    return withoutFixedSystemItems(apps);
}

std::vector<RunningApp> SecondMenuBarRows::filteredAlwaysHiddenApps() const {
    return withoutFixedSystemItems(alwaysHiddenApps);
}

bool SecondMenuBarRows::showsVisibleRow() const {
    return menuBarManager->settings.peek().secondMenuBarShowVisible;
}

// Needs both settings: the row's own flag can stay on while the always-hidden section is disabled,
// and then the row must not appear.
bool SecondMenuBarRows::showsAlwaysHiddenRow() const {
    const TovelinSettings& settings = menuBarManager->settings.peek();
    return settings.alwaysHiddenSectionEnabled && settings.secondMenuBarShowAlwaysHidden;
}

std::vector<RunningApp> SecondMenuBarRows::visibleRowApps() const {
    return showsVisibleRow() ? filteredVisibleApps() : std::vector<RunningApp>{};
}

std::vector<RunningApp> SecondMenuBarRows::alwaysHiddenRowApps() const {
    return showsAlwaysHiddenRow() ? filteredAlwaysHiddenApps() : std::vector<RunningApp>{};
}

// Judges by the rows as shown: with five visible icons, nothing hidden and the visible row
// switched off, the answer is false.
bool SecondMenuBarRows::hasRowApps() const {
    return !visibleRowApps().empty() || !filteredHiddenApps().empty() ||
           !alwaysHiddenRowApps().empty();
}

// Works on the complete lists, not the filtered rows, so an identity found once among the visible
// and once among the hidden icons is seen twice even while the visible row is switched off.
// Showing or hiding a row therefore leaves the markers unchanged.
BrowseDuplicateMarkers SecondMenuBarRows::duplicateMarkers() const {
    std::vector<RunningApp> all = visibleApps;
    all.insert(all.end(), apps.begin(), apps.end());
    all.insert(all.end(), alwaysHiddenApps.begin(), alwaysHiddenApps.end());
    return groupDuplicateIdentities(all);
}

// ---- Actions ------------------------------------------------------------------------------------

void SecondMenuBarRows::noteInteraction() const {
    // The idle close is scheduled only while this layout is the current one and its window is on
    // screen; otherwise a late callback would start a timer for a panel that is not showing.
    auto browse = SearchWindowController::shared();
    if (browse->currentMode == SearchWindowMode::secondMenuBar && browse->window &&
        browse->isWindowVisible())
        browse->schedulePanelIdleClose(SearchWindowMode::secondMenuBar);
}

void SecondMenuBarRows::activate(const RunningApp& app, bool isRightClick) const {
    if (onActivate)
        onActivate(app, isRightClick);
}

void SecondMenuBarRows::toggleVisibleRow() const {
    menuBarManager->settings.modify(
        [](TovelinSettings& s) { s.secondMenuBarShowVisible = !s.secondMenuBarShowVisible; });
}

void SecondMenuBarRows::toggleAlwaysHiddenRow() const {
    auto& settings = menuBarManager->settings;
    // With the section enabled only the row's flag flips; the section itself stays on.
    if (settings.peek().alwaysHiddenSectionEnabled) {
        settings.modify([](TovelinSettings& s) {
            s.secondMenuBarShowAlwaysHidden = !s.secondMenuBarShowAlwaysHidden;
        });
        return;
    }
    // With the section disabled the row cannot be showing, so the toggle means "show". The row's
    // flag is set and not flipped: if it was still true from earlier, a flip would turn it off and
    // the click would show nothing.
    settings.modify([](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
    settings.modify([](TovelinSettings& s) { s.secondMenuBarShowAlwaysHidden = true; });
}

std::optional<MenuBarZoneMoveRequest> SecondMenuBarRows::zoneMoveRequest(IconZone from,
                                                                         IconZone to) const {
    return BrowsePanelMoveContext::zoneMoveRequest(
        browseAppZone(from), browseAppZone(to),
        menuBarManager->settings.peek().alwaysHiddenSectionEnabled);
}

std::optional<std::pair<RunningApp, IconZone>> SecondMenuBarRows::locate(
    const std::vector<std::string>& items) const {
    // `front()` on an empty vector is undefined, so this test must come first.
    if (items.empty())
        return std::nullopt;
    // Only the first dragged item counts, and only rows now shown are searched; the key of an icon
    // in a switched-off row is not found and the drop is refused.
    return locateDraggedIcon(items.front(), visibleRowApps(), filteredHiddenApps(),
                             alwaysHiddenRowApps());
}

bool SecondMenuBarRows::startZoneMove(const RunningApp& app, IconZone from, IconZone to) const {
    auto request = zoneMoveRequest(from, to);
    if (!request)
        return false;
    // The coroutine receives a copy of this value, as the view may be rebuilt before the move
    // ends. Returning true means the move was requested, not that it succeeded.
    platform::spawn(runZoneMove, *this, app, *request, to);
    return true;
}

bool SecondMenuBarRows::handleRowDrop(const std::vector<std::string>& items,
                                      IconZone targetZone) const {
    noteInteraction();
    auto dragged = locate(items);
    // An icon dropped on its own row's background has no new place to go, so the drop is refused.
    if (!dragged || dragged->second == targetZone)
        return false;
    return startZoneMove(dragged->first, dragged->second, targetZone);
}

bool SecondMenuBarRows::handleTileDrop(const std::vector<std::string>& items,
                                       const RunningApp& target, IconZone targetZone) const {
    noteInteraction();
    auto dragged = locate(items);
    if (!dragged)
        return false;
    // Within one row the target tile gives the new position. From another row only the target's
    // zone matters, and the icon's place beside that tile is not requested.
    if (dragged->second == targetZone) {
        if (items.front() == target.uniqueId())
            return false;
        return reorderWithinRow(items, target);
    }
    return startZoneMove(dragged->first, dragged->second, targetZone);
}

bool SecondMenuBarRows::reorderWithinRow(const std::vector<std::string>& items,
                                         const RunningApp& target) const {
    noteInteraction();
    // Checked here as well as in the tile drop, so the method also holds when called on its own.
    if (items.empty() || items.front() == target.uniqueId())
        return false;
    auto dragged = locate(items);
    if (!dragged)
        return false;
    const RunningApp& source = dragged->first;
    // The icon lands on the far side of the target, seen from where it started: from x 100 to a
    // target at 180 it goes after, from 180 to a target at 100 it goes before. A missing position
    // counts as 0, and equal positions give before.
    const bool placeAfterTarget = source.xPosition.value_or(0) < target.xPosition.value_or(0);
    platform::spawn(runReorder, *this, source, target, placeAfterTarget);
    return true;
}

bool SecondMenuBarRows::requestZoneMove(const RunningApp& app, IconZone from, IconZone to) const {
    noteInteraction();
    return startZoneMove(app, from, to);
}

// A row may clear the highlight only if it still owns it. When the pointer goes from hidden to
// visible and the visible row reports first, the late "not targeted" of the hidden row leaves
// visible in place.
std::optional<IconZone> SecondMenuBarRows::updateDropTarget(std::optional<IconZone> current,
                                                            bool isTargeted, IconZone zone) {
    if (isTargeted)
        return zone;
    return current == zone ? std::nullopt : current;
}

void SecondMenuBarRows::revealRowAfterMove(IconZone zone) const {
    auto& settings = menuBarManager->settings;
    // Shows the destination row if its flag is off, so the moved icon does not vanish from the
    // panel. The hidden row needs no such step, and `onIconMoved` runs whichever zone was the
    // target.
    if (zone == IconZone::visible && !settings.peek().secondMenuBarShowVisible)
        settings.modify([](TovelinSettings& s) { s.secondMenuBarShowVisible = true; });
    if (zone == IconZone::alwaysHidden && !settings.peek().secondMenuBarShowAlwaysHidden)
        settings.modify([](TovelinSettings& s) { s.secondMenuBarShowAlwaysHidden = true; });
    if (onIconMoved)
        onIconMoved();
}

platform::Async<void> SecondMenuBarRows::runZoneMove(SecondMenuBarRows rows, RunningApp app,
                                                     MenuBarZoneMoveRequest request,
                                                     IconZone targetZone) {
    // Gives up control once before any move work begins.
    co_await platform::yield();
    rows.noteInteraction();
    std::optional<platform::Task<bool>> move =
        co_await rows.menuBarManager->moveQueueWorkflow().enqueueZoneMove(
            app, request, MenuBarPhysicalMoveOrigin::explicitUserAction);
    // Two outcomes are kept apart: an empty optional means the queue started no move, while the
    // task's own bool later tells whether a started move succeeded.
    if (!move)
        co_return;
    // The lambda holds `rows` by value, since this coroutine finishes without waiting for the
    // move.
    platform::spawn(followMove, *move, std::function<void()>([rows, targetZone] {
                        rows.revealRowAfterMove(targetZone);
                    }));
}

platform::Async<void> SecondMenuBarRows::runReorder(SecondMenuBarRows rows, RunningApp source,
                                                    RunningApp target, bool placeAfterTarget) {
    co_await platform::yield();
    MenuBarIconReorderWorkflow::Request request =
        BrowsePanelMoveContext::reorderRequest(source, target);
    // Set after the request is built, so the side worked out at the drop is the one that holds.
    request.placeAfterTarget = placeAfterTarget;
    request.physicalMoveOrigin = MenuBarPhysicalMoveOrigin::explicitUserAction;
    MenuBarManager& manager = *rows.menuBarManager;
    if (!manager.iconReorderWorkflow().reorderIcon(request))
        co_return;
    // Read straight after the reorder was accepted, with no suspension in between, so that no
    // other main-thread work can put a different task in this field first.
    platform::Task<bool> move = manager.activeMoveTask;
    if (!move.valid())
        co_return;
    // A reordering stays in a row that is already shown, so there is nothing to reveal and the
    // owner's callback is passed directly; it may be empty, which `followMove` checks.
    platform::spawn(followMove, move, rows.onIconMoved);
}

}  // namespace tovelin
