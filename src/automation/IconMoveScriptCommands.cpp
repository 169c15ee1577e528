#include "automation/IconMoveScriptCommands.h"

#include <memory>

#include "app/MenuBarManager.h"
#include "menubar/move/AccessibilityMenuBarMoveFailureStore.h"
#include "menubar/move/MenuBarAlwaysHiddenIconMoveWorkflow.h"
#include "menubar/move/MenuBarAlwaysHiddenPinWorkflow.h"
#include "menubar/move/MenuBarFailedMoveRestore.h"
#include "menubar/move/MenuBarMoveSteps.h"
#include "menubar/move/MenuBarStandardIconMoveWorkflow.h"
#include "menubar/scan/AccessibilityService.h"
#include "platform/foundation/Logger.h"

namespace tovelin {

namespace {

const platform::Logger kIconMoveScriptCommandsLog{"com.tovelin.app", "AppleScriptCommands"};
constexpr double kMoveDeadline = 9;

enum class MoveFailure { notFound, notInAlwaysHidden, timedOut, notStarted, failed };

struct MoveOutcome {
    bool succeeded = false;
    bool skipZoneWait = false;
    std::optional<MoveFailure> failure;
    std::optional<std::string> failureReason;
};

MoveOutcome failedWith(MoveFailure failure, std::optional<std::string> reason = std::nullopt) {
    return {false, false, failure, std::move(reason)};
}

// A move that arrives at the zone it starts from: no drag, but an Always Hidden target is made
// to stick (the section on, the icon pinned, the settings saved).
void keepInAlwaysHidden(const RunningApp& app) {
    onScriptMainThread([&app] {
        auto manager = MenuBarManager::shared();
        if (!manager->settings.peek().alwaysHiddenSectionEnabled)
            manager->settings.modify(
                [](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
        manager->alwaysHiddenPinWorkflow().pin(app);
        manager->saveSettings();
    });
}

ScriptTaskResult runScriptMove(ScriptMoveRoute route, const RunningApp& app) {
    return runScriptTask(kMoveDeadline, [route, app](std::shared_ptr<ScriptTaskMove> own) {
        return scriptMoveTask(route, app, std::move(own));
    });
}

std::optional<ScriptIconEntry> lookUp(const std::string& identifier) {
    return findScriptIcon(identifier, resolveScriptIconForMove(identifier));
}

MenuBarFailedMoveRestore::Zone zoneOf(ScriptIconZone zone) {
    using Zone = MenuBarFailedMoveRestore::Zone;
    return zone == ScriptIconZone::visible  ? Zone::visible
           : zone == ScriptIconZone::hidden ? Zone::hidden
                                            : Zone::alwaysHidden;
}

/// Whether the menu bar itself shows the icon in `zone` now: its frame against our separators'
/// live frames. A listing may be a few seconds old, or taken while our items were recreated; and
/// while the icons are hidden nothing tells Always Hidden from Hidden. Without that word the
/// move is made, and the engine's move tells.
bool standsInZoneNow(const RunningApp& app, ScriptIconZone zone) {
    MenuBarFailedMoveRestore::Icon icon;
    icon.bundleID = app.bundleId;
    icon.menuExtraId = app.menuExtraIdentifier;
    icon.statusItemIndex = app.statusItemIndex;
    const MenuBarFailedMoveRestore::Zone wanted = zoneOf(zone);
    return onScriptMainThread([&icon, wanted] {
        AccessibilityService::shared()->invalidateMenuBarItemPositionCache();
        return MenuBarFailedMoveRestore::zoneNow(*MenuBarManager::shared(), icon) == wanted;
    });
}

/// The move that takes the icon to `target` from wherever it stands.
ScriptMoveRoute routeInto(ScriptIconZone target) {
    switch (target) {
        case ScriptIconZone::visible:
            return ScriptMoveRoute::hiddenToVisible;
        case ScriptIconZone::hidden:
            return ScriptMoveRoute::visibleToHidden;
        case ScriptIconZone::alwaysHidden:
            break;
    }
    return ScriptMoveRoute::intoAlwaysHidden;
}

// Reads the direct parameter as the hide and show commands do: a text, then not blank.
std::optional<std::string> hideShowIdentifier(TovelinScriptCommand& command) {
    auto given = platform::appkit::scriptText(command.directParameter());
    if (!given) {
        command.fail(ScriptCommandMessages::expectedIdentifier);
        return std::nullopt;
    }
    std::string identifier = trimScriptText(*given);
    if (identifier.empty()) {
        command.fail("Icon identifier cannot be empty.");
        return std::nullopt;
    }
    if (!scriptProcessIsTrusted()) {
        command.fail(ScriptCommandMessages::accessibilityRequired);
        return std::nullopt;
    }
    return identifier;
}

/// The answer of the move of `app` into `target`; a failed one carries the reason its move gave
/// for that icon (a move of the program's own may have started since and cleared the last step's
/// word).
MoveOutcome fromMoveResult(const ScriptTaskResult& result, const RunningApp& app,
                           ScriptIconZone target) {
    if (!result.value) {
        // The deadline cancelled the move after its drop had landed: the icon stands where it was
        // asked, and an Always Hidden one is made to stick as the move would have made it. The
        // move's own word on its landing counts first: the bar may be mid-change by now (the
        // program's next move showing every section), and no reading tells then.
        const std::optional<std::string> landed =
            AccessibilityMenuBarMoveFailureStore::shared()->consumeLandingOf(app.uniqueId());
        if (result.moveEnded && (landed == MenuBarMoveSteps::sectionName(zoneOf(target)) ||
                                 standsInZoneNow(app, target))) {
            if (target == ScriptIconZone::alwaysHidden)
                keepInAlwaysHidden(app);
            return {true, false, std::nullopt, std::nullopt};
        }
        return failedWith(result.moveStarted ? MoveFailure::timedOut : MoveFailure::notStarted);
    }
    if (!*result.value) {
        auto store = AccessibilityMenuBarMoveFailureStore::shared();
        std::optional<std::string> reason = store->consumeFailureOf(app.uniqueId());
        return failedWith(MoveFailure::failed, reason ? reason : store->consume());
    }
    return {true, false, std::nullopt, std::nullopt};
}

MoveOutcome requestScriptHide(const std::string& identifier) {
    auto found = lookUp(identifier);
    if (!found)
        return failedWith(MoveFailure::notFound);
    if (found->zone == ScriptIconZone::alwaysHidden &&
        standsInZoneNow(found->app, ScriptIconZone::alwaysHidden)) {
        keepInAlwaysHidden(found->app);
        return {true, true, std::nullopt, std::nullopt};
    }
    return fromMoveResult(runScriptMove(ScriptMoveRoute::intoAlwaysHidden, found->app), found->app,
                          ScriptIconZone::alwaysHidden);
}

MoveOutcome requestScriptShow(const std::string& identifier) {
    auto found = lookUp(identifier);
    if (!found)
        return failedWith(MoveFailure::notFound);
    if (found->zone != ScriptIconZone::alwaysHidden)
        return failedWith(MoveFailure::notInAlwaysHidden);
    return fromMoveResult(runScriptMove(ScriptMoveRoute::alwaysHiddenToVisible, found->app),
                          found->app, ScriptIconZone::visible);
}

bool reportHideShow(TovelinScriptCommand& command, const MoveOutcome& outcome,
                    const std::string& identifier, ScriptIconZone destination) {
    if (outcome.succeeded)
        return true;
    switch (outcome.failure.value_or(MoveFailure::failed)) {
        case MoveFailure::notFound:
            reportIconNotFound(command, identifier);
            break;
        case MoveFailure::notInAlwaysHidden:
            command.fail("Icon '" + identifier +
                         "' is not currently in Always Hidden. Use 'list icon zones' to check its "
                         "current zone.");
            break;
        case MoveFailure::timedOut:
            command.fail(ScriptCommandMessages::timedOut);
            break;
        case MoveFailure::notStarted:
            command.fail(ScriptCommandMessages::moveNotStarted);
            break;
        case MoveFailure::failed:
            reportIconMoveFailed(command, identifier, destination, outcome.failureReason);
            break;
    }
    return false;
}

std::optional<ScriptMoveRoute> routeBetween(ScriptIconZone source, ScriptIconZone target) {
    using Z = ScriptIconZone;
    if (source == target)
        return std::nullopt;
    if (target == Z::alwaysHidden)
        return ScriptMoveRoute::intoAlwaysHidden;
    if (source == Z::visible)
        return ScriptMoveRoute::visibleToHidden;
    if (source == Z::hidden)
        return ScriptMoveRoute::hiddenToVisible;
    return target == Z::visible ? ScriptMoveRoute::alwaysHiddenToVisible
                                : ScriptMoveRoute::alwaysHiddenToHidden;
}

ScriptTaskResult runScriptZoneMoveTask(const RunningApp& icon, ScriptIconZone source,
                                       ScriptIconZone target) {
    if (target == ScriptIconZone::alwaysHidden) {
        onScriptMainThread([] {
            auto manager = MenuBarManager::shared();
            if (!manager->settings.peek().alwaysHiddenSectionEnabled)
                manager->settings.modify(
                    [](TovelinSettings& s) { s.alwaysHiddenSectionEnabled = true; });
            manager->saveSettings();
        });
        auto result = runScriptMove(ScriptMoveRoute::intoAlwaysHidden, icon);
        if (result.value != true)
            kIconMoveScriptCommandsLog.error(
                "AppleScript move-to-always-hidden direct drag failed");
        return result;
    }
    const auto route = routeBetween(source, target);
    return runScriptMove(route ? *route : routeInto(target), icon);
}

MoveOutcome requestScriptZoneMove(const std::string& identifier, ScriptIconZone target) {
    auto found = lookUp(identifier);
    if (!found)
        return failedWith(MoveFailure::notFound);
    // With the Always Hidden section off no icon stands there, whatever a listing taken before it
    // was switched off says: its icons went to Hidden, and the move to Always Hidden's routes
    // would find no separator to start from.
    if (found->zone == ScriptIconZone::alwaysHidden && onScriptMainThread([] {
            return !MenuBarManager::shared()->settings.peek().alwaysHiddenSectionEnabled;
        }))
        found->zone = ScriptIconZone::hidden;
    kIconMoveScriptCommandsLog.info(
        "AppleScript move request id=%{private}s sourceZone=%{public}s "
        "targetZone=%{public}s",
        identifier, std::string(scriptIconZoneRawValue(found->zone)),
        std::string(scriptIconZoneRawValue(target)));
    if (found->zone == target) {
        if (standsInZoneNow(found->app, target)) {
            if (target == ScriptIconZone::alwaysHidden)
                keepInAlwaysHidden(found->app);
            return {true, true, std::nullopt, std::nullopt};
        }
        kIconMoveScriptCommandsLog.info(
            "AppleScript move target zone %{public}s not confirmed by the menu bar; moving",
            std::string(scriptIconZoneRawValue(target)));
    }
    // The engine's answer is the menu bar's: every icon's section read after the move settled.
    return fromMoveResult(runScriptZoneMoveTask(found->app, found->zone, target), found->app,
                          target);
}

}  // namespace

platform::Async<bool> scriptMoveTask(ScriptMoveRoute route, RunningApp icon,
                                     std::shared_ptr<ScriptTaskMove> own) {
    std::weak_ptr<MenuBarManager> weak = MenuBarManager::shared();
    const auto preferredCenterX = icon.centerX();
    if (auto manager = weak.lock(); manager && manager->activeMoveTask.valid()) {
        auto running = manager->activeMoveTask;
        manager.reset();
        bool ignored = co_await running;
        (void)ignored;
    }
    auto manager = weak.lock();
    // A command whose deadline passed while another move ran has answered already: it starts
    // nothing any more.
    if (!manager || platform::isCancelled())
        co_return false;
    // Whatever an earlier move left unread explains nothing of this one.
    AccessibilityMenuBarMoveFailureStore::shared()->clear();
    (void)AccessibilityMenuBarMoveFailureStore::shared()->consumeLandingOf(icon.uniqueId());
    bool started = false;
    switch (route) {
        case ScriptMoveRoute::intoAlwaysHidden:
        case ScriptMoveRoute::alwaysHiddenToVisible:
        case ScriptMoveRoute::alwaysHiddenToHidden: {
            MenuBarAlwaysHiddenIconMoveWorkflow::Request request{
                icon.bundleId, icon.menuExtraIdentifier, icon.statusItemIndex, preferredCenterX,
                MenuBarPhysicalMoveOrigin::appleScriptUserAction};
            auto& workflow = manager->alwaysHiddenIconMoveWorkflow();
            if (route == ScriptMoveRoute::alwaysHiddenToHidden)
                started = workflow.moveIconFromAlwaysHiddenToHidden(std::move(request));
            else
                started = workflow.moveIconAlwaysHidden(
                    std::move(request), route == ScriptMoveRoute::intoAlwaysHidden, false);
            break;
        }
        case ScriptMoveRoute::visibleToHidden:
        case ScriptMoveRoute::hiddenToVisible: {
            MenuBarStandardIconMoveWorkflow::Request request;
            request.bundleID = icon.bundleId;
            request.menuExtraId = icon.menuExtraIdentifier;
            request.statusItemIndex = icon.statusItemIndex;
            request.preferredCenterX = preferredCenterX;
            request.toHidden = route == ScriptMoveRoute::visibleToHidden;
            request.clearAlwaysHiddenPinAfterMove = true;
            request.physicalMoveOrigin = MenuBarPhysicalMoveOrigin::appleScriptUserAction;
            started = manager->standardIconMoveWorkflow().moveIcon(std::move(request));
            break;
        }
    }
    if (!started) {
        // Kept for this icon as well: the move of the program's own that kept this one from
        // starting may start its successor before the answer is read, clearing the last word.
        const std::string reason =
            icon.uniqueId() +
            " could not be moved now: the menu bar is not ready for a move (another move, a "
            "reveal or Tovelin's start-up is under way)";
        auto store = AccessibilityMenuBarMoveFailureStore::shared();
        store->recordFailureOf(icon.uniqueId(), reason);
        store->record(reason);
        co_return false;
    }
    auto move = manager->activeMoveTask;
    manager.reset();
    if (!move.valid())
        co_return false;
    own->move = move;
    // The entry may spin the loop before it starts the move (the wait for the always-hidden
    // separator), and the deadline may have passed meanwhile.
    if (platform::isCancelled())
        move.cancel();
    bool verified = co_await move;
    co_return verified;
}

platform::appkit::ScriptResult HideIconCommand::performDefaultImplementation() {
    auto identifier = hideShowIdentifier(*this);
    if (!identifier)
        return false;
    return reportHideShow(*this, requestScriptHide(*identifier), *identifier,
                          ScriptIconZone::alwaysHidden);
}

platform::appkit::ScriptResult ShowIconCommand::performDefaultImplementation() {
    auto identifier = hideShowIdentifier(*this);
    if (!identifier)
        return false;
    return reportHideShow(*this, requestScriptShow(*identifier), *identifier,
                          ScriptIconZone::visible);
}

platform::appkit::ScriptResult MoveIconScriptCommand::performDefaultImplementation() {
    auto identifier = scriptIconIdentifier(directParameter());
    if (!identifier) {
        fail(ScriptCommandMessages::expectedIdentifier);
        return false;
    }
    if (!scriptProcessIsTrusted()) {
        fail(ScriptCommandMessages::accessibilityRequired);
        return false;
    }
    const auto target = targetZone();
    auto outcome = requestScriptZoneMove(*identifier, target);
    if (outcome.succeeded)
        return true;
    switch (outcome.failure.value_or(MoveFailure::failed)) {
        case MoveFailure::notFound:
            reportIconNotFound(*this, *identifier);
            break;
        case MoveFailure::timedOut:
            fail(ScriptCommandMessages::timedOut);
            break;
        case MoveFailure::notStarted:
            fail(ScriptCommandMessages::moveNotStarted);
            break;
        case MoveFailure::notInAlwaysHidden:
        case MoveFailure::failed:
            reportIconMoveFailed(*this, *identifier, target, outcome.failureReason);
            break;
    }
    return false;
}

}  // namespace tovelin
